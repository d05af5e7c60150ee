// quillet-bench-reconnect: N boards on a virtual LAN, found by a search and logged in through the
// device list; then, cycle after cycle, the boards' process is killed and started again after a
// pause. Printed: the time from the boards listening again until the last one is back online,
// without a click (the back-off) and after a refresh with a search (as the user's refresh button),
// the CPU this process used while every board was away, and open file descriptors and memory
// before and after the cycles. Runs itself inside tools/virtual-lan (needs root; 77 without).
#include "BenchUtil.h"
#include "VirtualLan.h"

#include "untIOTDevList.h"
#include "untIOTUDP.h"

#include <QAbstractEventDispatcher>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* InsideVar = "QUILLET_BENCH_RECONNECT_INSIDE";

int OpenFds() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

int Online(const TNEV_IOTDevList& list) {
    int n = 0;
    for (int i = 0; i < list.DevCount(); ++i)
        n += list.DevItems(i)->NetState() == TIOTNETSTATE::NET_OK;
    return n;
}

void Pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double Median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet(InsideVar)) {
        int boards = 200;
        for (int i = 1; i + 1 < argc; ++i)
            if (QByteArray(argv[i]) == "--boards")
                boards = QByteArray(argv[i + 1]).toInt();
        return RunInVirtualLan("quillet-bench-reconnect", InsideVar,
                               {"--boardsim", QUILLET_BENCH_BOARDSIM, "--count", QString::number(boards)},
                               argc, argv);
    }
    // The dispatcher the window runs with: Qt's own (QT_NO_GLIB=1), unless QT_NO_GLIB is set; an
    // empty QT_NO_GLIB gives GLib's, as the window keeps it under a GTK theme.
    const bool glib = qEnvironmentVariableIsSet("QT_NO_GLIB") && qEnvironmentVariableIsEmpty("QT_NO_GLIB");
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QString why;
    if (!bench::InPrivateNamespace(why)) {
        std::fprintf(stderr, "reconnect: refusing to search outside the virtual LAN: %s\n", qPrintable(why));
        return 1;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("quillet.*.debug=false\nquillet.*.warning=false"));
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({"boards", "boards on the virtual LAN", "N", "200"});
    p.addOption({"cycles", "kill-and-start cycles without a click", "N", "20"});
    p.addOption({"refresh-cycles", "cycles ended by a refresh and a search", "N", "3"});
    p.addOption({"down-ms", "how long the boards stay away", "MS", "3000"});
    p.process(app);
    const int boards = p.value("boards").toInt();
    const int cycles = p.value("cycles").toInt();
    const int refreshCycles = p.value("refresh-cycles").toInt();
    const int downMs = p.value("down-ms").toInt();

    TNEV_IOTDevList list;
    TNEV_IOTUDP udp(quint16(qEnvironmentVariableIntValue("QUILLET_VLAN_SEARCH_PORT")),
                    QHostAddress(qEnvironmentVariable("QUILLET_VLAN_BROADCAST")));
    udp.OnUDPReceive = [&](const TUDPRcvRcd& r) { list.Add(r); };
    const auto search = [&] {
        if (!udp.setActive(true) || !udp.SearchDevice()) {
            std::fprintf(stderr, "reconnect: the search could not be sent: %s\n",
                         qPrintable(udp.ErrorString()));
            std::exit(1);
        }
    };
    const auto waitAll = [&](int timeoutMs) {
        QElapsedTimer t;
        t.start();
        while (Online(list) < boards && t.elapsed() < timeoutMs)
            Pause(5);
        return Online(list) == boards;
    };
    search();
    if (!waitAll(60000)) {
        std::fprintf(stderr, "reconnect: only %d of %d boards online after the search\n", Online(list),
                     boards);
        return 1;
    }
    // Files and memory are compared from the end of the first cycle on, when this program's own
    // copy of the simulator (and its pipes) exists, to the end of the last.
    int fdsBefore = 0;
    long rssBefore = 0;

    TLanSim sim(QStringLiteral("quillet-boardsim"));
    QList<double> backMs, refreshMs, cpuPercent;
    for (int c = 0; c < cycles + refreshCycles; ++c) {
        const bool refresh = c >= cycles;
        if (!sim.Kill()) {
            std::fprintf(stderr, "reconnect: cannot kill the boards\n");
            return 1;
        }
        QElapsedTimer away;
        away.start();
        while (Online(list) > 0 && away.elapsed() < 15000)
            Pause(5);
        // Every board away: what waiting for them costs.
        const double cpu0 = bench::OwnCpuSeconds();
        QElapsedTimer idle;
        idle.start();
        Pause(downMs);
        cpuPercent << 100.0 * (bench::OwnCpuSeconds() - cpu0) / (double(idle.elapsed()) / 1000.0);
        if (!sim.Start()) {
            std::fprintf(stderr, "reconnect: the boards did not start again\n");
            return 1;
        }
        QElapsedTimer back;
        back.start();
        if (refresh) {
            list.RefreshClick();
            search();
        }
        if (!waitAll(30000)) {
            std::fprintf(stderr, "reconnect: cycle %d: %d of %d boards back\n", c + 1, Online(list), boards);
            return 1;
        }
        (refresh ? refreshMs : backMs) << double(back.elapsed());
        if (c == 0) {
            Pause(500);
            fdsBefore = OpenFds();
            rssBefore = long(bench::ResidentKB());
        }
    }
    Pause(500);
    const int fdsAfter = OpenFds();
    const long rssAfter = long(bench::ResidentKB());

    std::printf("reconnect: %d boards, %d cycles of %d ms away; dispatcher %s; %s; load %s\n", boards,
                cycles + refreshCycles, downMs, glib ? "GLib" : "Qt (QT_NO_GLIB=1)",
                qPrintable(bench::MachineText()), qPrintable(bench::LoadAverage()));
    if (!backMs.isEmpty())
        std::printf(
            "  back without a click: median %.0f ms, max %.0f ms over %lld cycles (goal: max <= 9000 ms)\n",
            Median(backMs), *std::max_element(backMs.begin(), backMs.end()), qsizetype(backMs.size()));
    if (!refreshMs.isEmpty())
        std::printf(
            "  back after a refresh: median %.0f ms, max %.0f ms over %lld cycles (goal: max <= 2500 ms)\n",
            Median(refreshMs), *std::max_element(refreshMs.begin(), refreshMs.end()),
            qsizetype(refreshMs.size()));
    std::printf("  CPU while all are away: median %.2f %% of one core, max %.2f %% (goal: < 1 %%)\n",
                Median(cpuPercent), *std::max_element(cpuPercent.begin(), cpuPercent.end()));
    std::printf("  open files: %d after the first cycle, %d after the last; RSS: %ld KiB, %ld KiB (%+ld KiB; "
                "goal: equal "
                "files, < 1024 KiB growth)\n",
                fdsBefore, fdsAfter, rssBefore, rssAfter, rssAfter - rssBefore);
    return 0;
}
