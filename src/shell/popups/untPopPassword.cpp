#include "untPopPassword.h"

#include "untImgBtn.h"
#include "untRelabel.h"
#include "untResImages.h"
#include "untShellKit.h"

#include <QLineEdit>

TPopPassword::TPopPassword(QWidget* parent, TRelabel& texts)
    : TPopup(parent, texts, QStringLiteral("rctngl_Pop_Password"), QStringLiteral("Change password"),
             {480, 310}) {
    SetFillBitmap(ResBitmap(QStringLiteral("Pop_BG")), TRectangle::TWrapMode::Tile);
    FOld = MakeField(this, texts, QStringLiteral("Old:"), QStringLiteral("edt_PopPassword_OldPassword"), 70,
                     true, 100);
    FNew = MakeField(this, texts, QStringLiteral("New:"), QStringLiteral("edt_PopPassword_NewPassword"), 120,
                     true, 100);
    FRetype = MakeField(this, texts, QStringLiteral("Retype:"), QStringLiteral("edt_PopPassword_Retype"), 170,
                        true, 100);
    const TButtonPair buttons =
        MakeButtonPair(this, texts, QStringLiteral("img_PopPassword_Yes"), QStringLiteral("OK"),
                       QStringLiteral("img_PopPassword_No"), QStringLiteral("Cancel"));
    auto change = [this] { emit changeRequested(FOld->text(), FNew->text(), FRetype->text()); };
    connect(buttons.Yes, &TImage::clicked, this, change);
    for (QLineEdit* e : {FOld, FNew, FRetype})
        connect(e, &QLineEdit::returnPressed, this, change);
    connect(buttons.No, &TImage::clicked, this, [this] {
        Clear();
        emit closeRequested();
    });
}

void TPopPassword::Clear() {
    for (QLineEdit* e : {FOld, FNew, FRetype})
        e->clear();
}
