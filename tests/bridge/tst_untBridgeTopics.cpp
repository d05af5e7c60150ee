// The bridge's topics and Home Assistant discovery payloads: golden configs of every component
// (exact bytes, full key names), unique ids that do not move, and the checks of command topics
// and payloads.
#include "untBridgeTopics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

namespace {

// A board with one channel of every kind, a locked output, a named output and infrared code, and
// an infrared slot that holds nothing.
TBridgeBoardInfo Board() {
    TBridgeBoardInfo b;
    b.MAC = {0x5C, 0xCF, 0x7F, 0x01, 0x02, 0x0A};
    b.Name = QStringLiteral("Lab");
    b.DevType = 3;
    b.Out = 2;
    b.In = 1;
    b.PWM = 1;
    b.REG = 1;
    b.Red = 2;
    b.OutNames = {QStringLiteral("Lamp"), QString()};
    b.RedNames = {QStringLiteral("TV on"), QString()};
    b.RedLearned = {true, false};
    b.Locks = {false, true};
    return b;
}

void CollectKeys(const QJsonValue& v, QSet<QString>& keys) {
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            keys.insert(it.key());
            CollectKeys(it.value(), keys);
        }
    } else if (v.isArray()) {
        for (const QJsonValue& e : v.toArray())
            CollectKeys(e, keys);
    }
}

QJsonObject Parsed(const QByteArray& json) {
    QJsonParseError err{};
    const QJsonDocument d = QJsonDocument::fromJson(json, &err);
    return err.error == QJsonParseError::NoError ? d.object() : QJsonObject();
}

} // namespace

class TestBridgeTopics : public QObject {
    Q_OBJECT

private slots:
    void goldenConfigs_data() {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("switch for output 1 (named)")
            << QStringLiteral("homeassistant/switch/quillet_5ccf7f01020a/output_1/config")
            << QByteArrayLiteral(
                   R"({"availability":[{"payload_available":"online","payload_not_available":"offline","topic":"quillet/bridge/status"},{"payload_available":"online","payload_not_available":"offline","topic":"quillet/5ccf7f01020a/availability"}],"availability_mode":"all","command_topic":"quillet/5ccf7f01020a/output/1/set","device":{"connections":[["mac","5c:cf:7f:01:02:0a"]],"identifiers":["quillet_5ccf7f01020a"],"manufacturer":"Quillet","model":"Board type 3","name":"Lab","via_device":"quillet_bridge"},"name":"Lamp","optimistic":false,"payload_off":"OFF","payload_on":"ON","qos":1,"retain":false,"state_off":"OFF","state_on":"ON","state_topic":"quillet/5ccf7f01020a/output/1/state","unique_id":"quillet_5ccf7f01020a_output_1"})");
        QTest::newRow("locked output 2 is a binary_sensor")
            << QStringLiteral("homeassistant/binary_sensor/quillet_5ccf7f01020a/output_2/config")
            << QByteArrayLiteral(
                   R"({"availability":[{"payload_available":"online","payload_not_available":"offline","topic":"quillet/bridge/status"},{"payload_available":"online","payload_not_available":"offline","topic":"quillet/5ccf7f01020a/availability"}],"availability_mode":"all","device":{"connections":[["mac","5c:cf:7f:01:02:0a"]],"identifiers":["quillet_5ccf7f01020a"],"manufacturer":"Quillet","model":"Board type 3","name":"Lab","via_device":"quillet_bridge"},"name":"Output 2","payload_off":"OFF","payload_on":"ON","qos":1,"state_topic":"quillet/5ccf7f01020a/output/2/state","unique_id":"quillet_5ccf7f01020a_output_2"})");
        QTest::newRow("binary_sensor for input 1")
            << QStringLiteral("homeassistant/binary_sensor/quillet_5ccf7f01020a/input_1/config")
            << QByteArrayLiteral(
                   R"({"availability":[{"payload_available":"online","payload_not_available":"offline","topic":"quillet/bridge/status"},{"payload_available":"online","payload_not_available":"offline","topic":"quillet/5ccf7f01020a/availability"}],"availability_mode":"all","device":{"connections":[["mac","5c:cf:7f:01:02:0a"]],"identifiers":["quillet_5ccf7f01020a"],"manufacturer":"Quillet","model":"Board type 3","name":"Lab","via_device":"quillet_bridge"},"name":"Input 1","payload_off":"OFF","payload_on":"ON","qos":1,"state_topic":"quillet/5ccf7f01020a/input/1/state","unique_id":"quillet_5ccf7f01020a_input_1"})");
        QTest::newRow("number for PWM duty")
            << QStringLiteral("homeassistant/number/quillet_5ccf7f01020a/pwm_1_duty/config")
            << QByteArrayLiteral(
                   R"({"availability":[{"payload_available":"online","payload_not_available":"offline","topic":"quillet/bridge/status"},{"payload_available":"online","payload_not_available":"offline","topic":"quillet/5ccf7f01020a/availability"}],"availability_mode":"all","command_topic":"quillet/5ccf7f01020a/pwm/1/duty/set","device":{"connections":[["mac","5c:cf:7f:01:02:0a"]],"identifiers":["quillet_5ccf7f01020a"],"manufacturer":"Quillet","model":"Board type 3","name":"Lab","via_device":"quillet_bridge"},"max":100,"min":0,"mode":"slider","name":"PWM 1 duty","qos":1,"retain":false,"state_topic":"quillet/5ccf7f01020a/pwm/1/duty/state","step":1,"unique_id":"quillet_5ccf7f01020a_pwm_1_duty","unit_of_measurement":"%"})");
        QTest::newRow("number for PWM frequency")
            << QStringLiteral("homeassistant/number/quillet_5ccf7f01020a/pwm_1_frequency/config")
            << QByteArrayLiteral(
                   R"({"availability":[{"payload_available":"online","payload_not_available":"offline","topic":"quillet/bridge/status"},{"payload_available":"online","payload_not_available":"offline","topic":"quillet/5ccf7f01020a/availability"}],"availability_mode":"all","command_topic":"quillet/5ccf7f01020a/pwm/1/frequency/set","device":{"connections":[["mac","5c:cf:7f:01:02:0a"]],"identifiers":["quillet_5ccf7f01020a"],"manufacturer":"Quillet","model":"Board type 3","name":"Lab","via_device":"quillet_bridge"},"entity_category":"config","max":65535,"min":715,"mode":"box","name":"PWM 1 frequency","qos":1,"retain":false,"state_topic":"quillet/5ccf7f01020a/pwm/1/frequency/state","step":1,"unique_id":"quillet_5ccf7f01020a_pwm_1_frequency","unit_of_measurement":"Hz"})");
        QTest::newRow("sensor for register 1")
            << QStringLiteral("homeassistant/sensor/quillet_5ccf7f01020a/register_1/config")
            << QByteArrayLiteral(
                   R"({"availability":[{"payload_available":"online","payload_not_available":"offline","topic":"quillet/bridge/status"},{"payload_available":"online","payload_not_available":"offline","topic":"quillet/5ccf7f01020a/availability"}],"availability_mode":"all","device":{"connections":[["mac","5c:cf:7f:01:02:0a"]],"identifiers":["quillet_5ccf7f01020a"],"manufacturer":"Quillet","model":"Board type 3","name":"Lab","via_device":"quillet_bridge"},"name":"Register 1","qos":1,"state_class":"measurement","state_topic":"quillet/5ccf7f01020a/register/1/state","unique_id":"quillet_5ccf7f01020a_register_1"})");
        QTest::newRow("button for learned infrared slot 1")
            << QStringLiteral("homeassistant/button/quillet_5ccf7f01020a/infrared_1/config")
            << QByteArrayLiteral(
                   R"({"availability":[{"payload_available":"online","payload_not_available":"offline","topic":"quillet/bridge/status"},{"payload_available":"online","payload_not_available":"offline","topic":"quillet/5ccf7f01020a/availability"}],"availability_mode":"all","command_topic":"quillet/5ccf7f01020a/infrared/1/send","device":{"connections":[["mac","5c:cf:7f:01:02:0a"]],"identifiers":["quillet_5ccf7f01020a"],"manufacturer":"Quillet","model":"Board type 3","name":"Lab","via_device":"quillet_bridge"},"name":"TV on","payload_press":"PRESS","qos":1,"retain":false,"unique_id":"quillet_5ccf7f01020a_infrared_1"})");
        QTest::newRow("the bridge's own entity")
            << QStringLiteral("homeassistant/binary_sensor/quillet_bridge/status/config")
            << QByteArrayLiteral(
                   R"({"device":{"identifiers":["quillet_bridge"],"manufacturer":"Quillet","model":"quillet-bridge","name":"Quillet bridge"},"device_class":"connectivity","entity_category":"diagnostic","name":"Broker connection","payload_off":"offline","payload_on":"online","qos":1,"state_topic":"quillet/bridge/status","unique_id":"quillet_bridge_status"})");
    }
    void goldenConfigs() {
        QFETCH(QString, topic);
        QFETCH(QByteArray, payload);
        TBridgeMessages all = DiscoveryConfigs(TBridgeTopics{}, Board());
        all << BridgeDiscoveryConfig(TBridgeTopics{});
        const auto it =
            std::find_if(all.begin(), all.end(), [&](const TBridgeMessage& m) { return m.Topic == topic; });
        QVERIFY2(it != all.end(), qPrintable(topic));
        QCOMPARE(it->Payload, payload);
    }

    // Exactly one config per channel that can be shown: the empty infrared slot has none.
    void everyChannelOnce() {
        const TBridgeMessages all = DiscoveryConfigs(TBridgeTopics{}, Board());
        QStringList topics;
        for (const TBridgeMessage& m : all)
            topics << m.Topic;
        QCOMPARE(topics, QStringList({
                             "homeassistant/switch/quillet_5ccf7f01020a/output_1/config",
                             "homeassistant/binary_sensor/quillet_5ccf7f01020a/output_2/config",
                             "homeassistant/binary_sensor/quillet_5ccf7f01020a/input_1/config",
                             "homeassistant/number/quillet_5ccf7f01020a/pwm_1_duty/config",
                             "homeassistant/number/quillet_5ccf7f01020a/pwm_1_frequency/config",
                             "homeassistant/sensor/quillet_5ccf7f01020a/register_1/config",
                             "homeassistant/button/quillet_5ccf7f01020a/infrared_1/config",
                         }));
    }

    // Home Assistant's abbreviations ("stat_t", "~" ...) are never used, and every payload is one
    // valid JSON object whose topics belong to the board.
    void noAbbreviations() {
        const QSet<QString> abbreviations{
            "~",       "stat_t", "cmd_t",   "avty",    "avty_mode", "avty_t",  "dev",
            "uniq_id", "pl_on",  "pl_off",  "stat_on", "stat_off",  "ids",     "cns",
            "mf",      "mdl",    "via_dev", "pl_prs",  "stat_cla",  "ent_cat", "unit_of_meas"};
        TBridgeMessages all = DiscoveryConfigs(TBridgeTopics{}, Board());
        all << BridgeDiscoveryConfig(TBridgeTopics{});
        for (const TBridgeMessage& m : all) {
            const QJsonObject o = Parsed(m.Payload);
            QVERIFY2(!o.isEmpty(), m.Payload.constData());
            QSet<QString> keys;
            CollectKeys(o, keys);
            QVERIFY2(!keys.intersects(abbreviations), qPrintable(m.Topic));
            for (const QString& k : {QStringLiteral("state_topic"), QStringLiteral("command_topic")})
                if (o.contains(k) && m.Topic.contains(QLatin1String("quillet_5ccf")))
                    QVERIFY(o.value(k).toString().startsWith(QLatin1String("quillet/5ccf7f01020a/")));
        }
    }

    // Renaming a channel or the board, locking another output or changing the model changes the
    // names and kinds but never a unique id or the device's identity; ids differ between channels.
    void uniqueIdsStable() {
        auto ids = [](const TBridgeBoardInfo& b) {
            QStringList out;
            for (const TBridgeMessage& m : DiscoveryConfigs(TBridgeTopics{}, b))
                out << Parsed(m.Payload).value(QLatin1String("unique_id")).toString();
            return out;
        };
        TBridgeBoardInfo b = Board();
        b.Locks = {false, false};
        const QStringList before = ids(b);
        QCOMPARE(QSet<QString>(before.begin(), before.end()).size(), before.size());
        b.Name = QStringLiteral("Kitchen");
        b.OutNames = {QStringLiteral("Fan"), QStringLiteral("Light")};
        b.DevType = 7;
        b.Locks = {true, false};
        QCOMPARE(ids(b), before);
        QCOMPARE(DiscoveryConfigs(TBridgeTopics{}, Board()), DiscoveryConfigs(TBridgeTopics{}, Board()));
        const QJsonObject dev =
            Parsed(DiscoveryConfigs(TBridgeTopics{}, b).first().Payload).value("device").toObject();
        QCOMPARE(dev.value("identifiers").toArray().first().toString(),
                 QStringLiteral("quillet_5ccf7f01020a"));
        QCOMPARE(dev.value("name").toString(), QStringLiteral("Kitchen"));
    }

    void names_data() {
        QTest::addColumn<QString>("boardName");
        QTest::addColumn<QString>("outName");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("entity");
        QTest::newRow("names from the board") << "Lab"
                                              << "Lamp"
                                              << "Lab"
                                              << "Lamp";
        QTest::newRow("blank channel name") << "Lab"
                                            << "  "
                                            << "Lab"
                                            << "Output 1";
        QTest::newRow("unnamed board") << "No name"
                                       << ""
                                       << "Quillet 5C-CF-7F-01-02-0A"
                                       << "Output 1";
        QTest::newRow("empty board name") << ""
                                          << ""
                                          << "Quillet 5C-CF-7F-01-02-0A"
                                          << "Output 1";
        QTest::newRow("Chinese names") << "实验室"
                                       << "灯"
                                       << "实验室"
                                       << "灯";
    }
    void names() {
        QFETCH(QString, boardName);
        QFETCH(QString, outName);
        QFETCH(QString, device);
        QFETCH(QString, entity);
        TBridgeBoardInfo b = Board();
        b.Name = boardName;
        b.OutNames = {outName};
        const QJsonObject o = Parsed(DiscoveryConfigs(TBridgeTopics{}, b).first().Payload);
        QCOMPARE(o.value("name").toString(), entity);
        QCOMPARE(o.value("device").toObject().value("name").toString(), device);
    }

    // Other roots move every topic, and a second bridge on the same broker is its own device.
    void otherRoots() {
        const TBridgeTopics t{QStringLiteral("site/2"), QStringLiteral("ha")};
        const TBridgeMessages all = DiscoveryConfigs(t, Board());
        QCOMPARE(all.first().Topic, QStringLiteral("ha/switch/quillet_5ccf7f01020a/output_1/config"));
        const QJsonObject o = Parsed(all.first().Payload);
        QCOMPARE(o.value("command_topic").toString(), QStringLiteral("site/2/5ccf7f01020a/output/1/set"));
        QCOMPARE(o.value("availability").toArray().first().toObject().value("topic").toString(),
                 QStringLiteral("site/2/bridge/status"));
        QCOMPARE(o.value("device").toObject().value("via_device").toString(),
                 QStringLiteral("quillet_bridge_site_2"));
        QCOMPARE(BridgeDiscoveryConfig(t).Topic,
                 QStringLiteral("ha/binary_sensor/quillet_bridge_site_2/status/config"));
        QCOMPARE(HaStatusTopic(t), QStringLiteral("ha/status"));
        QCOMPARE(ConfigSubscription(t, "5ccf7f01020a"), QStringLiteral("ha/+/quillet_5ccf7f01020a/+/config"));
    }

    void states() {
        TBridgeBoardInfo b = Board();
        b.REG = 3;
        TBridgeStates s;
        s.Out = {true, false};
        s.In = {true};
        s.PWM = {TPWM{50, 2000}};
        s.REG = {-3.5f, 3276.8f, 0.0f};
        QStringList lines;
        for (const TBridgeMessage& m : StateMessages(TBridgeTopics{}, b, s))
            lines << m.Topic + QLatin1Char(' ') + QString::fromUtf8(m.Payload);
        QCOMPARE(lines, QStringList({
                            "quillet/5ccf7f01020a/output/1/state ON",
                            "quillet/5ccf7f01020a/output/2/state OFF",
                            "quillet/5ccf7f01020a/input/1/state ON",
                            "quillet/5ccf7f01020a/pwm/1/duty/state 50",
                            "quillet/5ccf7f01020a/pwm/1/frequency/state 2000",
                            "quillet/5ccf7f01020a/register/1/state -3.5",
                            "quillet/5ccf7f01020a/register/2/state 3276.8",
                            "quillet/5ccf7f01020a/register/3/state 0.0",
                        }));
        // Channels not read yet have no state to show.
        s.REG.clear();
        s.In.clear();
        QCOMPARE(StateMessages(TBridgeTopics{}, b, s).size(), 4);
    }

    void registerPayload_data() {
        QTest::addColumn<float>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("positive") << 25.0f << QByteArray("25.0");
        QTest::newRow("negative") << -0.1f << QByteArray("-0.1");
        QTest::newRow("largest") << 3276.8f << QByteArray("3276.8");
        QTest::newRow("tiny negative rounds to zero") << -0.01f << QByteArray("0.0");
    }
    void registerPayload() {
        QFETCH(float, value);
        QFETCH(QByteArray, text);
        QCOMPARE(RegisterPayload(value), text);
    }

    void commandTopics_data() {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("n");
        const int out = int(TBridgeChannel::Output), duty = int(TBridgeChannel::PWMDuty),
                  hz = int(TBridgeChannel::PWMFrequency), ir = int(TBridgeChannel::Infrared);
        QTest::newRow("output") << "quillet/5ccf7f01020a/output/3/set" << true << out << 3;
        QTest::newRow("duty") << "quillet/5ccf7f01020a/pwm/1/duty/set" << true << duty << 1;
        QTest::newRow("frequency") << "quillet/5ccf7f01020a/pwm/2/frequency/set" << true << hz << 2;
        QTest::newRow("infrared") << "quillet/5ccf7f01020a/infrared/16/send" << true << ir << 16;
        QTest::newRow("a state topic") << "quillet/5ccf7f01020a/output/3/state" << false << 0 << 0;
        QTest::newRow("input has no set") << "quillet/5ccf7f01020a/input/1/set" << false << 0 << 0;
        QTest::newRow("register has no set") << "quillet/5ccf7f01020a/register/1/set" << false << 0 << 0;
        QTest::newRow("channel 0") << "quillet/5ccf7f01020a/output/0/set" << false << 0 << 0;
        QTest::newRow("leading zero") << "quillet/5ccf7f01020a/output/03/set" << false << 0 << 0;
        QTest::newRow("huge channel") << "quillet/5ccf7f01020a/output/99999/set" << false << 0 << 0;
        QTest::newRow("upper-case MAC") << "quillet/5CCF7F01020A/output/1/set" << false << 0 << 0;
        QTest::newRow("short MAC") << "quillet/5ccf7f01020/output/1/set" << false << 0 << 0;
        QTest::newRow("other base") << "other/5ccf7f01020a/output/1/set" << false << 0 << 0;
        QTest::newRow("extra level") << "quillet/5ccf7f01020a/output/1/set/x" << false << 0 << 0;
        QTest::newRow("pwm without part") << "quillet/5ccf7f01020a/pwm/1/set" << false << 0 << 0;
        QTest::newRow("infrared set") << "quillet/5ccf7f01020a/infrared/1/set" << false << 0 << 0;
        QTest::newRow("bridge status") << "quillet/bridge/status" << false << 0 << 0;
    }
    void commandTopics() {
        QFETCH(QString, topic);
        QFETCH(bool, valid);
        QFETCH(int, channel);
        QFETCH(int, n);
        const auto c = ParseCommandTopic(TBridgeTopics{}, topic);
        QCOMPARE(c.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(c->Mac, QStringLiteral("5ccf7f01020a"));
        QCOMPARE(int(c->Channel), channel);
        QCOMPARE(c->N, n);
        // The topic the configs announce is the one taken.
        QCOMPARE(CommandTopic(TBridgeTopics{}, c->Mac, c->Channel, c->N), topic);
    }

    void commandPayloads_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("value"); // -1: refused
        const int out = int(TBridgeChannel::Output), duty = int(TBridgeChannel::PWMDuty),
                  hz = int(TBridgeChannel::PWMFrequency), ir = int(TBridgeChannel::Infrared),
                  in = int(TBridgeChannel::Input);
        QTest::newRow("ON") << out << QByteArray("ON") << 1;
        QTest::newRow("OFF") << out << QByteArray("OFF") << 0;
        QTest::newRow("lower-case on") << out << QByteArray("on") << -1;
        QTest::newRow("2 for an output") << out << QByteArray("2") << -1;
        QTest::newRow("1 for an output") << out << QByteArray("1") << -1;
        QTest::newRow("ON with a newline") << out << QByteArray("ON\n") << -1;
        QTest::newRow("empty") << out << QByteArray() << -1;
        QTest::newRow("10 kB") << out << QByteArray(10240, 'O') << -1;
        QTest::newRow("invalid UTF-8") << out << QByteArray("\xC3\x28") << -1;
        QTest::newRow("NUL inside") << out << QByteArray("O\0N", 3) << -1;
        QTest::newRow("duty 0") << duty << QByteArray("0") << 0;
        QTest::newRow("duty 100") << duty << QByteArray("100") << 100;
        QTest::newRow("duty 50.0") << duty << QByteArray("50.0") << 50;
        QTest::newRow("duty 101") << duty << QByteArray("101") << -1;
        QTest::newRow("duty -1") << duty << QByteArray("-1") << -1;
        QTest::newRow("duty 2.5") << duty << QByteArray("2.5") << -1;
        QTest::newRow("duty hex") << duty << QByteArray("0x10") << -1;
        QTest::newRow("duty blank") << duty << QByteArray(" 5") << -1;
        QTest::newRow("frequency 715") << hz << QByteArray("715") << 715;
        QTest::newRow("frequency 65535") << hz << QByteArray("65535") << 65535;
        QTest::newRow("frequency 714") << hz << QByteArray("714") << -1;
        QTest::newRow("frequency 65536") << hz << QByteArray("65536") << -1;
        QTest::newRow("frequency huge") << hz << QByteArray("99999999999") << -1;
        QTest::newRow("PRESS") << ir << QByteArray("PRESS") << 0;
        QTest::newRow("press") << ir << QByteArray("press") << -1;
        QTest::newRow("input takes nothing") << in << QByteArray("ON") << -1;
    }
    void commandPayloads() {
        QFETCH(int, channel);
        QFETCH(QByteArray, payload);
        QFETCH(int, value);
        const auto r = ParseCommandPayload(TBridgeChannel(channel), payload);
        if (value < 0) {
            QVERIFY(std::holds_alternative<QString>(r));
            QVERIFY(!std::get<QString>(r).isEmpty());
            // A log line shows at most a short, printable part of what came.
            QVERIFY(std::get<QString>(r).size() < 80);
        } else {
            QVERIFY(std::holds_alternative<int>(r));
            QCOMPARE(std::get<int>(r), value);
        }
    }

    void topicRoots_data() {
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("ok");
        QTest::newRow("plain") << "quillet" << true;
        QTest::newRow("two levels") << "site/quillet" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("plus") << "a/+" << false;
        QTest::newRow("hash") << "#" << false;
        QTest::newRow("leading slash") << "/quillet" << false;
        QTest::newRow("trailing slash") << "quillet/" << false;
        QTest::newRow("empty level") << "a//b" << false;
    }
    void topicRoots() {
        QFETCH(QString, root);
        QFETCH(bool, ok);
        QCOMPARE(CheckTopicRoot(root).isEmpty(), ok);
    }

    void macTexts() {
        const TBUF6 mac{0x5C, 0xCF, 0x7F, 0x01, 0x02, 0x0A};
        QCOMPARE(MacTopicId(mac), QStringLiteral("5ccf7f01020a"));
        QCOMPARE(MacColonText(mac), QStringLiteral("5c:cf:7f:01:02:0a"));
    }
};

QTEST_GUILESS_MAIN(TestBridgeTopics)
#include "tst_untBridgeTopics.moc"
