// The LAN search on a computer with two network adapters: tools/virtual-lan --subnets 2 puts boards
// behind each of two veths of the "pc" namespace. quillet-ctl discover and the window find the
// boards behind both, each once; the single 255.255.255.255 broadcast of before reaches one adapter
// only. Run again with one subnet (QUILLET_E2E_SUBNETS=1), the same checks show that nothing
// changes there. Started by ctest, the program starts the virtual LAN and runs itself inside its
// "pc" namespace; without root it exits with VirtualLanSkipStatus (reported as skipped).
#include "VirtualLan.h"
#include "WindowLan.h"

#include "untIOTDevList.h"
#include "untIOTUDP.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

constexpr const char* InsideVar = "QUILLET_E2E_SUBNETS_INSIDE";

const char* const Boards[] = {
    "mac=5C-CF-7F-03-00-01,name=North",  "mac=5C-CF-7F-03-00-02,name=East,out=4",
    "mac=5C-CF-7F-03-00-03,name=South",  "mac=5C-CF-7F-03-00-04,name=West,type=2",
    "mac=5C-CF-7F-03-00-05,name=Centre",
};

int WantedSubnets() {
    return qEnvironmentVariableIntValue("QUILLET_E2E_SUBNETS") == 1 ? 1 : 2;
}

struct TRun {
    int rc = -1;
    QStringList out, err;
};

TRun Ctl(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(CTL), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
            QString::fromUtf8(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts)};
}

// vlan-board, which the virtual LAN puts on the PATH.
int VlanBoard(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("vlan-board"), args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QStringList Env(const char* name) {
    return qEnvironmentVariable(name).split(' ', Qt::SkipEmptyParts);
}

} // namespace

class tst_e2e_subnets : public QObject {
    Q_OBJECT

    QStringList FMacs, FIps, FSubnets;

    // MAC -> "ip name" of each line quillet-ctl discover printed; a MAC printed twice fails.
    QMap<QString, QString> Discover(const QStringList& extra) {
        QMap<QString, QString> found;
        const TRun r = Ctl(QStringList{"discover", "--timeout-ms", "1500"} + extra);
        [&] {
            QVERIFY2(r.rc == 0 && r.err.isEmpty(), qPrintable(r.err.join('\n')));
            for (const QString& line : r.out) {
                const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
                const QString mac = o.value("mac").toString();
                QVERIFY2(!found.contains(mac), qPrintable("listed twice: " + line));
                found.insert(mac, o.value("ip").toString() + ' ' + o.value("name").toString());
            }
        }();
        return found;
    }

    // The boards of one subnet (0: all), as Discover gives them.
    QMap<QString, QString> Expected(int subnet) const {
        QMap<QString, QString> want;
        for (int i = 0; i < FMacs.size(); ++i) {
            if (subnet != 0 && FSubnets.value(i) != QString::number(subnet))
                continue;
            const QString name =
                QString::fromLatin1(Boards[i]).section(QLatin1String("name="), 1).section(',', 0, 0);
            want.insert(FMacs[i], FIps[i] + ' ' + name);
        }
        return want;
    }

    QStringList WindowFinds(bool everyInterface) {
        QTemporaryDir dir;
        auto msgs = std::make_shared<TRecordingMessages>();
        TMainEnv env = VirtualLanEnv(dir.path(), msgs);
        env.SearchEveryInterface = everyInterface;
        Tfrm_Main w(env);
        w.show();
        QStringList macs;
        [&] {
            QVERIFY(w.DevicePage()->IOTUDP()->Active());
            QTRY_VERIFY_WITH_TIMEOUT(w.findChild<QWidget*>(QStringLiteral("img_Searching_back"))->isHidden(),
                                     5000);
            TNEV_IOTDevList* list = w.DevicePage()->DevList();
            for (int i = 0; i < list->DevCount(); ++i)
                macs << list->DevItems(i)->DevMACStr();
            // Every board found is reached at its own address, on either subnet.
            for (int i = 0; i < list->DevCount(); ++i)
                QTRY_VERIFY_WITH_TIMEOUT(list->DevItems(i)->NetState() == TIOTNETSTATE::NET_OK, 10000);
            QVERIFY2(msgs->Messages.isEmpty(), qPrintable(msgs->Messages.join('|')));
        }();
        macs.sort();
        return macs;
    }

private slots:
    void initTestCase() {
        QString why;
        if (!qEnvironmentVariableIsSet(InsideVar) || !OnlyVirtualLanInterfaces(&why))
            QFAIL(qPrintable(QStringLiteral("refusing to run outside the virtual LAN: ") + why));
        QCOMPARE(qEnvironmentVariableIntValue("QUILLET_VLAN_SUBNETS"), WantedSubnets());
        FMacs = Env("QUILLET_VLAN_BOARD_MACS");
        FIps = Env("QUILLET_VLAN_BOARD_IPS");
        FSubnets = Env("QUILLET_VLAN_BOARD_SUBNETS");
        QCOMPARE(FMacs.size(), int(std::size(Boards)));
        QCOMPARE(FSubnets.size(), FMacs.size());
        QCOMPARE(FSubnets.count("2"), WantedSubnets() == 2 ? 2 : 0);
    }

    // Without --broadcast the search goes to every adapter; a board that hears it twice (the
    // limited and its subnet's broadcast) is listed once.
    void discoverFindsTheBoardsBehindEveryAdapter() { QCOMPARE(Discover({}), Expected(0)); }

    // What the search did before: 255.255.255.255 leaves by one adapter, and with two subnets the
    // boards behind the other are missing. With one subnet it finds them all.
    void theLimitedBroadcastAloneReachesOneAdapter() {
        QCOMPARE(Discover({"--broadcast", "255.255.255.255"}), Expected(1));
        const QStringList broadcasts = Env("QUILLET_VLAN_SUBNET_BROADCASTS");
        QCOMPARE(broadcasts.size(), WantedSubnets());
        for (int s = 0; s < broadcasts.size(); ++s)
            QCOMPARE(Discover({"--broadcast", broadcasts[s]}), Expected(s + 1));
    }

    // The window lists every board, once, and connects each; asked to search as before, it finds
    // those behind the first adapter only.
    void theWindowListsEveryBoard() {
        QStringList all = FMacs;
        all.sort();
        QCOMPARE(WindowFinds(true), all);
        QStringList first = Expected(1).keys();
        first.sort();
        QCOMPARE(WindowFinds(false), first);
    }

    // A board stopped behind the last adapter is not found, and after it starts again it is, with
    // its outputs off.
    void aStoppedBoardComesBackWithItsOutputsOff() {
        const int last = int(FMacs.size()); // vlan-board counts from 1
        const QStringList host{"--host", FIps.last()};
        QCOMPARE(Ctl(host + QStringList{"out", "on", "1"}).rc, 0);
        QCOMPARE(VlanBoard({"stop", QString::number(last)}), 0);
        QMap<QString, QString> without = Expected(0);
        without.remove(FMacs.last());
        QCOMPARE(Discover({}), without);
        QVERIFY(Ctl(host + QStringList{"status"}).rc != 0);
        QCOMPARE(VlanBoard({"start", FMacs.last()}), 0);
        QCOMPARE(Discover({}), Expected(0));
        const TRun status = Ctl(host + QStringList{"status"});
        QCOMPARE(status.rc, 0);
        const QJsonObject o = QJsonDocument::fromJson(status.out.value(0).toUtf8()).object();
        QCOMPARE(o.value("out").toVariant().toList().value(0).toBool(), false);
        QCOMPARE(VlanBoard({"stop", QString::number(last + 1)}), 1);
    }
};

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet(InsideVar)) {
        QStringList lan{"--boardsim", BOARDSIM, "--subnets", QString::number(WantedSubnets())};
        for (const char* b : Boards)
            lan << "--board" << QLatin1String(b);
        return RunInVirtualLan("tst_e2e_subnets", InsideVar, lan, argc, argv);
    }
    QApplication app(argc, argv);
    tst_e2e_subnets test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_subnets.moc"
