// quillet-bench-panel: how long the control panel keeps the window from answering when a board
// reports many channels. The panel is built offscreen for a board with N channels of every kind
// (5 x N cells, N up to 255 as a board reports it in one byte) and then filled the way a board's
// replies fill it (states, values, names). Every event the application delivers from its top-level
// loop is timed; the figure is the longest such pass until every cell is there and named, against
// the same figure for a board of (8, 4, 2, 2, 1) channels in the same run.
#include "BenchUtil.h"

#include "untFonts.h"
#include "untIOTCtrlList.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <array>

#include <cstdio>
#include <vector>

namespace {

class TTimedApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (FDepth++ == 0)
            FClock.start();
        const bool done = QApplication::notify(receiver, event);
        if (--FDepth == 0)
            FLongest = std::max(FLongest, double(FClock.nsecsElapsed()) / 1e6);
        return done;
    }
    double FLongest = 0;

private:
    QElapsedTimer FClock;
    int FDepth = 0;
};

struct TFigures {
    double LongestMs = 0; // longest pass, the building one included
    double ReadyMs = 0;   // until every cell is there with its name
    int Cells = 0;
};

// Builds and fills a panel in one pass of the loop, as a board's reply does, then runs the loop
// until the panel is complete.
TFigures Measure(TTimedApp& app, QWidget& host, const std::array<int, 5>& counts, bool whole) {
    auto* list = new TNEV_IOTCtrlList(&host);
    list->resize(TNEV_IOTCtrlList::PanelWidth, 640);
    list->show();
    app.FLongest = 0;
    QElapsedTimer clock;
    clock.start();
    bool ready = false;
    QTimer::singleShot(0, list, [&] {
        list->Add(counts[0], counts[1], counts[2], counts[3], counts[4]);
        if (whole)
            list->BuildRest(); // the panel as it was built before: every cell in this pass
        // As the board's replies fill it, through the list (a cell still to come keeps them).
        for (int i = 0; i < counts[0]; ++i)
            list->SetOutOn(i, i % 2);
        for (int k = 0; k < 5; ++k)
            for (int i = 0; i < counts[k]; ++i)
                list->SetChannelName(TIOTYPE(k), i, {0, 0, QStringLiteral("Channel %1").arg(i + 1)});
        ready = list->Complete();
    });
    while (!ready) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        ready = ready || list->Complete();
    }
    TFigures f;
    f.ReadyMs = double(clock.nsecsElapsed()) / 1e6;
    f.LongestMs = app.FLongest;
    f.Cells = counts[0] + counts[1] + counts[2] + counts[3] + counts[4];
    delete list;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TTimedApp app(argc, argv);
    SetupAppFonts();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The control panel of a board with many channels."));
    parser.addHelpOption();
    const QCommandLineOption channels({QStringLiteral("channels")}, QStringLiteral("Channels of every kind."),
                                      QStringLiteral("N"), QStringLiteral("255"));
    parser.addOption(channels);
    parser.process(app);
    const int n = std::clamp(parser.value(channels).toInt(), 1, 255);
    QWidget host;
    host.resize(800, 680);
    host.show();
    const TFigures small = Measure(app, host, {8, 4, 2, 2, 1}, false);
    const TFigures large = Measure(app, host, {n, n, n, n, n}, false);
    const TFigures once = Measure(app, host, {n, n, n, n, n}, true);
    std::printf("panel: %d cells in %.0f ms, longest pass %.1f ms; all in one pass (as before): longest pass "
                "%.1f ms; %d cells in %.0f ms, longest pass %.1f ms (Qt %s, offscreen, %s)\n",
                large.Cells, large.ReadyMs, large.LongestMs, once.LongestMs, small.Cells, small.ReadyMs,
                small.LongestMs, qVersion(), qPrintable(bench::MachineText()));
    return 0;
}
