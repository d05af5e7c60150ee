// tools/virtual-lan for real: namespaces, simulated boards on their own addresses, the broadcast
// search, the relay, exit status and clean-up. Needs root; skipped otherwise.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

class tst_virtualLan : public QObject {
    Q_OBJECT

    QString FScript = QStringLiteral(QUILLET_SOURCE_DIR "/tools/virtual-lan");
    QString FId;
    int FRun = 0;

    struct Result {
        int exitCode = -1;
        QString out;
        QString err;
    };

    Result Run(const QStringList& args, int timeoutMs = 60000) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        FId = QStringLiteral("t%1x%2").arg(QCoreApplication::applicationPid()).arg(++FRun);
        env.insert("QUILLET_VLAN_ID", FId);
        p.setProcessEnvironment(env);
        p.start(FScript, QStringList{"--boardsim", BOARDSIM, "--relaysim", RELAYSIM} + args);
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    static QStringList Namespaces() {
        QProcess p;
        p.start("ip", {"netns", "list"});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    bool NamespacesGone() const {
        for (const QString& ns : Namespaces())
            if (ns.contains(FId))
                return false;
        return true;
    }

private slots:
    void initTestCase() {
        if (geteuid() != 0)
            QSKIP("needs root for network namespaces");
        if (QStandardPaths::findExecutable("ip").isEmpty())
            QSKIP("needs the ip command (iproute2)");
    }

    void boardsSearchLoginAndRelay() {
        const Result r = Run({"--board", "mac=5C-CF-7F-01-02-0A,name=Lab", "--count", "2", "--board",
                              "name=NoRouter,ctrl=2", "--relay", "--", PROBE, "3"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        const QStringList expected{
            "search 4",
            "found 02-51-4C-00-00-01 10.77.1.2 NoRouter",
            "found 02-51-4C-00-00-02 10.77.1.3 Board 3",
            "found 02-51-4C-00-00-03 10.77.1.4 Board 4",
            "found 5C-CF-7F-01-02-0A 10.77.1.1 Lab",
            "login 10.77.1.1 OK aa55000700fe080402020116",
            "login 10.77.1.2 OK aa55000700fe080402020116",
            "login 10.77.1.3 OK aa55000700fe080402020116",
            "login 10.77.1.4 OK aa55000700fe080402020116",
            "relay demo $1Lab aa55000700fe080402020116",
            "relay wrong $2 ",
            "router 3",
        };
        QCOMPARE(lines, expected);
        QVERIFY(NamespacesGone());
    }

    // Two board subnets: each board on its own subnet's address, reachable from "pc" through its
    // own adapter and from the relay's namespace through "pc"; everything removed afterwards.
    void twoSubnets() {
        const QString script = QStringLiteral(
            "echo \"ips $QUILLET_VLAN_BOARD_IPS\"; echo \"subnets $QUILLET_VLAN_BOARD_SUBNETS\";"
            "echo \"broadcasts $QUILLET_VLAN_SUBNET_BROADCASTS\"; echo \"pc2 $QUILLET_VLAN_PC_IP2\";"
            "ip -o -4 addr show | awk '$2 != \"lo\" {print \"addr\", $2, $4}';"
            "ip route show 255.255.255.255/32 | sed 's/^/route /';"
            "for ip in $QUILLET_VLAN_BOARD_IPS; do (exec 3<>/dev/tcp/$ip/8899) && echo \"tcp $ip\"; done;"
            "ip netns exec \"$QUILLET_VLAN_NS_LAN\" bash -c '(exec 3<>/dev/tcp/10.78.1.1/8899)' &&"
            " echo 'lan reaches 10.78.1.1'");
        const Result r =
            Run({"--subnets", "2", "--board", "name=A", "--count", "2", "--", "bash", "-c", script});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QStringList expected{
            "ips 10.77.1.1 10.77.1.2 10.78.1.1",
            "subnets 1 1 2",
            "broadcasts 10.77.255.255 10.78.255.255",
            "pc2 10.78.0.1",
            "addr veth-pc 10.77.0.1/16",
            "addr veth-pc2 10.78.0.1/16",
            "route 255.255.255.255 dev veth-pc scope link ",
            "tcp 10.77.1.1",
            "tcp 10.77.1.2",
            "tcp 10.78.1.1",
            "lan reaches 10.78.1.1",
        };
        QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts), expected);
        QVERIFY(NamespacesGone());
        QCOMPARE(Run({"--subnets", "3", "--", "true"}).exitCode, 2);
    }

    // One board loses power and comes back, from inside the LAN's command; the other goes on.
    void stopAndStartABoard() {
        const QString script = QStringLiteral(
            "up() { (exec 3<>/dev/tcp/$1/8899) 2>/dev/null && echo \"up $1\" || echo \"down $1\"; };"
            "login() { exec 3<>/dev/tcp/$1/8899; printf '%s\\r\\n' \"$2\" >&3; read -r -t 5 -n 2 a <&3;"
            " echo \"login $2 $a\"; exec 3<&-; };"
            "vlan-board list; vlan-board stop 2; echo \"stop $?\"; up 10.77.1.2; up 10.77.1.1;"
            "vlan-board start 02-51-4c-00-00-02 --password abc; echo \"start $?\"; up 10.77.1.2;"
            "login 10.77.1.2 qorvu; login 10.77.1.2 abc;"
            "vlan-board stop 3 2>/dev/null; echo \"no board $?\"; vlan-board halt 1 2>/dev/null; echo "
            "\"usage $?\";"
            "vlan-board stop all; echo \"all $?\"; up 10.77.1.1; vlan-board start all; up 10.77.1.1");
        const Result r = Run({"--count", "2", "--", "bash", "-c", script});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QStringList expected{
            "1 02-51-4C-00-00-01 10.77.1.1",
            "2 02-51-4C-00-00-02 10.77.1.2",
            "stop 0",
            "down 10.77.1.2",
            "up 10.77.1.1",
            "start 0",
            "up 10.77.1.2",
            "login qorvu NO",
            "login abc OK",
            "no board 1",
            "usage 2",
            "all 0",
            "down 10.77.1.1",
            "up 10.77.1.1",
        };
        QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts), expected);
        QVERIFY(NamespacesGone());
    }

    void commandStatusAndCleanUp() {
        const Result r = Run({"--", "sh", "-c", "ip netns identify; exit 7"});
        QCOMPARE(r.exitCode, 7);
        QCOMPARE(r.out.trimmed(), "qvlan-pc-" + FId);
        QVERIFY(NamespacesGone());
    }

    void noDefaultRoute() {
        const Result r = Run({"--", "ip", "route", "show", "default"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.trimmed(), QString());
    }

    void simulatorFailsToStart() {
        const Result r = Run({"--sim-arg=--no-such-option", "--", "true"});
        QCOMPARE(r.exitCode, 125);
        QVERIFY2(r.err.contains("no-such-option"), qPrintable(r.err));
        QVERIFY(NamespacesGone());
    }

    void notRoot() {
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        if (setpriv.isEmpty())
            QSKIP("needs setpriv to drop root");
        QProcess p;
        p.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", FScript, "--", "true"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 125);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains("needs root"));
    }
};

QTEST_GUILESS_MAIN(tst_virtualLan)
#include "tst_virtual-lan.moc"
