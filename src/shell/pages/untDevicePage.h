// TDevicePage (rctngl_Dev_Back): the Device page. It holds the device list and the control list
// of the selected board, runs the board's controller (it is the controller's view: the cells, the
// task popup, the progress overlay and the messages), searches the LAN, and owns the device
// popups and menus: add by activation, add by address, device settings, rename, infrared
// learning, the control and infrared menus and the picture picker. The device list owns the one
// selection; the controller follows it.
#pragma once

#include "untAddRouter.h"
#include "untDevEvents.h"
#include "untImage.h"

#include <QPointer>

class CloudClient;
class TAddRouter;
class TCloudRunner;
class TDevCtrlMenu;
class TIniSettings;
class TIOTDevListView;
class TNEV_IOTCtrlCell;
class TNEV_IOTCtrlList;
class TNEV_IOTDevList;
class TNEV_IOTUDP;
class TPopAdd;
class TPopAddMini;
class TPopDevInfo;
class TPopImageList;
class TPopRedStudy;
class TPopRename;
class TPopupHost;
class TProgressOverlay;
class TRedMenu;
class TRelabel;
class TShellBoxes;
class TTaskPopup;
struct TMainEnv;
struct TDevActive;

// What the page takes from the window.
struct TDevicePageParts {
    const TMainEnv& Env;
    TIniSettings& Settings;
    TRelabel& Texts;
    TShellBoxes& Boxes;
    TPopupHost& Popups;
    TProgressOverlay& Overlay;
    TCloudRunner& Cloud;
};

class TDevicePage : public TRectangle, public TDevEventsSink {
    Q_OBJECT

public:
    TDevicePage(QWidget* parent, const TDevicePageParts& parts);
    ~TDevicePage() override;

    TNEV_IOTDevList* DevList() const { return FDevList; }
    TIOTDevListView* DevListView() const { return FDevListView; }
    TNEV_IOTCtrlList* CtrlList() const { return FCtrlList; }
    TDevEvents* DevEvents() const { return FDevEvents.get(); }
    TTaskPopup* TaskPopup() const { return FTaskPopup; }
    TDevCtrlMenu* MenuLight() const { return FMenuLight; }
    TRedMenu* MenuRed() const { return FMenuRed; }
    TPopImageList* PopImgLst() const { return FPopImgLst; }
    TPopAdd* AddPopup() const { return FAdd; }
    TPopAddMini* AddMiniPopup() const { return FAddMini; }
    TPopDevInfo* DevInfoPopup() const { return FDevInfo; }
    TPopRename* RenamePopup() const { return FRename; }
    TPopRedStudy* RedStudyPopup() const { return FRedStudy; }
    TNEV_IOTUDP* IOTUDP() const { return FIOTUDP; }
    TAddRouter* AddRouter() const { return FAddRouter; }

    // The LAN search on `port` (0: any free one), and a first search.
    void CreateSearch(quint16 port);
    // The device list's refresh: activates the LAN search if needed, searches and shows the
    // progress overlay for the search window. A router port that was taken is tried again
    // quietly. False when the search could not start (the user was told).
    bool SearchDevices();
    // The router join endpoint for the device settings.
    void SetRouter(TAddRouter* router);

    // Whether the page is the one shown: only then does a board's reading bring the panel up.
    void SetCurrent(bool current) { FCurrent = current; }
    // Another page is coming: the panel goes, and leaving the page drops the selection.
    void Leave(bool fromThisPage);
    // The page slid in again.
    void Shown();
    // The login changed: the relay boards follow the session.
    void SessionChanged();
    // A box or the lock takes the pointer: held jog outputs go off.
    void ReleaseJog();
    // Stores the device list now (IniWriteDevs); a failure is told once per kind.
    void SaveDevList();
    // Detaches from every board and stops the search before the window saves and goes.
    void Shutdown();

private:
    void BuildPopups(const TDevicePageParts& parts);
    void WireList();
    void WireControls();
    void WireRouter();
    void ListClick(int index, int tag);
    void CtrlClick(QObject* sender, int index, int tag, TIOTYPE type);
    // The list's selection went: the controller lets go of its board.
    void FollowSelection();
    void OpenDevInfo();
    void AddByActivation(const QString& mac, const QString& code);
    void ActivationReply(const QString& mac, const TDevActive& reply);
    void ActivateSelected();
    void AddByAddress(const QString& macText, const QString& hostText, const QString& portText,
                      const QString& password);
    void ApplyDevPicture(const QImage& picture);
    void RouterSearch();
    void RouterJoin(int listed, const QString& name, const QString& password);
    void SaveDevListSoon();
    void DisconnectRelayDevices();
    void Msg(const QString& english);

    // TDevEventsSink
    int Count(TIOTYPE AIOType) const override;
    void Add(int AOut, int AIn, int APWM, int AREG, int ARed) override;
    void AddRed(quint8 N) override;
    void RemoveRed(quint8 N) override;
    TDevParam DevParam() const override;
    void SetDevParam(const TDevParam& AParam) override;
    void SetAppeared(bool AValue) override;
    void OutAll(bool AisON) override;
    void SetOutState(int Index, bool isOn) override;
    void SetInState(int Index, bool isOn) override;
    void SetPWMDuty(int Index, quint8 ADuty) override;
    void SetPWMHZ(int Index, quint16 AHZ) override;
    void SetREGValue(int Index, float AValue) override;
    void SetName(TIOTYPE AIOType, int Index, const TIOName& AName) override;
    void SetStudied(int Index, bool AValue) override;
    void SetListAnimated(bool AValue) override;
    void SaveDevices() override { SaveDevList(); }
    void TaskListReply(quint8 Count, const TTaskRcds& Tasks) override;
    void TaskAddReply(quint8 ID, const TTaskRcd& ATask) override;
    void TaskStateReply(quint8 N, TTASKSTATE AState) override;
    void TaskSetTimeReply(bool isOk) override;
    void ShowSearching(const QString& ALine1, const QString& ALine2) override;
    void HideSearching() override;
    void ShowMessage(const QString& AText) override { Msg(AText); }
    bool AutoSaveIO() const override;

    const TMainEnv& FEnv;
    TIniSettings& FIni;
    TShellBoxes& FBoxes;
    TPopupHost& FPopups;
    TProgressOverlay& FOverlay;
    TCloudRunner& FCloud;
    std::unique_ptr<TDevEvents> FDevEvents;
    TNEV_IOTDevList* FDevList = nullptr;
    TIOTDevListView* FDevListView = nullptr;
    TNEV_IOTCtrlList* FCtrlList = nullptr;
    TTaskPopup* FTaskPopup = nullptr;
    TPopImageList* FPopImgLst = nullptr;
    TPopAdd* FAdd = nullptr;
    TPopAddMini* FAddMini = nullptr;
    TPopDevInfo* FDevInfo = nullptr;
    TPopRename* FRename = nullptr;
    TPopRedStudy* FRedStudy = nullptr;
    TDevCtrlMenu* FMenuLight = nullptr;
    TRedMenu* FMenuRed = nullptr;
    TNEV_IOTUDP* FIOTUDP = nullptr;
    QPointer<TAddRouter> FAddRouter;
    bool FCurrent = true;
    bool FShutDown = false;
    bool FDevListSavePending = false;
    // The add popup was opened over the device settings (its "Activation").
    bool FAddOverSettings = false;
    // Every board on the LAN answers a router broadcast; one message per search and per join.
    bool FRouterListTold = false;
    bool FRouterJoinTold = false;
};
