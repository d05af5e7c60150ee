// quillet-bench-flood: what a board that floods costs the event loop. One simulated board
// (quillet-boardsim --flood, on 127.0.0.1) streams valid reply frames at full speed after its
// login; this process reads it with TwwTCPClient, cuts the frames and decodes them as the window
// does. Meanwhile a child process writes a time stamp to this process every 10 ms, as input
// events arrive from the display: the time until its handler runs is how long a click waits.
// Measured in one run: no flood (the floor), the flood with the client's read bound, and the
// flood with the bound off (everything the system holds taken in each pass). Prints figures only.
#include "BenchUtil.h"

#include "nevGPIOAPI.h"
#include "nevIOTTCPProtocol.h"
#include "untTCPClient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

qint64 RealtimeNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct TPhase {
    std::vector<double> clickMs; // from the stamp's writing to its handler
    qint64 bytes = 0;
    qint64 frames = 0;
    double seconds = 0;
    double kbBefore = 0, kbAfter = 0;
};

// Runs the loop for `seconds`, with the flood on `client` when given.
TPhase Measure(QProcess& ticker, TwwTCPClient* client, double seconds) {
    TPhase p;
    TIOTFrameReader reader;
    TNEV_GPIOAPI api;
    api.OnOut_Bools = [&p](quint8, const TBools& bools) { p.frames += bools.isEmpty() ? 0 : 1; };
    if (client) {
        client->OnReceiveData = [&](TwwTCPClient*, const QByteArray& block) {
            p.bytes += block.size();
            reader.ReceiveFrames(block, api);
        };
    }
    QByteArray pending;
    QObject::connect(&ticker, &QProcess::readyReadStandardOutput, &ticker, [&] {
        pending += ticker.readAllStandardOutput();
        const qint64 now = RealtimeNs();
        qsizetype lf;
        while ((lf = pending.indexOf('\n')) >= 0) {
            bool ok = false;
            const qint64 sent = pending.left(lf).trimmed().toLongLong(&ok);
            pending.remove(0, lf + 1);
            if (ok)
                p.clickMs.push_back(double(now - sent) / 1e6);
        }
    });
    p.kbBefore = bench::ResidentKB();
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    loop.exec();
    p.seconds = double(t.nsecsElapsed()) / 1e9;
    p.kbAfter = bench::ResidentKB();
    QObject::disconnect(&ticker, &QProcess::readyReadStandardOutput, nullptr, nullptr);
    if (client)
        client->OnReceiveData = nullptr;
    return p;
}

void Print(const char* what, TPhase& p) {
    std::printf("  %-28s click wait p50 %6.2f ms  p99 %7.2f ms  max %7.2f ms (%zu clicks);"
                " %8.1f MB/s taken in, %9.0f frames/s; RSS %+.0f KB\n",
                what, bench::Percentile(p.clickMs, 50), bench::Percentile(p.clickMs, 99),
                bench::Percentile(p.clickMs, 100), p.clickMs.size(), double(p.bytes) / 1e6 / p.seconds,
                double(p.frames) / p.seconds, p.kbAfter - p.kbBefore);
}

// A connection to the flooding board, logged in.
bool Login(TwwTCPClient& c, quint16 port, qint64 chunk) {
    c.setReadChunkBytes(chunk);
    bool ok = false;
    QEventLoop loop;
    c.OnConnect = [&](TwwTCPClient*) { c.Send(QStringLiteral("qorvu")); };
    c.OnReceiveData = [&](TwwTCPClient*, const QByteArray& b) {
        ok = b.startsWith("OK");
        loop.quit();
    };
    c.OnConnectError = [&](TwwTCPClient*, TTCPERRCODE) { loop.quit(); };
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    c.Connect(QStringLiteral("127.0.0.1"), port);
    loop.exec();
    c.OnConnect = nullptr;
    c.OnConnectError = nullptr;
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // As the program and quillet-ctl run (see bench/README.md), unless the environment chooses.
    // Qt takes GLib's dispatcher when QT_NO_GLIB is empty.
    const bool glib = qEnvironmentVariableIsSet("QT_NO_GLIB") && qEnvironmentVariableIsEmpty("QT_NO_GLIB");
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quillet.*.debug=false"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "How long a click waits while a board floods, with TwwTCPClient's read bound and without."));
    parser.addHelpOption();
    const QCommandLineOption secondsOpt(QStringLiteral("seconds"),
                                        QStringLiteral("Length of each phase (default 3)."),
                                        QStringLiteral("S"), QStringLiteral("3"));
    const QCommandLineOption frameOpt(QStringLiteral("flood"),
                                      QStringLiteral("Request code whose reply floods (default 0x0A)."),
                                      QStringLiteral("CODE"), QStringLiteral("0x0A"));
    const QCommandLineOption simOpt(QStringLiteral("boardsim"),
                                    QStringLiteral("The quillet-boardsim to run."), QStringLiteral("PATH"));
    parser.addOptions({secondsOpt, frameOpt, simOpt});
    parser.process(app);
    const double seconds = std::max(0.2, parser.value(secondsOpt).toDouble());

    bench::TBoardsimProcess sim;
    QString error;
    if (!sim.Start(bench::BoardsimPath(parser.value(simOpt)), 1,
                   {QStringLiteral("--board-defaults"),
                    QStringLiteral("flood=%1,out=24,in=0").arg(parser.value(frameOpt))},
                   error)) {
        std::fprintf(stderr, "quillet-bench-flood: %s\n", qPrintable(error));
        return 1;
    }
    // The clicks: a time stamp every 10 ms from another process.
    QProcess ticker;
    ticker.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("while :; do date +%s%N; sleep 0.01; done")});
    if (!ticker.waitForStarted(5000)) {
        std::fprintf(stderr, "quillet-bench-flood: cannot start sh\n");
        return 1;
    }

    std::printf("flood: %s, %.1f s per phase, dispatcher %s; load %s; %s\n",
                qPrintable(parser.value(frameOpt)), seconds, glib ? "GLib" : "Qt (QT_NO_GLIB=1)",
                qPrintable(bench::LoadAverage()), qPrintable(bench::MachineText()));
    TPhase idle = Measure(ticker, nullptr, seconds);
    Print("no flood (floor)", idle);
    for (const qint64 chunk : {TwwTCPClient::DefaultReadChunkBytes, qint64(0)}) {
        TwwTCPClient client;
        if (!Login(client, sim.Ports().first(), chunk)) {
            std::fprintf(stderr, "quillet-bench-flood: the board did not accept the login\n");
            return 1;
        }
        TPhase flood = Measure(ticker, &client, seconds);
        const QByteArray label = chunk > 0
                                     ? QByteArray("flood, ") + QByteArray::number(chunk) + " bytes a pass"
                                     : QByteArray("flood, no bound");
        Print(label.constData(), flood);
        client.Disconnect();
    }
    ticker.kill();
    ticker.waitForFinished(2000);
    return 0;
}
