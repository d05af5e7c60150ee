#include "untUserPage.h"

#include "untCloudDevices.h"
#include "untCloudRunner.h"
#include "untCloudText.h"
#include "untFeedbackTalk.h"
#include "untIOTDevList.h"
#include "untImgBtn.h"
#include "untIni.h"
#include "untLang.h"
#include "untPopPassword.h"
#include "untPopRegister.h"
#include "untPopupHost.h"
#include "untRelabel.h"
#include "untResImages.h"
#include "untShellBoxes.h"
#include "untShellKit.h"
#include "untTextStyle.h"
#include "untUnderLineLbl.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

namespace {

const QString RemoteTooLong =
    QStringLiteral("Account or password longer than 16 bytes: remote control cannot work with it!");

} // namespace

TUserPage::TUserPage(QWidget* parent, const TUserPageParts& parts)
    : TPage(parent, parts.Texts, QStringLiteral("rctngl_User_Back"), QStringLiteral("rctngl_User_Title"),
            QStringLiteral("lbl_User_Title"), QStringLiteral("User")),
      FIni(parts.Settings), FBoxes(parts.Boxes), FPopups(parts.Popups), FCloud(parts.Cloud),
      FDevList(parts.DevList) {
    FLoginBack = new TRectangle(this);
    FLoginBack->setObjectName(QStringLiteral("rctngl_User_LoginBack"));
    FLoginBack->setGeometry(0, 56, PageWidth, ClientHeight - 56);
    FLoginBack->SetFillBitmap(ResBitmap(QStringLiteral("Login_BG")), TRectangle::TWrapMode::Tile);
    FLoginCard = new TImage(FLoginBack);
    TImage* card = FLoginCard;
    card->setObjectName(QStringLiteral("img_User_LoginBack"));
    card->SetBitmap(ResBitmap(QStringLiteral("Account_BG")));
    card->setGeometry((PageWidth - 400) / 2, 90, 400, 360);

    QWidget* layer = FPopups.Layer();
    FPassword = new TPopPassword(layer, parts.Texts);
    FPopups.Add(POP_PASSWORD, FPassword);
    FRegister = new TPopRegister(layer, parts.Texts);
    FPopups.Add(POP_REGISTER, FRegister);
    FCloudDevices = new TCloudDevices(
        this, {parts.Texts, parts.Boxes, parts.Popups, parts.Cloud, parts.DevList, FIni.IniTCPRemotePort()});
    FFeedback =
        new TFeedbackTalk(this, {parts.Settings, parts.Texts, parts.Boxes, parts.Popups, parts.Cloud});
    AttachPressPictures(layer);

    BuildUserPage(parts.Texts);
    BuildLoginPanel(parts.Texts);
    AttachPressPictures(this);

    connect(FPassword, &TPopPassword::changeRequested, this, &TUserPage::ChangePassword);
    connect(FRegister, &TPopRegister::registerRequested, this, &TUserPage::Register);
    // Closing a popup cancels what it started.
    connect(FPassword, &TPopup::closed, this, [this] { FCloud.CancelFor(FPassword); });
    connect(FRegister, &TPopup::closed, this, [this] { FCloud.CancelFor(FRegister); });
    // Whatever was unread has been fetched.
    connect(FFeedback, &TFeedbackTalk::repliesFetched, this, [this] { SetFeedCount(0); });
}

void TUserPage::BuildLoginPanel(TRelabel& texts) {
    const TImage* card = FLoginCard;
    const int x = card->x() + 50;
    const int w = card->width() - 100;
    // Below the card's picture header.
    int y = card->y() + 108;
    FLoginAccount = MakeEdit(FLoginBack, QStringLiteral("edt_User_Login_Account"), QRect(x, y, w, 42));
    texts.Text(FLoginAccount, QStringLiteral("Account:"));
    y += 54;
    FLoginPassword =
        MakeEdit(FLoginBack, QStringLiteral("edt_User_Login_Password"), QRect(x, y, w, 42), true);
    texts.Text(FLoginPassword, QStringLiteral("Password:"));
    for (QLineEdit* e : {FLoginAccount, FLoginPassword})
        connect(e, &QLineEdit::returnPressed, this,
                [this] { EntryClick(QStringLiteral("img_User_Login_Login")); });
    y += 56;
    auto check = [&](const char* name, const char* english, const QRect& r) {
        auto* c = new QCheckBox(FLoginBack);
        c->setObjectName(QLatin1String(name));
        c->setGeometry(r);
        c->setFont(PixelFont(15));
        SetTextColor(c, ColorTitle);
        texts.Text(c, QLatin1String(english));
        return c;
    };
    FRemPss = check("chk_User_Login_RemPSS", "Remember password", QRect(x, y, w * 3 / 5, 30));
    FAutoLog = check("chk_User_Login_AutoLog", "Auto Login", QRect(x + w * 3 / 5, y, w - w * 3 / 5, 30));
    // Logging in automatically needs the password remembered.
    connect(FAutoLog, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            FRemPss->setChecked(true);
    });
    y += 40;
    auto* login = MakeButton(FLoginBack, texts, QStringLiteral("img_User_Login_Login"),
                             QStringLiteral("Login"), QRect(x, y, w, 46), QStringLiteral("LoginBtn"));
    connect(login, &TImage::clicked, this, [this] { EntryClick(QStringLiteral("img_User_Login_Login")); });
    y += 54;
    auto* reg = new TUnderLineLbl(FLoginBack);
    reg->setObjectName(QStringLiteral("lbl_User_Login_Register"));
    reg->setGeometry(x, y, w, 28);
    reg->setAlignment(Qt::AlignCenter);
    reg->setFont(PixelFont(15, true));
    reg->setCursor(Qt::PointingHandCursor);
    texts.Text(reg, QStringLiteral("Register"));
    connect(reg, &TUnderLineLbl::clicked, this,
            [this] { EntryClick(QStringLiteral("lbl_User_Login_Register")); });
}

void TUserPage::BuildUserPage(TRelabel& texts) {
    FUserScroll = new QScrollArea(this);
    FUserScroll->setObjectName(QStringLiteral("vrtscrlbx_User_Back"));
    FUserScroll->setGeometry(0, 56, PageWidth, ClientHeight - 56);
    FUserScroll->setFrameShape(QFrame::NoFrame);
    FUserScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FUserScroll->setWidgetResizable(false);
    FUserScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    FUserScroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("vrtscrlbx_User_Body"));
    body->setAutoFillBackground(false);
    const int w = FUserScroll->width() - 16;
    const int left = (w - 600) / 2;
    int y = 20;

    auto heading = [&](const char* name, const char* english) {
        auto* l =
            MakeLabel(body, texts, QLatin1String(name), QLatin1String(english), QRect(left, y, 600, 34));
        l->setFont(PixelFont(17, true));
        SetTextColor(l, Qt::white);
        y += 40;
    };
    auto entry = [&](const char* name, const char* english) {
        auto* b = MakeButton(body, texts, QLatin1String(name), QLatin1String(english),
                             QRect(left, y, 600, 50), QStringLiteral("ListButton"));
        b->Lbl_Text()->setIndent(20);
        connect(b, &TImage::clicked, this, [this, n = QString::fromLatin1(name)] { EntryClick(n); });
        y += 58;
        return b;
    };
    auto row = [&](const char* labelName, const char* english) {
        auto* l = MakeLabel(body, texts, QLatin1String(labelName), QLatin1String(english),
                            QRect(left, y, 170, 40), Qt::AlignRight | Qt::AlignVCenter);
        SetTextColor(l, ColorTitle);
        l->setFont(PixelFont(15, true));
    };
    auto edit = [&](const char* labelName, const char* english, const char* name) {
        row(labelName, english);
        auto* e = MakeEdit(body, QLatin1String(name), QRect(left + 180, y, 420, 40));
        y += 48;
        return e;
    };
    auto value = [&](const char* labelName, const char* english, const char* name) {
        row(labelName, english);
        auto* l = new QLabel(body);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(left + 188, y, 412, 40);
        l->setFont(PixelFont(15));
        // Texts of the server's: never read as markup.
        l->setTextFormat(Qt::PlainText);
        SetTextColor(l, Qt::white);
        y += 48;
        return l;
    };

    heading("lbl_User_AccountInfo", "Account Information");
    entry("img_User_NewPassword", "Change password");
    entry("img_User_logoff", "Log out");
    y += 6;
    heading("lbl_User_CloudServices", "Cloud services");
    entry("img_User_CloudDev", "Manage cloud devices");
    entry("img_User_Down", "Synchronized to local");
    entry("img_User_Up", "Synchronized to cloud");
    y += 6;
    heading("lbl_User_FeedbackInfo", "Feedback Information");
    auto* feed = entry("img_User_Feedlist", "Feedback");
    FFeedBadge = new TRectangle(feed);
    FFeedBadge->setObjectName(QStringLiteral("crcl_User_Feedlist_Count"));
    FFeedBadge->setGeometry(600 - 100, 10, 44, 30);
    FFeedBadge->SetCornerRadius(15);
    FFeedBadge->SetFillColor(ColorBadge);
    FFeedBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    FFeedCount = new QLabel(FFeedBadge);
    FFeedCount->setObjectName(QStringLiteral("lbl_User_Feedlist_Count"));
    FFeedCount->setGeometry(0, 0, 44, 30);
    FFeedCount->setAlignment(Qt::AlignCenter);
    FFeedCount->setFont(PixelFont(14, true));
    SetTextColor(FFeedCount, Qt::white);
    FFeedBadge->hide();
    y += 6;
    heading("lbl_User_UserInfo", "User information");
    FAccountLabel = value("lbl_User_Account_Label", "Account:", "lbl_User_Account");
    FAccountLabel->setFont(PixelFont(15, true));
    FNickName = edit("lbl_User_NickName", "NickName:", "edt_User_NickName");
    FEmail = edit("lbl_User_Email", "Email:", "edt_User_Email");
    FUserName = edit("lbl_User_UserName", "User Name:", "edt_User_UserName");
    FTel = edit("lbl_User_Tel", "Telephone:", "edt_User_Tel");
    FAddress = edit("lbl_User_Address", "Address:", "edt_User_Address");
    FRemark = edit("lbl_User_Remark", "Remark:", "edt_User_Remark");
    y += 4;
    entry("img_User_NewUserInfo", "Change information")->Lbl_Text()->setAlignment(Qt::AlignCenter);
    y += 6;
    heading("lbl_User_LoginInfo", "Login information");
    FLastTime = value("lbl_User_LastTime_Label", "last login time:", "lbl_User_LastTime");
    FLastIP = value("lbl_User_LastIP_Label", "last login IP:", "lbl_User_LastIP");
    y += 20;
    body->resize(w, y);
    FUserScroll->setWidget(body);
    body->setAutoFillBackground(false);
    // The login panel lies over the page while nobody is logged in.
    FLoginBack->raise();
}

void TUserPage::Msg(const QString& english) {
    FBoxes.Msg(english);
}

void TUserPage::Report(const TCloudError& error) {
    Msg(CloudErrorText(error));
}

bool TUserPage::RememberPassword() const {
    return FRemPss->isChecked();
}

bool TUserPage::AutoLogin() const {
    return FAutoLog->isChecked();
}

void TUserPage::ShowLoginPanel(bool show) {
    if (show) {
        FLoginBack->show();
        FLoginBack->raise();
    } else {
        FLoginBack->hide();
        FLoginBack->lower();
    }
}

// ---------------------------------------------------------------------------------------------
// Login state

void TUserPage::StartUp() {
    FRemPss->setChecked(FIni.IniRemPss());
    FAutoLog->setChecked(FIni.IniAutoLog());
    if (FIni.IniRemPss() || FIni.IniAutoLog()) {
        FLoginAccount->setText(FIni.IniUserName());
        FLoginPassword->setText(FIni.IniPassword());
        CloudSession.SetAccount(FIni.IniUserName());
        CloudSession.SetPassword(FIni.IniPassword());
    }
    if (FIni.IniAutoLog())
        Login(FIni.IniUserName(), FIni.IniPassword(), true, true);
}

void TUserPage::Login(const QString& account, const QString& password, bool silent, bool fromPanel) {
    // A second account action while one runs is not taken.
    if (FCloud.Busy())
        return;
    const bool wasLogged = CloudSession.Logged;
    CloudSession.Logged = false;
    if (wasLogged)
        FCloudDevices->Discard();
    emit sessionChanged();
    auto say = [this, silent](const QString& text) {
        if (!silent)
            Msg(text);
    };
    if (account.isEmpty() || password.isEmpty()) {
        say(QStringLiteral("account or password not correct"));
        return;
    }
    if (account.size() > 32) {
        say(QStringLiteral("Account length requires 1 to 32 bytes!"));
        return;
    }
    if (password.size() > 32) {
        say(QStringLiteral("Password length requires 1 to 32 bytes!"));
        return;
    }
    if (!FCloud.Begin(this, QStringLiteral("Loading ..."), silent))
        return;
    FCloud.Track(FCloud.Cloud()->User_Login(
        account, password, this,
        [this, account, password, silent, fromPanel](const TCloudResult<TUserRead>& r) {
            FCloud.End();
            LoginReply(account, password, silent, fromPanel, r);
        }));
}

void TUserPage::LoginReply(const QString& account, const QString& password, bool silent, bool fromPanel,
                           const TCloudResult<TUserRead>& r) {
    if (r.Failed()) {
        if (!silent)
            Report(*r.Error);
        return;
    }
    if (r.Reply.status == QLatin1String("0")) {
        if (!silent)
            FBoxes.Msg(r.Reply.info);
        return;
    }
    const TUserReadData& d = r.Reply.data;
    CloudSession.Logged = true;
    CloudSession.UserID = d.id;
    CloudSession.SetAccount(account);
    CloudSession.SetPassword(password);
    SetFeedCount(FeedCountOf(d.feedbackcount));
    ShowUserFields(d);
    emit sessionChanged();
    if (fromPanel) {
        ShowLoginPanel(false);
        if (!FRemPss->isChecked()) {
            FLoginAccount->clear();
            FLoginPassword->clear();
        }
    }
    if (!silent && !RemoteLoginFits(account, password))
        Msg(RemoteTooLong);
}

void TUserPage::ShowUserFields(const TUserReadData& d) {
    FAccountLabel->setText(d.account);
    FNickName->setText(d.nickname);
    FLastTime->setText(UnixTimeText(d.last_login_time));
    FLastIP->setText(d.last_login_ip);
    FEmail->setText(d.email);
    FUserName->setText(d.name);
    FTel->setText(d.tel);
    FAddress->setText(d.address);
    FRemark->setText(d.remark);
}

int TUserPage::FeedCountOf(const QString& text) {
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    return ok ? int(std::clamp<qlonglong>(n, -1, 100000)) : 0;
}

void TUserPage::SetFeedCount(int count) {
    if (count <= 0) {
        FFeedBadge->hide();
        FFeedCount->clear();
        return;
    }
    FFeedCount->setText(count > 99 ? QStringLiteral("99+") : QString::number(count));
    FFeedBadge->show();
}

bool TUserPage::LogOut() {
    if (!FBoxes.Confirm(QStringLiteral("Are you sure you want to log off?")))
        return false;
    // Logging out ends whatever the account was doing.
    FCloud.Cancel();
    CloudSession.Logged = false;
    CloudSession.AccountBuf.fill(0);
    CloudSession.PasswordBuf.fill(0);
    CloudSession.AccountText.clear();
    CloudSession.PasswordText.clear();
    FCloudDevices->Discard();
    // Unread replies belong to the account that logged out.
    SetFeedCount(0);
    emit sessionChanged();
    FAutoLog->setChecked(false);
    FRemPss->setChecked(false);
    FLoginAccount->clear();
    FLoginPassword->clear();
    ShowLoginPanel(true);
    return true;
}

void TUserPage::EntryClick(const QString& name) {
    if (!isEnabled())
        return;
    static const QStringList gated{
        QStringLiteral("img_User_NewPassword"), QStringLiteral("img_User_NewUserInfo"),
        QStringLiteral("img_User_logoff"),      QStringLiteral("img_User_CloudDev"),
        QStringLiteral("img_User_Down"),        QStringLiteral("img_User_Up")};
    if (gated.contains(name) && !CloudSession.Logged) {
        Msg(QStringLiteral("Login first please"));
        return;
    }
    if (name == u"img_User_NewPassword") {
        FPassword->Clear();
        FPopups.Show(POP_PASSWORD);
    } else if (name == u"img_User_NewUserInfo") {
        ChangeInfo();
    } else if (name == u"img_User_Feedlist") {
        FFeedback->Open();
    } else if (name == u"img_User_logoff") {
        LogOut();
    } else if (name == u"img_User_CloudDev") {
        FCloudDevices->Open();
    } else if (name == u"img_User_Down") {
        FCloudDevices->SyncToLocal();
    } else if (name == u"img_User_Up") {
        FCloudDevices->SyncToCloud();
    } else if (name == u"img_User_Login_Login") {
        Login(FLoginAccount->text(), FLoginPassword->text(), false, true);
    } else if (name == u"lbl_User_Login_Register") {
        FPopups.Show(POP_REGISTER);
    }
}

// ---------------------------------------------------------------------------------------------
// Registration, information, password

void TUserPage::Register(const TRegisterForm& f) {
    if (FCloud.Busy())
        return;
    if (f.Account.isEmpty() || f.Account.size() > 32) {
        Msg(QStringLiteral("Account length requires 1 to 32 bytes!"));
        return;
    }
    if (f.Password.isEmpty() || f.Password.size() > 32) {
        Msg(QStringLiteral("Password length requires 1 to 32 bytes!"));
        return;
    }
    if (f.Password != f.Retype) {
        Msg(QStringLiteral("Two different password!"));
        return;
    }
    // Such texts are registered but can never log in.
    const QString problem = AccountTextProblem(f.Account).isEmpty() ? AccountTextProblem(f.Password)
                                                                    : AccountTextProblem(f.Account);
    if (!problem.isEmpty()) {
        Msg(problem);
        return;
    }
    if (!FCloud.Begin(FRegister))
        return;
    FCloud.Track(FCloud.Cloud()->User_Register(
        f.Account, f.Password, f.NickName, f.Email, f.Name, f.Tel, f.Address, f.Remark, FRegister,
        [this, account = f.Account, password = f.Password](const TCloudResult<TJSInfoReturn>& r) {
            FCloud.End();
            if (r.Failed()) {
                // Nothing was registered: the popup stays with what was typed.
                Report(*r.Error);
                return;
            }
            if (r.Reply.status == QLatin1String("0")) {
                // Refused: the popup stays with what was typed, to be mended.
                FBoxes.Msg(r.Reply.info);
                return;
            }
            if (r.Reply.status == QLatin1String("1")) {
                Msg(QStringLiteral("Register ok!"));
                if (!RemoteLoginFits(account, password))
                    Msg(RemoteTooLong);
                FRegister->Clear();
            }
            FPopups.Hide(POP_REGISTER);
        }));
}

void TUserPage::ChangeInfo() {
    if (!FCloud.Begin(this))
        return;
    FCloud.Track(FCloud.Cloud()->User_Edit(CloudSession.CloudAccount(), CloudSession.CloudPassword(),
                                           CloudSession.UserID, FNickName->text(), FEmail->text(),
                                           FUserName->text(), FTel->text(), FAddress->text(), FRemark->text(),
                                           this, [this](const TCloudResult<TJSInfoReturn>& r) {
                                               FCloud.End();
                                               if (r.Failed())
                                                   Report(*r.Error);
                                               else if (r.Reply.status == QLatin1String("0"))
                                                   FBoxes.Msg(r.Reply.info);
                                               else if (r.Reply.status == QLatin1String("1"))
                                                   Msg(QStringLiteral("User information change ok!"));
                                           }));
}

void TUserPage::ChangePassword(const QString& old, const QString& fresh, const QString& retype) {
    if (FCloud.Busy())
        return;
    if (fresh.isEmpty() || fresh.size() > 32 || retype.isEmpty() || retype.size() > 32) {
        Msg(QStringLiteral("Password length requires 1 to 32 bytes!"));
        return;
    }
    if (fresh != retype) {
        Msg(QStringLiteral("Two different password!"));
        return;
    }
    if (const QString problem = AccountTextProblem(fresh); !problem.isEmpty()) {
        Msg(problem);
        return;
    }
    if (!FCloud.Begin(FPassword))
        return;
    FCloud.Track(
        FCloud.Cloud()->User_Password(CloudSession.CloudAccount(), old, CloudSession.UserID, fresh, FPassword,
                                      [this, fresh](const TCloudResult<TJSInfoReturn>& r) {
                                          FCloud.End();
                                          if (r.Failed()) {
                                              Report(*r.Error);
                                              return;
                                          }
                                          if (r.Reply.status == QLatin1String("0")) {
                                              FBoxes.Msg(r.Reply.info);
                                              return;
                                          }
                                          if (r.Reply.status != QLatin1String("1"))
                                              return;
                                          Msg(QStringLiteral("User password change ok!"));
                                          CloudSession.SetPassword(fresh);
                                          emit sessionChanged();
                                          if (!RemoteLoginFits(CloudSession.CloudAccount(), fresh))
                                              Msg(RemoteTooLong);
                                          FPopups.Hide(POP_PASSWORD);
                                          FPassword->Clear();
                                          // A remembered login keeps working with the new password.
                                          if (FRemPss->isChecked() && !FLoginPassword->text().isEmpty())
                                              FLoginPassword->setText(fresh);
                                      }));
}
