// quillet-bench-settings: what saving and loading a long device list costs. N stored boards are
// written to a temporary program.ini through the settings unit the way the program saves: the
// first save into an empty file, a save with one board renamed, a save with the first board
// removed (every section renumbered), and the start-up load. The floor, measured in the same run:
// the same bytes written to disk the same way (new file, fsync, rename), without the settings
// unit. Prints figures only.
#include "BenchBoards.h"
#include "BenchUtil.h"

#include "untIni.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

const QString Key = QStringLiteral("5CCF7F01020A0000");

double Ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// The disk's share of a save: a new file with these bytes, synced, renamed over the old one.
double FloorWrite(const QString& path, const QByteArray& bytes) {
    QElapsedTimer t;
    t.start();
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || f.write(bytes) != bytes.size())
        return -1;
    ::fsync(f.handle());
    if (!f.commit())
        return -1;
    return Ms(t);
}

struct TSamples {
    std::vector<double> first, renamed, renumbered, load, floor;
};

void Print(const char* what, std::vector<double>& v) {
    std::printf("  %-34s median %7.1f ms   p90 %7.1f ms   min %7.1f ms\n", what, bench::Percentile(v, 50),
                bench::Percentile(v, 90), bench::Percentile(v, 0));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Saving and loading N stored boards through the settings unit, against writing the same\n"
        "bytes to disk in the same way."));
    parser.addHelpOption();
    const QCommandLineOption boardsOpt(QStringLiteral("boards"),
                                       QStringLiteral("Stored boards (default 5000)."), QStringLiteral("N"),
                                       QStringLiteral("5000"));
    const QCommandLineOption roundsOpt(QStringLiteral("rounds"), QStringLiteral("Rounds (default 7)."),
                                       QStringLiteral("R"), QStringLiteral("7"));
    parser.addOptions({boardsOpt, roundsOpt});
    parser.process(app);
    const int boards = std::clamp(parser.value(boardsOpt).toInt(), 2, 1000000);
    const int rounds = std::max(1, parser.value(roundsOpt).toInt());

    const TIniDevs devs = bench::StoredBoards(boards);
    TSamples s;
    qint64 fileBytes = 0;
    for (int r = 0; r < rounds; ++r) {
        QTemporaryDir dir;
        QElapsedTimer t;
        TIniSettings ini(dir.path(), Key);
        ini.IniLoad();
        t.start();
        if (!ini.IniWriteDevs(devs)) {
            std::fprintf(stderr, "quillet-bench-settings: the save failed\n");
            return 1;
        }
        s.first.push_back(Ms(t));

        TIniDevs renamed = devs;
        renamed[boards / 2].Name = QStringLiteral("Renamed %1").arg(r);
        t.restart();
        (void)ini.IniWriteDevs(renamed);
        s.renamed.push_back(Ms(t));

        t.restart();
        (void)ini.IniWriteDevs(renamed.mid(1));
        s.renumbered.push_back(Ms(t));

        t.restart();
        TIniSettings next(dir.path(), Key);
        next.IniLoad();
        s.load.push_back(Ms(t));
        if (next.IniDevs().size() != boards - 1) {
            std::fprintf(stderr, "quillet-bench-settings: %lld boards loaded, %d expected\n",
                         qlonglong(next.IniDevs().size()), boards - 1);
            return 1;
        }

        QFile file(ini.FilePath());
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        fileBytes = bytes.size();
        s.floor.push_back(FloorWrite(dir.filePath(QStringLiteral("floor.ini")), bytes));
    }
    std::printf("settings: %d boards, program.ini %lld KB, %d rounds; load %s; %s\n", boards,
                qlonglong(fileBytes / 1024), rounds, qPrintable(bench::LoadAverage()),
                qPrintable(bench::MachineText()));
    Print("first save into an empty file", s.first);
    Print("save, one board renamed", s.renamed);
    Print("save, first board removed", s.renumbered);
    Print("start-up load", s.load);
    Print("floor: the same bytes, fsync, rename", s.floor);
    const double floor = bench::Percentile(s.floor, 50);
    if (floor > 0)
        std::printf("  ratio to the floor (medians): renamed %.1f, removed %.1f, first %.1f\n",
                    bench::Percentile(s.renamed, 50) / floor, bench::Percentile(s.renumbered, 50) / floor,
                    bench::Percentile(s.first, 50) / floor);
    return 0;
}
