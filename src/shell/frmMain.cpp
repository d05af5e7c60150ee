#include "frmMain.h"

#include "nevIOTJSONAPI.h"
#include "untAddRouter.h"
#include "untBusyIndicator.h"
#include "untCloudDevices.h"
#include "untCloudRunner.h"
#include "untDevicePage.h"
#include "untFeedbackTalk.h"
#include "untIOTCtrlList.h"
#include "untIOTDevList.h"
#include "untIOTDevListView.h"
#include "untImgBtn.h"
#include "untImgSwitch.h"
#include "untIni.h"
#include "untLang.h"
#include "untMessagePage.h"
#include "untMorePage.h"
#include "untOpenURL.h"
#include "untPopDevInfo.h"
#include "untPopImgLst.h"
#include "untPopMenus.h"
#include "untPopupHost.h"
#include "untProgressOverlay.h"
#include "untResImages.h"
#include "untShellBoxes.h"
#include "untTextStyle.h"
#include "untUserPage.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScreen>
#include <QUrl>

Tfrm_Main::Tfrm_Main(TMainEnv env, QWidget* parent) : QWidget(parent), FEnv(std::move(env)) {
    setObjectName(QStringLiteral("frm_Main"));
    resize(ClientWidth, ClientHeight);
    setMinimumSize(ClientWidth, ClientHeight);

    // 1. The string table.
    BuildLangTable();
    FBoxes = new TShellBoxes(FEnv.Messages, this);

    // 2. The settings file and the cloud client. The remembered login is the session's until
    // the User page logs in or out.
    FIni = std::make_unique<TIniSettings>(
        FEnv.SettingsFolder.isEmpty() ? DefaultSettingsFolder() : FEnv.SettingsFolder, FEnv.MachineKey);
    FIni->IniLoad();
    if (FIni->IniRemPss() || FIni->IniAutoLog()) {
        CloudSession.SetAccount(FIni->IniUserName());
        CloudSession.SetPassword(FIni->IniPassword());
    }
    const QString server = !FEnv.CloudServer.isEmpty() ? FEnv.CloudServer : FIni->IniCloudServer();
    FCloud = new CloudClient(server.isEmpty() ? CloudClient::DefaultServer() : QUrl(server), this);
    FRunner = new TCloudRunner(FCloud, this);

    // 3. The frame, the pages (the Device page adds the stored boards) and the overlays.
    FContent = new QWidget(this);
    FContent->setObjectName(QStringLiteral("rctngl_Main_Content"));
    BuildSideBar();
    BuildOverlays();
    BuildPages();
    BuildLock();
    LoadMainImages();
    Connect();

    // 4. The stored language; this also sets the title and every text.
    FMorePage->LangSwitch()->SetisON(FIni->IniLanguage());
    swh_Msg_Lang_StateSwitch();

    // 5. The LAN search and a first search; the remembered login (its relay boards connect when
    // the search ends).
    FDevicePage->CreateSearch(FEnv.SearchPort.value_or(FIni->IniUDPSCanPort()));
    FUserPage->StartUp();
    FNowMainPage = TAB_DEVICE;
    SelectMainTab(TAB_DEVICE);
    // The message page's tab when the settings ask for it.
    FTabRows.at(TAB_MESSAGE - 1)->setVisible(FIni->IniMessagePage());
    LayoutTabs();

    // 6. Done: the splash goes, the lock comes when one is stored.
    FStartup->hide();
    LockScreen(!FIni->IniReadLock().isEmpty());

    // 7. The router join endpoint. A taken port leaves it unbound; "Search" tries again.
    FAddRouter = new TAddRouter(FEnv.RouterPort, FEnv.RouterBroadcast, FEnv.RouterTargetPort, this);
    FDevicePage->SetRouter(FAddRouter);

    LayoutFrame();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

Tfrm_Main::~Tfrm_Main() {
    Shutdown(false);
}

// ---------------------------------------------------------------------------------------------
// Building

void Tfrm_Main::BuildSideBar() {
    FSideBar = new TRectangle(FContent);
    FSideBar->setObjectName(QStringLiteral("rctngl_MainSetting_Back"));
    FSideBar->setGeometry(0, 0, SideBarWidth, ClientHeight);

    FLogTitle = new TImage(FSideBar);
    FLogTitle->setObjectName(QStringLiteral("img_MainSetting_Title"));
    FLogTitle->setGeometry(0, 0, SideBarWidth, 150);
    FLogState = new TImage(FLogTitle);
    FLogState->setObjectName(QStringLiteral("img_MainSetting_LogState"));
    FLogState->setGeometry((SideBarWidth - 64) / 2, 22, 64, 64);
    FLogState->setAttribute(Qt::WA_TransparentForMouseEvents);
    FLoginLabel = new QLabel(FLogTitle);
    FLoginLabel->setObjectName(QStringLiteral("lbl_MainSetting_Title_Info"));
    FLoginLabel->setGeometry(0, 96, SideBarWidth, 30);
    FLoginLabel->setAlignment(Qt::AlignCenter);
    FLoginLabel->setFont(PixelFont(17, true));
    // An account name is shown as typed, never as markup.
    FLoginLabel->setTextFormat(Qt::PlainText);
    SetTextColor(FLoginLabel, Qt::white);
    FLoginLabel->setText(LangChoose(TLangChoice::Unlogged));
    connect(FLogTitle, &TImage::clicked, this, [this] { img_MainSettingClick(TAB_USER); });

    const struct {
        int tag;
        const char* name;
        const char* icon;
        const char* label;
        const char* english;
    } rows[] = {
        {TAB_DEVICE, "img_Dev", "img_Dev_Ico", "lbl_Dev", "Device"},
        {TAB_USER, "img_Setting", "img_Setting_Ico", "lbl_Setting", "User"},
        {TAB_MESSAGE, "img_Info", "img_Info_Ico", "lbl_Info", "Message"},
        {TAB_MORE, "img_Other", "img_Other_Ico", "lbl_Other", "More"},
    };
    for (const auto& r : rows) {
        auto* row = new TImage(FSideBar);
        row->setObjectName(QLatin1String(r.name));
        row->SetTag(r.tag);
        row->resize(SideBarWidth, 56);
        row->setCursor(Qt::PointingHandCursor);
        auto* icon = new TImage(row);
        icon->setObjectName(QLatin1String(r.icon));
        icon->SetTag(r.tag);
        icon->setGeometry(44, 12, 32, 32);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* label = new QLabel(row);
        label->setObjectName(QLatin1String(r.label));
        label->setProperty("Tag", r.tag);
        label->setGeometry(92, 0, 130, 56);
        label->setFont(PixelFont(18, true));
        SetTextColor(label, Qt::white);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        FTexts.Text(label, QLatin1String(r.english));
        connect(row, &TImage::clicked, this, [this, tag = r.tag] { img_MainSettingClick(tag); });
        FTabRows << row;
        FTabIcons << icon;
    }
    // The message page stays out of the bar unless the settings ask for it.
    FTabRows.at(TAB_MESSAGE - 1)->hide();

    auto makeLang = [this](int tag, const char* name, const char* text, int x) {
        auto* r = new TRectangle(FSideBar);
        r->setObjectName(QLatin1String(name));
        r->SetTag(tag);
        r->setGeometry(x, ClientHeight - 58, 80, 34);
        r->SetCornerRadius(6);
        r->SetStroke(QColor(255, 255, 255, 110), 1);
        r->setCursor(Qt::PointingHandCursor);
        auto* l = new QLabel(r);
        l->setObjectName(QLatin1String(name) + QStringLiteral("_Text"));
        l->setGeometry(0, 0, 80, 34);
        l->setAlignment(Qt::AlignCenter);
        l->setFont(PixelFont(15, true));
        SetTextColor(l, Qt::white);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        FTexts.Text(l, QLatin1String(text));
        connect(r, &TRectangle::clicked, this, [this, tag] { img_MainSettingClick(tag); });
        return r;
    };
    FLangCN = makeLang(TAB_CN, "rctngl_MainSetting_CN", "CN", 27);
    FLangEN = makeLang(TAB_EN, "rctngl_MainSetting_EN", "EN", 123);
    LayoutTabs();
}

void Tfrm_Main::LayoutTabs() {
    int y = 170;
    for (TImage* row : std::as_const(FTabRows)) {
        if (row->isHidden())
            continue;
        row->move(0, y);
        y += 56 + 6;
    }
}

void Tfrm_Main::BuildPages() {
    FPageArea = new QWidget(FContent);
    FPageArea->setObjectName(QStringLiteral("rctngl_Main_Pages"));
    FDevicePage = new TDevicePage(FPageArea, {FEnv, *FIni, FTexts, *FBoxes, *FPopups, *FOverlay, *FRunner});
    FUserPage =
        new TUserPage(FPageArea, {*FIni, FTexts, *FBoxes, *FPopups, *FRunner, *FDevicePage->DevList()});
    FMsgPage = new TMessagePage(FPageArea, FTexts, *FBoxes, FCloud);
    FMorePage = new TMorePage(FPageArea, FTexts, *FBoxes, *FRunner);
    FPageArea->lower();
    FSideBar->lower();
}

void Tfrm_Main::BuildOverlays() {
    FOverlay = new TProgressOverlay(FContent, FTexts);

    FMsging = new TRectangle(FContent);
    FMsging->setObjectName(QStringLiteral("img_Msging_back"));
    FMsging->SetFillColor(QColor(255, 255, 255, 200));
    FMsging->hide();
    FMsgingBusy = new TBusyIndicator(FMsging);
    FMsgingBusy->setObjectName(QStringLiteral("andctr_Msging"));
    FMsgingBusy->SetColor(ColorBar);
    FMsgingBusy->resize(56, 56);
    FMsgingText = MakeLabel(FMsging, FTexts, QStringLiteral("lbl_Msging"), QStringLiteral("Loading ..."),
                            QRect(0, 0, 300, 30), Qt::AlignCenter);
    SetTextColor(FMsgingText, ColorTitle);

    FPopups = new TPopupHost(FContent);
}

void Tfrm_Main::BuildLock() {
    FStartup = new TRectangle(this);
    FStartup->setObjectName(QStringLiteral("rctngl_Startup"));
    FStartup->SetFillColor(ColorTitle);
    FStartupLogo = new TImage(FStartup);
    FStartupLogo->setObjectName(QStringLiteral("img_Startup_Logo"));
    FStartupLogo->SetBitmap(ResBitmap(QStringLiteral("Main_Boy")));
    FStartupLogo->resize(160, 200);
    FStartupTitle = new QLabel(FStartup);
    FStartupTitle->setObjectName(QStringLiteral("lbl_Startup_Title"));
    FStartupTitle->setAlignment(Qt::AlignCenter);
    FStartupTitle->setFont(PixelFont(22, true));
    SetTextColor(FStartupTitle, Qt::white);
    FTexts.Text(FStartupTitle, QStringLiteral("Quillet"));

    FLock = new TRectangle(this);
    FLock->setObjectName(QStringLiteral("rctngl_Lock"));
    FLock->SetFillBitmap(ResBitmap(QStringLiteral("Login_BG")), TRectangle::TWrapMode::Tile);
    FLock->hide();
    FLockPanel = new TRectangle(FLock);
    FLockPanel->setObjectName(QStringLiteral("rctngl_Lock_Panel"));
    FLockPanel->SetFillColor(QColor(11, 67, 104, 235));
    FLockPanel->SetCornerRadius(16);
    FLockPanel->resize(420, 330);
    auto* icon = new TImage(FLockPanel);
    icon->setObjectName(QStringLiteral("img_Lock_Icon"));
    icon->SetBitmap(ResBitmap(QStringLiteral("Lock")));
    icon->setGeometry(174, 28, 72, 72);
    auto* caption = MakeLabel(FLockPanel, FTexts, QStringLiteral("lbl_Lock_Unlock"),
                              QStringLiteral(" Unlock screen "), QRect(0, 112, 420, 36), Qt::AlignCenter);
    caption->setFont(PixelFont(20, true));
    SetTextColor(caption, Qt::white);
    FLockEdit = MakeEdit(FLockPanel, QStringLiteral("edt_Lock_Unlock"), QRect(80, 168, 260, 42), true);
    FTexts.Text(FLockEdit, QStringLiteral("Lock password"));
    auto* unlock = MakeButton(FLockPanel, FTexts, QStringLiteral("img_Lock_Unlock"), QStringLiteral("Unlock"),
                              QRect(110, 236, 200, 44), QStringLiteral("LoginBtn"));
    connect(unlock, &TImage::clicked, this, &Tfrm_Main::Unlock);
    connect(FLockEdit, &QLineEdit::returnPressed, this, &Tfrm_Main::Unlock);
    FStartup->raise();
}

void Tfrm_Main::LoadMainImages() {
    FSideBar->SetFillColor(ColorBar);
    FLogTitle->SetBitmap(ResBitmap(QStringLiteral("Log_BG")));
    LoadCtrlListImgs();
    AttachPressPictures(this);
    ResetMainTabs();
    SelectMainTab(TAB_DEVICE);
    UpdateLoginState();
}

void Tfrm_Main::Connect() {
    // The busy overlay of the cloud calls.
    connect(FRunner, &TCloudRunner::busyLine, this, [this](const QString& line) {
        if (line.isEmpty())
            FOverlay->Hide(TOverlayUse::Cloud);
        else
            FOverlay->Show(TOverlayUse::Cloud, line);
    });
    connect(FPopups, &TPopupHost::allHidden, this, &Tfrm_Main::CloseMenus);
    // A box takes the pointer: the Device page lets held outputs go (it listens to the boxes).
    connect(FUserPage, &TUserPage::sessionChanged, this, [this] {
        UpdateLoginState();
        FDevicePage->SessionChanged();
    });
    connect(FUserPage->CloudDevices(), &TCloudDevices::devicesChanged, FDevicePage,
            &TDevicePage::SaveDevList);
    // Closing the device settings also discards the cloud list it may have been opened over.
    connect(FDevicePage->DevInfoPopup(), &TPopup::closed, FUserPage->CloudDevices(), &TCloudDevices::Discard);
    connect(FMsgPage, &TMessagePage::loadingChanged, this, &Tfrm_Main::ShowLoading);
    connect(FMorePage, &TMorePage::languageSwitched, this, &Tfrm_Main::swh_Msg_Lang_StateSwitch);
    connect(FMorePage, &TMorePage::aboutRequested, this, &Tfrm_Main::OpenAboutPage);
    connect(FMorePage, &TMorePage::lockRequested, this, &Tfrm_Main::Lock);
    connect(FMorePage, &TMorePage::removeLockRequested, this, &Tfrm_Main::RemoveLock);
}

void Tfrm_Main::Relabel() {
    FTexts.Relabel();
    UpdateLoginState();
    setWindowTitle(LangChoose(TLangChoice::WindowTitle));
}

void Tfrm_Main::Msg(const QString& english) {
    FBoxes->Msg(english);
}

// ---------------------------------------------------------------------------------------------
// Frame operations

void Tfrm_Main::LayoutFrame() {
    const QRect all = rect();
    FContent->setGeometry(all);
    FSideBar->setGeometry(0, 0, SideBarWidth, height());
    FLangCN->move(FLangCN->x(), height() - 58);
    FLangEN->move(FLangEN->x(), height() - 58);
    FPageArea->setGeometry(SideBarWidth, 0, width() - SideBarWidth, height());
    FDevicePage->DevListView()->setGeometry(QRect(QPoint(0, 0), FPageArea->size()));
    for (QWidget* page : {static_cast<QWidget*>(FDevicePage), static_cast<QWidget*>(FUserPage),
                          static_cast<QWidget*>(FMsgPage), static_cast<QWidget*>(FMorePage)}) {
        if (FSlide && page == FSlide->targetObject()) // the slide keeps its own position
            page->resize(FPageArea->size());
        else
            page->setGeometry(QRect(QPoint(0, 0), FPageArea->size()));
    }
    for (QWidget* overlay : {static_cast<QWidget*>(FLock), static_cast<QWidget*>(FStartup)})
        overlay->setGeometry(all);
    FOverlay->Layout();
    FPopups->Layout();
    FStartupLogo->move((width() - 160) / 2, (height() - 200) / 2 - 30);
    FStartupTitle->setGeometry(0, (height() + 200) / 2 - 20, width(), 40);
    FLockPanel->move((width() - 420) / 2, (height() - 330) / 2);
    FMsging->setGeometry(SideBarWidth, 56, width() - SideBarWidth, height() - 56);
    FMsgingBusy->move((FMsging->width() - 56) / 2, FMsging->height() / 2 - 60);
    FMsgingText->move((FMsging->width() - 300) / 2, FMsging->height() / 2 + 6);
}

void Tfrm_Main::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (FMorePage)
        LayoutFrame();
}

bool Tfrm_Main::Locked() const {
    return FLock && !FLock->isHidden();
}

void Tfrm_Main::LockScreen(bool aBool) {
    if (aBool) {
        FBoxes->BeforeBlock();
        // Nothing behind the lock takes focus, keys or clicks while it is up.
        FContent->setEnabled(false);
        FLock->show();
        FLock->raise();
        CloseMenus();
        FLockEdit->setFocus(Qt::OtherFocusReason);
    } else {
        FLock->hide();
        FLock->lower();
        FLockEdit->clear();
        FContent->setEnabled(true);
    }
}

void Tfrm_Main::CloseMenus() {
    FDevicePage->PopImgLst()->ClosePopup();
    FDevicePage->MenuLight()->Close();
    FDevicePage->MenuRed()->Close();
}

void Tfrm_Main::SlideInPage(QWidget* page, std::function<void()> finished) {
    if (FSlide)
        FSlide->stop(); // its page stays where it got to; the new page covers it
    page->setGeometry(0, FPageArea->height(), FPageArea->width(), FPageArea->height());
    page->show();
    page->raise();
    auto* anim = new QPropertyAnimation(page, "pos", this);
    anim->setDuration(qMax(0, FEnv.SlideMs));
    anim->setStartValue(page->pos());
    anim->setEndValue(QPoint(0, 0));
    anim->setEasingCurve(QEasingCurve::OutCirc);
    FSlide = anim;
    // While a page slides in, none takes clicks.
    FPageArea->setEnabled(false);
    QPointer<QWidget> guard(page);
    connect(anim, &QPropertyAnimation::finished, this, [this, guard, finished = std::move(finished)] {
        FPageArea->setEnabled(true);
        if (!guard)
            return;
        guard->move(0, 0);
        // Pages under the one shown leave the focus chain.
        for (QWidget* other : {static_cast<QWidget*>(FDevicePage), static_cast<QWidget*>(FUserPage),
                               static_cast<QWidget*>(FMsgPage), static_cast<QWidget*>(FMorePage)})
            if (other != guard)
                other->hide();
        if (finished)
            finished();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void Tfrm_Main::ShowLoading(bool on) {
    if (on) {
        FMsging->show();
        FMsging->raise();
        FMsgingBusy->Start();
    } else {
        FMsgingBusy->Stop();
        FMsging->hide();
    }
}

void Tfrm_Main::ResetMainTabs() {
    static const char* const icons[] = {"Home", "Setting", "Message", "More"};
    for (int i = 0; i < FTabRows.size(); ++i) {
        FTabRows.at(i)->SetBitmap(ResBitmap(QStringLiteral("MainSettingBG_N")));
        FTabIcons.at(i)->SetBitmap(ResBitmap(QLatin1String(icons[i]) + QStringLiteral("_N")));
    }
}

void Tfrm_Main::SelectMainTab(int tag) {
    static const char* const icons[] = {"Home", "Setting", "Message", "More"};
    if (tag < TAB_DEVICE || tag > TAB_MORE)
        return;
    ResetMainTabs();
    TImage* row = FTabRows.at(tag - 1);
    row->raise();
    row->SetBitmap(ResBitmap(QStringLiteral("MainSettingBG_S")));
    FTabIcons.at(tag - 1)->SetBitmap(ResBitmap(QLatin1String(icons[tag - 1]) + QStringLiteral("_S")));
}

// ---------------------------------------------------------------------------------------------
// Tabs, language, lock

void Tfrm_Main::img_MainSettingClick(int tag) {
    if (Sliding() || Locked())
        return;
    // The language buttons switch the language on the page that is shown; they are no page.
    if (tag == TAB_CN || tag == TAB_EN) {
        FMorePage->LangSwitch()->SetisON(tag == TAB_CN);
        swh_Msg_Lang_StateSwitch();
        return;
    }
    if (tag == FNowMainPage)
        return;
    const int left = FNowMainPage;
    FLastMainPage = FNowMainPage;
    FNowMainPage = tag;
    FDevicePage->Leave(left == TAB_DEVICE);
    FDevicePage->SetCurrent(tag == TAB_DEVICE);
    SelectMainTab(tag);
    switch (tag) {
    case TAB_DEVICE:
        SlideInPage(FDevicePage, [this] { FDevicePage->Shown(); });
        break;
    case TAB_USER:
        FUserPage->ShowLoginPanel(!CloudSession.Logged);
        SlideInPage(FUserPage);
        break;
    case TAB_MESSAGE:
        // Loaded once the product list came; a failed load (or refresh) loads again on showing.
        if (FMsgPage->MsgLoaded()) {
            SlideInPage(FMsgPage);
        } else {
            ShowLoading(true);
            SlideInPage(FMsgPage, [this] {
                FMsgPage->Load();
                if (!FMsgPage->Loading())
                    ShowLoading(false);
            });
        }
        break;
    case TAB_MORE:
        SlideInPage(FMorePage);
        break;
    default:
        break;
    }
}

void Tfrm_Main::swh_Msg_Lang_StateSwitch() {
    const bool cn = FMorePage->LangSwitch()->isON();
    FLangCN->SetFillColor(cn ? ColorTitle : ColorBar);
    FLangEN->SetFillColor(cn ? ColorBar : ColorTitle);
    SetLanguage(cn ? LangCn : LangEn);
    Relabel();
}

void Tfrm_Main::UpdateLoginState() {
    // Decided from the session: an account may well be called "Unlogged".
    if (CloudSession.Logged)
        FLoginLabel->setText(CloudSession.CloudAccount());
    else
        FLoginLabel->setText(LangChoose(TLangChoice::Unlogged));
    FLogState->SetBitmap(
        ResBitmap(CloudSession.Logged ? QStringLiteral("Log_ON") : QStringLiteral("Log_OFF")));
}

void Tfrm_Main::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && FMorePage)
        Relabel();
    QWidget::changeEvent(event);
}

void Tfrm_Main::OpenAboutPage() {
    if (Locked())
        return;
    QUrl about = FCloud->Server();
    about.setPath(QStringLiteral("/index.php/Page/detail/item/about"));
    FBoxes->OpenUrl(about);
}

void Tfrm_Main::Lock() {
    if (!FIni->IniReadLock().isEmpty()) {
        LockScreen(true);
        return;
    }
    const auto answer =
        FBoxes->Input(QStringLiteral("Lock screen"), QStringLiteral("Lock password"), {}, true);
    if (!answer)
        return;
    if (answer->isEmpty()) {
        Msg(QStringLiteral("Please enter the lock screen password!"));
        return;
    }
    FBoxes->ShowText(LangChoose(TLangChoice::LockPasswordReminder) + *answer);
    const TIniSaveResult saved = FIni->IniWriteLock(*answer);
    LockScreen(true);
    if (!saved.Ok && !saved.Message.isEmpty())
        Msg(saved.Message);
}

void Tfrm_Main::RemoveLock() {
    if (FIni->IniReadLock().isEmpty()) {
        Msg(QStringLiteral("The lock screen password function has been canceled!"));
        return;
    }
    const auto answer =
        FBoxes->Input(QStringLiteral("Lock screen"), QStringLiteral("Lock password"), {}, true);
    if (!answer)
        return;
    if (*answer != FIni->IniReadLock()) {
        Msg(QStringLiteral("Please enter the lock screen password!"));
        return;
    }
    const TIniSaveResult saved = FIni->IniWriteLock({});
    if (!saved.Ok && !saved.Message.isEmpty())
        Msg(saved.Message);
    else
        Msg(QStringLiteral("The lock screen password function has been canceled!"));
}

void Tfrm_Main::Unlock() {
    const QString typed = FLockEdit->text();
    FLockEdit->clear();
    if (typed != FIni->IniReadLock() || typed.isEmpty()) {
        Msg(QStringLiteral("Input lock screen password error!"));
        if (Locked())
            FLockEdit->setFocus(Qt::OtherFocusReason);
        return;
    }
    LockScreen(false);
}

// ---------------------------------------------------------------------------------------------
// Other copies, keys, shutdown

void Tfrm_Main::ShowFromOtherCopy() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
    if (Locked())
        LockScreen(true);
}

void Tfrm_Main::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !Locked()) {
        FPopups->HideAll();
        CloseMenus();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Tfrm_Main::closeEvent(QCloseEvent* event) {
    Shutdown(true);
    QWidget::closeEvent(event);
}

void Tfrm_Main::Shutdown(bool report) {
    if (FShutDown)
        return;
    FShutDown = true;
    // Nothing may call into the window from here on: the cloud calls, the slide, the search,
    // the router join and the devices are stopped or detached before anything is saved or freed.
    FRunner->Cancel();
    if (FSlide)
        FSlide->stop();
    FDevicePage->Shutdown();

    const bool chinese = FMorePage->LangSwitch()->isON();
    const TIniSaveResult saved =
        FIni->IniShutdown(chinese, CloudSession, FUserPage->RememberPassword(), FUserPage->AutoLogin(),
                          FUserPage->Feedback()->Conversation(), FDevicePage->DevList()->GetIniDevs());
    if (report && !saved.Ok && !saved.Exhausted && !saved.Message.isEmpty())
        Msg(saved.Message);
    FreeCtrlListImgs();

    delete FAddRouter;
    FAddRouter = nullptr;
}
