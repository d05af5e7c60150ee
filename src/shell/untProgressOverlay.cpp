#include "untProgressOverlay.h"

#include "untBusyIndicator.h"
#include "untLang.h"
#include "untRelabel.h"
#include "untTextStyle.h"

#include <QLabel>

TProgressOverlay::TProgressOverlay(QWidget* parent, TRelabel& texts) : TRectangle(parent) {
    setObjectName(QStringLiteral("img_Searching_back"));
    SetFillColor(QColor(11, 67, 104, 170));
    hide();
    FPanel = new TRectangle(this);
    FPanel->setObjectName(QStringLiteral("rctngl_Searching_Panel"));
    FPanel->SetFillColor(QColor(11, 67, 104, 235));
    FPanel->SetCornerRadius(14);
    FPanel->resize(460, 200);
    FBusy = new TBusyIndicator(FPanel);
    FBusy->setObjectName(QStringLiteral("andctr_Searching"));
    FBusy->setGeometry(200, 24, 60, 60);
    FTips1 = new QLabel(FPanel);
    FTips1->setObjectName(QStringLiteral("lbl_Searching_Tips1"));
    FTips1->setGeometry(10, 100, 440, 36);
    FTips1->setAlignment(Qt::AlignCenter);
    FTips1->setFont(PixelFont(19, true));
    SetTextColor(FTips1, Qt::white);
    FTips2 = new QLabel(FPanel);
    FTips2->setObjectName(QStringLiteral("lbl_Searching_Tips2"));
    FTips2->setGeometry(10, 140, 440, 30);
    FTips2->setAlignment(Qt::AlignCenter);
    FTips2->setFont(PixelFont(14));
    SetTextColor(FTips2, QColor(200, 228, 246));
    // The lines were composed at run time: looked up again on a language switch.
    texts.Custom(this, [this] {
        if (!FClaims.isEmpty())
            Present();
    });
}

void TProgressOverlay::Show(TOverlayUse use, const QString& line1, const QString& line2) {
    FClaims.removeIf([use](const TClaim& c) { return c.Use == use; });
    FClaims.append({use, line1, line2});
    Present();
    show();
    raise();
    FBusy->Start();
}

void TProgressOverlay::Hide(TOverlayUse use) {
    const bool was = Claimed(use);
    FClaims.removeIf([use](const TClaim& c) { return c.Use == use; });
    if (!FClaims.isEmpty()) {
        if (was)
            Present();
        return;
    }
    FBusy->Stop();
    lower();
    hide();
}

bool TProgressOverlay::Claimed(TOverlayUse use) const {
    return std::any_of(FClaims.begin(), FClaims.end(), [use](const TClaim& c) { return c.Use == use; });
}

void TProgressOverlay::Present() {
    const TClaim& c = FClaims.last();
    FTips1->setText(LangLookup(c.Line1));
    FTips2->setText(LangLookup(c.Line2));
}

void TProgressOverlay::Layout() {
    if (QWidget* p = parentWidget()) {
        setGeometry(p->rect());
        FPanel->move((width() - FPanel->width()) / 2, (height() - FPanel->height()) / 2);
    }
}
