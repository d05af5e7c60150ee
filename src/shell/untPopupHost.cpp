#include "untPopupHost.h"

#include "untRelabel.h"
#include "untShellKit.h"
#include "untTextStyle.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

// No password stays behind a hidden popup.
void ClearPasswordBoxes(QWidget* root) {
    if (!root)
        return;
    for (QLineEdit* e : root->findChildren<QLineEdit*>())
        if (e->echoMode() != QLineEdit::Normal)
            e->clear();
}

} // namespace

TPopup::TPopup(QWidget* parent, TRelabel& texts, const QString& name, const QString& title, const QSize& size,
               const QString& closeName)
    : TRectangle(parent) {
    setObjectName(name);
    resize(size);
    SetCornerRadius(10);
    SetFillColor(Qt::white);
    hide();
    FTitle = new TRectangle(this);
    FTitle->setObjectName(name + QStringLiteral("_Title"));
    FTitle->setGeometry(0, 0, size.width(), 50);
    FTitle->SetFillColor(ColorBar);
    FTitle->SetCornerRadius(10);
    FCaption = MakeLabel(FTitle, texts, name + QStringLiteral("_Caption"), title,
                         QRect(20, 0, size.width() - 80, 50));
    FCaption->setFont(PixelFont(18, true));
    SetTextColor(FCaption, Qt::white);
    if (!closeName.isEmpty()) {
        FClose = MakeIconButton(FTitle, texts, closeName, QStringLiteral("Close"),
                                QRect(size.width() - 44, 9, 32, 32));
        connect(FClose, &TImage::clicked, this, &TPopup::closeRequested);
    }
}

bool TPopup::event(QEvent* e) {
    // Sent for an explicit hide only, not when the window itself is minimised or hidden.
    if (e->type() == QEvent::HideToParent)
        emit closed();
    return TRectangle::event(e);
}

TPopupHost::TPopupHost(QWidget* layer) : QObject(layer), FLayer(layer) {
    FBack = new TRectangle(layer);
    FBack->setObjectName(QStringLiteral("rctngl_Pop_Back"));
    FBack->SetFillColor(QColor(0, 0, 0, 128));
    FBack->hide();
    connect(FBack, &TRectangle::clicked, this, [this] {
        HideAll();
        emit allHidden();
    });
}

void TPopupHost::Add(int n, QWidget* pop) {
    FPops.insert(n, pop);
    pop->hide();
    pop->move((FLayer->width() - pop->width()) / 2, (FLayer->height() - pop->height()) / 2);
    if (auto* p = qobject_cast<TPopup*>(pop))
        connect(p, &TPopup::closeRequested, this, [this, p] { Hide(p); });
}

void TPopupHost::Show(int n) {
    QWidget* pop = FPops.value(n);
    if (!pop)
        return;
    FShown.removeAll(pop);
    FShown.removeAll(nullptr);
    FShown.append(pop);
    FBack->show();
    FBack->raise();
    pop->show();
    pop->raise();
}

void TPopupHost::Hide(int n) {
    Hide(FPops.value(n));
}

void TPopupHost::Hide(QWidget* pop) {
    if (!pop)
        return;
    FShown.removeAll(pop);
    FShown.removeAll(nullptr);
    pop->hide();
    ClearPasswordBoxes(pop);
    // The popup it was shown over comes back to the front.
    while (!FShown.isEmpty() && FShown.last()->isHidden())
        FShown.removeLast();
    if (FShown.isEmpty()) {
        FBack->hide();
    } else {
        FBack->raise();
        FShown.last()->raise();
    }
}

void TPopupHost::HideAll() {
    FShown.clear();
    FBack->hide();
    for (const QPointer<QWidget>& pop : std::as_const(FPops)) {
        if (!pop)
            continue;
        pop->hide();
        ClearPasswordBoxes(pop);
    }
}

bool TPopupHost::Visible(int n) const {
    const QWidget* pop = FPops.value(n);
    return pop && !pop->isHidden();
}

bool TPopupHost::AnyVisible() const {
    for (const QPointer<QWidget>& pop : FPops)
        if (pop && !pop->isHidden())
            return true;
    return false;
}

void TPopupHost::Layout() {
    FBack->setGeometry(FLayer->rect());
    for (const QPointer<QWidget>& pop : std::as_const(FPops))
        if (pop)
            pop->move((FLayer->width() - pop->width()) / 2, (FLayer->height() - pop->height()) / 2);
}
