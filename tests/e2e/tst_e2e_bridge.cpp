// quillet-bridge on the virtual LAN (tools/virtual-lan): the bridge's LAN search finds the boards
// and announces every one of them; a board known only from program.ini is reached through the
// relay server with the remembered account. The broker runs on the "pc" namespace's loopback.
// Started by ctest, the program starts the virtual LAN and runs itself again inside it; without
// root it exits with VirtualLanSkipStatus, which ctest reports as skipped.
#include "../bridge/MqttTestUtil.h"
#include "VirtualLan.h"
#include "untIni.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

using namespace mqtttest;

namespace {

constexpr const char* InsideVar = "QUILLET_E2E_BRIDGE_INSIDE";

struct TBoardDef {
    const char* mac;
    const char* spec;
    int configs; // discovery configs the board gets
};
// 8+4+2*2+2+1 = 19 configs for the default board; the others as their counts say.
const TBoardDef LanBoards[] = {
    {"5C-CF-7F-01-02-0A", "mac=5C-CF-7F-01-02-0A,name=Living room,type=1", 19},
    {"5C-CF-7F-01-02-0B", "mac=5C-CF-7F-01-02-0B,name=Garage,type=2,out=4,in=2,pwm=0,reg=1,ir=0", 7},
    {"5C-CF-7F-01-02-0C", "mac=5C-CF-7F-01-02-0C,name=Greenhouse,type=3,out=2,in=4,pwm=2,reg=2,ir=0", 12},
};
// A board that does not answer the search, reached only through the relay server.
const char* const RemoteMac = "5C-CF-7F-01-02-0E";
const char* const RemoteAddress = "10.77.0.2:8899";

QString Compact(const QString& mac) {
    return QString(mac).remove('-').toLower();
}

QStringList VirtualLanArgs() {
    QStringList a{"--boardsim", BOARDSIM, "--relaysim", RELAYSIM};
    QStringList macs;
    for (const TBoardDef& b : LanBoards) {
        a << "--board" << QLatin1String(b.spec);
        macs << QLatin1String(b.mac);
    }
    macs << QLatin1String(RemoteMac);
    a << "--account" << QStringLiteral("demo:demo:%1").arg(macs.join(','));
    a << "--relay-arg=--device" << QStringLiteral("--relay-arg=%1=%2:qorvu").arg(RemoteMac, RemoteAddress);
    return a;
}

// The bridge inside the virtual LAN, searching unless told not to.
class LanBridge {
public:
    QProcess proc;
    ~LanBridge() {
        proc.kill();
        proc.waitForFinished(5000);
    }
    bool Start(const QStringList& args) {
        proc.start(QStringLiteral(BRIDGE), args);
        return proc.waitForStarted(5000);
    }
    bool WaitLine(const QString& pattern, int timeoutMs = 20000) {
        const QRegularExpression re(pattern);
        return QTest::qWaitFor(
                   [&] {
                       err += proc.readAllStandardError();
                       return re.match(QString::fromUtf8(err)).hasMatch() ||
                              proc.state() == QProcess::NotRunning;
                   },
                   timeoutMs) &&
               re.match(QString::fromUtf8(err)).hasMatch();
    }
    QString Log() {
        err += proc.readAllStandardError();
        return QString::fromUtf8(err);
    }

private:
    QByteArray err;
};

} // namespace

class tst_e2e_bridge : public QObject {
    Q_OBJECT

    TestBroker broker;
    QProcess remote;

private slots:
    void initTestCase() {
        // The search broadcasts: only where nothing but the virtual LAN can hear it.
        QString why;
        if (!OnlyVirtualLanInterfaces(&why))
            QFAIL(qPrintable(why));
        QVERIFY(broker.Start());
        const QString lan = qEnvironmentVariable("QUILLET_VLAN_NS_LAN");
        QVERIFY(!lan.isEmpty());
        remote.start(QStringLiteral("ip"),
                     {"netns", "exec", lan, BOARDSIM, "--listen", RemoteAddress, "--no-search", "--no-router",
                      "--board",
                      QStringLiteral("mac=%1,name=Holiday home,out=2,in=1,pwm=0,reg=0,ir=0")
                          .arg(QLatin1String(RemoteMac))});
        QByteArray out;
        QVERIFY(QTest::qWaitFor(
            [&] {
                out += remote.readAllStandardOutput();
                return out.contains("\nready") || remote.state() == QProcess::NotRunning;
            },
            10000));
        QVERIFY2(out.contains("\nready"), out.constData());
    }

    void cleanupTestCase() {
        remote.kill();
        remote.waitForFinished(5000);
    }

    // The LAN search finds every board; each is read and announced with all its channels. The
    // board that does not answer the search is not.
    void searchAnnouncesEveryBoard() {
        QTemporaryDir settings;
        Subscriber sub;
        QVERIFY(sub.Start(broker, {"homeassistant/#", "quillet/#"}));
        LanBridge bridge;
        QVERIFY(bridge.Start({"--settings", settings.path(), "--broker",
                              QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port), "--poll-ms", "300"}));
        for (const TBoardDef& b : LanBoards) {
            const QString mac = Compact(QLatin1String(b.mac));
            QVERIFY2(bridge.WaitLine(QStringLiteral("board %1 .* online").arg(mac)),
                     qPrintable(bridge.Log()));
            QTRY_COMPARE(sub.Last(QStringLiteral("quillet/%1/availability").arg(mac)), QByteArray("online"));
            QTRY_COMPARE(sub.Count(QRegularExpression(
                             QStringLiteral("^homeassistant/[a-z_]+/quillet_%1/.*/config$").arg(mac))),
                         b.configs);
        }
        QTRY_VERIFY(!sub.Last("quillet/5ccf7f01020a/register/1/state").isEmpty());
        QVERIFY(!sub.Has(QStringLiteral("quillet/%1/availability").arg(Compact(QLatin1String(RemoteMac)))));
        // A command found its way to a board found by the search.
        QVERIFY(Publish(broker, "quillet/5ccf7f01020b/output/4/set", "ON"));
        QTRY_COMPARE(sub.Last("quillet/5ccf7f01020b/output/4/state"), QByteArray("ON"));
    }

    // program.ini of the window: the remembered account and a board known from the cloud. With
    // --no-search the board is reached through the relay server, as the window does after its login.
    void storedBoardThroughRelay() {
        QTemporaryDir settings;
        {
            QFile f(settings.filePath("program.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[System]\nCloudServer=http://10.77.0.2:8080\n");
        }
        TIniSettings ini(settings.path());
        ini.IniLoad();
        TCloudSession session;
        session.SetAccount(QStringLiteral("demo"));
        session.SetPassword(QStringLiteral("demo"));
        QVERIFY(bool(ini.IniWriteUser(session, true, false)));
        TIniDev d;
        d.MAC = QLatin1String(RemoteMac);
        d.Name = QStringLiteral("Holiday home");
        QVERIFY(bool(ini.IniWriteDevs({d})));

        const QString mac = Compact(QLatin1String(RemoteMac));
        Subscriber sub;
        QVERIFY(sub.Start(broker, {QStringLiteral("quillet/%1/#").arg(mac),
                                   "homeassistant/+/quillet_" + mac + "/+/config"}));
        LanBridge bridge;
        QVERIFY(bridge.Start({"--no-search", "--settings", settings.path(), "--broker",
                              QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port), "--base-topic",
                              "quillet"}));
        QVERIFY2(bridge.WaitLine("1 stored boards, account demo for the relay server"),
                 qPrintable(bridge.Log()));
        QVERIFY2(bridge.WaitLine(QStringLiteral("board %1 .* online: 2 outputs, 1 inputs").arg(mac)),
                 qPrintable(bridge.Log()));
        QTRY_COMPARE(sub.Last(QStringLiteral("quillet/%1/availability").arg(mac)), QByteArray("online"));
        QTRY_COMPARE(sub.Count(QRegularExpression("^homeassistant/.*/config$")), 3);
        const QJsonObject o =
            QJsonDocument::fromJson(
                sub.Last(QStringLiteral("homeassistant/switch/quillet_%1/output_1/config").arg(mac)))
                .object();
        QCOMPARE(o.value("device").toObject().value("name").toString(), QStringLiteral("Holiday home"));
        QVERIFY(Publish(broker, QStringLiteral("quillet/%1/output/2/set").arg(mac), "ON"));
        QTRY_COMPARE(sub.Last(QStringLiteral("quillet/%1/output/2/state").arg(mac)), QByteArray("ON"));
    }
};

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet(InsideVar))
        return RunInVirtualLan("tst_e2e_bridge", InsideVar, VirtualLanArgs(), argc, argv);
    QCoreApplication app(argc, argv);
    tst_e2e_bridge test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_bridge.moc"
