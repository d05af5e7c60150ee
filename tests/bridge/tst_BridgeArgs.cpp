// quillet-bridge's command line: every option into its checked value, and every bad command line
// into a message (the program then exits with status 2, checked on the program itself below).
#include "BridgeArgs.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace bridgeargs;

class TestBridgeArgs : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString passwordFile;
    QString emptyFile;

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        passwordFile = dir.filePath("pw");
        QFile f(passwordFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("top secret\r\nsecond line\n");
        f.close();
        emptyFile = dir.filePath("empty");
        QFile e(emptyFile);
        QVERIFY(e.open(QIODevice::WriteOnly));
        e.write("\n");
    }

    void defaults() {
        const auto r = ParseBridgeArgs({}, "/defaults");
        QVERIFY(std::holds_alternative<TBridgeOptions>(r));
        const auto& o = std::get<TBridgeOptions>(r);
        QCOMPARE(o.Mqtt.Host, QStringLiteral("127.0.0.1"));
        QCOMPARE(o.Mqtt.Port, quint16(1883));
        QVERIFY(!o.Mqtt.Tls);
        QVERIFY(o.Mqtt.Username.isEmpty() && o.Mqtt.Password.isEmpty());
        QCOMPARE(o.SettingsFolder, QStringLiteral("/defaults"));
        QVERIFY(o.Search);
        QCOMPARE(o.SearchEverySec, 60);
        QCOMPARE(o.PollMs, 1000);
        QCOMPARE(o.Topics.Prefix, QStringLiteral("homeassistant"));
        QCOMPARE(o.Topics.Base, QStringLiteral("quillet"));
        QVERIFY(o.Boards.isEmpty());
        QVERIFY(o.Mqtt.ClientId.startsWith(QLatin1String("quillet-bridge-")));
    }

    void everyOption() {
        const auto r = ParseBridgeArgs({"--broker",
                                        "mqtts://broker.lan",
                                        "--cafile",
                                        passwordFile,
                                        "--username",
                                        "ha",
                                        "--password-file",
                                        passwordFile,
                                        "--settings",
                                        dir.path(),
                                        "--board",
                                        "10.0.0.5",
                                        "--board",
                                        "[fd00::5]:9000",
                                        "--board",
                                        "relay.lan:8899",
                                        "--no-search",
                                        "--search-every",
                                        "120",
                                        "--discovery-prefix",
                                        "ha/disc",
                                        "--base-topic",
                                        "site1/boards",
                                        "--poll-ms",
                                        "250"},
                                       "/defaults");
        QVERIFY(std::holds_alternative<TBridgeOptions>(r));
        const auto& o = std::get<TBridgeOptions>(r);
        QCOMPARE(o.Mqtt.Host, QStringLiteral("broker.lan"));
        QCOMPARE(o.Mqtt.Port, quint16(8883));
        QVERIFY(o.Mqtt.Tls);
        QCOMPARE(o.Mqtt.CaFile, QFileInfo(passwordFile).absoluteFilePath());
        QCOMPARE(o.Mqtt.Username, QStringLiteral("ha"));
        QCOMPARE(o.Mqtt.Password, QStringLiteral("top secret")); // the first line, without its end
        QCOMPARE(o.SettingsFolder, QFileInfo(dir.path()).absoluteFilePath());
        QCOMPARE(o.Boards.size(), 3);
        QCOMPARE(o.Boards.at(0).Host, QStringLiteral("10.0.0.5"));
        QCOMPARE(o.Boards.at(0).Port, quint16(0));
        QCOMPARE(o.Boards.at(1).Host, QStringLiteral("fd00::5"));
        QCOMPARE(o.Boards.at(1).Port, quint16(9000));
        QCOMPARE(o.Boards.at(2).Host, QStringLiteral("relay.lan"));
        QVERIFY(!o.Search);
        QCOMPARE(o.SearchEverySec, 120);
        QCOMPARE(o.Topics.Prefix, QStringLiteral("ha/disc"));
        QCOMPARE(o.Topics.Base, QStringLiteral("site1/boards"));
        QCOMPARE(o.PollMs, 250);
        QVERIFY(!o.Mqtt.ClientId.contains('/'));
    }

    void brokers_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("tls");
        QTest::newRow("address and port") << "mqtt://192.168.1.2:1884"
                                          << "192.168.1.2" << 1884 << false;
        QTest::newRow("host name") << "mqtt://broker"
                                   << "broker" << 1883 << false;
        QTest::newRow("IPv6") << "mqtt://[::1]:1885"
                              << "::1" << 1885 << false;
        QTest::newRow("TLS") << "mqtts://broker:8884"
                             << "broker" << 8884 << true;
    }
    void brokers() {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, tls);
        TMqttOptions o;
        QCOMPARE(ParseBroker(url, o), QString());
        QCOMPARE(o.Host, host);
        QCOMPARE(int(o.Port), port);
        QCOMPARE(o.Tls, tls);
    }

    void badCommandLines_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("why");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unknown option 'bogus'";
        QTest::newRow("password on the command line") << QStringList{"--password", "x"} << "Unknown option";
        QTest::newRow("value missing") << QStringList{"--broker"} << "Missing value after '--broker'";
        QTest::newRow("a stray argument") << QStringList{"go"} << "unexpected argument 'go'";
        QTest::newRow("http broker") << QStringList{"--broker", "http://x"} << "is not mqtt://";
        QTest::newRow("broker without scheme") << QStringList{"--broker", "127.0.0.1"} << "is not mqtt://";
        QTest::newRow("broker port 0")
            << QStringList{"--broker", "mqtt://a:0"} << "port 0 is not from 1 to 65535";
        QTest::newRow("broker port too big")
            << QStringList{"--broker", "mqtt://a:65536"} << "from 1 to 65535";
        QTest::newRow("broker with a path") << QStringList{"--broker", "mqtt://a/b"} << "not a host name";
        QTest::newRow("two brokers") << QStringList{"--broker", "mqtt://a", "--broker", "mqtt://b"}
                                     << "--broker is given more than once";
        QTest::newRow("cafile without TLS")
            << QStringList{"--cafile", "/etc/hostname"} << "for an mqtts:// broker";
        QTest::newRow("cafile missing") << QStringList{"--broker", "mqtts://a", "--cafile", "/no/such/ca.crt"}
                                        << "cannot read the CA file";
        QTest::newRow("password file without user")
            << QStringList{"--password-file", "/etc/hostname"} << "--password-file needs --username";
        QTest::newRow("password file missing")
            << QStringList{"--username", "u", "--password-file", "/no/such/pw"}
            << "cannot read the password file";
        QTest::newRow("empty user") << QStringList{"--username", ""} << "--username is empty";
        QTest::newRow("settings not a folder")
            << QStringList{"--settings", "/etc/hostname"} << "is not a folder";
        QTest::newRow("settings missing")
            << QStringList{"--settings", "/no/such/folder"} << "is not a folder";
        QTest::newRow("board with a bad port") << QStringList{"--board", "10.0.0.5:x"} << "--board";
        QTest::newRow("board with a blank") << QStringList{"--board", "a b"} << "is not a host name";
        QTest::newRow("board port 70000") << QStringList{"--board", "a:70000"} << "from 1 to 65535";
        QTest::newRow("search every 0") << QStringList{"--search-every", "0"} << "from 5 to 86400";
        QTest::newRow("search every text") << QStringList{"--search-every", "often"} << "from 5 to 86400";
        QTest::newRow("poll 10 ms") << QStringList{"--poll-ms", "10"} << "from 50 to 3600000";
        QTest::newRow("wildcard prefix") << QStringList{"--discovery-prefix", "ha/#"} << "holds a wildcard";
        QTest::newRow("empty base") << QStringList{"--base-topic", ""} << "--base-topic is empty";
        QTest::newRow("base with slash") << QStringList{"--base-topic", "/q"} << "starts or ends with /";
        QTest::newRow("base equals prefix") << QStringList{"--base-topic", "homeassistant"} << "must differ";
    }
    void badCommandLines() {
        QFETCH(QStringList, args);
        QFETCH(QString, why);
        const auto r = ParseBridgeArgs(args, "/defaults");
        QVERIFY(std::holds_alternative<TError>(r));
        QVERIFY2(std::get<TError>(r).why.contains(why), qPrintable(std::get<TError>(r).why));
    }

    void emptyPasswordFile() {
        const auto r = ParseBridgeArgs({"--username", "u", "--password-file", emptyFile}, "/d");
        QVERIFY(std::holds_alternative<TError>(r));
        QVERIFY(std::get<TError>(r).why.contains("holds no password"));
    }

    void helpAndVersion() {
        const auto h = ParseBridgeArgs({"--help"}, "/defaults");
        QVERIFY(std::holds_alternative<THelp>(h));
        const QString text = std::get<THelp>(h).text;
        QVERIFY(text.startsWith("Usage: quillet-bridge [options]\n"));
        for (const char* o :
             {"--broker", "--cafile", "--username", "--password-file", "--settings", "--board", "--no-search",
              "--search-every", "--discovery-prefix", "--base-topic", "--poll-ms"})
            QVERIFY2(text.contains(QLatin1String(o)), o);
        const auto v = ParseBridgeArgs({"--version"}, "/defaults");
        QVERIFY(std::holds_alternative<TVersion>(v));
        QVERIFY(std::get<TVersion>(v).text.startsWith("quillet-bridge "));
    }

    // The program itself: status 2 and the reason on stderr for a bad command line, the help on
    // stdout with status 0. (Nothing here starts a bridge.)
    void exitStatus_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::newRow("help") << QStringList{"--help"} << 0;
        QTest::newRow("version") << QStringList{"--version"} << 0;
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2;
        QTest::newRow("bad broker") << QStringList{"--broker", "tcp://x"} << 2;
        QTest::newRow("bad poll") << QStringList{"--poll-ms", "1"} << 2;
    }
    void exitStatus() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QProcess p;
        p.start(QStringLiteral(BRIDGE), args);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), status);
        if (status == 2) {
            const QString err = QString::fromUtf8(p.readAllStandardError());
            QVERIFY2(err.startsWith("quillet-bridge: ") && err.contains("Try 'quillet-bridge --help'"),
                     qPrintable(err));
            QVERIFY(p.readAllStandardOutput().isEmpty());
        } else {
            QVERIFY(p.readAllStandardOutput().startsWith(
                status == 0 && args.first() == "--help" ? "Usage:" : "quillet-bridge"));
        }
    }
};

QTEST_GUILESS_MAIN(TestBridgeArgs)
#include "tst_BridgeArgs.moc"
