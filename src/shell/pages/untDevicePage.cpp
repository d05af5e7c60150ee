#include "untDevicePage.h"

#include "nevIOTJSONAPI.h"
#include "untAddRouter.h"
#include "untCloudRunner.h"
#include "untCloudText.h"
#include "untDevImage.h"
#include "untFileLimit.h"
#include "untIOTCtrlList.h"
#include "untIOTDevList.h"
#include "untIOTDevListView.h"
#include "untIOTUDP.h"
#include "untIni.h"
#include "untLang.h"
#include "untMainEnv.h"
#include "untOpenURL.h"
#include "untPopAdd.h"
#include "untPopAddMini.h"
#include "untPopDevInfo.h"
#include "untPopImgLst.h"
#include "untPopMenus.h"
#include "untPopRedStudy.h"
#include "untPopRename.h"
#include "untPopupHost.h"
#include "untProgressOverlay.h"
#include "untRelabel.h"
#include "untResImages.h"
#include "untShellBoxes.h"
#include "untShellKit.h"
#include "untTaskList.h"

#include <QLineEdit>
#include <QTimer>

TDevicePage::TDevicePage(QWidget* parent, const TDevicePageParts& parts)
    : TRectangle(parent), FEnv(parts.Env), FIni(parts.Settings), FBoxes(parts.Boxes), FPopups(parts.Popups),
      FOverlay(parts.Overlay), FCloud(parts.Cloud) {
    setObjectName(QStringLiteral("rctngl_Dev_Back"));
    SetFillColor(QColor(238, 244, 249));

    FDevEvents = std::make_unique<TDevEvents>(*this);
    FDevEvents->setRedIntervals(FEnv.RedMs, FEnv.RedCloseMs);
    FDevEvents->setChainStepMs(FEnv.ChainStepMs);

    FDevList = new TNEV_IOTDevList(this);
    FDevList->setObjectName(QStringLiteral("IOTDevListCore"));
    FDevList->setCloudHost(FIni.IniCloudHost());
    FDevList->setLanPort(FIni.IniTCPLANPort());
    // Every open connection is a file: a crowded LAN must leave room for the settings file, the
    // pictures, the display and the cloud.
    FDevList->setConnectionBudget(ConnectionBudgetFor(OpenFilesLimit()));
    TDevListUi ui;
    ui.ShowMessage = [this](const QString& text) { Msg(text); };
    // Device passwords are typed masked.
    ui.InputText = [this](const QString& title, const QString& label) {
        return FBoxes.Input(title, label, {}, true);
    };
    ui.OpenUrl = [](const QString& url) { OpenURL(url); };
    FDevList->setUi(std::move(ui));
    FDevListView = new TIOTDevListView(FDevList, this);
    FDevListView->setGeometry(rect());

    FCtrlList = new TNEV_IOTCtrlList(this);
    FCtrlList->setObjectName(QStringLiteral("IOTCtrlList"));
    FCtrlList->SetSlideDuration(FEnv.SlideMs);
    FDevListView->setAnimatedLang(TNEV_IOTCtrlList::PanelWidth);
    FCtrlList->raise();

    BuildPopups(parts);
    WireList();
    WireControls();
    // Every box takes the pointer: a held jog output goes off first.
    connect(&FBoxes, &TShellBoxes::aboutToBlock, this, &TDevicePage::ReleaseJog);

    // The stored boards.
    FDevList->Add(FIni.IniDevs());
}

TDevicePage::~TDevicePage() {
    Shutdown();
}

void TDevicePage::BuildPopups(const TDevicePageParts& parts) {
    QWidget* layer = FPopups.Layer();
    TRelabel& texts = parts.Texts;

    // The picture picker: above its anchor, centred, 250 wide, items 60 x 60.
    FPopImgLst = new TPopImageList(layer->window());
    FPopImgLst->setObjectName(QStringLiteral("PopImgLst"));
    FPopImgLst->SetPlacement(TPlacement::TopCenter);
    FPopImgLst->resize(250, FPopImgLst->height());
    FPopImgLst->SetClientSquare(60);

    FAdd = new TPopAdd(layer, texts);
    FPopups.Add(POP_ADD, FAdd);
    FDevInfo = new TPopDevInfo(layer, texts, FBoxes);
    FPopups.Add(POP_DEVINFO, FDevInfo);
    FRename = new TPopRename(layer, texts);
    FPopups.Add(POP_RENAME, FRename);
    FRedStudy = new TPopRedStudy(layer, texts);
    FPopups.Add(POP_REDSTUDY, FRedStudy);
    FAddMini = new TPopAddMini(layer, texts);
    FPopups.Add(POP_ADDMINI, FAddMini);
    FMenuLight = new TDevCtrlMenu(layer, texts);
    FMenuRed = new TRedMenu(layer, texts);

    // The task popup stands in the popup layer for the task list; it sends its own requests to
    // the selected board and takes the board's task replies from the controller.
    FTaskPopup = new TTaskPopup(layer);
    FPopups.Add(POP_TASK, FTaskPopup);
    FTaskPopup->SetClock(FEnv.Clock);
    TTaskDialogs dialogs;
    dialogs.Message = [this](const QString& text) { FBoxes.ShowText(text); };
    dialogs.Confirm = [this](const QString& text, std::function<void(bool)> answer) {
        answer(FBoxes.Confirm(text));
    };
    FTaskPopup->SetDialogs(dialogs);
    FTaskPopup->OnSend = [this](const QByteArray& payload) { FDevEvents->TCPSend(payload); };
    FTaskPopup->OnClosed = [this] { FPopups.Hide(POP_TASK); };
    AttachPressPictures(layer);

    connect(FAdd, &TPopAdd::addRequested, this, &TDevicePage::AddByActivation);
    connect(FAdd, &TPopAdd::byAddressRequested, this, [this] {
        FPopups.Hide(POP_ADD);
        FPopups.Show(POP_ADDMINI);
        FAddMini->Load();
    });
    // Closing the add popup cancels an activation it started.
    connect(FAdd, &TPopup::closed, this, [this] {
        FCloud.CancelFor(FAdd);
        FAddOverSettings = false;
    });
    connect(FAddMini, &TPopAddMini::addRequested, this, &TDevicePage::AddByAddress);
    connect(FRename, &TPopRename::renameRequested, this,
            [this](TIOTYPE type, int index, const TIOName& record, const QString& text) {
                FDevEvents->RenameChannel(type, index, record, text);
                FPopups.Hide(POP_RENAME);
            });
    connect(FRedStudy, &TPopRedStudy::studyRequested, this, [this](quint8 channel, quint8 mode) {
        FDevEvents->StudyRed(channel, mode);
        FPopups.Hide(POP_REDSTUDY);
    });
    connect(FMenuLight, &TDevCtrlMenu::allOnRequested, this, [this] { FDevEvents->AllOn(); });
    connect(FMenuLight, &TDevCtrlMenu::allOffRequested, this, [this] { FDevEvents->AllOff(); });
    connect(FMenuLight, &TDevCtrlMenu::touchModeToggled, this, [this] {
        FDevEvents->ToggleTouchMode();
        FMenuLight->ShowTouchMode(FCtrlList->TouchMode());
    });
    connect(FMenuLight, &TDevCtrlMenu::saveStateRequested, this, [this] { FDevEvents->SaveState(); });
    connect(FMenuLight, &TDevCtrlMenu::addInfraredRequested, this, [this] { FDevEvents->CreateRed(); });
    connect(FMenuRed, &TRedMenu::studyAgainRequested, this, [this](quint8 channel) {
        FRedStudy->Load(channel);
        FPopups.Show(POP_REDSTUDY);
    });
    connect(FMenuRed, &TRedMenu::removeRequested, this,
            [this](quint8 channel) { FDevEvents->RemoveRed(channel); });
    connect(FDevInfo, &TPopDevInfo::nameChangeRequested, this,
            [this](const QString& name) { FDevEvents->ChangeName(name); });
    connect(FDevInfo, &TPopDevInfo::passwordChangeRequested, this,
            [this](const QString& old, const QString& fresh, const QString& retype) {
                FDevEvents->ChangePassword(old, fresh, retype);
            });
    connect(FDevInfo, &TPopDevInfo::ioChangeRequested, this,
            [this](const QString& out, const QString& in, const QString& pwm, const QString& reg) {
                FDevEvents->ChangeIO(out, in, pwm, reg);
            });
    connect(FDevInfo, &TPopDevInfo::pictureChangeRequested, this, &TDevicePage::ApplyDevPicture);
    connect(FDevInfo, &TPopDevInfo::activationRequested, this, &TDevicePage::ActivateSelected);
    connect(FDevInfo, &TPopDevInfo::routerSearchRequested, this, &TDevicePage::RouterSearch);
    connect(FDevInfo, &TPopDevInfo::routerJoinRequested, this, &TDevicePage::RouterJoin);
    FPopImgLst->OnImgClick = [this](QObject*, quint16 index) {
        const TNowCtrl now = FCtrlList->NowCtrl;
        if (TNEV_IOTCtrlCell* cell = FCtrlList->Items(now.IOType, now.TypeIndex))
            FDevEvents->SetChannelPicture(now.IOType, now.TypeIndex, cell->IOName(), quint8(index));
    };
}

void TDevicePage::WireList() {
    FDevList->OnIOTListBeforeClick = [this](bool& doClick) {
        // Behind the lock or during a page slide the page takes no clicks.
        if (!isEnabled()) {
            doClick = false;
            return;
        }
        if (FCtrlList->Appeared()) {
            // This click only closes the control panel.
            FDevEvents->Select(nullptr);
            FCtrlList->SetAppeared(false);
            FDevList->setAnimated(false);
            doClick = false;
            return;
        }
        doClick = true;
    };
    FDevList->OnIOTListDisConnect = [this](QObject*) {
        if (FCtrlList->Appeared())
            FCtrlList->SetAppeared(false);
    };
    FDevList->OnIOTListClick = [this](int index, int tag) { ListClick(index, tag); };
    FDevList->OnIOTListSave = [this](const TIniDevs&) { SaveDevListSoon(); };
    connect(FDevList, &TNEV_IOTDevList::selectionChanged, this, &TDevicePage::FollowSelection);
}

void TDevicePage::WireControls() {
    FCtrlList->OnIOTCtrlClick = [this](QObject* sender, int index, int tag, TIOTYPE type) {
        CtrlClick(sender, index, tag, type);
    };
    FCtrlList->OnIOTJogMode = [this](int index, bool isOn) { FDevEvents->JogMode(index, isOn); };
}

void TDevicePage::Msg(const QString& english) {
    FBoxes.Msg(english);
}

void TDevicePage::ReleaseJog() {
    if (FDevEvents)
        FDevEvents->ReleaseJog();
}

void TDevicePage::FollowSelection() {
    TNEV_IOTDevConn* mine = FDevEvents->Selected();
    if (!mine || mine == FDevList->NowDev())
        return;
    FDevEvents->Select(nullptr);
    FTaskPopup->ForgetRequests();
    FCtrlList->SetAppeared(false);
}

// ---------------------------------------------------------------------------------------------
// The device list and the control list

void TDevicePage::ListClick(int, int tag) {
    switch (tag) {
    case DevListTag::Panel:
        FCtrlList->SetAppeared(false);
        break;
    case DevListTag::Refresh:
        SearchDevices();
        break;
    case DevListTag::Add:
        if (CloudSession.Logged) {
            FAdd->Load({});
            FPopups.Show(POP_ADD);
        } else {
            // A board added by its address needs no account.
            FPopups.Show(POP_ADDMINI);
            FAddMini->Load();
        }
        break;
    case DevListTag::Del:
        // The panel goes, and with it the selection: no command goes to a board nobody sees.
        FCtrlList->SetAppeared(false);
        FDevList->setAnimated(false);
        FDevList->SetSelected(-1);
        break;
    case DevListTag::Device: {
        QPointer<TNEV_IOTDevConn> dev = FDevList->NowDev();
        if (!dev)
            break;
        FDevEvents->Select(nullptr);
        FTaskPopup->ForgetRequests();
        // The panel slides away first; the new board is read once it is gone.
        FCtrlList->SetAppearedWait(false, [this, dev] {
            if (!dev || FShutDown || FDevList->NowDev() != dev)
                return;
            FCtrlList->SetDevParam(dev->DevParam());
            FMenuLight->ShowTouchMode(dev->DevParam().TouchMode);
            FDevEvents->Select(dev);
        });
        break;
    }
    case DevListTag::Remove:
        SaveDevList();
        break;
    default:
        break;
    }
}

void TDevicePage::CtrlClick(QObject* sender, int index, int tag, TIOTYPE type) {
    if (!isEnabled())
        return;
    const quint8 n = quint8(index + 1);
    switch (tag) {
    case 1:
        if (auto* cell = FCtrlList->OutItems(index))
            FDevEvents->SwitchOutput(index, cell->isOn());
        break;
    case 2:
        if (TNEV_IOTCtrlCell* cell = FCtrlList->Items(type, index)) {
            FRename->Load(type, index, cell->IOName());
            FPopups.Show(POP_RENAME);
            FRename->Edit()->setFocus();
        }
        break;
    case 3:
        if (auto* anchor = qobject_cast<QWidget*>(sender)) {
            for (int i = 0; i < CtrlListImgCount; ++i)
                FPopImgLst->AddImg(CtrlListImg(i));
            FPopImgLst->SetPlacementTarget(anchor);
            FPopImgLst->Popup();
        }
        break;
    case 4:
        FTaskPopup->Open(index);
        FPopups.Show(POP_TASK);
        break;
    case TNEV_IOTCtrlList::TagLight: {
        const TNEV_IOTDevConn* dev = FDevEvents->Selected();
        FMenuLight->Load(FCtrlList->TouchMode(), dev && dev->DevType() == 1);
        FMenuLight->OpenAt(FCtrlList->Img_Light(), TAnchorMenu::TSide::Left);
        break;
    }
    case TNEV_IOTCtrlList::TagEdit:
        OpenDevInfo();
        break;
    case 7:
        if (auto* cell = FCtrlList->PWMItems(index)) {
            const auto text = FBoxes.Input(QStringLiteral("Change PWM frequency (715~65535)"),
                                           QStringLiteral("Value:"), QString::number(cell->PinLv()), false);
            if (text)
                FDevEvents->SetPWMFrequency(index, *text);
        }
        break;
    case 8:
        if (auto* cell = FCtrlList->PWMItems(index))
            FDevEvents->SetPWMDuty(index, quint8(std::clamp(cell->Duty(), 0, 100)));
        break;
    case TNEV_IOTCtrlList::TagLock:
        FDevEvents->LocksChanged();
        break;
    case 10:
        if (auto* cell = FCtrlList->RedItems(index)) {
            if (cell->isStudied()) {
                FDevEvents->SendRed(n);
            } else {
                FRedStudy->Load(n);
                FPopups.Show(POP_REDSTUDY);
            }
        }
        break;
    case 11:
        if (auto* anchor = qobject_cast<QWidget*>(sender)) {
            FMenuRed->Load(n);
            FMenuRed->OpenAt(anchor, TAnchorMenu::TSide::Left);
        }
        break;
    default:
        break;
    }
}

void TDevicePage::OpenDevInfo() {
    const TNEV_IOTDevConn* dev = FDevEvents->Selected();
    TDevInfoValues v;
    v.Name = dev ? dev->DevNameStr() : QString();
    v.Out = FCtrlList->OutCount();
    v.In = FCtrlList->InCount();
    v.PWM = FCtrlList->PWMCount();
    v.REG = FCtrlList->REGCount();
    const quint8 ctrl = dev ? dev->CtrlByte() : 0;
    v.IOPart = ctrl & 0x02;
    // Without the router port (another program holds it) the router part stays off until a
    // search of the device list takes the port again.
    v.RouterPart = (ctrl & 0x04) && FAddRouter && FAddRouter->isListening();
    if (dev) {
        const QImage own = LoadDevImage(dev->DevMACStr());
        v.Picture =
            !own.isNull()
                ? own
                : ResBitmap(QStringLiteral("Device_Type%1").arg(dev->DevType())).toImage(QSize(200, 200));
    }
    FDevInfo->Load(v);
    FPopups.Show(POP_DEVINFO);
}

void TDevicePage::ApplyDevPicture(const QImage& picture) {
    TNEV_IOTDevConn* dev = FDevEvents->Selected();
    if (!dev || picture.isNull())
        return;
    const TIniSaveResult saved = SaveDevImage(dev->DevMACStr(), picture);
    // Success only when the picture was written.
    if (!saved.Ok) {
        if (!saved.Message.isEmpty())
            Msg(saved.Message);
        return;
    }
    // The board's row shows it at once, and a cloud picture still on its way does not replace it.
    FDevList->PictureSaved(dev->DevMACStr());
    Msg(QStringLiteral("Change the picture Success!"));
}

// ---------------------------------------------------------------------------------------------
// Adding boards

void TDevicePage::AddByActivation(const QString& mac, const QString& code) {
    if (code.isEmpty()) {
        Msg(QStringLiteral("Please enter an activation code"));
        return;
    }
    if (!CloudSession.Logged) {
        Msg(QStringLiteral("Login first please"));
        return;
    }
    const QString cloudMac = CloudMACText(mac);
    if (cloudMac.isEmpty()) {
        Msg(QStringLiteral("Please enter a valid MAC address!"));
        return;
    }
    if (!FCloud.Begin(FAdd))
        return;
    FCloud.Track(FCloud.Cloud()->Device_Active(CloudSession.CloudAccount(), CloudSession.CloudPassword(),
                                               cloudMac, code.toLower(), FAdd,
                                               [this, mac](const TCloudResult<TDevActive>& r) {
                                                   FCloud.End();
                                                   if (r.Failed()) {
                                                       Msg(CloudErrorText(*r.Error));
                                                       return;
                                                   }
                                                   ActivationReply(mac, r.Reply);
                                               }));
}

void TDevicePage::ActivationReply(const QString& mac, const TDevActive& reply) {
    if (reply.status == QLatin1String("1")) {
        Msg(QStringLiteral("Device activation successful!"));
        const TDevActiveData& a = reply.data;
        if (FAddOverSettings) {
            // The settings' "Activation" activates the board as it is listed, nothing more.
            const std::optional<QString> shown = NormalizeMACText(mac);
            if (const int at = shown ? FDevList->IndexOfMAC(*shown) : -1; at >= 0)
                FDevList->DevItems(at)->setActivation(true);
        } else {
            TDevInfoData d;
            d.id = a.id;
            d.mac = a.mac.isEmpty() ? CloudMACText(mac) : a.mac;
            d.name = a.name;
            d.pass = a.pass;
            d.func = a.func;
            d._type = a._type;
            d.hardver = a.hardver;
            d.softver = a.softver;
            d.status = a.status;
            d.uid = a.uid;
            d.create_time = a.create_time;
            FDevList->setRelaySession(CloudSession);
            FDevList->Add(d);
        }
        SaveDevList();
        FPopups.Hide(POP_ADD);
        return;
    }
    if (reply.status != QLatin1String("0"))
        return;
    // The reason, then what goes with it: "2,alice" or 2,"an account".
    QStringList items;
    QString cur;
    bool quoted = false;
    for (const QChar c : reply.info) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && (c == u',' || c.isSpace())) {
            if (!cur.isEmpty())
                items << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty())
        items << cur;
    bool ok = false;
    const int reason = items.isEmpty() ? -1 : items.first().toInt(&ok);
    if (!ok)
        return;
    switch (reason) {
    case 0:
        Msg(QStringLiteral("Device is not in the cloud server!"));
        break;
    case 1:
        Msg(QStringLiteral("Device disable remote control!"));
        break;
    case 2:
        FBoxes.ShowText(LangActivatedBy(items.value(1)));
        break;
    case 3:
    case 4:
        Msg(QStringLiteral("Device activation failed!"));
        break;
    default:
        break;
    }
}

void TDevicePage::ActivateSelected() {
    if (!CloudSession.Logged) {
        Msg(QStringLiteral("Login first please"));
        return;
    }
    const TNEV_IOTDevConn* dev = FDevList->NowDev();
    if (!dev)
        return;
    FAdd->Load(dev->DevMACStr());
    const bool over = FPopups.Visible(POP_DEVINFO);
    FPopups.Show(POP_ADD);
    FAddOverSettings = over;
    FAdd->CodeEdit()->setFocus(Qt::OtherFocusReason);
}

void TDevicePage::AddByAddress(const QString& macText, const QString& hostText, const QString& portText,
                               const QString& password) {
    const auto mac = NormalizeMACText(macText);
    const QString host = hostText.trimmed();
    bool portOk = false;
    const int port = portText.trimmed().toInt(&portOk);
    const bool passwordOk = !password.isEmpty() && password.size() <= 6 && IsPasswordChars(password);
    if (!mac || !IsValidLanHost(host) || !portOk || port < 1 || port > 65535 || !passwordOk) {
        Msg(QStringLiteral("Input error!"));
        return;
    }
    TIniDev dev;
    dev.MAC = *mac;
    dev.LanHost = host;
    dev.LanPort = quint16(port);
    dev.DevPassword = password;
    dev.IP = FDevList->CloudHost();
    dev.Port = FIni.IniTCPRemotePort();
    // A board already listed keeps its name, type and settings and gains the address.
    if (const int at = FDevList->IndexOfMAC(*mac); at >= 0) {
        TNEV_IOTDevConn* conn = FDevList->DevItems(at);
        conn->setLanAddress(host, dev.LanPort);
        conn->setDevPasswordStr(password);
        if (conn->NetStyle() == TIOTNETSTYLE::NET_LAN)
            conn->setNetStyle(TIOTNETSTYLE::NET_DEFAULT);
    } else {
        dev.Name = host.left(16);
        FDevList->Add(TIniDevs{dev});
    }
    FDevList->ConnectByAddress();
    SaveDevList();
    FPopups.Hide(POP_ADDMINI);
}

// ---------------------------------------------------------------------------------------------
// Search, router, session, saving

void TDevicePage::CreateSearch(quint16 port) {
    FIOTUDP = new TNEV_IOTUDP(port, TSearchTargets{{FEnv.SearchBroadcast}, FEnv.SearchEveryInterface},
                              FEnv.SearchTargetPort, this);
    FIOTUDP->setSearchWindowMs(FEnv.SearchWindowMs);
    FIOTUDP->OnUDPReceive = [this](const TUDPRcvRcd& rcd) { FDevList->Add(rcd); };
    FIOTUDP->OnUDPTimeOut = [this] {
        FOverlay.Hide(TOverlayUse::Search);
        FDevList->SearchFinished();
        if (CloudSession.Logged)
            FDevList->CnntSvr();
    };
    SearchDevices();
}

bool TDevicePage::SearchDevices() {
    if (FShutDown || !FIOTUDP)
        return false;
    FTaskPopup->ForgetRequests();
    FCtrlList->SetAppeared(false);
    FDevList->RefreshClick();
    // A router port taken at start is tried again, without a word when it still is.
    if (FAddRouter && !FAddRouter->isListening())
        FAddRouter->Listen();
    const bool active = FIOTUDP->Active() || FIOTUDP->setActive(true);
    if (!active) {
        FOverlay.Hide(TOverlayUse::Search);
        Msg(QStringLiteral("1901 search port is occupied!"));
        return false;
    }
    const bool sent = FIOTUDP->SearchDevice();
    // The overlay goes with the search window, which runs whether or not the request left.
    if (FIOTUDP->Searching())
        FOverlay.Show(TOverlayUse::Search, QStringLiteral("Search for devices ..."),
                      QStringLiteral("Tip: Login to control remote devices"));
    if (!sent) {
        Msg(QStringLiteral("1901 search port is occupied!"));
        return false;
    }
    return true;
}

void TDevicePage::SetRouter(TAddRouter* router) {
    FAddRouter = router;
    WireRouter();
}

void TDevicePage::WireRouter() {
    if (!FAddRouter)
        return;
    FAddRouter->OnRouterList = [this](const TRouterNets& nets) {
        QStringList captions;
        for (const TRouterNet& net : nets)
            captions << net.Caption();
        FDevInfo->SetRouterNets(captions);
        FDevInfo->SetRouterSearching(false);
        if (!std::exchange(FRouterListTold, true))
            Msg(QStringLiteral("Search finished, please select or enter a SSID name."));
    };
    FAddRouter->OnRouterSearchEnd = [this] { FDevInfo->SetRouterSearching(false); };
    FAddRouter->OnJoinResult = [this](TRouterJoinResult result) {
        if (std::exchange(FRouterJoinTold, true))
            return;
        switch (result) {
        case TRouterJoinResult::JOIN_NOSSID:
            Msg(QStringLiteral("SSID not exist!"));
            break;
        case TRouterJoinResult::JOIN_PSDERR:
            Msg(QStringLiteral("SSID password error!"));
            break;
        case TRouterJoinResult::JOIN_OK:
            Msg(QStringLiteral("Add SSID success!"));
            break;
        }
    };
}

void TDevicePage::RouterSearch() {
    FDevInfo->ResetRouterNets();
    FRouterListTold = false;
    if (!FAddRouter || !FAddRouter->Search())
        return;
    // Back with the first list, or when the search window ends without one.
    FDevInfo->SetRouterSearching(true);
}

void TDevicePage::RouterJoin(int listed, const QString& name, const QString& password) {
    if (!FAddRouter)
        return;
    FRouterJoinTold = false;
    FAddRouter->Add(listed, name, password);
}

void TDevicePage::SessionChanged() {
    FDevList->setRelaySession(CloudSession);
    if (!CloudSession.Logged) {
        DisconnectRelayDevices();
        return;
    }
    // A running search connects them when it ends.
    if (FIOTUDP && FIOTUDP->Searching())
        return;
    FDevList->CnntSvr();
}

void TDevicePage::DisconnectRelayDevices() {
    const TNEV_IOTDevConn* now = FDevList->NowDev();
    if (now && now->NetStyle() == TIOTNETSTYLE::NET_REMOTE) {
        // A remote board selected at log-out loses its panel and its controller.
        FDevList->setAnimated(false);
        FDevList->SetSelected(-1);
        FDevEvents->Select(nullptr);
        FTaskPopup->ForgetRequests();
        FCtrlList->SetAppeared(false);
    }
    for (int i = 0; i < FDevList->DevCount(); ++i) {
        TNEV_IOTDevConn* conn = FDevList->DevItems(i);
        if (conn && conn->NetStyle() == TIOTNETSTYLE::NET_REMOTE)
            conn->setNetStyle(TIOTNETSTYLE::NET_DEFAULT);
    }
}

void TDevicePage::Leave(bool fromThisPage) {
    ReleaseJog();
    FDevList->setAnimated(false);
    FCtrlList->SetAppeared(false);
    if (fromThisPage) {
        FDevEvents->Select(nullptr);
        FDevList->ItemIndexInit();
    }
}

void TDevicePage::Shown() {
    FCtrlList->raise();
}

void TDevicePage::SaveDevList() {
    if (FShutDown)
        return;
    const TIniSaveResult saved = FIni.IniWriteDevs(FDevList->GetIniDevs());
    // One message per kind of failure, not one per search.
    if (!saved.Repeated && !saved.Exhausted && !saved.Ok && !saved.Message.isEmpty())
        Msg(saved.Message);
}

void TDevicePage::SaveDevListSoon() {
    if (FDevListSavePending)
        return;
    FDevListSavePending = true;
    // The end of a search updates the list and connects its boards; the disk flush of the save
    // then waits for the next pass instead of lengthening that one.
    QTimer::singleShot(0, this, [this] {
        FDevListSavePending = false;
        SaveDevList();
    });
}

void TDevicePage::Shutdown() {
    if (FShutDown)
        return;
    FShutDown = true;
    if (FIOTUDP) {
        FIOTUDP->OnUDPReceive = nullptr;
        FIOTUDP->OnUDPTimeOut = nullptr;
        FIOTUDP->setActive(false);
    }
    if (FAddRouter) {
        FAddRouter->OnRouterList = nullptr;
        FAddRouter->OnRouterSearchEnd = nullptr;
        FAddRouter->OnJoinResult = nullptr;
    }
    // The controller detaches from the selected device; the others only report to the list.
    FDevEvents->Select(nullptr);
    FDevList->OnIOTListClick = nullptr;
    FDevList->OnIOTListBeforeClick = nullptr;
    FDevList->OnIOTListDisConnect = nullptr;
    FDevList->OnIOTListSave = nullptr;
    for (int i = 0; i < FDevList->DevCount(); ++i)
        if (TIOTDevItem* item = FDevList->Item(i))
            item->OnIOTDevState = nullptr;
    FDevList->setUi({});
    FCtrlList->OnIOTCtrlClick = nullptr;
    FCtrlList->OnIOTJogMode = nullptr;
    delete FIOTUDP;
    FIOTUDP = nullptr;
}

// ---------------------------------------------------------------------------------------------
// What the controller shows

int TDevicePage::Count(TIOTYPE AIOType) const {
    return FCtrlList->Count(AIOType);
}
void TDevicePage::Add(int AOut, int AIn, int APWM, int AREG, int ARed) {
    FCtrlList->Add(AOut, AIn, APWM, AREG, ARed);
}
void TDevicePage::AddRed(quint8 N) {
    FCtrlList->AddRed(N);
}
void TDevicePage::RemoveRed(quint8 N) {
    FCtrlList->RemoveRed(N);
}
TDevParam TDevicePage::DevParam() const {
    return FCtrlList->GetDevParam();
}
void TDevicePage::SetDevParam(const TDevParam& AParam) {
    FCtrlList->SetDevParam(AParam);
    FMenuLight->ShowTouchMode(AParam.TouchMode);
}
void TDevicePage::SetAppeared(bool AValue) {
    if (!AValue || FCurrent)
        FCtrlList->SetAppeared(AValue);
}
void TDevicePage::OutAll(bool AisON) {
    FCtrlList->OutAll(AisON);
}
// The control list keeps what a cell still to be built is to show.
void TDevicePage::SetOutState(int Index, bool isOn) {
    FCtrlList->SetOutOn(Index, isOn);
}
void TDevicePage::SetInState(int Index, bool isOn) {
    FCtrlList->SetInOn(Index, isOn);
}
void TDevicePage::SetPWMDuty(int Index, quint8 ADuty) {
    FCtrlList->SetPWMDuty(Index, ADuty);
}
void TDevicePage::SetPWMHZ(int Index, quint16 AHZ) {
    FCtrlList->SetPWMHZ(Index, AHZ);
}
void TDevicePage::SetREGValue(int Index, float AValue) {
    FCtrlList->SetREGValue(Index, AValue);
}
void TDevicePage::SetName(TIOTYPE AIOType, int Index, const TIOName& AName) {
    FCtrlList->SetChannelName(AIOType, Index, AName);
}
void TDevicePage::SetStudied(int Index, bool AValue) {
    FCtrlList->SetRedStudied(Index, AValue);
}
void TDevicePage::SetListAnimated(bool AValue) {
    if (!AValue || FCurrent)
        FDevList->setAnimated(AValue);
}
void TDevicePage::TaskListReply(quint8 Count, const TTaskRcds& Tasks) {
    FTaskPopup->TaskListReply(Count, Tasks);
}
void TDevicePage::TaskAddReply(quint8 ID, const TTaskRcd& ATask) {
    FTaskPopup->TaskAddReply(ID, ATask);
}
void TDevicePage::TaskStateReply(quint8 N, TTASKSTATE AState) {
    FTaskPopup->TaskStateReply(N, AState);
}
void TDevicePage::TaskSetTimeReply(bool isOk) {
    FTaskPopup->TaskSetTimeReply(isOk);
}
void TDevicePage::ShowSearching(const QString& ALine1, const QString& ALine2) {
    FOverlay.Show(TOverlayUse::Infrared, ALine1, ALine2);
}
void TDevicePage::HideSearching() {
    FOverlay.Hide(TOverlayUse::Infrared);
}
bool TDevicePage::AutoSaveIO() const {
    return FDevInfo->AutoSaveIO();
}
