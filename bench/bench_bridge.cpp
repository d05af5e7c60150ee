// quillet-bench-bridge: quillet-bridge against a real mosquitto and quillet-boardsim boards, all on
// 127.0.0.1, each figure beside a floor measured in the same run.
//
//  (a) command latency: a publish on an output's /set until the changed /state arrives at a
//      subscriber, against one publish->subscribe round trip through the same broker plus one
//      blocking TCP round trip to the same board;
//  (b) many boards polled every second: the time from the bridge's start until every discovery
//      config is published (beside the time a bare client takes to connect to the same boards
//      and read their IO configuration), then the bridge's CPU and resident memory while it polls
//      (beside the boards' own CPU and the memory of a do-nothing Qt Core + Network program);
//  (c) start-up: `quillet-ctl help` and `quillet-bridge --help` against that do-nothing program,
//      started interleaved, wall time and peak memory of each whole process.
//
// The bridge always runs with --no-search and its boards given by address.
#include "BenchUtil.h"
#include "MqttTestUtil.h"
#include "nevGPIOAPI.h"
#include "nevIOTTCPProtocol.h"
#include "untIni.h"
#include "untMqttSession.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void Out(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString MacOf(int k) { // board k (from 1) of quillet-boardsim --count
    return QStringLiteral("02-51-4C-00-%1-%2")
        .arg((k >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg(k & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString TopicMac(int k) {
    return MacOf(k).remove('-').toLower();
}

double ProcessRssMB(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Runs the event loop until `done` holds or the time is up.
template <class F> bool WaitFor(F done, int timeoutMs) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// program.ini listing the boards by address, as the window keeps boards added by address.
bool WriteSettings(const QString& folder, const QList<quint16>& ports) {
    TIniDevs devs;
    for (int i = 0; i < ports.size(); ++i) {
        TIniDev d;
        d.MAC = MacOf(i + 1);
        d.Name = QStringLiteral("Board %1").arg(i + 1);
        d.LanHost = QStringLiteral("127.0.0.1");
        d.LanPort = ports.at(i);
        d.DevPassword = QStringLiteral("qorvu");
        devs << d;
    }
    TIniSettings ini(folder);
    ini.IniLoad();
    return bool(ini.IniWriteDevs(devs));
}

QStringList BridgeArgs(const QString& settings, quint16 brokerPort, const QList<quint16>& ports, int pollMs) {
    QStringList a{"--no-search",
                  "--settings",
                  settings,
                  "--broker",
                  QStringLiteral("mqtt://127.0.0.1:%1").arg(brokerPort),
                  "--poll-ms",
                  QString::number(pollMs)};
    for (quint16 p : ports)
        a << "--board" << QStringLiteral("127.0.0.1:%1").arg(p);
    return a;
}

// A client of the bench: our own MQTT session, its messages kept per topic.
struct Client {
    TMqttSession session;
    QHash<QString, QByteArray> last;
    QSet<QString> configs;
    Clock::time_point lastConfig{};
    std::function<void(const QString&, const QByteArray&)> onMessage;

    explicit Client(quint16 port) : session(Options(port)) {
        QObject::connect(&session, &TMqttSession::messageReceived, &session,
                         [this](const QString& t, const QByteArray& p, bool) {
                             last.insert(t, p);
                             if (t.endsWith(QLatin1String("/config")) && !p.isEmpty() &&
                                 !configs.contains(t)) {
                                 configs.insert(t);
                                 lastConfig = Clock::now();
                             }
                             if (onMessage)
                                 onMessage(t, p);
                         });
    }
    static TMqttOptions Options(quint16 port) {
        TMqttOptions o;
        o.Port = port;
        o.FirstRetryMs = 100;
        return o;
    }
    bool Up(const QStringList& filters) {
        for (const QString& f : filters)
            session.Subscribe(f, 1);
        session.Start();
        return WaitFor([&] { return session.Connected(); }, 10000);
    }
};

// A blocking, logged-in connection to one board.
struct BlockingBoard {
    int fd = -1;
    ~BlockingBoard() {
        if (fd >= 0)
            ::close(fd);
    }
    bool Open(quint16 port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            return false;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const char login[] = "qorvu\r\n";
        if (::write(fd, login, sizeof login - 1) != ssize_t(sizeof login - 1))
            return false;
        char ok[2];
        return ::read(fd, ok, 2) == 2 && ok[0] == 'O' && ok[1] == 'K';
    }
    // One request and its whole reply frame.
    bool RoundTrip(const QByteArray& frame) {
        if (::write(fd, frame.constData(), size_t(frame.size())) != frame.size())
            return false;
        QByteArray in;
        char buf[256];
        while (true) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                return false;
            in.append(buf, int(n));
            if (in.size() >= 4 && in.size() >= (quint8(in[2]) << 8 | quint8(in[3])) + 5)
                return true;
        }
    }
};

struct Stats {
    double median = 0, p99 = 0;
};
Stats Of(std::vector<double> v) {
    Stats s;
    s.median = bench::Percentile(v, 50);
    s.p99 = bench::Percentile(v, 99);
    return s;
}

// --- (a) ------------------------------------------------------------------------------------

int Latency(const QString& boardsim, const QString& bridgeProgram, int iterations) {
    QString error;
    bench::TBoardsimProcess sim;
    if (!sim.Start(boardsim, 1, {}, error)) {
        Out("latency: " + error);
        return 1;
    }
    mqtttest::TestBroker broker;
    QTemporaryDir settings;
    if (!broker.Start() || !WriteSettings(settings.path(), sim.Ports())) {
        Out("latency: no broker or settings");
        return 1;
    }
    const QString mac = TopicMac(1);
    const QString state = QStringLiteral("quillet/%1/output/1/state").arg(mac);
    const QString set = QStringLiteral("quillet/%1/output/1/set").arg(mac);
    Client client(broker.port);
    if (!client.Up({state, "bench/echo"})) {
        Out("latency: the bench's client did not connect");
        return 1;
    }
    QProcess bridge;
    bridge.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bridge.start(bridgeProgram, BridgeArgs(settings.path(), broker.port, sim.Ports(), 1000));
    if (!WaitFor([&] { return client.last.value(state) == "OFF"; }, 20000)) {
        Out("latency: the bridge did not publish the board's state");
        return 1;
    }
    BlockingBoard tcp;
    if (!tcp.Open(sim.Ports().first())) {
        Out("latency: no blocking connection to the board");
        return 1;
    }
    const QByteArray readFrame = BuildFrame(TNEV_GPIOAPI::Out_Get_All());

    std::vector<double> bridgeMs, echoMs, tcpMs;
    int lost = 0;
    bool on = false;
    for (int i = 0; i < iterations; ++i) {
        // Interleaved, each kind first in turn.
        for (int k = 0; k < 3; ++k) {
            switch ((i + k) % 3) {
            case 0: {
                on = !on;
                const QByteArray want = on ? "ON" : "OFF";
                const auto t0 = Clock::now();
                client.session.Publish(set, want, 1, false);
                if (WaitFor([&] { return client.last.value(state) == want; }, 5000))
                    bridgeMs.push_back(Ms(t0, Clock::now()));
                else
                    ++lost;
                break;
            }
            case 1: {
                const QByteArray tag = QByteArray::number(i);
                const auto t0 = Clock::now();
                client.session.Publish("bench/echo", tag, 1, false);
                if (WaitFor([&] { return client.last.value("bench/echo") == tag; }, 5000))
                    echoMs.push_back(Ms(t0, Clock::now()));
                break;
            }
            default: {
                const auto t0 = Clock::now();
                if (tcp.RoundTrip(readFrame))
                    tcpMs.push_back(Ms(t0, Clock::now()));
                break;
            }
            }
        }
    }
    bridge.terminate();
    bridge.waitForFinished(5000);
    const Stats b = Of(bridgeMs), e = Of(echoMs), t = Of(tcpMs);
    const double floorMedian = e.median + t.median, floorP99 = e.p99 + t.p99;
    Out(QStringLiteral("(a) latency, %1 commands (%2 lost):").arg(bridgeMs.size()).arg(lost));
    Out(QStringLiteral("    /set -> /state through the bridge  median %1 ms  p99 %2 ms")
            .arg(b.median, 0, 'f', 3)
            .arg(b.p99, 0, 'f', 3));
    Out(QStringLiteral("    floor: publish->subscribe          median %1 ms  p99 %2 ms")
            .arg(e.median, 0, 'f', 3)
            .arg(e.p99, 0, 'f', 3));
    Out(QStringLiteral("         + blocking TCP round trip     median %1 ms  p99 %2 ms")
            .arg(t.median, 0, 'f', 3)
            .arg(t.p99, 0, 'f', 3));
    Out(QStringLiteral(
            "    ratio to the floor                 median %1x  p99 %2x   (goal: median at most 1.5x)")
            .arg(b.median / floorMedian, 0, 'f', 2)
            .arg(b.p99 / floorP99, 0, 'f', 2));
    return 0;
}

// --- (b) ------------------------------------------------------------------------------------

// A bare client of the boards: every board connected at once, logged in and asked for its IO
// configuration; the time until the last answer.
double ConnectAndReadAll(const QList<quint16>& ports) {
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    int done = 0;
    const QByteArray ask = BuildFrame(TNEV_GPIOAPI::Sys_Get_IO());
    const auto t0 = Clock::now();
    for (quint16 p : ports) {
        auto s = std::make_unique<QTcpSocket>();
        QTcpSocket* raw = s.get();
        auto got = std::make_shared<QByteArray>();
        auto stage = std::make_shared<int>(0);
        QObject::connect(raw, &QTcpSocket::connected, raw, [raw] { raw->write("qorvu\r\n"); });
        QObject::connect(raw, &QTcpSocket::readyRead, raw, [raw, got, stage, &done, &ask] {
            got->append(raw->readAll());
            if (*stage == 0 && got->size() >= 2) {
                got->remove(0, 2);
                *stage = 1;
                raw->write(ask);
            }
            if (*stage == 1 && got->size() >= 10) {
                *stage = 2;
                ++done;
            }
        });
        raw->connectToHost(QHostAddress::LocalHost, p);
        sockets.push_back(std::move(s));
    }
    WaitFor([&] { return done == int(ports.size()); }, 60000);
    const double ms = Ms(t0, Clock::now());
    return done == int(ports.size()) ? ms : -1;
}

int Load(const QString& boardsim, const QString& bridgeProgram, int boards, double seconds, double noopMB) {
    QString error;
    bench::TBoardsimProcess sim;
    if (!sim.Start(boardsim, boards, {}, error)) {
        Out("load: " + error);
        return 1;
    }
    mqtttest::TestBroker broker;
    QTemporaryDir settings;
    if (!broker.Start() || !WriteSettings(settings.path(), sim.Ports())) {
        Out("load: no broker or settings");
        return 1;
    }
    const double bareMs = ConnectAndReadAll(sim.Ports());
    Client client(broker.port);
    if (!client.Up({"homeassistant/#", "quillet/+/availability"})) {
        Out("load: the bench's client did not connect");
        return 1;
    }
    // The default board: 8 outputs, 4 inputs, 2 PWM (two numbers each), 2 registers, 1 infrared.
    const int perBoard = 8 + 4 + 2 * 2 + 2 + 1;
    const int want = boards * perBoard + 1;
    QProcess bridge;
    bridge.setStandardErrorFile(settings.filePath("bridge.log"));
    const auto t0 = Clock::now();
    bridge.start(bridgeProgram, BridgeArgs(settings.path(), broker.port, sim.Ports(), 1000));
    if (!WaitFor([&] { return client.configs.size() >= want; }, 120000)) {
        Out(QStringLiteral("load: only %1 of %2 configs published").arg(client.configs.size()).arg(want));
        QFile log(settings.filePath("bridge.log"));
        if (log.open(QIODevice::ReadOnly))
            for (const QByteArray& line : log.readAll().split('\n'))
                if (!line.contains(" online: ") && !line.isEmpty())
                    Out("  bridge: " + QString::fromUtf8(line));
        return 1;
    }
    const double configsMs = Ms(t0, client.lastConfig);
    WaitFor(
        [&] {
            int online = 0;
            for (int k = 1; k <= boards; ++k)
                online +=
                    client.last.value(QStringLiteral("quillet/%1/availability").arg(TopicMac(k))) == "online";
            return online == boards;
        },
        30000);
    // Steady polling: a few seconds to settle, then the window.
    WaitFor([] { return false; }, 2000);
    const double bridgeCpu0 = bench::ProcessCpuSeconds(bridge.processId());
    const double simCpu0 = bench::ProcessCpuSeconds(sim.Pid());
    const auto w0 = Clock::now();
    WaitFor([] { return false; }, int(seconds * 1000));
    const double wall = Ms(w0, Clock::now()) / 1000.0;
    const double bridgeCpu = (bench::ProcessCpuSeconds(bridge.processId()) - bridgeCpu0) / wall * 100.0;
    const double simCpu = (bench::ProcessCpuSeconds(sim.Pid()) - simCpu0) / wall * 100.0;
    const double rss = ProcessRssMB(bridge.processId());
    bridge.terminate();
    bridge.waitForFinished(10000);
    Out(QStringLiteral("(b) %1 boards polled every 1000 ms:").arg(boards));
    Out(QStringLiteral("    start -> all %1 discovery configs published  %2 s   (goal under 5 s)")
            .arg(want)
            .arg(configsMs / 1000.0, 0, 'f', 2));
    Out(QStringLiteral("    floor: a bare client connects to every board, logs in, reads its IO  %1 s")
            .arg(bareMs / 1000.0, 0, 'f', 2));
    Out(QStringLiteral("    bridge CPU while polling  %1 % of one core   (goal under 10 %; the boards "
                       "serving it: %2 %)")
            .arg(bridgeCpu, 0, 'f', 1)
            .arg(simCpu, 0, 'f', 1));
    Out(QStringLiteral(
            "    bridge resident memory    %1 MB   (goal under 150 MB; a do-nothing Qt Core+Network "
            "program: %2 MB)")
            .arg(rss, 0, 'f', 1)
            .arg(noopMB, 0, 'f', 1));
    return 0;
}

// --- (c) ------------------------------------------------------------------------------------

struct Run {
    double ms = -1;
    double maxRssMB = -1;
};

// One whole process, its output thrown away: wall time from spawn to reaped, and peak memory.
Run Spawn(const QStringList& argv) {
    std::vector<QByteArray> args;
    for (const QString& a : argv)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> cargs;
    for (QByteArray& a : args)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run r;
    pid_t pid = 0;
    const auto t0 = Clock::now();
    if (posix_spawn(&pid, cargs[0], &actions, nullptr, cargs.data(), environ) == 0) {
        int status = 0;
        rusage ru{};
        if (wait4(pid, &status, 0, &ru) == pid) {
            r.ms = Ms(t0, Clock::now());
            r.maxRssMB = double(ru.ru_maxrss) / 1024.0;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return r;
}

double StartUp(const QString& noop, const QString& ctl, const QString& bridgeProgram, int starts) {
    const QList<QStringList> programs{{noop}, {ctl, "help"}, {bridgeProgram, "--help"}};
    std::vector<std::vector<double>> ms(3), mb(3);
    for (int i = 0; i < starts; ++i)
        for (int k = 0; k < 3; ++k) {
            const int which = (i + k) % 3;
            const Run r = Spawn(programs.at(which));
            ms[which].push_back(r.ms);
            mb[which].push_back(r.maxRssMB);
        }
    const QStringList names{"do-nothing Qt Core+Network", "quillet-ctl help", "quillet-bridge --help"};
    double floorMs = 0, floorMB = 0;
    Out(QStringLiteral("(c) start-up, %1 interleaved starts each (whole process, median):").arg(starts));
    for (int k = 0; k < 3; ++k) {
        const double m = bench::Percentile(ms[k], 50), mem = bench::Percentile(mb[k], 50);
        if (k == 0) {
            floorMs = m;
            floorMB = mem;
        }
        Out(QStringLiteral("    %1  %2 ms  %3x   peak %4 MiB  %5x%6")
                .arg(names.at(k), -28)
                .arg(m, 7, 'f', 2)
                .arg(m / floorMs, 0, 'f', 2)
                .arg(mem, 5, 'f', 1)
                .arg(mem / floorMB, 0, 'f', 2)
                .arg(k == 0 ? QStringLiteral("   (the floor)") : QStringLiteral("   (goal: at most 1.2x)")));
    }
    return floorMB;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption iterations("iterations", "Commands timed in (a) (default 300).", "N", "300");
    const QCommandLineOption boards("boards", "Boards in (b) (default 500).", "N", "500");
    const QCommandLineOption seconds("seconds", "Seconds of polling measured in (b) (default 10).", "S",
                                     "10");
    const QCommandLineOption starts("starts", "Starts of each program in (c) (default 20).", "N", "20");
    const QCommandLineOption only("only", "Run one part: latency, load or start.", "PART");
    const QCommandLineOption boardsim("boardsim", "quillet-boardsim to run.", "PATH");
    p.addOptions({iterations, boards, seconds, starts, only, boardsim});
    p.process(app);
    const QString part = p.value(only);
    const QString sim = bench::BoardsimPath(p.value(boardsim));
    Out(QStringLiteral("quillet-bench-bridge: Qt %1, %2, build %3, load %4")
            .arg(QLatin1String(qVersion()), bench::MachineText(), QStringLiteral(QUILLET_BENCH_BUILD_TYPE),
                 bench::LoadAverage()));
    Out(QStringLiteral(
        "event dispatcher: Qt's own (QT_NO_GLIB=1) in the bridge, the tools and this program"));
    int rc = 0;
    double noopMB = -1;
    if (part.isEmpty() || part == QLatin1String("start"))
        noopMB = StartUp(QStringLiteral(QUILLET_BENCH_NOOP), QStringLiteral(QUILLET_BENCH_CTL),
                         QStringLiteral(QUILLET_BENCH_BRIDGE), p.value(starts).toInt());
    if (part.isEmpty() || part == QLatin1String("latency"))
        rc |= Latency(sim, QStringLiteral(QUILLET_BENCH_BRIDGE), p.value(iterations).toInt());
    if (part.isEmpty() || part == QLatin1String("load"))
        rc |= Load(sim, QStringLiteral(QUILLET_BENCH_BRIDGE), p.value(boards).toInt(),
                   p.value(seconds).toDouble(), noopMB);
    Out(QStringLiteral("load at the end: %1").arg(bench::LoadAverage()));
    return rc;
}
