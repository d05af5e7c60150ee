// Tfrm_Main: the program's one window, the frame of its pages. It builds the side bar, the page
// area with its slide, the overlays (start-up splash, progress, loading, lock) and the popup
// layer, composes the Device, User, Message and More pages, connects them, switches the
// language, locks behind a password, and keeps the start-up and shutdown order: settings,
// stored boards, language, first search, remembered login, lock; on closing, everything is saved.
#pragma once

#include "untMainEnv.h"
#include "untRelabel.h"
#include "untShellKit.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class CloudClient;
class QLabel;
class QLineEdit;
class QPropertyAnimation;
class TAddRouter;
class TBusyIndicator;
class TCloudRunner;
class TDevicePage;
class TImage;
class TIniSettings;
class TMessagePage;
class TMorePage;
class TPopupHost;
class TProgressOverlay;
class TRectangle;
class TShellBoxes;
class TUserPage;

// Tab numbers of the side bar.
enum : int { TAB_DEVICE = 1, TAB_USER = 2, TAB_MESSAGE = 3, TAB_MORE = 4, TAB_CN = 5, TAB_EN = 6 };

class Tfrm_Main : public QWidget {
    Q_OBJECT

public:
    static constexpr int ClientWidth = ::ClientWidth;
    static constexpr int ClientHeight = ::ClientHeight;
    static constexpr int SideBarWidth = ::SideBarWidth;

    explicit Tfrm_Main(TMainEnv env, QWidget* parent = nullptr);
    // Saves and releases everything unless a close already did.
    ~Tfrm_Main() override;

    // Side-bar tabs and language buttons, by tag.
    void img_MainSettingClick(int tag);
    // Applies the language switch's state: colours, title, every text.
    void swh_Msg_Lang_StateSwitch();
    int NowMainPage() const { return FNowMainPage; }
    int LastMainPage() const { return FLastMainPage; }
    bool Sliding() const { return !FSlide.isNull(); }

    void LockScreen(bool aBool);
    bool Locked() const;
    // The More page's "Lock": at once with a stored password, else after asking for one.
    void Lock();
    // The More page's "Unlock screen": the stored password, asked again, removes the lock.
    void RemoveLock();
    // The loading overlay of the message page.
    void ShowLoading(bool on);
    // The anchored menus and the picture picker close.
    void CloseMenus();
    // The login state label and picture, from the session.
    void UpdateLoginState();
    // Another copy asked for the window: show, raise and activate it (still locked if locked).
    void ShowFromOtherCopy();
    // Saves the settings and stops everything that could still call into the window. Runs once;
    // a failed write is shown when `report` is set.
    void Shutdown(bool report);

    const TMainEnv& Env() const { return FEnv; }
    TIniSettings& Settings() const { return *FIni; }
    CloudClient* Cloud() const { return FCloud; }
    TCloudRunner* CloudRunner() const { return FRunner; }
    TShellBoxes* Boxes() const { return FBoxes; }
    TPopupHost* Popups() const { return FPopups; }
    TProgressOverlay* Overlay() const { return FOverlay; }
    TDevicePage* DevicePage() const { return FDevicePage; }
    TUserPage* UserPage() const { return FUserPage; }
    TMessagePage* MessagePage() const { return FMsgPage; }
    TMorePage* MorePage() const { return FMorePage; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildSideBar();
    void BuildPages();
    void BuildOverlays();
    void BuildLock();
    void Connect();
    void LoadMainImages();
    void Relabel();
    void LayoutFrame();
    void LayoutTabs();
    void ResetMainTabs();
    void SelectMainTab(int tag);
    // Brings the page in from below; `finished` runs when it is in place (not when the page went
    // away meanwhile).
    void SlideInPage(QWidget* page, std::function<void()> finished = {});
    void Unlock();
    void OpenAboutPage();
    void Msg(const QString& english);

    TMainEnv FEnv;
    TRelabel FTexts;
    TShellBoxes* FBoxes = nullptr;
    std::unique_ptr<TIniSettings> FIni;
    CloudClient* FCloud = nullptr;
    TCloudRunner* FRunner = nullptr;
    TAddRouter* FAddRouter = nullptr;

    int FNowMainPage = TAB_DEVICE;
    int FLastMainPage = TAB_DEVICE;
    bool FShutDown = false;
    QPointer<QPropertyAnimation> FSlide;

    QWidget* FContent = nullptr; // everything the lock covers
    QWidget* FPageArea = nullptr;
    TRectangle* FSideBar = nullptr;
    QList<TImage*> FTabRows; // Device, User, Message, More
    QList<TImage*> FTabIcons;
    TRectangle* FLangCN = nullptr;
    TRectangle* FLangEN = nullptr;
    TImage* FLogTitle = nullptr;
    TImage* FLogState = nullptr;
    QLabel* FLoginLabel = nullptr;
    TDevicePage* FDevicePage = nullptr;
    TUserPage* FUserPage = nullptr;
    TMessagePage* FMsgPage = nullptr;
    TMorePage* FMorePage = nullptr;
    TProgressOverlay* FOverlay = nullptr;
    TRectangle* FMsging = nullptr;
    TBusyIndicator* FMsgingBusy = nullptr;
    QLabel* FMsgingText = nullptr;
    TPopupHost* FPopups = nullptr;
    TRectangle* FStartup = nullptr;
    TImage* FStartupLogo = nullptr;
    QLabel* FStartupTitle = nullptr;
    TRectangle* FLock = nullptr;
    TRectangle* FLockPanel = nullptr;
    QLineEdit* FLockEdit = nullptr;
};
