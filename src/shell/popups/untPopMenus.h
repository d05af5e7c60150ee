// The anchored menus of the control list: the device control menu (Pop_DevCtrl_Light: all on,
// all off, touch or jog mode, start mode, add infrared) and the infrared cell menu
// (Pop_DevCtrl_Red: learn again, remove). They stay open while their buttons are used and close
// when the pointer presses elsewhere.
#pragma once

#include "untAnchorMenu.h"

class TImageButton;
class TRelabel;

class TDevCtrlMenu : public TAnchorMenu {
    Q_OBJECT

public:
    TDevCtrlMenu(QWidget* parent, TRelabel& texts);

    // Opened for the selected board: its mode on the mode button, "Add infrared" only for a board
    // that has infrared.
    void Load(bool touchMode, bool infrared);
    // The mode button's picture and caption for the mode (chosen by language, not looked up).
    void ShowTouchMode(bool touch);
    bool TouchShown() const { return FTouch; }

signals:
    void allOnRequested();
    void allOffRequested();
    void touchModeToggled();
    void saveStateRequested();
    void addInfraredRequested();

private:
    TImageButton* FMode = nullptr;
    TImageButton* FInfrared = nullptr;
    bool FTouch = true;
};

class TRedMenu : public TAnchorMenu {
    Q_OBJECT

public:
    TRedMenu(QWidget* parent, TRelabel& texts);

    // Opened for infrared channel `channel` (counted from 1).
    void Load(quint8 channel) { FChannel = channel; }
    quint8 Channel() const { return FChannel; }

signals:
    // Either closes the menu first.
    void studyAgainRequested(quint8 channel);
    void removeRequested(quint8 channel);

private:
    quint8 FChannel = 0;
};
