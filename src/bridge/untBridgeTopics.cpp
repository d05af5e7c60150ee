#include "untBridgeTopics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

const QString Online = QStringLiteral("online");
const QString Offline = QStringLiteral("offline");
const QString On = QStringLiteral("ON");
const QString Off = QStringLiteral("OFF");
const QString Press = QStringLiteral("PRESS");
const QString Manufacturer = QStringLiteral("Quillet");

// The level of a channel below the board's topic, and its word in ids.
QString ChannelPath(TBridgeChannel AChannel, int N) {
    const QString n = QString::number(N);
    switch (AChannel) {
    case TBridgeChannel::Output:
        return QStringLiteral("output/") + n;
    case TBridgeChannel::Input:
        return QStringLiteral("input/") + n;
    case TBridgeChannel::PWMDuty:
        return QStringLiteral("pwm/%1/duty").arg(n);
    case TBridgeChannel::PWMFrequency:
        return QStringLiteral("pwm/%1/frequency").arg(n);
    case TBridgeChannel::Register:
        return QStringLiteral("register/") + n;
    case TBridgeChannel::Infrared:
        return QStringLiteral("infrared/") + n;
    }
    return {};
}

// "output_3", "pwm_1_duty": the object id of the config topic and the end of the unique id.
QString ObjectId(TBridgeChannel AChannel, int N) {
    return ChannelPath(AChannel, N).replace(QLatin1Char('/'), QLatin1Char('_'));
}

QString BoardId(const QString& AMac) {
    return QStringLiteral("quillet_") + AMac;
}

QString ConfigTopic(const TBridgeTopics& ATopics, const QString& AComponent, const QString& ANode,
                    const QString& AObject) {
    return QStringLiteral("%1/%2/%3/%4/config").arg(ATopics.Prefix, AComponent, ANode, AObject);
}

QByteArray Json(const QJsonObject& AObject) {
    return QJsonDocument(AObject).toJson(QJsonDocument::Compact);
}

QJsonObject AvailabilityEntry(const QString& ATopic) {
    return QJsonObject{{QStringLiteral("topic"), ATopic},
                       {QStringLiteral("payload_available"), Online},
                       {QStringLiteral("payload_not_available"), Offline}};
}

QString DeviceName(const TBridgeBoardInfo& AInfo) {
    const QString name = AInfo.Name.trimmed();
    if (name.isEmpty() || name == QLatin1String("No name"))
        return QStringLiteral("Quillet ") + MACBufToStr(AInfo.MAC);
    return name;
}

QJsonObject DeviceBlock(const TBridgeTopics& ATopics, const TBridgeBoardInfo& AInfo) {
    const QString mac = MacTopicId(AInfo.MAC);
    return QJsonObject{
        {QStringLiteral("identifiers"), QJsonArray{BoardId(mac)}},
        {QStringLiteral("connections"),
         QJsonArray{QJsonArray{QStringLiteral("mac"), MacColonText(AInfo.MAC)}}},
        {QStringLiteral("name"), DeviceName(AInfo)},
        {QStringLiteral("manufacturer"), Manufacturer},
        {QStringLiteral("model"), QStringLiteral("Board type %1").arg(AInfo.DevType)},
        {QStringLiteral("via_device"), BridgeDeviceId(ATopics)},
    };
}

// What every entity of a board has: its name and id, the availability of the bridge and of the
// board (both must be online), the device it belongs to.
QJsonObject EntityBase(const TBridgeTopics& ATopics, const TBridgeBoardInfo& AInfo, TBridgeChannel AChannel,
                       int N) {
    const QString mac = MacTopicId(AInfo.MAC);
    return QJsonObject{
        {QStringLiteral("name"), ChannelName(AInfo, AChannel, N)},
        {QStringLiteral("unique_id"), BoardId(mac) + QLatin1Char('_') + ObjectId(AChannel, N)},
        {QStringLiteral("availability"), QJsonArray{AvailabilityEntry(BridgeStatusTopic(ATopics)),
                                                    AvailabilityEntry(AvailabilityTopic(ATopics, mac))}},
        {QStringLiteral("availability_mode"), QStringLiteral("all")},
        {QStringLiteral("device"), DeviceBlock(ATopics, AInfo)},
        {QStringLiteral("qos"), 1},
    };
}

TBridgeMessage Config(const TBridgeTopics& ATopics, const TBridgeBoardInfo& AInfo, const QString& AComponent,
                      TBridgeChannel AChannel, int N, const QJsonObject& AFields) {
    QJsonObject o = EntityBase(ATopics, AInfo, AChannel, N);
    for (auto it = AFields.begin(); it != AFields.end(); ++it)
        o.insert(it.key(), it.value());
    const QString mac = MacTopicId(AInfo.MAC);
    return {ConfigTopic(ATopics, AComponent, BoardId(mac), ObjectId(AChannel, N)), Json(o)};
}

QString NameAt(const QStringList& ANames, int N) {
    return N >= 1 && N <= ANames.size() ? ANames.at(N - 1).trimmed() : QString();
}

// A whole number as Home Assistant's number entity sends it ("50", also "50.0").
std::optional<int> WholeNumber(const QString& AText) {
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,6})(\\.0+)?$"));
    const auto m = re.match(AText);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

// The payload for a log line: at most 16 characters, control characters escaped.
QString Shown(const QString& AText) {
    QString s;
    for (QChar c : AText.left(16)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            s += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            s += c;
    }
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace

QString CheckTopicRoot(const QString& ARoot) {
    if (ARoot.isEmpty())
        return QStringLiteral("is empty");
    if (ARoot.contains(QLatin1Char('+')) || ARoot.contains(QLatin1Char('#')))
        return QStringLiteral("holds a wildcard (+ or #)");
    if (ARoot.contains(QChar(0)))
        return QStringLiteral("holds a NUL character");
    if (ARoot.startsWith(QLatin1Char('/')) || ARoot.endsWith(QLatin1Char('/')))
        return QStringLiteral("starts or ends with /");
    if (ARoot.contains(QLatin1String("//")))
        return QStringLiteral("has an empty level");
    if (ARoot.toUtf8().size() > 1024)
        return QStringLiteral("is too long");
    return {};
}

QString MacTopicId(const TBUF6& AMAC) {
    QString s;
    for (quint8 b : AMAC)
        s += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
    return s;
}

QString MacColonText(const TBUF6& AMAC) {
    QStringList parts;
    for (quint8 b : AMAC)
        parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
    return parts.join(QLatin1Char(':'));
}

QString BridgeStatusTopic(const TBridgeTopics& ATopics) {
    return ATopics.Base + QStringLiteral("/bridge/status");
}

QString HaStatusTopic(const TBridgeTopics& ATopics) {
    return ATopics.Prefix + QStringLiteral("/status");
}

QString AvailabilityTopic(const TBridgeTopics& ATopics, const QString& AMac) {
    return QStringLiteral("%1/%2/availability").arg(ATopics.Base, AMac);
}

QString StateTopic(const TBridgeTopics& ATopics, const QString& AMac, TBridgeChannel AChannel, int N) {
    if (AChannel == TBridgeChannel::Infrared)
        return {};
    return QStringLiteral("%1/%2/%3/state").arg(ATopics.Base, AMac, ChannelPath(AChannel, N));
}

QString CommandTopic(const TBridgeTopics& ATopics, const QString& AMac, TBridgeChannel AChannel, int N) {
    switch (AChannel) {
    case TBridgeChannel::Input:
    case TBridgeChannel::Register:
        return {};
    case TBridgeChannel::Infrared:
        return QStringLiteral("%1/%2/%3/send").arg(ATopics.Base, AMac, ChannelPath(AChannel, N));
    case TBridgeChannel::Output:
    case TBridgeChannel::PWMDuty:
    case TBridgeChannel::PWMFrequency:
        break;
    }
    return QStringLiteral("%1/%2/%3/set").arg(ATopics.Base, AMac, ChannelPath(AChannel, N));
}

QStringList CommandSubscriptions(const TBridgeTopics& ATopics) {
    const QString b = ATopics.Base;
    return {b + QStringLiteral("/+/output/+/set"), b + QStringLiteral("/+/pwm/+/duty/set"),
            b + QStringLiteral("/+/pwm/+/frequency/set"), b + QStringLiteral("/+/infrared/+/send")};
}

QString ConfigSubscription(const TBridgeTopics& ATopics, const QString& AMac) {
    return QStringLiteral("%1/+/%2/+/config").arg(ATopics.Prefix, BoardId(AMac));
}

std::optional<TBridgeCommand> ParseCommandTopic(const TBridgeTopics& ATopics, const QString& ATopic) {
    const QString head = ATopics.Base + QLatin1Char('/');
    if (!ATopic.startsWith(head))
        return std::nullopt;
    const QStringList parts = ATopic.mid(head.size()).split(QLatin1Char('/'));
    static const QRegularExpression mac(QStringLiteral("^[0-9a-f]{12}$"));
    static const QRegularExpression number(QStringLiteral("^[1-9][0-9]{0,2}$"));
    if (parts.size() < 4 || !mac.match(parts.at(0)).hasMatch() || !number.match(parts.at(2)).hasMatch())
        return std::nullopt;
    TBridgeCommand c{parts.at(0), TBridgeChannel::Output, parts.at(2).toInt()};
    const QString kind = parts.at(1);
    if (parts.size() == 4 && kind == QLatin1String("output") && parts.at(3) == QLatin1String("set"))
        c.Channel = TBridgeChannel::Output;
    else if (parts.size() == 4 && kind == QLatin1String("infrared") && parts.at(3) == QLatin1String("send"))
        c.Channel = TBridgeChannel::Infrared;
    else if (parts.size() == 5 && kind == QLatin1String("pwm") && parts.at(4) == QLatin1String("set") &&
             (parts.at(3) == QLatin1String("duty") || parts.at(3) == QLatin1String("frequency")))
        c.Channel =
            parts.at(3) == QLatin1String("duty") ? TBridgeChannel::PWMDuty : TBridgeChannel::PWMFrequency;
    else
        return std::nullopt;
    return c;
}

std::variant<int, QString> ParseCommandPayload(TBridgeChannel AChannel, QByteArrayView APayload) {
    if (APayload.isEmpty())
        return QStringLiteral("empty payload");
    if (APayload.size() > MaxCommandPayload)
        return QStringLiteral("payload of %1 bytes is too long").arg(APayload.size());
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = dec.decode(APayload);
    if (dec.hasError())
        return QStringLiteral("payload is not UTF-8 text");
    switch (AChannel) {
    case TBridgeChannel::Output:
        if (text == On)
            return 1;
        if (text == Off)
            return 0;
        return QStringLiteral("payload %1 is not ON or OFF").arg(Shown(text));
    case TBridgeChannel::PWMDuty: {
        const auto v = WholeNumber(text);
        if (!v || *v > MaxPWMDuty)
            return QStringLiteral("payload %1 is not a whole number from 0 to %2")
                .arg(Shown(text))
                .arg(MaxPWMDuty);
        return *v;
    }
    case TBridgeChannel::PWMFrequency: {
        const auto v = WholeNumber(text);
        if (!v || *v < MinPWMFrequency || *v > MaxPWMFrequency)
            return QStringLiteral("payload %1 is not a whole number from %2 to %3")
                .arg(Shown(text))
                .arg(MinPWMFrequency)
                .arg(MaxPWMFrequency);
        return *v;
    }
    case TBridgeChannel::Infrared:
        if (text == Press)
            return 0;
        return QStringLiteral("payload %1 is not PRESS").arg(Shown(text));
    case TBridgeChannel::Input:
    case TBridgeChannel::Register:
        break;
    }
    return QStringLiteral("the channel takes no commands");
}

QString ChannelName(const TBridgeBoardInfo& AInfo, TBridgeChannel AChannel, int N) {
    QString name;
    QString fallback;
    switch (AChannel) {
    case TBridgeChannel::Output:
        name = NameAt(AInfo.OutNames, N);
        fallback = QStringLiteral("Output %1").arg(N);
        break;
    case TBridgeChannel::Input:
        name = NameAt(AInfo.InNames, N);
        fallback = QStringLiteral("Input %1").arg(N);
        break;
    case TBridgeChannel::PWMDuty:
    case TBridgeChannel::PWMFrequency: {
        const QString pwm = NameAt(AInfo.PWMNames, N);
        const QString base = pwm.isEmpty() ? QStringLiteral("PWM %1").arg(N) : pwm;
        return base +
               (AChannel == TBridgeChannel::PWMDuty ? QStringLiteral(" duty") : QStringLiteral(" frequency"));
    }
    case TBridgeChannel::Register:
        name = NameAt(AInfo.REGNames, N);
        fallback = QStringLiteral("Register %1").arg(N);
        break;
    case TBridgeChannel::Infrared:
        name = NameAt(AInfo.RedNames, N);
        fallback = QStringLiteral("Infrared %1").arg(N);
        break;
    }
    return name.isEmpty() ? fallback : name;
}

bool OutputLocked(const TBridgeBoardInfo& AInfo, int N) {
    return N >= 1 && N <= AInfo.Locks.size() && AInfo.Locks.at(N - 1);
}

QString BridgeDeviceId(const TBridgeTopics& ATopics) {
    if (ATopics.Base == QLatin1String("quillet"))
        return QStringLiteral("quillet_bridge");
    // Two bridges on one broker differ by their base topic.
    QString id = ATopics.Base;
    for (QChar& c : id)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('_') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return QStringLiteral("quillet_bridge_") + id;
}

TBridgeMessages DiscoveryConfigs(const TBridgeTopics& ATopics, const TBridgeBoardInfo& AInfo) {
    const QString mac = MacTopicId(AInfo.MAC);
    const QString payloadOn = QStringLiteral("payload_on");
    const QString payloadOff = QStringLiteral("payload_off");
    const QString stateTopic = QStringLiteral("state_topic");
    const QString commandTopic = QStringLiteral("command_topic");
    TBridgeMessages out;
    for (int n = 1; n <= AInfo.Out; ++n) {
        const QString state = StateTopic(ATopics, mac, TBridgeChannel::Output, n);
        if (OutputLocked(AInfo, n)) {
            // A locked output is shown but not switched from outside.
            out << Config(ATopics, AInfo, QStringLiteral("binary_sensor"), TBridgeChannel::Output, n,
                          {{stateTopic, state}, {payloadOn, On}, {payloadOff, Off}});
            continue;
        }
        out << Config(ATopics, AInfo, QStringLiteral("switch"), TBridgeChannel::Output, n,
                      {{stateTopic, state},
                       {commandTopic, CommandTopic(ATopics, mac, TBridgeChannel::Output, n)},
                       {payloadOn, On},
                       {payloadOff, Off},
                       {QStringLiteral("state_on"), On},
                       {QStringLiteral("state_off"), Off},
                       {QStringLiteral("optimistic"), false},
                       {QStringLiteral("retain"), false}});
    }
    for (int n = 1; n <= AInfo.In; ++n)
        out << Config(ATopics, AInfo, QStringLiteral("binary_sensor"), TBridgeChannel::Input, n,
                      {{stateTopic, StateTopic(ATopics, mac, TBridgeChannel::Input, n)},
                       {payloadOn, On},
                       {payloadOff, Off}});
    for (int n = 1; n <= AInfo.PWM; ++n) {
        out << Config(ATopics, AInfo, QStringLiteral("number"), TBridgeChannel::PWMDuty, n,
                      {{stateTopic, StateTopic(ATopics, mac, TBridgeChannel::PWMDuty, n)},
                       {commandTopic, CommandTopic(ATopics, mac, TBridgeChannel::PWMDuty, n)},
                       {QStringLiteral("min"), 0},
                       {QStringLiteral("max"), MaxPWMDuty},
                       {QStringLiteral("step"), 1},
                       {QStringLiteral("mode"), QStringLiteral("slider")},
                       {QStringLiteral("unit_of_measurement"), QStringLiteral("%")},
                       {QStringLiteral("retain"), false}});
        out << Config(ATopics, AInfo, QStringLiteral("number"), TBridgeChannel::PWMFrequency, n,
                      {{stateTopic, StateTopic(ATopics, mac, TBridgeChannel::PWMFrequency, n)},
                       {commandTopic, CommandTopic(ATopics, mac, TBridgeChannel::PWMFrequency, n)},
                       {QStringLiteral("min"), MinPWMFrequency},
                       {QStringLiteral("max"), MaxPWMFrequency},
                       {QStringLiteral("step"), 1},
                       {QStringLiteral("mode"), QStringLiteral("box")},
                       {QStringLiteral("unit_of_measurement"), QStringLiteral("Hz")},
                       {QStringLiteral("entity_category"), QStringLiteral("config")},
                       {QStringLiteral("retain"), false}});
    }
    for (int n = 1; n <= AInfo.REG; ++n)
        out << Config(ATopics, AInfo, QStringLiteral("sensor"), TBridgeChannel::Register, n,
                      {{stateTopic, StateTopic(ATopics, mac, TBridgeChannel::Register, n)},
                       {QStringLiteral("state_class"), QStringLiteral("measurement")}});
    for (int n = 1; n <= AInfo.Red; ++n) {
        if (n > AInfo.RedLearned.size() || !AInfo.RedLearned.at(n - 1))
            continue; // an empty slot has nothing to send
        out << Config(ATopics, AInfo, QStringLiteral("button"), TBridgeChannel::Infrared, n,
                      {{commandTopic, CommandTopic(ATopics, mac, TBridgeChannel::Infrared, n)},
                       {QStringLiteral("payload_press"), Press},
                       {QStringLiteral("retain"), false}});
    }
    return out;
}

TBridgeMessage BridgeDiscoveryConfig(const TBridgeTopics& ATopics) {
    const QString id = BridgeDeviceId(ATopics);
    const QJsonObject o{
        {QStringLiteral("name"), QStringLiteral("Broker connection")},
        {QStringLiteral("unique_id"), id + QStringLiteral("_status")},
        {QStringLiteral("state_topic"), BridgeStatusTopic(ATopics)},
        {QStringLiteral("payload_on"), Online},
        {QStringLiteral("payload_off"), Offline},
        {QStringLiteral("device_class"), QStringLiteral("connectivity")},
        {QStringLiteral("entity_category"), QStringLiteral("diagnostic")},
        {QStringLiteral("qos"), 1},
        {QStringLiteral("device"), QJsonObject{{QStringLiteral("identifiers"), QJsonArray{id}},
                                               {QStringLiteral("name"), QStringLiteral("Quillet bridge")},
                                               {QStringLiteral("manufacturer"), Manufacturer},
                                               {QStringLiteral("model"), QStringLiteral("quillet-bridge")}}},
    };
    return {ConfigTopic(ATopics, QStringLiteral("binary_sensor"), id, QStringLiteral("status")), Json(o)};
}

QByteArray OnOffPayload(bool AOn) {
    return AOn ? QByteArrayLiteral("ON") : QByteArrayLiteral("OFF");
}

QByteArray RegisterPayload(float AValue) {
    QByteArray text = QByteArray::number(double(AValue), 'f', 1);
    if (text == "-0.0")
        text = "0.0";
    return text;
}

TBridgeMessages StateMessages(const TBridgeTopics& ATopics, const TBridgeBoardInfo& AInfo,
                              const TBridgeStates& AStates) {
    const QString mac = MacTopicId(AInfo.MAC);
    TBridgeMessages out;
    for (int n = 1; n <= AInfo.Out && n <= AStates.Out.size(); ++n)
        out << TBridgeMessage{StateTopic(ATopics, mac, TBridgeChannel::Output, n),
                              OnOffPayload(AStates.Out.at(n - 1))};
    for (int n = 1; n <= AInfo.In && n <= AStates.In.size(); ++n)
        out << TBridgeMessage{StateTopic(ATopics, mac, TBridgeChannel::Input, n),
                              OnOffPayload(AStates.In.at(n - 1))};
    for (int n = 1; n <= AInfo.PWM && n <= AStates.PWM.size(); ++n) {
        const TPWM& p = AStates.PWM.at(n - 1);
        out << TBridgeMessage{StateTopic(ATopics, mac, TBridgeChannel::PWMDuty, n),
                              QByteArray::number(p.Duty)};
        out << TBridgeMessage{StateTopic(ATopics, mac, TBridgeChannel::PWMFrequency, n),
                              QByteArray::number(p.HZ)};
    }
    for (int n = 1; n <= AInfo.REG && n <= AStates.REG.size(); ++n)
        out << TBridgeMessage{StateTopic(ATopics, mac, TBridgeChannel::Register, n),
                              RegisterPayload(AStates.REG.at(n - 1))};
    return out;
}
