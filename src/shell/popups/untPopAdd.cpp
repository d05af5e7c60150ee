#include "untPopAdd.h"

#include "untImgBtn.h"
#include "untRelabel.h"
#include "untResImages.h"
#include "untShellKit.h"
#include "untTextStyle.h"
#include "untUnderLineLbl.h"

#include <QLineEdit>

TPopAdd::TPopAdd(QWidget* parent, TRelabel& texts)
    : TPopup(parent, texts, QStringLiteral("rctngl_Pop_Add"), QStringLiteral("Add Device"), {520, 260}) {
    SetFillBitmap(ResBitmap(QStringLiteral("Pop_BG")), TRectangle::TWrapMode::Tile);
    FMAC = MakeField(this, texts, QStringLiteral("Device MAC:"), QStringLiteral("edt_PopAdd_MAC"), 74, false);
    FCode = MakeField(this, texts, QStringLiteral("Activation code:"),
                      QStringLiteral("edt_PopAdd_Activation"), 126, false);
    FButtons = MakeButtonPair(this, texts, QStringLiteral("img_PopAdd_Yes"), QStringLiteral("Add"),
                              QStringLiteral("img_PopAdd_No"), QStringLiteral("Cancel"));
    // A board the search cannot find (another subnet, a VPN, a router) is added by its address.
    FByAddress = new TUnderLineLbl(this);
    FByAddress->setObjectName(QStringLiteral("lbl_PopAdd_ByAddress"));
    FByAddress->setFont(PixelFont(14, true));
    FByAddress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FByAddress->setGeometry(width() - 190, 168, 160, 24);
    texts.Text(FByAddress, QStringLiteral("By address"));

    auto add = [this] { emit addRequested(MAC(), Code()); };
    connect(FButtons.Yes, &TImage::clicked, this, add);
    connect(FMAC, &QLineEdit::returnPressed, this, add);
    connect(FCode, &QLineEdit::returnPressed, this, add);
    connect(FButtons.No, &TImage::clicked, this, &TPopup::closeRequested);
    connect(FByAddress, &TUnderLineLbl::clicked, this, &TPopAdd::byAddressRequested);
}

void TPopAdd::Load(const QString& mac) {
    FMAC->setText(mac);
    FCode->clear();
}

QString TPopAdd::MAC() const {
    return FMAC->text();
}

QString TPopAdd::Code() const {
    return FCode->text();
}
