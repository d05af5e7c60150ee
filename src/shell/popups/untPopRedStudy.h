// The infrared learning popup (rctngl_Pop_RedStudy): how an infrared channel learns its code.
#pragma once

#include "untPopupHost.h"

class TPopRedStudy : public TPopup {
    Q_OBJECT

public:
    TPopRedStudy(QWidget* parent, TRelabel& texts);

    // Opened for infrared channel `channel` (counted from 1).
    void Load(quint8 channel) { FChannel = channel; }
    quint8 Channel() const { return FChannel; }

signals:
    // Learning mode 1, 2 or 3 chosen; the popup is to close.
    void studyRequested(quint8 channel, quint8 mode);

private:
    quint8 FChannel = 0;
};
