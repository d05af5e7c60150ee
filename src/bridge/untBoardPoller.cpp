#include "untBoardPoller.h"

#include "untBridgeLink.h"
#include "untIOTDev.h"
#include "untIOTDevList.h"

#include <algorithm>

namespace {

constexpr quint8 Code(TGPIOCmd ACmd) {
    return quint8(ACmd);
}

// Classes in the order the board lists their names.
constexpr std::array<TIOTYPE, 5> NameOrder{TIOTYPE::IO_OUT, TIOTYPE::IO_IN, TIOTYPE::IO_PWM, TIOTYPE::IO_REG,
                                           TIOTYPE::IO_Red};

int CountOf(const TBridgeBoardInfo& AInfo, TIOTYPE AType) {
    switch (AType) {
    case TIOTYPE::IO_OUT:
        return AInfo.Out;
    case TIOTYPE::IO_IN:
        return AInfo.In;
    case TIOTYPE::IO_PWM:
        return AInfo.PWM;
    case TIOTYPE::IO_REG:
        return AInfo.REG;
    case TIOTYPE::IO_Red:
        return AInfo.Red;
    case TIOTYPE::IO_NIL:
        break;
    }
    return 0;
}

QStringList* NamesOf(TBridgeBoardInfo& AInfo, TIOTYPE AType) {
    switch (AType) {
    case TIOTYPE::IO_OUT:
        return &AInfo.OutNames;
    case TIOTYPE::IO_IN:
        return &AInfo.InNames;
    case TIOTYPE::IO_PWM:
        return &AInfo.PWMNames;
    case TIOTYPE::IO_REG:
        return &AInfo.REGNames;
    case TIOTYPE::IO_Red:
        return &AInfo.RedNames;
    case TIOTYPE::IO_NIL:
        break;
    }
    return nullptr;
}

bool UsableMAC(const TBUF6& AMAC) {
    const bool zero = std::all_of(AMAC.begin(), AMAC.end(), [](quint8 b) { return b == 0; });
    const bool ones = std::all_of(AMAC.begin(), AMAC.end(), [](quint8 b) { return b == 0xFF; });
    return !zero && !ones;
}

template <class T> void Fit(QList<T>& AList, int ACount) {
    AList.resize(std::max(0, ACount));
}

} // namespace

TBoardPoller::TBoardPoller(TIOTDevItem* AItem, const TBridgeTopics& ATopics, QObject* parent)
    : QObject(parent), FTopics(ATopics), FLink(new TBridgeLink(AItem, this)) {
    connect(FLink, &TBridgeLink::stateChanged, this, &TBoardPoller::StateChanged);
    connect(FLink, &TBridgeLink::blockReceived, this, &TBoardPoller::Block);
    WireDecoder();
}

TBoardPoller::~TBoardPoller() = default;

TNEV_IOTDevConn* TBoardPoller::Conn() const {
    return FLink->Conn();
}

QString TBoardPoller::Mac() const {
    // A board's MAC is its identity: once known, it stays.
    if (FMacId.isEmpty()) {
        const TNEV_IOTDevConn* conn = Conn();
        if (conn && UsableMAC(conn->DevMACBuf()))
            FMacId = MacTopicId(conn->DevMACBuf());
    }
    return FMacId;
}

QString TBoardPoller::Describe() const {
    const TNEV_IOTDevConn* conn = Conn();
    const QString mac = Mac().isEmpty() ? QStringLiteral("(no MAC)") : Mac();
    return conn ? QStringLiteral("%1 (%2)").arg(mac, conn->DevNameStr()) : mac;
}

// --- connection and reading -------------------------------------------------------------------

void TBoardPoller::StateChanged(TIOTNETSTYLE, TIOTNETSTATE AState) {
    if (AState == TIOTNETSTATE::NET_OK) {
        FReader.Reset();
        FReads.clear();
        FCommands.clear();
        FInFlight.reset();
        FMissed = 0;
        FCycles = 0;
        StartRead();
        Next();
        return;
    }
    if (FOnline || FReading || FInFlight)
        GoOffline(NetStateText(AState));
}

void TBoardPoller::GoOffline(const QString& AWhy) {
    const bool was = FOnline;
    FOnline = false;
    FReading = false;
    FInFlight.reset();
    FReads.clear();
    // Nothing waits for a board that is away: a command sent later finds it offline.
    FCommands.clear();
    FReader.Reset();
    PublishAvailability(false);
    if (was) {
        emit logLine(QStringLiteral("board %1 offline: %2").arg(Describe(), AWhy));
        emit wentOffline();
    }
}

void TBoardPoller::StartRead() {
    const TNEV_IOTDevConn* conn = Conn();
    if (!conn)
        return;
    FReading = true;
    FNext = FInfo;
    FNext.MAC = conn->DevMACBuf();
    FNext.Name = conn->DevNameStr();
    FNext.DevType = conn->DevType();
    FNext.Locks = conn->DevParam().LockArr;
    FReads.push_back({TNEV_GPIOAPI::Sys_Get_IO()});
}

void TBoardPoller::FinishRead() {
    FReading = false;
    FInfo = FNext;
    FKnown = true;
    Fit(FStates.Out, FInfo.Out);
    Fit(FStates.In, FInfo.In);
    Fit(FStates.PWM, FInfo.PWM);
    Fit(FStates.REG, FInfo.REG);
    const bool cameBack = !FOnline;
    FOnline = true;
    PublishConfigs(false);
    // After a connect every state goes out once: the broker may hold older ones.
    PublishStates(cameBack);
    PublishAvailability(cameBack);
    if (cameBack) {
        emit logLine(
            QStringLiteral("board %1 online: %2 outputs, %3 inputs, %4 PWM, %5 registers, %6 infrared")
                .arg(Describe())
                .arg(FInfo.Out)
                .arg(FInfo.In)
                .arg(FInfo.PWM)
                .arg(FInfo.REG)
                .arg(FInfo.Red));
        emit cameOnline();
    }
}

void TBoardPoller::Tick() {
    if (!FOnline || FInFlight || !FReads.empty())
        return; // the last round is still under way
    if (++FCycles % ConfigEveryCycles == 0) {
        StartRead();
    } else {
        const std::array<std::pair<int, QByteArray>, 4> reads{{{FInfo.Out, TNEV_GPIOAPI::Out_Get_All()},
                                                               {FInfo.In, TNEV_GPIOAPI::In_Get_All()},
                                                               {FInfo.PWM, TNEV_GPIOAPI::PWM_Get_All()},
                                                               {FInfo.REG, TNEV_GPIOAPI::REG_Get_All()}}};
        for (const auto& [count, payload] : reads)
            if (count > 0)
                FReads.push_back({payload});
    }
    Next();
}

void TBoardPoller::Next() {
    if (FInFlight)
        return;
    TNEV_IOTDevConn* conn = Conn();
    while (!FCommands.empty() || !FReads.empty()) {
        // Commands first: a user waits for them, the readings only keep the states fresh.
        std::deque<TRequest>& from = !FCommands.empty() ? FCommands : FReads;
        TRequest req = from.front();
        from.pop_front();
        if (!conn || !conn->TCPSend(BuildFrame(req.Payload))) {
            // A connection that takes nothing is opened again.
            GoOffline(QStringLiteral("cannot send"));
            FLink->Reconnect();
            return;
        }
        FInFlight = req;
        FSent.start();
        return;
    }
    if (FReading)
        FinishRead();
}

bool TBoardPoller::Answering(quint8 AReplyCode) const {
    return FInFlight && !FInFlight->Payload.isEmpty() &&
           ReplyCode(TGPIOCmd(quint8(FInFlight->Payload.at(0)))) == AReplyCode;
}

void TBoardPoller::Block(const QByteArray& ABlock) {
    QPointer<TBoardPoller> self(this);
    bool done = false;
    for (const QByteArray& payload : FReader.Feed(ABlock)) {
        const bool answers = FInFlight && (ReplyAnswers(FInFlight->Payload, payload) ||
                                           ReplyRefuses(FInFlight->Payload, payload));
        FApi.ReceiveData(payload);
        if (!self)
            return;
        if (answers && FInFlight) {
            FMissed = 0;
            FInFlight.reset();
            done = true;
        }
    }
    if (done)
        Next();
}

void TBoardPoller::CheckReply() {
    if (!FInFlight || !FSent.hasExpired(FReplyTimeoutMs))
        return;
    const TRequest req = *FInFlight;
    FInFlight.reset();
    if (++FMissed >= MaxMissed) {
        GoOffline(QStringLiteral("%1 requests unanswered").arg(FMissed));
        FMissed = 0;
        FLink->Reconnect();
        return;
    }
    if (req.Command)
        emit logLine(QStringLiteral("board %1: no answer to command %2")
                         .arg(Describe(), QString::fromLatin1(req.Payload.toHex(' '))));
    Next();
}

// --- replies ------------------------------------------------------------------------------------

void TBoardPoller::WireDecoder() {
    FApi.OnSys_IO = [this](quint8 CMD, quint8 x, quint8 y, quint8 z, quint8 k, quint8 M) {
        if (CMD != ReplyCode(TGPIOCmd::Sys_Get_IO) || !Answering(CMD) || !FReading)
            return;
        FNext.Out = x;
        FNext.In = y;
        FNext.PWM = z;
        FNext.REG = k;
        FNext.Red = M;
        const std::array<std::pair<int, QByteArray>, 4> reads{{{x, TNEV_GPIOAPI::Out_Get_All()},
                                                               {y, TNEV_GPIOAPI::In_Get_All()},
                                                               {z, TNEV_GPIOAPI::PWM_Get_All()},
                                                               {k, TNEV_GPIOAPI::REG_Get_All()}}};
        for (const auto& [count, payload] : reads)
            if (count > 0)
                FReads.push_back({payload});
        if (x || y || z || k || M)
            FReads.push_back({TNEV_GPIOAPI::Name_Get_All()});
        // Names that are not read again are not kept from an older configuration.
        for (TIOTYPE t : NameOrder)
            Fit(*NamesOf(FNext, t), CountOf(FNext, t));
        Fit(FNext.RedLearned, FNext.Red);
    };
    FApi.OnData_Incompatible = [this](quint8 CMD) {
        if (!FInFlight || quint8(FInFlight->Payload.at(0)) != CMD)
            return;
        if (FInFlight->Command)
            emit logLine(QStringLiteral("board %1 refused command %2")
                             .arg(Describe(), QString::fromLatin1(FInFlight->Payload.toHex(' '))));
    };
    // Only what changed goes out; the readings of an unchanged board cost no message.
    FApi.OnOut_Bools = [this](quint8, const TBools& Bools) {
        const int n = Counts().Out;
        Fit(FStates.Out, n);
        for (int i = 0; i < n && i < Bools.size(); ++i)
            if (FStates.Out[i] != Bools.at(i)) {
                FStates.Out[i] = Bools.at(i);
                PublishState(TBridgeChannel::Output, i + 1);
            }
    };
    FApi.OnOut_One = [this](quint8, quint8 N, bool isON) {
        if (N >= 1 && N <= FStates.Out.size() && FStates.Out[N - 1] != isON) {
            FStates.Out[N - 1] = isON;
            PublishState(TBridgeChannel::Output, N);
        }
    };
    FApi.OnOut_All = [this](quint8, bool isON) {
        for (int i = 0; i < FStates.Out.size(); ++i)
            if (FStates.Out[i] != isON) {
                FStates.Out[i] = isON;
                PublishState(TBridgeChannel::Output, i + 1);
            }
    };
    FApi.OnIn_All = [this](quint8, const TBools& Bools) {
        const int n = Counts().In;
        Fit(FStates.In, n);
        for (int i = 0; i < n && i < Bools.size(); ++i)
            if (FStates.In[i] != Bools.at(i)) {
                FStates.In[i] = Bools.at(i);
                PublishState(TBridgeChannel::Input, i + 1);
            }
    };
    FApi.OnPWM_All = [this](quint8, const TPWMs& APWMs) {
        const int n = Counts().PWM;
        Fit(FStates.PWM, n);
        for (int i = 0; i < n && i < APWMs.size(); ++i) {
            const TPWM was = std::exchange(FStates.PWM[i], APWMs.at(i));
            if (was.Duty != APWMs.at(i).Duty)
                PublishState(TBridgeChannel::PWMDuty, i + 1);
            if (was.HZ != APWMs.at(i).HZ)
                PublishState(TBridgeChannel::PWMFrequency, i + 1);
        }
    };
    FApi.OnPWM_Duty_One = [this](quint8, quint8 N, quint8 ADuty) {
        if (N >= 1 && N <= FStates.PWM.size() && FStates.PWM[N - 1].Duty != ADuty) {
            FStates.PWM[N - 1].Duty = ADuty;
            PublishState(TBridgeChannel::PWMDuty, N);
        }
    };
    FApi.OnPWM_HZ_One = [this](quint8, quint8 N, quint16 AHZ) {
        if (N >= 1 && N <= FStates.PWM.size() && FStates.PWM[N - 1].HZ != AHZ) {
            FStates.PWM[N - 1].HZ = AHZ;
            PublishState(TBridgeChannel::PWMFrequency, N);
        }
    };
    FApi.OnREG_All = [this](quint8, const TREGs& AREGs) {
        const int n = Counts().REG;
        Fit(FStates.REG, n);
        for (int i = 0; i < n && i < AREGs.size(); ++i)
            if (FStates.REG[i] != AREGs.at(i)) {
                FStates.REG[i] = AREGs.at(i);
                PublishState(TBridgeChannel::Register, i + 1);
            }
    };
    FApi.OnName_All = [this](quint8 CMD, const TIONames& ANames) {
        if (!Answering(CMD) || !FReading)
            return;
        // One list over the classes in order; each class takes as many as it has channels.
        int at = 0;
        for (TIOTYPE t : NameOrder) {
            QStringList* names = NamesOf(FNext, t);
            const int count = CountOf(FNext, t);
            Fit(*names, count);
            for (int i = 0; i < count && at < ANames.size(); ++i, ++at) {
                (*names)[i] = ANames.at(at).Name;
                if (t == TIOTYPE::IO_Red && i < FNext.RedLearned.size())
                    FNext.RedLearned[i] = (ANames.at(at).BeiYong & 0x01) != 0;
            }
        }
    };
    FApi.OnRed_Send = [this](quint8, quint8 aN, quint8 aM) {
        if (aM != 1)
            emit logLine(QStringLiteral("board %1: infrared slot %2 was not sent (result %3)")
                             .arg(Describe())
                             .arg(aN)
                             .arg(aM));
    };
}

// --- commands -----------------------------------------------------------------------------------

QString TBoardPoller::Command(TBridgeChannel AChannel, int N, int AValue) {
    if (!FOnline)
        return QStringLiteral("the board is offline");
    QByteArray payload;
    switch (AChannel) {
    case TBridgeChannel::Output:
        if (N < 1 || N > FInfo.Out)
            return QStringLiteral("the board has no output %1").arg(N);
        if (OutputLocked(FInfo, N))
            return QStringLiteral("output %1 is locked").arg(N);
        payload = AValue ? TNEV_GPIOAPI::Out_Set_ON(quint8(N)) : TNEV_GPIOAPI::Out_Set_OFF(quint8(N));
        break;
    case TBridgeChannel::PWMDuty:
        if (N < 1 || N > FInfo.PWM)
            return QStringLiteral("the board has no PWM channel %1").arg(N);
        if (AValue < 0 || AValue > MaxPWMDuty)
            return QStringLiteral("duty %1 is out of range").arg(AValue);
        payload = TNEV_GPIOAPI::PWM_Duty_Set_One(quint8(N), quint8(AValue));
        break;
    case TBridgeChannel::PWMFrequency:
        if (N < 1 || N > FInfo.PWM)
            return QStringLiteral("the board has no PWM channel %1").arg(N);
        if (AValue < MinPWMFrequency || AValue > MaxPWMFrequency)
            return QStringLiteral("frequency %1 is out of range").arg(AValue);
        payload = TNEV_GPIOAPI::PWM_HZ_Set_One(quint8(N), quint16(AValue));
        break;
    case TBridgeChannel::Infrared:
        if (N < 1 || N > FInfo.Red || N > FInfo.RedLearned.size() || !FInfo.RedLearned.at(N - 1))
            return QStringLiteral("the board has no learned infrared code in slot %1").arg(N);
        payload = TNEV_GPIOAPI::Red_Send(quint8(N));
        break;
    case TBridgeChannel::Input:
    case TBridgeChannel::Register:
        return QStringLiteral("the channel takes no commands");
    }
    if (int(FCommands.size()) >= MaxQueuedCommands)
        return QStringLiteral("too many commands are waiting for the board");
    FCommands.push_back({payload, true});
    Next();
    return {};
}

// --- publishing ---------------------------------------------------------------------------------

void TBoardPoller::Publish(const QString& ATopic, const QByteArray& APayload, bool AForce) {
    const auto it = FPublished.constFind(ATopic);
    if (!AForce && it != FPublished.constEnd() && *it == APayload)
        return;
    FPublished.insert(ATopic, APayload);
    emit publish(ATopic, APayload, true);
}

void TBoardPoller::PublishConfigs(bool AForce) {
    if (Mac().isEmpty() || !FKnown)
        return;
    const TBridgeMessages configs = DiscoveryConfigs(FTopics, FInfo);
    QSet<QString> topics;
    for (const TBridgeMessage& m : configs)
        topics.insert(m.Topic);
    // A channel that is gone (or changed its kind) loses its entity: an empty retained config.
    for (const QString& old : std::as_const(FConfigTopics)) {
        if (topics.contains(old))
            continue;
        FPublished.remove(old);
        emit publish(old, QByteArray(), true);
    }
    FConfigTopics = topics;
    for (const TBridgeMessage& m : configs)
        Publish(m.Topic, m.Payload, AForce);
}

void TBoardPoller::PublishStates(bool AForce) {
    if (Mac().isEmpty() || !FOnline)
        return;
    for (const TBridgeMessage& m : StateMessages(FTopics, FInfo, FStates))
        Publish(m.Topic, m.Payload, AForce);
}

void TBoardPoller::PublishState(TBridgeChannel AChannel, int N) {
    // Before the first complete read, and for channels the published configs do not have yet,
    // the read's end publishes them.
    if (!FOnline || Mac().isEmpty())
        return;
    QByteArray payload;
    switch (AChannel) {
    case TBridgeChannel::Output:
        if (N > FInfo.Out)
            return;
        payload = OnOffPayload(FStates.Out.at(N - 1));
        break;
    case TBridgeChannel::Input:
        if (N > FInfo.In)
            return;
        payload = OnOffPayload(FStates.In.at(N - 1));
        break;
    case TBridgeChannel::PWMDuty:
    case TBridgeChannel::PWMFrequency:
        if (N > FInfo.PWM)
            return;
        payload = QByteArray::number(AChannel == TBridgeChannel::PWMDuty ? FStates.PWM.at(N - 1).Duty
                                                                         : FStates.PWM.at(N - 1).HZ);
        break;
    case TBridgeChannel::Register:
        if (N > FInfo.REG)
            return;
        payload = RegisterPayload(FStates.REG.at(N - 1));
        break;
    case TBridgeChannel::Infrared:
        return;
    }
    Publish(StateTopic(FTopics, FMacId, AChannel, N), payload, false);
}

void TBoardPoller::PublishAvailability(bool AForce) {
    const QString mac = Mac();
    if (mac.isEmpty())
        return;
    Publish(AvailabilityTopic(FTopics, mac),
            FOnline ? QByteArrayLiteral("online") : QByteArrayLiteral("offline"), AForce);
}

void TBoardPoller::RepublishAll() {
    if (Mac().isEmpty())
        return;
    PublishConfigs(true);
    PublishStates(true);
    PublishAvailability(true);
}
