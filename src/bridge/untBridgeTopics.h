// The bridge's MQTT vocabulary as pure functions: the topic of every channel, the checks of
// command topics and payloads, and the Home Assistant discovery configs and state payloads of a
// board. The same board always gives the same bytes, so the configs can be compared with what was
// published before and only what changed goes out again.
#pragma once

#include "nevGPIOAPI.h"
#include "untPublic.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// Where the bridge publishes: its own topics under Base, the discovery configs under Prefix.
struct TBridgeTopics {
    QString Base = QStringLiteral("quillet");
    QString Prefix = QStringLiteral("homeassistant");
};

// What a topic root may be: not empty, no wildcard, no NUL, no leading or trailing '/', no empty
// level. An empty text when it is fine, else why not.
QString CheckTopicRoot(const QString& ARoot);

// A board's identity in topics: twelve lower-case hexadecimal digits.
QString MacTopicId(const TBUF6& AMAC);
// "aa:bb:cc:dd:ee:ff", the form of Home Assistant's device connections.
QString MacColonText(const TBUF6& AMAC);

enum class TBridgeChannel : quint8 { Output, Input, PWMDuty, PWMFrequency, Register, Infrared };

QString BridgeStatusTopic(const TBridgeTopics& ATopics); // <base>/bridge/status
QString HaStatusTopic(const TBridgeTopics& ATopics);     // <prefix>/status
QString AvailabilityTopic(const TBridgeTopics& ATopics, const QString& AMac);
// Channel numbers count from 1. Infrared slots have no state.
QString StateTopic(const TBridgeTopics& ATopics, const QString& AMac, TBridgeChannel AChannel, int N);
// The "/set" (or, for infrared, "/send") topic; empty for the read-only channels.
QString CommandTopic(const TBridgeTopics& ATopics, const QString& AMac, TBridgeChannel AChannel, int N);
// The patterns the bridge subscribes to for commands.
QStringList CommandSubscriptions(const TBridgeTopics& ATopics);
// <prefix>/+/quillet_<mac>/+/config: every config retained for one board, ours or left over.
QString ConfigSubscription(const TBridgeTopics& ATopics, const QString& AMac);

struct TBridgeCommand {
    QString Mac;
    TBridgeChannel Channel = TBridgeChannel::Output;
    int N = 0;
    bool operator==(const TBridgeCommand&) const = default;
};
// The command a topic names, or nullopt for any other topic.
std::optional<TBridgeCommand> ParseCommandTopic(const TBridgeTopics& ATopics, const QString& ATopic);

// Longest command payload taken; anything longer is refused unread.
inline constexpr qsizetype MaxCommandPayload = 16;
inline constexpr int MaxPWMDuty = 100;
inline constexpr int MinPWMFrequency = 715;
inline constexpr int MaxPWMFrequency = 65535;
// What a command payload asks for (outputs: 1 on, 0 off; infrared: 0), or why it is refused.
std::variant<int, QString> ParseCommandPayload(TBridgeChannel AChannel, QByteArrayView APayload);

// What the discovery configs describe: a board as the bridge read it.
struct TBridgeBoardInfo {
    TBUF6 MAC{};
    QString Name;
    quint8 DevType = 0;
    int Out = 0;
    int In = 0;
    int PWM = 0;
    int REG = 0;
    int Red = 0;
    // Channel names read from the board, per class (missing or empty: the default name).
    QStringList OutNames, InNames, PWMNames, REGNames, RedNames;
    QList<bool> RedLearned; // slots holding a learned code
    TBooleans Locks;        // output i is locked (the stored device's locks)
    bool operator==(const TBridgeBoardInfo&) const = default;
};

// The channel states last read from a board.
struct TBridgeStates {
    TBools Out;
    TBools In;
    TPWMs PWM;
    TREGs REG;
    bool operator==(const TBridgeStates&) const = default;
};

struct TBridgeMessage {
    QString Topic;
    QByteArray Payload;
    bool operator==(const TBridgeMessage&) const = default;
};
using TBridgeMessages = QList<TBridgeMessage>;

// The entity name of a channel: its name read from the board, else "Output 3" and the like.
QString ChannelName(const TBridgeBoardInfo& AInfo, TBridgeChannel AChannel, int N);
// Whether output N (from 1) is locked: shown, not switched.
bool OutputLocked(const TBridgeBoardInfo& AInfo, int N);
// The identifier of the bridge's own device (via_device of every board).
QString BridgeDeviceId(const TBridgeTopics& ATopics);

// Every discovery config of the board, in channel order: a switch per output (a binary_sensor
// when it is locked), a binary_sensor per input, two numbers per PWM channel, a sensor per
// register and a button per learned infrared slot.
TBridgeMessages DiscoveryConfigs(const TBridgeTopics& ATopics, const TBridgeBoardInfo& AInfo);
// The bridge's own entity: its connection to the broker.
TBridgeMessage BridgeDiscoveryConfig(const TBridgeTopics& ATopics);

QByteArray OnOffPayload(bool AOn);
// One decimal, as the window shows a register ("25.0", "-3.5").
QByteArray RegisterPayload(float AValue);
// Every state topic of the board with its payload, in channel order; channels the states do not
// cover (not read yet) are left out.
TBridgeMessages StateMessages(const TBridgeTopics& ATopics, const TBridgeBoardInfo& AInfo,
                              const TBridgeStates& AStates);
