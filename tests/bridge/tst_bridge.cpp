// quillet-bridge end to end on loopback: the real program with a real mosquitto and real
// quillet-boardsim boards, watched and driven by mosquitto_sub and mosquitto_pub. The bridge
// always runs with --no-search and boards given by 127.0.0.1 addresses.
#include "BridgeProcess.h"
#include "MqttTestUtil.h"
#include "SimBoards.h"
#include "untIni.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <memory>

using namespace mqtttest;

namespace {

const QString Mac = QStringLiteral("5ccf7f01020a");
const QString MacText = QStringLiteral("5C-CF-7F-01-02-0A");
const QString Spec =
    QStringLiteral("mac=5C-CF-7F-01-02-0A,name=Lab,type=3,ctrl=6,out=4,in=2,pwm=1,reg=2,ir=1,"
                   "inputs=10,regs=21.5/-3.5");

QString State(const QString& channel) {
    return QStringLiteral("quillet/%1/%2/state").arg(Mac, channel);
}
QString SetTopic(const QString& channel) {
    return QStringLiteral("quillet/%1/%2/set").arg(Mac, channel);
}
QString Availability() {
    return QStringLiteral("quillet/%1/availability").arg(Mac);
}
QString Config(const QString& component, const QString& object) {
    return QStringLiteral("homeassistant/%1/quillet_%2/%3/config").arg(component, Mac, object);
}

// One test's world: a broker, a board, a settings folder and the bridge.
struct World {
    TestBroker broker;
    std::unique_ptr<SimBoards> sim = std::make_unique<SimBoards>();
    QTemporaryDir settings;
    BridgeProcess bridge;
    quint16 boardPort = 0;

    bool StartBoard(const QString& spec = Spec, const QStringList& extra = {}) {
        sim = std::make_unique<SimBoards>();
        const QString listen = QStringLiteral("127.0.0.1:%1").arg(boardPort);
        if (!sim->Start(QStringList{"--listen", listen, "--udp-address", "127.0.0.1", "--search-port", "0",
                                    "--no-router", "--board", spec} +
                        extra))
            return false;
        boardPort = sim->port();
        return true;
    }
    // program.ini: the simulator's search port (the bridge learns a board's MAC from its answer)
    // and, when given, stored devices.
    bool WriteSettings(const TIniDevs& devs = {}) {
        QFile f(settings.filePath(QStringLiteral("program.ini")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        f.write(QStringLiteral("[System]\nUDPSCanPort=%1\n").arg(sim->searchPort).toUtf8());
        f.close();
        if (devs.isEmpty())
            return true;
        TIniSettings ini(settings.path());
        ini.IniLoad();
        return bool(ini.IniWriteDevs(devs));
    }
    QStringList BridgeArgs(const QStringList& extra = {}, int pollMs = 200) const {
        return QStringList{"--no-search",
                           "--board",
                           QStringLiteral("127.0.0.1:%1").arg(boardPort),
                           "--settings",
                           settings.path(),
                           "--broker",
                           QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port),
                           "--poll-ms",
                           QString::number(pollMs)} +
               extra;
    }
    // Everything running and the board read.
    bool Up(const QStringList& extra = {}, const TIniDevs& devs = {}) {
        return broker.Start() && StartBoard() && WriteSettings(devs) && bridge.Start(BridgeArgs(extra)) &&
               bridge.WaitLine(QStringLiteral("^board 5ccf7f01020a .* online"));
    }
};

QJsonObject Json(const QByteArray& payload) {
    return QJsonDocument::fromJson(payload).object();
}

} // namespace

class TestBridge : public QObject {
    Q_OBJECT

private slots:
    // A subscriber that comes later gets every config and every state, retained, complete.
    void configsRetainedAndComplete() {
        World w;
        QVERIFY(w.Up());
        Subscriber sub;
        QVERIFY(sub.Start(w.broker, {"homeassistant/#", "quillet/#"}));
        const QStringList configs{
            Config("switch", "output_1"),       Config("switch", "output_2"),
            Config("switch", "output_3"),       Config("switch", "output_4"),
            Config("binary_sensor", "input_1"), Config("binary_sensor", "input_2"),
            Config("number", "pwm_1_duty"),     Config("number", "pwm_1_frequency"),
            Config("sensor", "register_1"),     Config("sensor", "register_2"),
            Config("button", "infrared_1"),     "homeassistant/binary_sensor/quillet_bridge/status/config"};
        // Retained messages come in the broker's order, not in the order they were published.
        QTRY_VERIFY(
            std::all_of(configs.begin(), configs.end(), [&](const QString& t) { return sub.Has(t); }) &&
            sub.Has(State("register/2")) && sub.Has(State("output/1")) && sub.Has(Availability()) &&
            sub.Has("quillet/bridge/status") && sub.Has(State("pwm/1/frequency")));
        QSet<QString> ids;
        for (const QString& topic : configs) {
            const QList<Message> got = sub.On(topic);
            QVERIFY2(got.size() == 1, qPrintable(topic));
            QVERIFY2(got.first().retained, qPrintable(topic));
            const QJsonObject o = Json(got.first().payload);
            QVERIFY2(!o.value("unique_id").toString().isEmpty(), qPrintable(topic));
            ids.insert(o.value("unique_id").toString());
            if (topic.contains("quillet_5ccf")) {
                const QJsonObject dev = o.value("device").toObject();
                QCOMPARE(dev.value("identifiers").toArray().first().toString(), "quillet_" + Mac);
                QCOMPARE(dev.value("name").toString(), QStringLiteral("Lab"));
                QCOMPARE(dev.value("connections").toArray().first().toArray().at(1).toString(),
                         QStringLiteral("5c:cf:7f:01:02:0a"));
                QCOMPARE(o.value("availability_mode").toString(), QStringLiteral("all"));
            }
        }
        QCOMPARE(ids.size(), configs.size());
        QCOMPARE(sub.Count(QRegularExpression("^homeassistant/.*/config$")), configs.size());
        // Entity names are the board's channel names.
        QCOMPARE(Json(sub.Last(Config("switch", "output_3"))).value("name").toString().isEmpty(), false);

        const QList<QPair<QString, QByteArray>> states{
            {State("output/1"), "OFF"},    {State("output/4"), "OFF"}, {State("input/1"), "ON"},
            {State("input/2"), "OFF"},     {State("pwm/1/duty"), "0"}, {State("register/1"), "21.5"},
            {State("register/2"), "-3.5"}, {Availability(), "online"}, {"quillet/bridge/status", "online"}};
        for (const auto& [topic, payload] : states) {
            QCOMPARE(sub.Last(topic), payload);
            QVERIFY2(sub.On(topic).first().retained, qPrintable(topic));
        }
        QVERIFY(!sub.Last(State("pwm/1/frequency")).isEmpty());
    }

    // A command on /set goes to the board; the state follows the board's reply.
    void commandsReachTheBoard() {
        World w;
        QVERIFY(w.Up());
        Subscriber sub;
        QVERIFY(sub.Start(w.broker, {"quillet/#"}));
        QTRY_COMPARE(sub.Last(State("output/2")), QByteArray("OFF"));
        QVERIFY(Publish(w.broker, SetTopic("output/2"), "ON"));
        QTRY_COMPARE(sub.Last(State("output/2")), QByteArray("ON"));
        QVERIFY(w.sim->OutputChanges().contains("2 on"));
        QVERIFY(Publish(w.broker, SetTopic("output/2"), "OFF"));
        QTRY_COMPARE(sub.Last(State("output/2")), QByteArray("OFF"));
        QVERIFY(Publish(w.broker, SetTopic("pwm/1/duty"), "40"));
        QTRY_COMPARE(sub.Last(State("pwm/1/duty")), QByteArray("40"));
        QVERIFY(Publish(w.broker, SetTopic("pwm/1/frequency"), "2000"));
        QTRY_COMPARE(sub.Last(State("pwm/1/frequency")), QByteArray("2000"));
        QVERIFY(Publish(w.broker, QStringLiteral("quillet/%1/infrared/1/send").arg(Mac), "PRESS"));
        QTRY_VERIFY(w.sim->Requests(MacText).contains("2a 01"));
        const QStringList r = w.sim->Requests(MacText);
        QVERIFY(r.contains("02 02") && r.contains("01 02") && r.contains("22 01 28") &&
                r.contains("32 01 07 d0"));
        // The board switched from elsewhere: the next reading publishes it.
        QProcess ctl;
        ctl.start(QStringLiteral(CTL),
                  {"--host", "127.0.0.1", "--port", QString::number(w.boardPort), "out", "on", "3"});
        QVERIFY(ctl.waitForFinished(10000));
        QTRY_COMPARE(sub.Last(State("output/3")), QByteArray("ON"));
    }

    // A command left retained on the broker (from an earlier controller) switches nothing when
    // the bridge starts; live commands still work.
    void retainedCommandIgnored() {
        World w;
        QVERIFY(w.broker.Start());
        QVERIFY(Publish(w.broker, SetTopic("output/1"), "ON", true));
        QVERIFY(w.StartBoard() && w.WriteSettings());
        QVERIFY(w.bridge.Start(w.BridgeArgs()));
        QVERIFY(w.bridge.WaitLine("^board 5ccf7f01020a .* online"));
        QVERIFY(w.bridge.WaitLine("^ignored quillet/5ccf7f01020a/output/1/set: a retained command"));
        Subscriber sub;
        QVERIFY(sub.Start(w.broker, {"quillet/#"}));
        QTRY_COMPARE(sub.Last(State("output/1")), QByteArray("OFF"));
        QVERIFY(!w.sim->Requests(MacText).contains("02 01"));
        QVERIFY(w.sim->OutputChanges().isEmpty());
        // Published retained while the bridge runs: still a retained command, not taken.
        QVERIFY(Publish(w.broker, SetTopic("output/3"), "ON", true));
        QVERIFY(w.bridge.WaitLine("^ignored quillet/5ccf7f01020a/output/3/set: a retained command"));
        QVERIFY(Publish(w.broker, SetTopic("output/1"), "ON"));
        QTRY_COMPARE(sub.Last(State("output/1")), QByteArray("ON"));
        QVERIFY(!w.sim->Requests(MacText).contains("02 03"));
        QCOMPARE(sub.Last(State("output/3")), QByteArray("OFF"));
    }

    // kill -9: no goodbye from the bridge, the broker publishes its will.
    void killMakesBrokerPublishOffline() {
        World w;
        QVERIFY(w.Up());
        Subscriber sub;
        QVERIFY(sub.Start(w.broker, {"quillet/bridge/status"}));
        QTRY_COMPARE(sub.Last("quillet/bridge/status"), QByteArray("online"));
        w.bridge.Signal(SIGKILL);
        QTRY_COMPARE(sub.Last("quillet/bridge/status"), QByteArray("offline"));
        QVERIFY(sub.On("quillet/bridge/status").last().retained == false); // live, and retained below
        Subscriber late;
        QVERIFY(late.Start(w.broker, {"quillet/bridge/status"}));
        QTRY_VERIFY(late.Has("quillet/bridge/status"));
        QCOMPARE(late.Last("quillet/bridge/status"), QByteArray("offline"));
        QVERIFY(late.On("quillet/bridge/status").first().retained);
    }

    // SIGTERM: "offline" published by the bridge itself, exit status 0.
    void termPublishesOffline() {
        World w;
        QVERIFY(w.Up());
        w.bridge.Signal(SIGTERM);
        QVERIFY(w.bridge.proc.waitForFinished(10000));
        QCOMPARE(w.bridge.proc.exitStatus(), QProcess::NormalExit);
        QCOMPARE(w.bridge.proc.exitCode(), 0);
        Subscriber late;
        QVERIFY(late.Start(w.broker, {"quillet/bridge/status"}));
        QTRY_COMPARE(late.Last("quillet/bridge/status"), QByteArray("offline"));
    }

    // A broker restarted without persistence has nothing retained; the bridge reconnects and
    // publishes everything again.
    void brokerRestartGetsEverythingBack() {
        World w;
        QVERIFY(w.Up());
        {
            Subscriber before;
            QVERIFY(before.Start(w.broker, {State("output/4")}));
            QVERIFY(Publish(w.broker, SetTopic("output/4"), "ON"));
            QTRY_COMPARE(before.Last(State("output/4")), QByteArray("ON"));
        }
        QVERIFY(w.broker.Restart());
        QVERIFY(w.bridge.WaitLine("connection lost"));
        QTRY_VERIFY_WITH_TIMEOUT(w.bridge.CountLines("^broker .*: connected") == 2, 15000);
        Subscriber sub;
        QVERIFY(sub.Start(w.broker, {"homeassistant/#", "quillet/#"}));
        QTRY_COMPARE(sub.Count(QRegularExpression("^homeassistant/.*quillet_5ccf7f01020a/.*/config$")), 11);
        QTRY_COMPARE(sub.Last(State("output/4")), QByteArray("ON"));
        QTRY_COMPARE(sub.Last(Availability()), QByteArray("online"));
        QTRY_COMPARE(sub.Last("quillet/bridge/status"), QByteArray("online"));
        // Commands work through the new connection.
        QVERIFY(Publish(w.broker, SetTopic("output/4"), "OFF"));
        QTRY_COMPARE(sub.Last(State("output/4")), QByteArray("OFF"));
    }

    // Home Assistant's birth message: configs and states again, after a wait of 1 to 5 s.
    void homeAssistantBirthRepublishes() {
        World w;
        QVERIFY(w.Up());
        Subscriber sub;
        QVERIFY(sub.Start(w.broker, {"homeassistant/+/+/+/config", State("output/1")}));
        QTRY_VERIFY(sub.Has(Config("switch", "output_1")));
        sub.Clear();
        QVERIFY(Publish(w.broker, "homeassistant/status", "online"));
        QVERIFY(w.bridge.WaitLine("^Home Assistant is online: everything is published again in [0-9]+ ms"));
        const QString line = w.bridge.Lines().filter("Home Assistant is online").first();
        const int wait = QRegularExpression("in ([0-9]+) ms").match(line).captured(1).toInt();
        QVERIFY2(wait >= 1000 && wait <= 5000, qPrintable(line));
        QTRY_COMPARE_WITH_TIMEOUT(
            sub.Count(QRegularExpression("^homeassistant/.*quillet_5ccf7f01020a/.*/config$")), 11, 8000);
        QTRY_VERIFY(sub.Has(State("output/1")));
        QVERIFY(!sub.On(Config("switch", "output_1")).first().retained); // sent again, live
        // "offline" (Home Assistant stopping) publishes nothing.
        sub.Clear();
        QVERIFY(Publish(w.broker, "homeassistant/status", "offline"));
        QVERIFY(Publish(w.broker, "homeassistant/status", "online"));
        QTRY_COMPARE_WITH_TIMEOUT(w.bridge.CountLines("Home Assistant is online"), 2, 8000);
    }

    // A board that goes away is offline within 10 s, whether its process ended (the connection
    // closes) or it froze (no answers); back again, it is online and its states are published.
    void boardAwayAndBack_data() {
        QTest::addColumn<bool>("freeze");
        QTest::newRow("process killed") << false;
        QTest::newRow("process frozen") << true;
    }
    void boardAwayAndBack() {
        QFETCH(bool, freeze);
        World w;
        QVERIFY(w.Up());
        Subscriber sub;
        QVERIFY(sub.Start(w.broker, {"quillet/#"}));
        QTRY_COMPARE(sub.Last(Availability()), QByteArray("online"));
        const int statesBefore = sub.On(State("output/1")).size();
        const qint64 pid = w.sim->proc.processId();
        if (freeze)
            ::kill(pid_t(pid), SIGSTOP);
        else
            w.sim.reset();
        QTRY_COMPARE_WITH_TIMEOUT(sub.Last(Availability()), QByteArray("offline"), 10000);
        QVERIFY(w.bridge.WaitLine("^board 5ccf7f01020a .* offline"));
        QCOMPARE(sub.Last("quillet/bridge/status"), QByteArray("online"));
        if (freeze)
            ::kill(pid_t(pid), SIGCONT);
        else
            QVERIFY(w.StartBoard()); // the same board on the same port
        QTRY_COMPARE_WITH_TIMEOUT(sub.Last(Availability()), QByteArray("online"), 20000);
        QTRY_VERIFY(sub.On(State("output/1")).size() > statesBefore);
        QVERIFY(Publish(w.broker, SetTopic("output/1"), "ON"));
        QTRY_COMPARE(sub.Last(State("output/1")), QByteArray("ON"));
    }

    // The board's IO configuration changed from elsewhere: the channels that went lose their
    // entity (an empty retained config), new ones get one. A config left over from an earlier
    // configuration is removed as well.
    void ioChangeRemovesAndAddsEntities() {
        World w;
        QVERIFY(w.broker.Start());
        QVERIFY(Publish(w.broker, Config("switch", "output_9"), R"({"name":"left over"})", true));
        QVERIFY(w.StartBoard() && w.WriteSettings());
        QVERIFY(w.bridge.Start(w.BridgeArgs({}, 100)));
        QVERIFY(w.bridge.WaitLine("^board 5ccf7f01020a .* online"));
        QVERIFY(w.bridge.WaitLine("^removed homeassistant/switch/quillet_5ccf7f01020a/output_9/config"));
        Subscriber sub;
        QVERIFY(sub.Start(w.broker, {"homeassistant/#"}));
        QTRY_VERIFY(sub.Has(Config("switch", "output_4")));
        QProcess ctl;
        ctl.start(QStringLiteral(CTL), {"--host", "127.0.0.1", "--port", QString::number(w.boardPort),
                                        "device", "io", "2", "2", "1", "3"});
        QVERIFY(ctl.waitForFinished(10000));
        QCOMPARE(ctl.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(sub.Has(Config("sensor", "register_3")), 10000);
        QTRY_COMPARE(sub.Last(Config("switch", "output_3")), QByteArray(""));
        QTRY_COMPARE(sub.Last(Config("switch", "output_4")), QByteArray(""));
        QVERIFY(sub.On(Config("switch", "output_4")).last().retained == false);
        Subscriber late;
        QVERIFY(late.Start(w.broker, {"homeassistant/#"}));
        QTRY_VERIFY(late.Has(Config("sensor", "register_3")) && late.Has(Config("switch", "output_2")));
        QVERIFY(!late.Has(Config("switch", "output_3")) && !late.Has(Config("switch", "output_4")));
        QVERIFY(!late.Has(Config("switch", "output_9")));
        QVERIFY(late.Has(Config("switch", "output_2")));
    }

    // Bad payloads are refused with a log line and nothing is sent; the bridge goes on. One
    // bridge takes every row, then still a good command.
    void badPayloadsRefused() {
        struct Row {
            const char* name;
            QString channel;
            QByteArray payload;
            QString why;
        };
        const QList<Row> rows{
            {"lower-case on", "output/1", "on", "is not ON or OFF"},
            {"2", "output/1", "2", "is not ON or OFF"},
            {"10 kB", "output/1", QByteArray(10240, 'O'), "payload of 10240 bytes is too long"},
            {"invalid UTF-8", "output/1", "O\xC3\x28", "payload is not UTF-8"},
            {"empty", "output/1", "", "empty payload"},
            {"no such output", "output/9", "ON", "the board has no output 9"},
            {"duty 101", "pwm/1/duty", "101", "not a whole number from 0 to 100"},
            {"frequency 714", "pwm/1/frequency", "714", "from 715 to 65535"},
            {"no such PWM", "pwm/2/duty", "5", "no PWM channel 2"},
        };
        World w;
        QVERIFY(w.Up());
        const int before = w.sim->Requests(MacText).size();
        for (const Row& row : rows) {
            QVERIFY2(Publish(w.broker, SetTopic(row.channel), row.payload), row.name);
            QVERIFY2(w.bridge.WaitLine(QStringLiteral("^refused quillet/5ccf7f01020a/%1/set: .*%2")
                                           .arg(QRegularExpression::escape(row.channel),
                                                QRegularExpression::escape(row.why))),
                     qPrintable(QString::fromLatin1(row.name) + QLatin1Char('\n') + w.bridge.Log()));
            QVERIFY2(w.bridge.Running(), row.name);
        }
        // Nothing but the readings went to the board.
        for (const QString& r : w.sim->Requests(MacText).mid(before))
            QVERIFY2(QStringList({"0a", "14", "24", "40", "7e", "63"}).contains(r.left(2)), qPrintable(r));
        Subscriber sub;
        QVERIFY(sub.Start(w.broker, {"quillet/#"}));
        QVERIFY(Publish(w.broker, SetTopic("output/1"), "ON"));
        QTRY_COMPARE(sub.Last(State("output/1")), QByteArray("ON"));
    }

    // Locks stored for the board in program.ini: that output is a binary sensor, and a command
    // for it is refused.
    void lockedOutputIsOnlyShown() {
        World w;
        QVERIFY(w.broker.Start() && w.StartBoard());
        TIniDev d;
        d.MAC = MacText;
        d.Name = QStringLiteral("Lab");
        d.LanHost = QStringLiteral("127.0.0.1");
        d.LanPort = w.boardPort;
        d.DevPassword = QStringLiteral("qorvu");
        d.DevParam.LockArr = {false, true};
        QVERIFY(w.WriteSettings({d}));
        QVERIFY(w.bridge.Start(w.BridgeArgs()));
        QVERIFY(w.bridge.WaitLine("^board 127.0.0.1:[0-9]+: stored as 5C-CF-7F-01-02-0A"));
        QVERIFY(w.bridge.WaitLine("^board 5ccf7f01020a .* online"));
        Subscriber sub;
        QVERIFY(sub.Start(w.broker, {"homeassistant/#", "quillet/#"}));
        QTRY_VERIFY(sub.Has(Config("binary_sensor", "output_2")) && sub.Has(Config("switch", "output_1")));
        QVERIFY(!sub.Has(Config("switch", "output_2")));
        QVERIFY(!Json(sub.Last(Config("binary_sensor", "output_2"))).contains("command_topic"));
        QVERIFY(Publish(w.broker, SetTopic("output/2"), "ON"));
        QVERIFY(w.bridge.WaitLine("^refused quillet/5ccf7f01020a/output/2/set: output 2 is locked"));
        QVERIFY(!w.sim->Requests(MacText).contains("02 02"));
    }

    // A broker that wants a password (read from --password-file), and one that speaks TLS.
    void brokerLogin() {
        World w;
        TestBroker::Options o;
        o.auth = true;
        QVERIFY(w.broker.Start(o));
        QVERIFY(w.StartBoard() && w.WriteSettings());
        const QString pw = w.settings.filePath("broker-password");
        QFile f(pw);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("s3cret\n");
        f.close();
        QVERIFY(w.bridge.Start(w.BridgeArgs({"--username", "bridge", "--password-file", pw})));
        QVERIFY(w.bridge.WaitLine("^board 5ccf7f01020a .* online"));
        QVERIFY(w.bridge.WaitLine("^broker .*: connected"));
        Subscriber sub;
        QVERIFY(sub.Start(w.broker, {"quillet/#"}));
        QTRY_COMPARE(sub.Last(Availability()), QByteArray("online"));

        // A wrong password: refused, and the bridge keeps trying.
        BridgeProcess wrong;
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("guess");
        f.close();
        QVERIFY(wrong.Start(
            w.BridgeArgs({"--username", "bridge", "--password-file", pw, "--base-topic", "other"})));
        QVERIFY(wrong.WaitLine("refused the connection"));
        QVERIFY(wrong.WaitLine("next attempt in 2 s"));
        QVERIFY(wrong.Running());
    }

    void brokerTls() {
        QTemporaryDir certDir;
        TestCerts certs;
        QVERIFY(certs.Make(certDir.path()));
        World w;
        TestBroker::Options o;
        o.tls = &certs;
        QVERIFY(w.broker.Start(o));
        QVERIFY(w.StartBoard() && w.WriteSettings());
        QStringList args = w.BridgeArgs({"--cafile", certs.ca()});
        args[args.indexOf("--broker") + 1] = QStringLiteral("mqtts://127.0.0.1:%1").arg(w.broker.port);
        QVERIFY(w.bridge.Start(args));
        QVERIFY(w.bridge.WaitLine("^board 5ccf7f01020a .* online"));
        Subscriber sub;
        QVERIFY(sub.Start(w.broker, {"quillet/#"}));
        QTRY_COMPARE(sub.Last(Availability()), QByteArray("online"));
        QVERIFY(Publish(w.broker, SetTopic("output/1"), "ON"));
        QTRY_COMPARE(sub.Last(State("output/1")), QByteArray("ON"));
    }
};

QTEST_GUILESS_MAIN(TestBridge)
#include "tst_bridge.moc"
