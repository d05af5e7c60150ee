#include "untPopRename.h"

#include "untImgBtn.h"
#include "untRelabel.h"
#include "untResImages.h"
#include "untShellKit.h"

#include <QLineEdit>

TPopRename::TPopRename(QWidget* parent, TRelabel& texts)
    : TPopup(parent, texts, QStringLiteral("rctngl_Pop_ReName"), QStringLiteral("Change IO name"),
             {480, 210}) {
    SetFillBitmap(ResBitmap(QStringLiteral("Pop_BG")), TRectangle::TWrapMode::Tile);
    FEdit = MakeField(this, texts, QStringLiteral("New name:"), QStringLiteral("edt_Pop_Input_Text"), 76,
                      false, 110);
    const TButtonPair buttons =
        MakeButtonPair(this, texts, QStringLiteral("img_Pop_Input_Yes"), QStringLiteral("OK"),
                       QStringLiteral("img_Pop_Input_No"), QStringLiteral("Cancel"));
    auto rename = [this] { emit renameRequested(FType, FIndex, FRecord, FEdit->text()); };
    connect(buttons.Yes, &TImage::clicked, this, rename);
    connect(FEdit, &QLineEdit::returnPressed, this, rename);
    connect(buttons.No, &TImage::clicked, this, &TPopup::closeRequested);
}

void TPopRename::Load(TIOTYPE type, int index, const TIOName& name) {
    FType = type;
    FIndex = index;
    FRecord = name;
    FEdit->setText(name.Name);
    FEdit->selectAll();
}
