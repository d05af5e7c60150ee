// The progress overlay (img_Searching_back): an activity indicator with two lines over the whole
// window. Several users share it without hiding each other's lines: the LAN search, infrared
// learning and the cloud calls each show and hide their own claim, and the overlay shows the
// latest claim still standing.
#pragma once

#include "untImage.h"

class QLabel;
class TBusyIndicator;
class TRelabel;

enum class TOverlayUse { Search, Infrared, Cloud };

class TProgressOverlay : public TRectangle {
    Q_OBJECT

public:
    TProgressOverlay(QWidget* parent, TRelabel& texts);

    // Lines are English texts, shown through the explicit lookup (an empty line stays empty).
    void Show(TOverlayUse use, const QString& line1, const QString& line2 = {});
    void Hide(TOverlayUse use);
    bool Claimed(TOverlayUse use) const;
    // Over the whole parent, the panel centred.
    void Layout();

private:
    struct TClaim {
        TOverlayUse Use;
        QString Line1, Line2;
    };
    void Present();

    QList<TClaim> FClaims; // oldest first
    TRectangle* FPanel;
    TBusyIndicator* FBusy;
    QLabel* FTips1;
    QLabel* FTips2;
};
