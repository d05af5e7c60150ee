// The rename popup (rctngl_Pop_ReName): a new name for one channel of the selected board.
#pragma once

#include "nevGPIOAPI.h"
#include "untPopupHost.h"

class QLineEdit;

class TPopRename : public TPopup {
    Q_OBJECT

public:
    TPopRename(QWidget* parent, TRelabel& texts);

    // Opened for channel `index` (from 0) of class `type`, whose name record is `name`: the box
    // shows the name the board has (empty for a channel without one).
    void Load(TIOTYPE type, int index, const TIOName& name);
    QLineEdit* Edit() const { return FEdit; }

signals:
    // "OK", or Enter: the channel and its record as loaded, with the typed text.
    void renameRequested(TIOTYPE type, int index, const TIOName& record, const QString& text);

private:
    QLineEdit* FEdit;
    TIOTYPE FType{};
    int FIndex = -1;
    TIOName FRecord;
};
