// TUserPage (rctngl_User_Back): the User page and the cloud account. Over the page while nobody
// is logged in lies the login panel (remember password, automatic login, the register link); the
// page lists the account's entries (password, log-out, the cloud devices and both
// synchronisations, the feedback conversation with its badge of unread replies), the user's
// information and the last login. It owns the password and register popups and drives the login
// state: login, registration, information and password changes, log-out and the remembered login.
#pragma once

#include "nevIOTJSONAPI.h"
#include "untShellKit.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class TCloudDevices;
class TCloudRunner;
class TFeedbackTalk;
class TIniSettings;
class TNEV_IOTDevList;
class TPopPassword;
class TPopRegister;
class TPopupHost;
class TRelabel;
class TShellBoxes;
struct TRegisterForm;

struct TUserPageParts {
    TIniSettings& Settings;
    TRelabel& Texts;
    TShellBoxes& Boxes;
    TPopupHost& Popups;
    TCloudRunner& Cloud;
    TNEV_IOTDevList& DevList;
};

class TUserPage : public TPage {
    Q_OBJECT

public:
    TUserPage(QWidget* parent, const TUserPageParts& parts);

    // Start-up: the remembered login into the login fields, and a silent login when asked.
    void StartUp();
    // Logs in with the texts as typed; `silent` shows no message. The login panel goes on
    // success when `fromPanel`, and the login fields are emptied unless remembered.
    void Login(const QString& account, const QString& password, bool silent, bool fromPanel);
    // Asks first; true when logged out.
    bool LogOut();
    // The User page's entries, by the clicked widget's name.
    void EntryClick(const QString& name);
    // The login panel over the page while nobody is logged in.
    void ShowLoginPanel(bool show);
    // The unread support replies on the Feedback entry; 0 or less hides the badge.
    void SetFeedCount(int count);
    // The count of the login's "feedbackcount"; 0 for a text that is not a whole number.
    static int FeedCountOf(const QString& text);

    bool RememberPassword() const;
    bool AutoLogin() const;
    TCloudDevices* CloudDevices() const { return FCloudDevices; }
    TFeedbackTalk* Feedback() const { return FFeedback; }
    TPopPassword* PasswordPopup() const { return FPassword; }
    TPopRegister* RegisterPopup() const { return FRegister; }

signals:
    // The login state changed (logged in, out, or a new password).
    void sessionChanged();

private:
    void BuildUserPage(TRelabel& texts);
    void BuildLoginPanel(TRelabel& texts);
    void LoginReply(const QString& account, const QString& password, bool silent, bool fromPanel,
                    const TCloudResult<TUserRead>& r);
    void ShowUserFields(const TUserReadData& d);
    void Register(const TRegisterForm& form);
    void ChangeInfo();
    void ChangePassword(const QString& old, const QString& fresh, const QString& retype);
    void Report(const TCloudError& error);
    void Msg(const QString& english);

    TIniSettings& FIni;
    TShellBoxes& FBoxes;
    TPopupHost& FPopups;
    TCloudRunner& FCloud;
    TNEV_IOTDevList& FDevList;
    TCloudDevices* FCloudDevices = nullptr;
    TFeedbackTalk* FFeedback = nullptr;
    TPopPassword* FPassword = nullptr;
    TPopRegister* FRegister = nullptr;

    TRectangle* FLoginBack = nullptr;
    TImage* FLoginCard = nullptr;
    QLineEdit* FLoginAccount = nullptr;
    QLineEdit* FLoginPassword = nullptr;
    QCheckBox* FRemPss = nullptr;
    QCheckBox* FAutoLog = nullptr;
    QScrollArea* FUserScroll = nullptr;
    QLabel* FAccountLabel = nullptr;
    QLineEdit* FNickName = nullptr;
    QLineEdit* FEmail = nullptr;
    QLineEdit* FUserName = nullptr;
    QLineEdit* FTel = nullptr;
    QLineEdit* FAddress = nullptr;
    QLineEdit* FRemark = nullptr;
    QLabel* FLastTime = nullptr;
    QLabel* FLastIP = nullptr;
    TRectangle* FFeedBadge = nullptr;
    QLabel* FFeedCount = nullptr;
};
