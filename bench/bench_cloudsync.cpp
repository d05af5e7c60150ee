// quillet-bench-cloudsync: how long the window stops answering while "Synchronized to cloud" runs.
// The simulated cloud server (its own process, on 127.0.0.1) holds N boards of one account and
// answers every call late; the window lists the same N boards, each with a picture of its own, so
// the synchronisation makes two calls per board (the board's name and password, then its picture).
// Every event the application delivers from its top-level loop is timed (nested deliveries count
// with the one that holds them), which is the time a click or a board's answer could have to wait.
// Prints the longest such pass and the percentiles while the synchronisation runs, against the
// same figures of the idle window measured in this run, and, for comparison, the cost of waiting
// for each call inside one click. Offscreen; nothing leaves this computer.
#include "BenchUtil.h"
#include "CloudSimProcess.h"
#include "ShellFixture.h"
#include "untCloudDevices.h"
#include "untDevImage.h"
#include "untIOTDevList.h"
#include "untIOTUDP.h"
#include "untUserPage.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <vector>

#ifndef QUILLET_BENCH_BUILD_TYPE
#define QUILLET_BENCH_BUILD_TYPE "unknown"
#endif

namespace {

// Times each event delivered from the top-level loop.
class TTimedApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (FDepth++ == 0)
            FClock.start();
        const bool done = QApplication::notify(receiver, event);
        if (--FDepth == 0 && FRecording) {
            FPasses.push_back(double(FClock.nsecsElapsed()) / 1e6);
            if (FPasses.back() > 50)
                std::fprintf(stderr, "long pass %.0f ms: %s %s event %d\n", FPasses.back(),
                             receiver ? receiver->metaObject()->className() : "?",
                             receiver ? qPrintable(receiver->objectName()) : "", int(event->type()));
        }
        return done;
    }
    void Record(bool on) {
        FRecording = on;
        if (on)
            FPasses.clear();
    }
    std::vector<double> FPasses;

private:
    QElapsedTimer FClock;
    int FDepth = 0;
    bool FRecording = false;
};

// Runs the event loop until `done` or `limitMs`.
bool Spin(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake; // the loop looks at `done` at least this often
    wake.start(5);
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct TPasses {
    double Longest = 0, P50 = 0, P99 = 0;
    int Count = 0, Over50 = 0;
};

TPasses Summary(std::vector<double> passes) {
    TPasses s;
    s.Count = int(passes.size());
    for (double p : passes) {
        s.Longest = std::max(s.Longest, p);
        s.Over50 += p > 50 ? 1 : 0;
    }
    s.P50 = bench::Percentile(passes, 50);
    s.P99 = bench::Percentile(passes, 99);
    return s;
}

QString Mac(int i) {
    return QStringLiteral("5ccf7f%1").arg(0x100000 + i, 6, 16, QLatin1Char('0'));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TTimedApp app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The window's event loop while it synchronises to the cloud."));
    parser.addHelpOption();
    const QCommandLineOption boards({QStringLiteral("boards")}, QStringLiteral("Boards of the account."),
                                    QStringLiteral("N"), QStringLiteral("50"));
    const QCommandLineOption delay({QStringLiteral("delay-ms")},
                                   QStringLiteral("How late every call answers."), QStringLiteral("MS"),
                                   QStringLiteral("300"));
    const QCommandLineOption compare({QStringLiteral("compare-boards")},
                                     QStringLiteral("Boards for the waiting comparison (0: none)."),
                                     QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption cloudsim({QStringLiteral("cloudsim")}, QStringLiteral("The cloud simulator."),
                                      QStringLiteral("PATH"), QStringLiteral(CLOUDSIM));
    parser.addOptions({boards, delay, compare, cloudsim});
    parser.process(app);
    QLoggingCategory::setFilterRules(QStringLiteral("quillet.*.debug=false"));
    const int n = std::max(1, parser.value(boards).toInt());
    const int delayMs = std::max(0, parser.value(delay).toInt());
    const int compareN = std::max(0, parser.value(compare).toInt());

    QStringList args{QStringLiteral("--account"), QStringLiteral("bench:bench"), QStringLiteral("--delay"),
                     QString::number(delayMs), QStringLiteral("--no-default-content")};
    for (int i = 0; i < n; ++i)
        args << QStringLiteral("--device")
             << QStringLiteral("mac=%1,owner=bench,name=Cloud %2,pass=p%2").arg(Mac(i)).arg(i);
    CloudSimProcess sim(parser.value(cloudsim), args);
    if (!sim.WaitReady()) {
        std::fprintf(stderr, "the cloud simulator did not start: %s\n", qPrintable(sim.Errors()));
        return 1;
    }

    QTemporaryDir dir;
    {
        TIniSettings ini(dir.path(), QStringLiteral("0123456789AB"));
        ini.IniLoad();
        TIniDevs devs;
        for (int i = 0; i < n; ++i) {
            TIniDev d;
            d.Name = QStringLiteral("Local %1").arg(i);
            d.MAC = FormatMACStr(Mac(i));
            d.DevPassword = QStringLiteral("qorvu");
            devs << d;
        }
        if (!ini.IniWriteDevs(devs).Ok) {
            std::fprintf(stderr, "cannot write the settings\n");
            return 1;
        }
    }
    auto messages = std::make_shared<TRecordingMessages>();
    TMainEnv env = LoopbackEnv(dir.path(), messages);
    env.CloudServer = sim.Base();
    env.SearchWindowMs = 100;
    Tfrm_Main w(env);
    w.show();
    for (int i = 0; i < n; ++i) {
        QImage picture(200, 200, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv((i * 37) % 360, 200, 200));
        if (!SaveDevImage(FormatMACStr(Mac(i)), picture).Ok) {
            std::fprintf(stderr, "cannot keep a board picture\n");
            return 1;
        }
    }
    Spin([&] { return !w.DevicePage()->IOTUDP()->Searching(); }, 10000);
    w.UserPage()->Login(QStringLiteral("bench"), QStringLiteral("bench"), true, false);
    if (!Spin([&] { return !w.CloudRunner()->Busy(); }, 20000) || !CloudSession.Logged) {
        std::fprintf(stderr, "cannot log in to the simulated cloud\n");
        return 1;
    }

    // The floor: the same window doing nothing for a while.
    app.Record(true);
    QElapsedTimer idleClock;
    idleClock.start();
    Spin([&] { return idleClock.elapsed() >= 1000; }, 2000);
    app.Record(false);
    const TPasses idle = Summary(app.FPasses);

    messages->Messages.clear();
    app.Record(true);
    QElapsedTimer clock;
    clock.start();
    w.UserPage()->EntryClick(QStringLiteral("img_User_Up"));
    const bool finished = Spin([&] { return !w.CloudRunner()->Busy(); }, 4 * 2 * n * delayMs + 60000);
    const double syncMs = double(clock.nsecsElapsed()) / 1e6;
    app.Record(false);
    const TPasses sync = Summary(app.FPasses);

    // For comparison: each call waited for inside one click, the way a blocking call does.
    double waitedMs = 0;
    if (compareN > 0) {
        app.Record(true);
        CloudClient* cloud = w.Cloud();
        QTimer::singleShot(0, &w, [&] {
            for (int i = 0; i < compareN; ++i) {
                cloud->Device_Update(QStringLiteral("bench"), QStringLiteral("bench"), Mac(i),
                                     QStringLiteral("x"), QStringLiteral("p"));
                cloud->Device_Download(QStringLiteral("bench"), QStringLiteral("bench"));
            }
        });
        Spin([] { return false; }, 100); // the click above runs in here
        app.Record(false);
        waitedMs = Summary(app.FPasses).Longest;
    }

    std::printf("cloud sync: %d boards, every call %d ms late, two calls per board (Qt %s, %s build, %s "
                "dispatcher)\n",
                n, delayMs, qVersion(), QUILLET_BENCH_BUILD_TYPE,
                qEnvironmentVariableIsSet("QT_NO_GLIB") ? "plain" : "GLib");
    std::printf("  machine: %s, load %s\n", qPrintable(bench::MachineText()),
                qPrintable(bench::LoadAverage()));
    std::printf("  synchronised in %.0f ms (%s): \"%s\"\n", syncMs, finished ? "finished" : "NOT finished",
                qPrintable(messages->Messages.join(QStringLiteral(" | "))));
    std::printf(
        "  event-loop passes while it ran: %d, longest %.2f ms, p50 %.3f ms, p99 %.2f ms, over 50 ms: %d\n",
        sync.Count, sync.Longest, sync.P50, sync.P99, sync.Over50);
    std::printf("  the idle window (floor):       %d, longest %.2f ms, p50 %.3f ms, p99 %.2f ms\n",
                idle.Count, idle.Longest, idle.P50, idle.P99);
    if (compareN > 0)
        std::printf("  one click waiting for %d boards' calls in a local loop: one pass of %.0f ms\n",
                    compareN, waitedMs);
    return finished ? 0 : 1;
}
