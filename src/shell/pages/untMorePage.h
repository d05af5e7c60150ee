// TMorePage (rctngl_More_Back): the language switch, the "About us" page, locking and unlocking
// the screen, and anonymous feedback with a contact.
#pragma once

#include "untShellKit.h"

class QLineEdit;
class QPlainTextEdit;
class TCloudRunner;
class TImageSwitch;
class TRelabel;
class TShellBoxes;

class TMorePage : public TPage {
    Q_OBJECT

public:
    TMorePage(QWidget* parent, TRelabel& texts, TShellBoxes& boxes, TCloudRunner& cloud);

    // On means Chinese.
    TImageSwitch* LangSwitch() const { return FLangSwitch; }
    // "Anonymous feedback": the memo's text with the contact, as the system the window names.
    void SendFeedback();

signals:
    // The language switch was turned.
    void languageSwitched();
    void aboutRequested();
    void lockRequested();
    void removeLockRequested();

private:
    TShellBoxes& FBoxes;
    TCloudRunner& FCloud;
    TImageSwitch* FLangSwitch = nullptr;
    QPlainTextEdit* FMemo = nullptr;
    QLineEdit* FContact = nullptr;
};
