// A crowded and hostile board world never takes the window down: offscreen, on a virtual LAN
// (tools/virtual-lan) with 1,200 real boards and one more that floods its connection, while the
// process runs under an open-files limit of 1024. Every row ends the same way: the window answers
// clicks, shows no box, closes, and leaves a program.ini with exactly the boards it listed.
// Started by ctest, the program starts the virtual LAN and runs itself again inside its "pc"
// namespace; without root it says so and exits with VirtualLanSkipStatus (reported as skipped).
#include "VirtualLan.h"
#include "WindowLan.h"

#include "untDevEvents.h"
#include "untIOTCtrlList.h"
#include "untIOTDevList.h"
#include "untImage.h"
#include "untTCPClient.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* InsideVar = "QUILLET_E2E_HOSTILE_INSIDE";
constexpr int CrowdBoards = 1200;
constexpr int StoredBoards = 5000;
constexpr rlim_t FilesLimit = 1024;

// The flooding board runs in a simulator of its own, answering the search on a port of its own,
// so that only the window of its row finds it.
constexpr quint16 FloodSearchPort = 1911;
constexpr const char* FloodMac = "5C-CF-7F-0F-00-01";
// A search port nothing answers on: rows that need no board.
constexpr quint16 SilentSearchPort = 1919;

enum class THostile { Crowd, Flood, StoredRestart, OversizedCount };

int OpenDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

QByteArray ReadIni(const QString& folder) {
    QFile f(folder + QStringLiteral("/program.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Board records of program.ini, and what its DevListCount says (-1: none).
int IniRecords(const QByteArray& ini) {
    static const QRegularExpression re(QStringLiteral("^MAC="), QRegularExpression::MultilineOption);
    return int(QString::fromUtf8(ini).count(re));
}
int IniCount(const QByteArray& ini) {
    static const QRegularExpression re(QStringLiteral("^DevListCount=(\\d+)$"),
                                       QRegularExpression::MultilineOption);
    const auto m = re.match(QString::fromUtf8(ini));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString StoredMac(int i) {
    return QStringLiteral("02-51-4C-%1-%2-%3")
        .arg(i >> 16, 2, 16, QLatin1Char('0'))
        .arg((i >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg(i & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Waits in a real event loop, as the program runs: QTest::qWaitFor sleeps between its passes,
// which would slow a flood down to what it lets through and give a click time it never has.
template <typename F> bool Spin(F done, int ms) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    poll.start(20);
    loop.exec();
    return done();
}

// Every descriptor the process may still open, held until this goes.
class TExhaustedFiles {
public:
    TExhaustedFiles() {
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            FFds.push_back(fd);
        FErrno = errno;
    }
    ~TExhaustedFiles() {
        for (const int fd : FFds)
            ::close(fd);
    }
    bool Exhausted() const { return FErrno == EMFILE; }

private:
    std::vector<int> FFds;
    int FErrno = 0;
};

} // namespace

Q_DECLARE_METATYPE(THostile)

class tst_e2e_hostile : public QObject {
    Q_OBJECT

    std::shared_ptr<TRecordingMessages> FMsgs;
    std::unique_ptr<QProcess> FFloodSim;

    std::unique_ptr<Tfrm_Main> Open(const QString& folder, quint16 searchPort, int windowMs = 1500) {
        TMainEnv env = VirtualLanEnv(folder, FMsgs, windowMs);
        env.SearchTargetPort = searchPort;
        env.RouterTargetPort = SilentSearchPort;
        auto w = std::make_unique<Tfrm_Main>(std::move(env));
        w->show();
        return w;
    }
    static bool Idle(const Tfrm_Main& w) {
        return w.findChild<QWidget*>(QStringLiteral("img_Searching_back"))->isHidden();
    }
    static TIOTDevItem* Item(const Tfrm_Main& w, const QString& mac) {
        const int i = w.DevicePage()->DevList()->IndexOfMAC(mac);
        return i < 0 ? nullptr : w.DevicePage()->DevList()->Item(i);
    }
    static bool Read(const Tfrm_Main& w, const TIOTDevItem* item) {
        return item && w.DevicePage()->DevEvents()->Selected() == item->Conn() &&
               !w.DevicePage()->DevEvents()->ChainRunning() && w.DevicePage()->CtrlList()->Appeared() &&
               !w.DevicePage()->CtrlList()->isSliding();
    }
    // A click on a tab of the side bar that arrives as a user's does: through the event queue,
    // handled whenever the window gets to it.
    static void PostClick(QWidget* target) {
        const QPointF at = QRectF(target->rect()).center();
        const QPointF global = target->mapToGlobal(at);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                target, new QMouseEvent(type, at, global, Qt::LeftButton,
                                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                        Qt::NoModifier));
    }
    static bool ClickTab(Tfrm_Main& w, int tag, const char* name) {
        if (!Spin([&] { return !w.Sliding(); }, 10000))
            return false;
        PostClick(w.findChild<QWidget*>(QLatin1String(name)));
        return Spin([&] { return w.NowMainPage() == tag && !w.Sliding(); }, 10000);
    }

    // Before the window of the row opens: what its settings folder holds.
    void Seed(THostile kind, const QString& folder) {
        if (kind == THostile::StoredRestart) {
            // The first window is given the boards and writes them when it closes.
            TIniDevs devs;
            for (int i = 0; i < StoredBoards; ++i) {
                TIniDev d;
                d.Name = QStringLiteral("Board %1").arg(i + 1);
                d.MAC = StoredMac(i);
                devs.append(d);
            }
            auto first = Open(folder, SilentSearchPort);
            QVERIFY(Spin([&] { return Idle(*first); }, 10000));
            first->DevicePage()->DevList()->Add(devs);
            QCOMPARE(first->DevicePage()->DevList()->DevCount(), StoredBoards);
            first->close();
            first.reset();
            QCOMPARE(IniCount(ReadIni(folder)), StoredBoards);
        } else if (kind == THostile::OversizedCount) {
            // Edited by hand: the count promises ten boards, three records are there.
            QFile f(folder + QStringLiteral("/program.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[System]\nDevListCount=10\n"
                    "[Device0]\nName=Lab\nMAC=5C-CF-7F-01-02-0A\n"
                    "[Device1]\nName=Kitchen\nMAC=5C-CF-7F-01-02-0B\n"
                    "[Device2]\nName=Garden\nMAC=5C-CF-7F-01-02-0C\n");
        }
    }

    // 1,200 boards answer; at most the budget of them is connected, a board beyond it connects
    // when selected, and a save with every descriptor taken fails without a box and is made by
    // the next one.
    void Crowd(Tfrm_Main& w, const QString& folder) {
        TNEV_IOTDevList* list = w.DevicePage()->DevList();
        const int budget = list->ConnectionBudget();
        QCOMPARE(budget, ConnectionBudgetFor(int(FilesLimit)));
        int most = 0;
        const auto online = [&] {
            most = std::max(most, list->OpenConnections());
            int n = 0;
            for (int i = 0; i < list->DevCount(); ++i)
                n += list->DevItems(i)->NetState() == TIOTNETSTATE::NET_OK;
            return n;
        };
        QVERIFY2(
            Spin([&] { return Idle(w) && list->DevCount() == CrowdBoards && online() >= budget; }, 90000),
            qPrintable(QStringLiteral("%1 boards listed, %2 online").arg(list->DevCount()).arg(online())));
        QVERIFY2(most <= budget,
                 qPrintable(QStringLiteral("%1 connections open, budget %2").arg(most).arg(budget)));
        QVERIFY(OpenDescriptors() < int(FilesLimit));
        QTRY_COMPARE_WITH_TIMEOUT(IniCount(ReadIni(folder)), CrowdBoards, 10000);

        // A board left waiting is selected: it takes a place and its panel is read.
        TIOTDevItem* waiting = nullptr;
        for (int i = 0; i < list->DevCount() && !waiting; ++i)
            if (list->DevItems(i)->WaitingForSlot())
                waiting = list->Item(i);
        QVERIFY(waiting);
        // The first click lets it in ("The device is connecting!"), the second selects it.
        list->ItemClick(waiting, DevListTag::Device);
        QCOMPARE(FMsgs->Messages, QStringList{LangText(QStringLiteral("The device is connecting!"))});
        FMsgs->Messages.clear();
        QVERIFY(Spin([&] { return waiting->Conn()->NetState() == TIOTNETSTATE::NET_OK; }, 20000));
        QVERIFY(list->OpenConnections() <= budget);
        list->ItemClick(waiting, DevListTag::Device);
        QVERIFY2(Spin([&] { return Read(w, waiting); }, 20000),
                 qPrintable(QStringLiteral("state %1, selected %2, chain %3, panel %4")
                                .arg(waiting->Conn()->StateText())
                                .arg(w.DevicePage()->DevEvents()->Selected() == waiting->Conn())
                                .arg(w.DevicePage()->DevEvents()->ChainRunning())
                                .arg(w.DevicePage()->CtrlList()->Appeared())));
        QCOMPARE(waiting->Conn()->NetState(), TIOTNETSTATE::NET_OK);
        QVERIFY(list->OpenConnections() <= budget);

        // No descriptor left: the save fails quietly, and the window still answers a click.
        QVERIFY(QFile::remove(folder + QStringLiteral("/program.ini")));
        {
            TExhaustedFiles taken;
            QVERIFY(taken.Exhausted());
            list->OnIOTListSave(list->GetIniDevs());
            QCoreApplication::sendPostedEvents(&w, QEvent::MetaCall);
            QVERIFY(ReadIni(folder).isEmpty());
            QVERIFY(ClickTab(w, TAB_USER, "img_Setting"));
            QVERIFY(ClickTab(w, TAB_DEVICE, "img_Dev"));
            QVERIFY2(FMsgs->Messages.isEmpty(), qPrintable(FMsgs->Messages.join('|')));
        }
        list->OnIOTListSave(list->GetIniDevs());
        QTRY_COMPARE_WITH_TIMEOUT(IniCount(ReadIni(folder)), CrowdBoards, 10000);
    }

    // The flooding board is selected and streams replies unasked. Cut-off is held back while the
    // click is made, so that the click is shown to be handled during the flood, not after it.
    void FloodBeforeClick(Tfrm_Main& w, QPointer<TNEV_IOTDevConn>& conn) {
        QVERIFY2(Spin([&] { return conn && conn->NetState() == TIOTNETSTATE::NET_OK && Idle(w); }, 15000),
                 qPrintable(QStringLiteral("listed %1, state %2")
                                .arg(w.DevicePage()->DevList()->DevCount())
                                .arg(conn ? conn->StateText() : QString())));
        QCOMPARE(conn->DevMACStr(), QLatin1String(FloodMac));
        w.DevicePage()->DevList()->ItemClick(Item(w, QLatin1String(FloodMac)), DevListTag::Device);
        QVERIFY(Spin([&] { return w.DevicePage()->DevEvents()->Selected() == conn; }, 10000));
        QVERIFY(Spin(
            [&] { return conn->TCPClient()->BytesReceived() > 4 * TNEV_IOTDevConn::FloodBytesPerSecond; },
            20000));
        QCOMPARE(conn->NetState(), TIOTNETSTATE::NET_OK);
    }

private slots:
    void initTestCase() {
        QString why;
        if (!qEnvironmentVariableIsSet(InsideVar) || !OnlyVirtualLanInterfaces(&why))
            QFAIL(qPrintable(QStringLiteral("refusing to run outside the virtual LAN: ") + why));
        rlimit lim{};
        QVERIFY(getrlimit(RLIMIT_NOFILE, &lim) == 0);
        QCOMPARE(lim.rlim_cur, FilesLimit);
        QCOMPARE(lim.rlim_max, FilesLimit);
        FFloodSim = std::make_unique<QProcess>();
        FFloodSim->setStandardErrorFile(qEnvironmentVariable("QUILLET_VLAN_LOG_DIR") +
                                        QStringLiteral("/flood.err"));
        FFloodSim->start(
            QStringLiteral("ip"),
            {"netns", "exec", qEnvironmentVariable("QUILLET_VLAN_NS_LAN"), BOARDSIM, "--listen",
             "10.77.0.2:8899", "--udp-address", "0.0.0.0", "--search-port", QString::number(FloodSearchPort),
             "--no-router", "--board",
             QStringLiteral("mac=%1,name=Flood,out=2,in=0,pwm=0,reg=0,ir=0,flood").arg(FloodMac)});
        QByteArray out;
        QVERIFY(Spin(
            [&] {
                out += FFloodSim->readAllStandardOutput();
                return out.startsWith("ready\n") || out.contains("\nready\n");
            },
            20000));
    }
    void cleanupTestCase() {
        if (FFloodSim) {
            FFloodSim->kill();
            FFloodSim->waitForFinished(5000);
        }
    }

    void init() {
        FMsgs = std::make_shared<TRecordingMessages>();
        CloudSession.Clear();
    }

    void hostileWorld_data() {
        QTest::addColumn<THostile>("kind");
        QTest::addColumn<int>("searchPort");
        QTest::addColumn<int>("listed"); // boards in the window and in program.ini at the end
        const int lanPort = qEnvironmentVariableIntValue("QUILLET_VLAN_SEARCH_PORT");
        QTest::newRow("1200 boards under 1024 open files") << THostile::Crowd << lanPort << CrowdBoards;
        QTest::newRow("a selected board floods") << THostile::Flood << int(FloodSearchPort) << 1;
        QTest::newRow("5000 stored boards across a restart")
            << THostile::StoredRestart << int(SilentSearchPort) << StoredBoards;
        QTest::newRow("DevListCount beyond the records")
            << THostile::OversizedCount << int(SilentSearchPort) << 3;
    }

    void hostileWorld() {
        QFETCH(THostile, kind);
        QFETCH(int, searchPort);
        QFETCH(int, listed);
        QTemporaryDir dir;
        Seed(kind, dir.path());
        if (QTest::currentTestFailed())
            return;

        auto w = Open(dir.path(), quint16(searchPort), kind == THostile::Crowd ? 3000 : 1500);
        TNEV_IOTDevList* list = w->DevicePage()->DevList();
        // The flooding board is let flood until the click is made (see FloodBeforeClick).
        QPointer<TNEV_IOTDevConn> flood;
        // Its row is made before the answer fills it in: the row's board is the only one found.
        connect(list, &TNEV_IOTDevList::itemsInserted, w.get(), [&](int first, int count) {
            if (kind == THostile::Flood && first == 0 && count == 1) {
                flood = list->DevItems(0);
                flood->setFloodLimit(0);
            }
        });
        switch (kind) {
        case THostile::Crowd:
            Crowd(*w, dir.path());
            break;
        case THostile::Flood:
            FloodBeforeClick(*w, flood);
            break;
        case THostile::StoredRestart:
        case THostile::OversizedCount:
            QVERIFY(Spin([&] { return Idle(*w); }, 10000));
            break;
        }
        if (QTest::currentTestFailed())
            return;

        // The window answers clicks: the User tab and back. For the flooding board, what its
        // connection was doing at the moment the click was handled.
        TIOTNETSTATE stateAtClick = TIOTNETSTATE::NET_DISCNNT;
        qint64 bytesAtClick = -1;
        auto* userTab = w->findChild<TImage*>(QStringLiteral("img_Setting"));
        connect(userTab, &TImage::clicked, w.get(), [&] {
            if (flood) {
                stateAtClick = flood->NetState();
                bytesAtClick = flood->TCPClient()->BytesReceived();
            }
        });
        QVERIFY(ClickTab(*w, TAB_USER, "img_Setting"));
        QVERIFY(ClickTab(*w, TAB_DEVICE, "img_Dev"));

        if (kind == THostile::Flood) {
            // Handled on the flooding connection, which went on flooding afterwards.
            QCOMPARE(stateAtClick, TIOTNETSTATE::NET_OK);
            QVERIFY(Spin(
                [&] {
                    return flood->TCPClient()->BytesReceived() >
                           bytesAtClick + TNEV_IOTDevConn::FloodBytesPerSecond;
                },
                10000));
            QCOMPARE(flood->NetState(), TIOTNETSTATE::NET_OK);
            // With the bound back, the board is cut off for flooding and tried again later.
            flood->setFloodLimit(TNEV_IOTDevConn::FloodBytesPerSecond);
            const qint64 bytesAtLimit = flood->TCPClient()->BytesReceived();
            QVERIFY2(Spin([&] { return flood->NetState() != TIOTNETSTATE::NET_OK; }, 10000),
                     qPrintable(QStringLiteral("%1 bytes since")
                                    .arg(flood->TCPClient()->BytesReceived() - bytesAtLimit)));
            QVERIFY(flood->RetryPending());
            QVERIFY(!flood->HoldsSocket());
            QVERIFY(flood->StateText() != QLatin1String("Device Online"));
        }
        QCOMPARE(list->DevCount(), listed);
        if (kind == THostile::StoredRestart)
            for (const int i : {0, 4095, 4096, StoredBoards - 1})
                QCOMPARE(list->DevItems(i)->DevMACStr(), StoredMac(i));
        if (kind == THostile::OversizedCount)
            QCOMPARE(list->IndexOfMAC(QStringLiteral("FF-FF-FF-FF-FF-FF")), -1);
        QVERIFY2(FMsgs->Messages.isEmpty(), qPrintable(FMsgs->Messages.join('|')));

        // It closes (and destroying it returns), having written what it listed.
        w->close();
        w.reset();
        const QByteArray ini = ReadIni(dir.path());
        QCOMPARE(IniCount(ini), listed);
        QCOMPARE(IniRecords(ini), listed);
        QVERIFY(!ini.contains("FF-FF-FF-FF-FF-FF"));
        QVERIFY(!ini.contains("FF FF FF FF FF FF"));
        QVERIFY2(FMsgs->Messages.isEmpty(), qPrintable(FMsgs->Messages.join('|')));
    }
};

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet(InsideVar)) {
        // The boards need more descriptors than the window is given: the limit is set inside.
        const QStringList lan{"--boardsim", BOARDSIM, "--count", QString::number(CrowdBoards)};
        return RunInVirtualLan("tst_e2e_hostile", InsideVar, lan, argc, argv);
    }
    // A user's usual limit, soft and hard, so that the window cannot raise it.
    const rlimit lim{FilesLimit, FilesLimit};
    if (setrlimit(RLIMIT_NOFILE, &lim) != 0) {
        std::perror("tst_e2e_hostile: setrlimit");
        return 1;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("quillet.*.debug=false"));
    QApplication app(argc, argv);
    tst_e2e_hostile test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_hostile.moc"
