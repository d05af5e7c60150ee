#include "untPopAddMini.h"

#include "untImgBtn.h"
#include "untRelabel.h"
#include "untShellKit.h"

#include <QLineEdit>

TPopAddMini::TPopAddMini(QWidget* parent, TRelabel& texts)
    : TPopup(parent, texts, QStringLiteral("rctngl_Pop_Addmini"), QStringLiteral("Add Device"), {520, 360},
             QStringLiteral("img_Pop_Addmini_Close")) {
    FMAC = MakeField(this, texts, QStringLiteral("MAC:"), QStringLiteral("edt_PopAddmini_MAC"), 70, false);
    FHost =
        MakeField(this, texts, QStringLiteral("IP/DNS:"), QStringLiteral("edt_PopAddmini_IP"), 120, false);
    FPort =
        MakeField(this, texts, QStringLiteral("Port:"), QStringLiteral("edt_PopAddmini_Port"), 170, false);
    FPassword =
        MakeField(this, texts, QStringLiteral("Password:"), QStringLiteral("edt_PopAddmini_PSD"), 220, true);
    const TButtonPair buttons =
        MakeButtonPair(this, texts, QStringLiteral("img_Addmini_Yes"), QStringLiteral("Add"),
                       QStringLiteral("img_Addmini_No"), QStringLiteral("Cancel"));
    auto add = [this] { emit addRequested(FMAC->text(), FHost->text(), FPort->text(), FPassword->text()); };
    connect(buttons.Yes, &TImage::clicked, this, add);
    for (QLineEdit* e : {FMAC, FHost, FPort, FPassword})
        connect(e, &QLineEdit::returnPressed, this, add);
    connect(buttons.No, &TImage::clicked, this, &TPopup::closeRequested);
}

void TPopAddMini::Load() {
    for (QLineEdit* e : {FMAC, FHost, FPort, FPassword})
        e->clear();
    FMAC->setFocus(Qt::OtherFocusReason);
}
