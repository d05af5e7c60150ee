#include "untPopRedStudy.h"

#include "untImgBtn.h"
#include "untRelabel.h"
#include "untResImages.h"
#include "untShellKit.h"

#include <QLabel>

TPopRedStudy::TPopRedStudy(QWidget* parent, TRelabel& texts)
    : TPopup(parent, texts, QStringLiteral("rctngl_Pop_RedStudy"), QStringLiteral("Infrared study"),
             {420, 330}) {
    SetFillBitmap(ResBitmap(QStringLiteral("Pop_BG")), TRectangle::TWrapMode::Tile);
    const char* const captions[] = {"A single learning", "Double learning", "Three learning", "Cancel"};
    for (int i = 0; i < 4; ++i) {
        auto* b = MakeButton(this, texts, QStringLiteral("img_RedStudy_PopBtn%1").arg(i + 1),
                             QLatin1String(captions[i]), QRect(30, 66 + i * 62, 360, 50),
                             QStringLiteral("ListButton"));
        b->Lbl_Text()->setAlignment(Qt::AlignCenter);
        if (i < 3)
            connect(b, &TImage::clicked, this,
                    [this, mode = quint8(i + 1)] { emit studyRequested(FChannel, mode); });
        else
            connect(b, &TImage::clicked, this, &TPopup::closeRequested);
    }
}
