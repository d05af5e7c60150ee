#include "untBridge.h"

#include "untBoardPoller.h"
#include "untBridgeLink.h"
#include "untFileLimit.h"
#include "untIOTDev.h"
#include "untIOTDevList.h"
#include "untIOTUDP.h"
#include "untIni.h"

#include <QDir>
#include <QHostAddress>
#include <QHostInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUdpSocket>

#include <functional>

namespace {

const QByteArray Online = QByteArrayLiteral("online");
const QByteArray Offline = QByteArrayLiteral("offline");

QString AddressText(const TBridgeBoardAddress& AAddress, quint16 APort) {
    const bool v6 = AAddress.Host.contains(QLatin1Char(':'));
    return (v6 ? QStringLiteral("[%1]:%2") : QStringLiteral("%1:%2")).arg(AAddress.Host).arg(APort);
}

// Learns the MAC of a board known only by its address: the search request sent to that address
// alone, answered by the board with its identity. Tried again until an answer comes.
class TBoardIdentify : public QObject {
public:
    using TFound = std::function<void(const TUDPRcvRcd& ARcd)>;
    using TLog = std::function<void(const QString& ALine)>;
    static constexpr int RetryMs = 3000;
    static constexpr int CollectMs = 300; // answers of one request that are looked at together

    TBoardIdentify(const QString& AHost, quint16 ASearchPort, TFound AFound, TLog ALog, QObject* parent)
        : QObject(parent), FHost(AHost), FPort(ASearchPort), FFound(std::move(AFound)),
          FLog(std::move(ALog)) {
        connect(&FSocket, &QUdpSocket::readyRead, this, [this] { Read(); });
        FRetry.setInterval(RetryMs);
        connect(&FRetry, &QTimer::timeout, this, [this] { Send(); });
        FCollect.setSingleShot(true);
        FCollect.setInterval(CollectMs);
        connect(&FCollect, &QTimer::timeout, this, [this] { Decide(); });
        if (!QHostAddress(AHost).isNull()) {
            Begin(QHostAddress(AHost));
            return;
        }
        QHostInfo::lookupHost(AHost, this, [this](const QHostInfo& AInfo) {
            for (const QHostAddress& a : AInfo.addresses())
                if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                    Begin(a);
                    return;
                }
            FLog(QStringLiteral("board %1: cannot resolve it (%2)").arg(FHost, AInfo.errorString()));
        });
    }

private:
    void Begin(const QHostAddress& AAddress) {
        FAddress = AAddress;
        if (!FSocket.bind(QHostAddress::AnyIPv4, 0)) {
            FLog(QStringLiteral("board %1: no UDP socket: %2").arg(FHost, FSocket.errorString()));
            return;
        }
        Send();
        FRetry.start();
    }
    void Send() { FSocket.writeDatagram(SearchRequest, FAddress, FPort); }
    void Read() {
        while (FSocket.hasPendingDatagrams()) {
            QHostAddress from;
            QByteArray data(int(std::max<qint64>(0, FSocket.pendingDatagramSize())), '\0');
            const qint64 n = FSocket.readDatagram(data.data(), data.size(), &from);
            if (n < 0)
                return;
            data.truncate(int(n));
            const auto rcd = ParseSearchAnswer(data);
            if (!rcd || !from.isEqual(FAddress, QHostAddress::TolerantConversion))
                continue;
            FAnswers.append(*rcd);
            if (!FCollect.isActive())
                FCollect.start();
        }
    }
    void Decide() {
        const QList<TUDPRcvRcd> answers = std::exchange(FAnswers, {});
        const QString host = FAddress.toString();
        // One board per address answers for itself; a host with several (a simulator) names the
        // one at this address in its answer.
        const TUDPRcvRcd* pick = nullptr;
        for (const TUDPRcvRcd& a : answers)
            if (IPBufToStr(a.DevIP) == host) {
                pick = &a;
                break;
            }
        bool oneBoard = !answers.isEmpty();
        for (const TUDPRcvRcd& a : answers)
            oneBoard = oneBoard && a.DevMAC == answers.first().DevMAC;
        if (!pick && oneBoard)
            pick = &answers.first();
        if (!pick) {
            if (!FAmbiguous)
                FLog(QStringLiteral("board %1: %2 boards answer at this address; list them by address in "
                                    "program.ini to tell them apart")
                         .arg(FHost)
                         .arg(answers.size()));
            FAmbiguous = true;
            return;
        }
        FRetry.stop();
        FSocket.close();
        const TUDPRcvRcd found = *pick;
        FFound(found);
        deleteLater();
    }

    QString FHost;
    QHostAddress FAddress;
    quint16 FPort;
    TFound FFound;
    TLog FLog;
    QUdpSocket FSocket;
    QTimer FRetry;
    QTimer FCollect;
    QList<TUDPRcvRcd> FAnswers;
    bool FAmbiguous = false;
};

} // namespace

QString DefaultBridgeSettingsFolder() {
    // The window keeps its file in its per-user configuration folder (organisation and program
    // both "quillet") when it is installed where it cannot write.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("quillet/quillet"));
}

TBridge::TBridge(TBridgeOptions AOptions, QObject* parent)
    : QObject(parent), FOptions(std::move(AOptions)), FDevices(new TNEV_IOTDevList(this)) {
    TMqttOptions mqtt = FOptions.Mqtt;
    mqtt.WillTopic = BridgeStatusTopic(FOptions.Topics);
    mqtt.WillPayload = Offline;
    FSession = new TMqttSession(mqtt, this);
    connect(FSession, &TMqttSession::logLine, this, &TBridge::Log);
    connect(FSession, &TMqttSession::connected, this, &TBridge::BrokerConnected);
    connect(FSession, &TMqttSession::messageReceived, this, &TBridge::Message);
    connect(FSession, &TMqttSession::stopped, this, &TBridge::stopped);
    connect(FDevices, &TNEV_IOTDevList::itemsInserted, this, &TBridge::ItemsInserted);
    FBirth.setSingleShot(true);
    connect(&FBirth, &QTimer::timeout, this, &TBridge::RepublishAll);
    connect(&FSearchEvery, &QTimer::timeout, this, &TBridge::StartSearch);
    FPollClock.setInterval(std::max(1, FOptions.PollMs));
    connect(&FPollClock, &QTimer::timeout, this, [this] {
        for (TBoardPoller* p : std::as_const(FPollers))
            p->Tick();
    });
    FReplyClock.setInterval(TBoardPoller::CheckEveryMs);
    connect(&FReplyClock, &QTimer::timeout, this, [this] {
        for (TBoardPoller* p : std::as_const(FPollers))
            p->CheckReply();
    });
}

TBridge::~TBridge() {
    // The pollers let go of the connections before the list frees them.
    qDeleteAll(FPollers);
    FPollers.clear();
}

void TBridge::LoadSettings() {
    FIni = std::make_unique<TIniSettings>(FOptions.SettingsFolder);
    FIni->IniLoad();
    if (!FIni->LoadProblem().isEmpty())
        Log(QStringLiteral("settings %1: %2").arg(FIni->FilePath(), FIni->LoadProblem()));
    // As many boards connected as the open-files limit leaves room for; the rest wait for a place.
    FDevices->setConnectionBudget(ConnectionBudgetFor(OpenFilesLimit()));
    FLanPort = FIni->IniTCPLANPort();
    FSearchPort = FIni->IniUDPSCanPort();
    FDevices->setLanPort(FLanPort);
    FDevices->setCloudHost(FIni->IniCloudHost(), FIni->IniTCPRemotePort());
    // The remembered account reaches the boards that are not on this LAN through the relay server,
    // as the window does after its login.
    if (!FIni->IniUserName().isEmpty() && !FIni->IniPassword().isEmpty()) {
        TCloudSession session;
        session.SetAccount(FIni->IniUserName());
        session.SetPassword(FIni->IniPassword());
        session.Logged = true;
        FDevices->setRelaySession(session);
        FRelay = true;
    }
    const TIniDevs devs = FIni->IniDevs();
    FDevices->Add(devs);
    Log(QStringLiteral("settings %1: %2 stored boards%3")
            .arg(FIni->FilePath())
            .arg(devs.size())
            .arg(FRelay ? QStringLiteral(", account %1 for the relay server").arg(FIni->IniUserName())
                        : QString()));
}

void TBridge::Start() {
    LoadSettings();
    for (const TBridgeBoardAddress& a : std::as_const(FOptions.Boards))
        AddAddress(a);
    FSession->Start();
    FPollClock.start();
    FReplyClock.start();
    if (FOptions.Search) {
        FSearch = new TNEV_IOTUDP(FSearchPort, this);
        FSearch->OnUDPReceive = [this](const TUDPRcvRcd& ARcd) { FDevices->Add(ARcd); };
        FSearch->OnUDPTimeOut = [this] { SearchEnded(); };
        StartSearch();
        FSearchEvery.start(std::max(1, FOptions.SearchEverySec) * 1000);
    } else {
        SearchEnded();
    }
}

void TBridge::StartSearch() {
    if (!FSearch || FStopping)
        return;
    if (!FSearch->Active() && !FSearch->setActive(true)) {
        Log(QStringLiteral("search port %1: %2").arg(FSearchPort).arg(FSearch->ErrorString()));
        return;
    }
    FSearch->SearchDevice();
}

void TBridge::SearchEnded() {
    // Boards listed by address that the search did not reach are connected there, and with an
    // account the rest through the relay server.
    FDevices->SearchFinished();
    if (FRelay)
        FDevices->CnntSvr();
}

void TBridge::AddAddress(const TBridgeBoardAddress& AAddress) {
    const quint16 port = AAddress.Port ? AAddress.Port : FLanPort;
    const TIniDevs stored = FIni->IniDevs();
    for (const TIniDev& d : stored)
        if (d.LanHost == AAddress.Host && d.LanPort == port) {
            Log(QStringLiteral("board %1: stored as %2").arg(AddressText(AAddress, port), d.MAC));
            return; // connected with the other boards listed by address
        }
    Identify({AAddress.Host, port});
}

void TBridge::Identify(const TBridgeBoardAddress& AAddress) {
    const QString text = AddressText(AAddress, AAddress.Port);
    new TBoardIdentify(
        AAddress.Host, FSearchPort,
        [this, AAddress, text](const TUDPRcvRcd& ARcd) {
            TIniDev d;
            d.MAC = MACBufToStr(ARcd.DevMAC);
            d.Name = DevNameBufToStr(ARcd.DevName);
            d.DevType = ARcd.DevType;
            d.CtrlByte = ARcd.DevID;
            d.LanHost = AAddress.Host;
            d.LanPort = AAddress.Port;
            d.IP = FDevices->CloudHost();
            d.Port = FIni->IniTCPRemotePort();
            d.DevParam.TouchMode = true;
            // A stored record of the same board keeps its password and locks.
            for (const TIniDev& s : FIni->IniDevs())
                if (NormalizeMACText(s.MAC) == d.MAC) {
                    d.DevPassword = s.DevPassword;
                    d.DevParam = s.DevParam;
                }
            Log(QStringLiteral("board %1 is %2").arg(text, d.MAC));
            FDevices->Add(TIniDevs{d});
            FDevices->ConnectByAddress();
        },
        [this](const QString& ALine) { Log(ALine); }, this);
}

void TBridge::ItemsInserted(int AFirst, int ACount) {
    for (int i = AFirst; i < AFirst + ACount; ++i) {
        TIOTDevItem* item = FDevices->Item(i);
        if (!item)
            continue;
        auto* poller = new TBoardPoller(item, FOptions.Topics, this);
        FPollers.append(poller);
        connect(poller, &TBoardPoller::publish, this,
                [this](const QString& ATopic, const QByteArray& APayload, bool ARetain) {
                    FSession->Publish(ATopic, APayload, 1, ARetain);
                });
        connect(poller, &TBoardPoller::logLine, this, &TBridge::Log);
        connect(poller, &TBoardPoller::cameOnline, this, [this, poller] { BoardOnline(poller); });
        // The MAC of a board found by the search is set right after it is listed.
        QTimer::singleShot(0, poller, [this, poller] {
            if (FSession->Connected())
                poller->RepublishAll();
        });
    }
}

void TBridge::BoardOnline(TBoardPoller* APoller) {
    const QString mac = APoller->Mac();
    if (mac.isEmpty() || FByMac.value(mac) == APoller)
        return;
    FByMac.insert(mac, APoller);
    // Configs left on the broker from an earlier configuration of this board are removed.
    FSession->Subscribe(ConfigSubscription(FOptions.Topics, mac), 1);
}

TBoardPoller* TBridge::PollerOf(const QString& AMac) const {
    if (TBoardPoller* p = FByMac.value(AMac))
        return p;
    for (TBoardPoller* p : FPollers)
        if (p->Mac() == AMac)
            return p;
    return nullptr;
}

void TBridge::PublishStatus(bool AOnline) {
    FSession->Publish(BridgeStatusTopic(FOptions.Topics), AOnline ? Online : Offline, 1, true);
}

void TBridge::BrokerConnected() {
    if (FStopping)
        return;
    PublishStatus(true);
    for (const QString& pattern : CommandSubscriptions(FOptions.Topics))
        FSession->Subscribe(pattern, 1);
    FSession->Subscribe(HaStatusTopic(FOptions.Topics), 1);
    RepublishAll();
}

void TBridge::RepublishAll() {
    if (!FSession->Connected())
        return;
    const TBridgeMessage own = BridgeDiscoveryConfig(FOptions.Topics);
    FSession->Publish(own.Topic, own.Payload, 1, true);
    for (TBoardPoller* p : std::as_const(FPollers))
        p->RepublishAll();
}

void TBridge::Message(const QString& ATopic, const QByteArray& APayload, bool ARetained) {
    if (ATopic == HaStatusTopic(FOptions.Topics)) {
        if (APayload != Online || FBirth.isActive())
            return;
        const int wait = BirthMinMs + int(QRandomGenerator::global()->bounded(BirthMaxMs - BirthMinMs + 1));
        Log(QStringLiteral("Home Assistant is online: everything is published again in %1 ms").arg(wait));
        FBirth.start(wait);
        return;
    }
    if (const auto command = ParseCommandTopic(FOptions.Topics, ATopic)) {
        CommandMessage(*command, ATopic, APayload, ARetained);
        return;
    }
    if (ATopic.startsWith(FOptions.Topics.Prefix + QLatin1Char('/')) &&
        ATopic.endsWith(QLatin1String("/config")))
        ConfigMessage(ATopic, APayload);
}

void TBridge::CommandMessage(const TBridgeCommand& ACommand, const QString& ATopic,
                             const QByteArray& APayload, bool ARetained) {
    if (ARetained) {
        if (APayload.isEmpty())
            return; // a retained command being cleared
        // A retained command would switch the relays again at every start of the bridge.
        Log(QStringLiteral("ignored %1: a retained command is not taken").arg(ATopic));
        return;
    }
    const auto value = ParseCommandPayload(ACommand.Channel, APayload);
    if (const QString* error = std::get_if<QString>(&value)) {
        Log(QStringLiteral("refused %1: %2").arg(ATopic, *error));
        return;
    }
    TBoardPoller* poller = PollerOf(ACommand.Mac);
    if (!poller) {
        Log(QStringLiteral("refused %1: no such board").arg(ATopic));
        return;
    }
    const QString why = poller->Command(ACommand.Channel, ACommand.N, std::get<int>(value));
    if (!why.isEmpty())
        Log(QStringLiteral("refused %1: %2").arg(ATopic, why));
}

void TBridge::ConfigMessage(const QString& ATopic, const QByteArray& APayload) {
    if (APayload.isEmpty())
        return;
    // <prefix>/<component>/quillet_<mac>/<object>/config
    const QStringList parts = ATopic.mid(FOptions.Topics.Prefix.size() + 1).split(QLatin1Char('/'));
    if (parts.size() != 4 || !parts.at(1).startsWith(QLatin1String("quillet_")))
        return;
    TBoardPoller* poller = FByMac.value(parts.at(1).mid(8));
    if (!poller || !poller->Online() || poller->ConfigTopics().contains(ATopic))
        return;
    Log(QStringLiteral("removed %1: the board has no such channel now").arg(ATopic));
    FSession->Publish(ATopic, QByteArray(), 1, true);
}

void TBridge::Stop() {
    if (FStopping)
        return;
    FStopping = true;
    FSearchEvery.stop();
    FBirth.stop();
    FPollClock.stop();
    FReplyClock.stop();
    PublishStatus(false);
    FSession->Stop();
}
