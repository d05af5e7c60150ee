// The end-to-end programs run themselves inside a virtual LAN (tools/virtual-lan): started by
// ctest, a program starts the virtual LAN with its simulators and runs itself again inside the
// "pc" namespace, marked by an environment variable. Without root there are no namespaces: it says
// so and exits with VirtualLanSkipStatus, which ctest reports as skipped.
#pragma once

#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

constexpr int VirtualLanSkipStatus = 77;

// Replaces this process by tools/virtual-lan with `lanArgs`, running this program with its own
// arguments inside; `insideVar` is set so that the second run knows where it is. Returns only on
// failure (or VirtualLanSkipStatus without root).
inline int RunInVirtualLan(const char* testName, const char* insideVar, const QStringList& lanArgs, int argc,
                           char** argv) {
    if (geteuid() != 0) {
        std::fprintf(stderr, "%s: skipped: needs root to create the virtual LAN's network namespaces\n",
                     testName);
        return VirtualLanSkipStatus;
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::fprintf(stderr, "%s: cannot read /proc/self/exe\n", testName);
        return 1;
    }
    self[n] = '\0';
    std::vector<std::string> args{"bash", QUILLET_SOURCE_DIR "/tools/virtual-lan"};
    for (const QString& s : lanArgs)
        args.push_back(s.toStdString());
    args.push_back("--");
    args.push_back(self);
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    std::vector<char*> cargs;
    for (std::string& s : args)
        cargs.push_back(s.data());
    cargs.push_back(nullptr);
    setenv(insideVar, "1", 1);
    std::fflush(nullptr);
    execvp("bash", cargs.data());
    std::fprintf(stderr, "%s: cannot start bash\n", testName);
    return 1;
}

// Broadcasts are allowed only where the only interfaces are the loopback and the virtual LAN's
// veths (veth-pc2 with its second subnet).
inline bool OnlyVirtualLanInterfaces(QString* why) {
    bool veth = false;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (i.name() == QLatin1String("veth-pc"))
            veth = true;
        else if (i.name() == QLatin1String("veth-pc2"))
            continue;
        else if (i.type() != QNetworkInterface::Loopback) {
            *why = QStringLiteral("interface %1 is not part of the virtual LAN").arg(i.name());
            return false;
        }
    }
    if (!veth)
        *why = QStringLiteral("no veth-pc interface: not inside the virtual LAN");
    return veth;
}

// A simulator of the virtual LAN, found by its program name among the LAN namespace's processes,
// that the test can kill and start again with the same arguments.
class TLanSim {
public:
    explicit TLanSim(QString AProgram) : FProgram(std::move(AProgram)) {}
    ~TLanSim() { StopOwn(); }

    // Kills the running copy at once (as a power failure would).
    bool Kill() {
        const qint64 pid = FindPid();
        if (pid <= 0)
            return false;
        if (FArgs.isEmpty())
            FArgs = CmdLine(pid);
        if (FOwn && FOwn->processId() == pid) {
            StopOwn();
            return true;
        }
        ::kill(pid_t(pid), SIGKILL);
        return QTest::qWaitFor([&] { return Gone(pid); }, 5000);
    }
    // Starts it again with its arguments and `extra`, and waits until it says "ready".
    bool Start(const QStringList& extra = {}) {
        if (FArgs.isEmpty())
            return false;
        StopOwn();
        FOwn = std::make_unique<QProcess>();
        const QString log = QStringLiteral("%1/%2-restart-%3.err")
                                .arg(qEnvironmentVariable("QUILLET_VLAN_LOG_DIR"), FProgram)
                                .arg(++FStarts);
        FOwn->setStandardErrorFile(log);
        FOwn->start(QStringLiteral("ip"),
                    QStringList{"netns", "exec", qEnvironmentVariable("QUILLET_VLAN_NS_LAN")} + FArgs +
                        extra);
        return QTest::qWaitFor(
            [&] {
                FOut += FOwn->readAllStandardOutput();
                return FOut.contains("\nready\n") || FOut.startsWith("ready\n");
            },
            20000);
    }

private:
    qint64 FindPid() const {
        QProcess ip;
        ip.start(QStringLiteral("ip"), {"netns", "pids", qEnvironmentVariable("QUILLET_VLAN_NS_LAN")});
        ip.waitForFinished(5000);
        for (const QByteArray& line : ip.readAllStandardOutput().split('\n')) {
            const qint64 pid = line.trimmed().toLongLong();
            const QStringList args = pid > 0 ? CmdLine(pid) : QStringList();
            if (!args.isEmpty() && QFileInfo(args.first()).fileName() == FProgram)
                return pid;
        }
        return -1;
    }
    static QStringList CmdLine(qint64 pid) {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList r;
        for (const QByteArray& a : f.readAll().split('\0'))
            if (!a.isEmpty())
                r << QString::fromLocal8Bit(a);
        return r;
    }
    // Dead: gone, or a zombie its parent has not reaped yet.
    static bool Gone(qint64 pid) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return true;
        const QByteArray stat = f.readAll();
        const qsizetype close = stat.lastIndexOf(')');
        return close > 0 && stat.mid(close + 2, 1) == "Z";
    }
    void StopOwn() {
        if (!FOwn)
            return;
        FOwn->kill();
        FOwn->waitForFinished(5000);
        FOwn.reset();
        FOut.clear();
    }

    QString FProgram;
    QStringList FArgs;
    std::unique_ptr<QProcess> FOwn;
    QByteArray FOut;
    int FStarts = 0;
};
