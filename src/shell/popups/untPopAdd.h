// The add popup (rctngl_Pop_Add): a board added to the account by its MAC and activation code,
// and the link to the add-by-address popup for a board the search cannot find.
#pragma once

#include "untPopupHost.h"
#include "untShellKit.h"

class QLineEdit;
class TImageButton;
class TUnderLineLbl;

class TPopAdd : public TPopup {
    Q_OBJECT

public:
    TPopAdd(QWidget* parent, TRelabel& texts);

    // Opened for `mac` (empty: a board to be typed in); the code box starts empty.
    void Load(const QString& mac);
    QString MAC() const;
    QString Code() const;
    QLineEdit* CodeEdit() const { return FCode; }

signals:
    // "Add", or Enter in either box.
    void addRequested(const QString& mac, const QString& code);
    void byAddressRequested();

private:
    QLineEdit* FMAC;
    QLineEdit* FCode;
    TButtonPair FButtons;
    TUnderLineLbl* FByAddress;
};
