#include "untShellBoxes.h"

#include "untLang.h"

#include <QPainter>

TShellBoxes::TShellBoxes(std::shared_ptr<TMessageService> service, QWidget* owner)
    : QObject(owner), FService(service ? std::move(service) : std::make_shared<TDialogMessageService>()),
      FOwner(owner) {}

void TShellBoxes::Msg(const QString& english) {
    ShowText(LangText(english));
}

void TShellBoxes::ShowText(const QString& text) {
    emit aboutToBlock();
    FService->ShowMessage(FOwner, text);
}

bool TShellBoxes::Confirm(const QString& english) {
    emit aboutToBlock();
    return FService->Confirm(FOwner, LangText(english));
}

std::optional<QString> TShellBoxes::Input(const QString& caption, const QString& prompt,
                                          const QString& initial, bool masked) {
    emit aboutToBlock();
    return FService->InputQuery(FOwner, LangText(caption), LangText(prompt), initial, masked);
}

QString TShellBoxes::ImageFile() {
    emit aboutToBlock();
    return FService->OpenImageFile(FOwner, LangText(QStringLiteral("Image Files")) +
                                               QStringLiteral(" (*.jpg *.jpeg *.bmp *.png *.gif)"));
}

bool TShellBoxes::OpenUrl(const QUrl& url) {
    return FService->OpenUrl(FOwner, url);
}

QImage TShellBoxes::ChoosePicture(const QSize& size) {
    const QString file = ImageFile();
    if (file.isEmpty())
        return {};
    const QImage chosen(file);
    if (chosen.isNull()) {
        Msg(QStringLiteral("Input error!"));
        return {};
    }
    // Drawn on white, so that a picture with transparency looks as it will on the board's row.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.drawImage(QRect(QPoint(0, 0), size),
                chosen.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    p.end();
    return picture;
}
