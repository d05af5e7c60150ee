// The register popup (rctngl_Pop_Register): a new cloud account, with the password typed twice
// and the optional details of its user.
#pragma once

#include "untPopupHost.h"

class QLineEdit;

struct TRegisterForm {
    QString Account, Password, Retype, NickName, Email, Name, Tel, Address, Remark;
};

class TPopRegister : public TPopup {
    Q_OBJECT

public:
    TPopRegister(QWidget* parent, TRelabel& texts);

    TRegisterForm Form() const;
    // Empties every box (after a registration that went through).
    void Clear();

signals:
    // "Register", or Enter in a box.
    void registerRequested(const TRegisterForm& form);

private:
    QList<QLineEdit*> FEdits; // in the order of TRegisterForm
};
