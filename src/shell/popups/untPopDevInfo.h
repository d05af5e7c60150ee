// The device settings popup (rctngl_Pop_DevInfo) of the selected board: its picture (a new one
// chosen from a file, then applied), its activation in the cloud, its name, its password, its
// IO configuration and, for boards that can, joining a WiFi network.
#pragma once

#include "untPopupHost.h"

#include <QImage>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class TImageButton;
class TShellBoxes;

// What the popup shows of the board when it opens.
struct TDevInfoValues {
    QString Name;
    QImage Picture; // 200 x 200; null: none
    int Out = 0, In = 0, PWM = 0, REG = 0;
    bool IOPart = false;     // the board takes an IO configuration
    bool RouterPart = false; // the board can join a WiFi network (and the router port is ours)
};

class TPopDevInfo : public TPopup {
    Q_OBJECT

public:
    TPopDevInfo(QWidget* parent, TRelabel& texts, TShellBoxes& boxes);

    void Load(const TDevInfoValues& values);
    QImage Picture() const { return FPicture; }
    // "Auto save": the board keeps a new IO configuration as its start-up state.
    bool AutoSaveIO() const;

    // The router part: the networks the boards see, after the manual entry. The text being typed
    // stays, and so does a network the user picked.
    void SetRouterNets(const QStringList& captions);
    // The list with only the manual entry, the box empty.
    void ResetRouterNets();
    // "Search" is off while a search runs.
    void SetRouterSearching(bool on);

signals:
    void nameChangeRequested(const QString& name);
    void passwordChangeRequested(const QString& old, const QString& fresh, const QString& retype);
    void ioChangeRequested(const QString& out, const QString& in, const QString& pwm, const QString& reg);
    // "Change" of the picture: the popup's picture is the board's from now on.
    void pictureChangeRequested(const QImage& picture);
    void activationRequested();
    void routerSearchRequested();
    // `listed` is the network's place in the list (from 1), 0 for a name typed by hand.
    void routerJoinRequested(int listed, const QString& name, const QString& password);

private:
    void ShowPicture();
    void SetPart(QWidget* part, bool on);
    void RouterJoin();
    void Relabel();

    TShellBoxes& FBoxes;
    TRectangle* FPictureBox;
    QImage FPicture;
    QLineEdit* FName;
    QLineEdit* FOld;
    QLineEdit* FNew;
    QLineEdit* FRetype;
    QWidget* FIOPart;
    QSpinBox* FOut;
    QSpinBox* FIn;
    QSpinBox* FPWM;
    QSpinBox* FREG;
    QCheckBox* FAutoSave;
    QWidget* FRouterPart;
    QComboBox* FRouterNames;
    TImageButton* FRouterSearch;
    QLineEdit* FRouterPassword;
    QString FPicked; // the network the user picked from the list
};
