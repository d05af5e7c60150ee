// The add-by-address popup (rctngl_Pop_Addmini): a board reached at a host and port with its
// password, for boards the LAN search cannot find.
#pragma once

#include "untPopupHost.h"

class QLineEdit;

class TPopAddMini : public TPopup {
    Q_OBJECT

public:
    TPopAddMini(QWidget* parent, TRelabel& texts);

    // Opened empty, the focus in the MAC box.
    void Load();

signals:
    // "Add", or Enter in any box: the four texts as typed.
    void addRequested(const QString& mac, const QString& host, const QString& port, const QString& password);

private:
    QLineEdit* FMAC;
    QLineEdit* FHost;
    QLineEdit* FPort;
    QLineEdit* FPassword;
};
