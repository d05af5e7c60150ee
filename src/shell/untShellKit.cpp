#include "untShellKit.h"

#include "untImage.h"
#include "untImgBtn.h"
#include "untLang.h"
#include "untPressPictures.h"
#include "untRelabel.h"
#include "untResImages.h"
#include "untTextStyle.h"

#include <QLabel>
#include <QLineEdit>

const QString EditStyle = QStringLiteral(
    "QLineEdit { border: 1px solid #9cc3dd; border-radius: 6px; padding: 0 8px; background: white;"
    " color: #0b4368; selection-background-color: #1379b9; }"
    "QLineEdit:focus { border: 2px solid #1379b9; }");
const QString MemoStyle = QStringLiteral(
    "QPlainTextEdit { border: 1px solid #9cc3dd; border-radius: 6px; padding: 4px; background: white;"
    " color: #0b4368; }");

TImageButton* MakeButton(QWidget* parent, TRelabel& texts, const QString& name, const QString& english,
                         const QRect& r, const QString& picture) {
    auto* b =
        new TImageButton(parent, {}, ResBitmap(picture + QStringLiteral("_N")),
                         ResBitmap(picture + QStringLiteral("_HL")), r.x(), r.y(), r.width(), r.height());
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->Lbl_Text()->setFont(PixelFont(picture == QLatin1String("ListButton") ? 16 : 15, true));
    // Dark captions on the light push and list buttons, white on the orange login button.
    SetTextColor(b->Lbl_Text(), picture == QLatin1String("LoginBtn") ? QColor(Qt::white) : ColorTitle);
    if (picture == QLatin1String("ListButton"))
        b->Lbl_Text()->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    texts.Text(b, english);
    return b;
}

QLineEdit* MakeEdit(QWidget* parent, const QString& name, const QRect& r, bool masked) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(r);
    e->setStyleSheet(EditStyle);
    e->setFont(PixelFont(15));
    if (masked)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

QLabel* MakeLabel(QWidget* parent, TRelabel& texts, const QString& name, const QString& english,
                  const QRect& r, Qt::Alignment align) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setGeometry(r);
    l->setAlignment(align);
    l->setFont(PixelFont(15));
    // Captions are the program's own: never read as markup.
    l->setTextFormat(Qt::PlainText);
    texts.Text(l, english);
    return l;
}

QLineEdit* MakeField(QWidget* pop, TRelabel& texts, const QString& label, const QString& name, int y,
                     bool masked, int labelWidth) {
    auto* l = MakeLabel(pop, texts, name + QStringLiteral("_Label"), label, QRect(30, y, labelWidth, 40),
                        Qt::AlignRight | Qt::AlignVCenter);
    SetTextColor(l, ColorTitle);
    return MakeEdit(pop, name, QRect(40 + labelWidth, y, pop->width() - 70 - labelWidth, 40), masked);
}

TButtonPair MakeButtonPair(QWidget* pop, TRelabel& texts, const QString& yes, const QString& yesText,
                           const QString& no, const QString& noText) {
    const int y = pop->height() - 64;
    const int mid = pop->width() / 2;
    return {MakeButton(pop, texts, yes, yesText, QRect(mid - 140, y, 120, 40)),
            MakeButton(pop, texts, no, noText, QRect(mid + 20, y, 120, 40))};
}

TImage* MakeIconButton(QWidget* parent, TRelabel& texts, const QString& name, const QString& tooltip,
                       const QRect& r) {
    auto* icon = new TImage(parent);
    icon->setObjectName(name);
    icon->setGeometry(r);
    icon->setCursor(Qt::PointingHandCursor);
    if (!tooltip.isEmpty())
        texts.Custom(icon, [icon, tooltip] { icon->setToolTip(LangText(tooltip)); });
    return icon;
}

void AttachPressPictures(QWidget* root) {
    static const TPressPictures press;
    press.AttachByName(root);
}

TPage::TPage(QWidget* parent, TRelabel& texts, const QString& name, const QString& titleName,
             const QString& labelName, const QString& english)
    : TRectangle(parent) {
    setObjectName(name);
    SetFillColor(ColorPage);
    hide();
    FTitle = new TRectangle(this);
    FTitle->setObjectName(titleName);
    FTitle->setGeometry(0, 0, PageWidth, 56);
    FTitle->SetFillColor(ColorTitle);
    auto* l = new QLabel(FTitle);
    l->setObjectName(labelName);
    l->setGeometry(24, 0, 400, 56);
    l->setFont(PixelFont(20, true));
    SetTextColor(l, Qt::white);
    texts.Text(l, english);
}

void TPage::resizeEvent(QResizeEvent* event) {
    TRectangle::resizeEvent(event);
    FTitle->resize(width(), 56);
}
