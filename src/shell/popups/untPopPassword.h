// The password popup (rctngl_Pop_Password): the account's password changed, the old one with
// the new one typed twice.
#pragma once

#include "untPopupHost.h"

class QLineEdit;

class TPopPassword : public TPopup {
    Q_OBJECT

public:
    TPopPassword(QWidget* parent, TRelabel& texts);

    // Empties the three boxes.
    void Clear();

signals:
    // "OK", or Enter in a box.
    void changeRequested(const QString& old, const QString& fresh, const QString& retype);

private:
    QLineEdit* FOld;
    QLineEdit* FNew;
    QLineEdit* FRetype;
};
