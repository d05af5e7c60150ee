// Boards that drop come back by themselves: the window offscreen on a virtual LAN (tools/virtual-lan)
// whose simulators this test kills and starts again, takes down the link of, and gives a new
// password, and the rows and the panel followed through each fault to the board's real state,
// without a click. The relay's restart is followed by the device list of the same program. Started
// by ctest, the program starts the virtual LAN and runs itself again inside its "pc" namespace;
// without root it says so and exits with VirtualLanSkipStatus (reported as skipped).
#include "VirtualLan.h"
#include "WindowLan.h"

#include "untDevEvents.h"
#include "untIOTCtrlList.h"
#include "untIOTDevList.h"
#include "untIOTDevListView.h"
#include "untIOTOutCtrl.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

constexpr const char* InsideVar = "QUILLET_E2E_RECONNECT_INSIDE";

struct TSimBoard {
    const char* Mac;
    const char* Keys;
};

namespace B {
constexpr TSimBoard Lab{"5C-CF-7F-0D-00-01", "name=Lab,out=4,in=2,pwm=0,reg=0,ir=0"};
constexpr TSimBoard Kitchen{"5C-CF-7F-0D-00-02", "name=Kitchen,out=2,in=0,pwm=0,reg=0,ir=0"};
constexpr TSimBoard Garden{"5C-CF-7F-0D-00-03", "name=Garden,out=2,in=1,pwm=0,reg=0,ir=0"};
} // namespace B

const TSimBoard* const Boards[] = {&B::Lab, &B::Kitchen, &B::Garden};

// Every log line the boards wrote, the first copy's and the restarted ones'.
QStringList BoardLog() {
    QStringList lines;
    const QDir dir(qEnvironmentVariable("QUILLET_VLAN_LOG_DIR"));
    QStringList files{QStringLiteral("boardsim.err")};
    files += dir.entryList({QStringLiteral("quillet-boardsim-restart-*.err")}, QDir::Files,
                           QDir::Time | QDir::Reversed);
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            lines += QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    return lines;
}

int CountLines(const TSimBoard& b, const QString& what) {
    int n = 0;
    for (const QString& l : BoardLog())
        if (l.contains(QLatin1String(b.Mac), Qt::CaseInsensitive) && l.contains(what))
            ++n;
    return n;
}

// Request codes the board took since log line `from` of its own.
QStringList Codes(const TSimBoard& b) {
    static const QRegularExpression re("< ([0-9a-f]{2})[0-9a-f ]* >");
    QStringList r;
    for (const QString& l : BoardLog())
        if (l.contains(QLatin1String(b.Mac), Qt::CaseInsensitive))
            if (const auto m = re.match(l); m.hasMatch())
                r << m.captured(1);
    return r;
}

} // namespace

class tst_e2e_reconnect : public QObject {
    Q_OBJECT

    std::shared_ptr<TRecordingMessages> FMsgs;
    std::unique_ptr<QTemporaryDir> FDir;
    TLanSim FBoards{QStringLiteral("quillet-boardsim")};
    TLanSim FRelay{QStringLiteral("quillet-relaysim")};

    std::unique_ptr<Tfrm_Main> Open() {
        auto w = std::make_unique<Tfrm_Main>(VirtualLanEnv(FDir->path(), FMsgs));
        w->show();
        return w;
    }
    static TIOTDevItem* Item(const Tfrm_Main& w, const TSimBoard& b) {
        const int i = w.DevicePage()->DevList()->IndexOfMAC(QLatin1String(b.Mac));
        return i < 0 ? nullptr : w.DevicePage()->DevList()->Item(i);
    }
    static TIOTNETSTATE State(const Tfrm_Main& w, const TSimBoard& b) {
        const TIOTDevItem* item = Item(w, b);
        return item ? item->Conn()->NetState() : TIOTNETSTATE::NET_DISCNNT;
    }
    // What the board's row says now.
    static QString RowText(const Tfrm_Main& w, const TSimBoard& b) {
        const TIOTDevItem* item = Item(w, b);
        return item ? item->Conn()->StateText() : QString();
    }
    static bool WaitState(const Tfrm_Main& w, const TSimBoard& b, TIOTNETSTATE s, int ms = 15000) {
        return QTest::qWaitFor([&] { return State(w, b) == s; }, ms);
    }
    static bool Idle(const Tfrm_Main& w) {
        return w.findChild<QWidget*>(QStringLiteral("img_Searching_back"))->isHidden();
    }
    static bool Read(const Tfrm_Main& w, const TSimBoard& b) {
        const TIOTDevItem* item = Item(w, b);
        return item && w.DevicePage()->DevEvents()->Selected() == item->Conn() &&
               !w.DevicePage()->DevEvents()->ChainRunning() && w.DevicePage()->CtrlList()->Appeared() &&
               !w.DevicePage()->CtrlList()->isSliding();
    }
    static bool Select(Tfrm_Main& w, const TSimBoard& b) {
        if (!QTest::qWaitFor([&] { return State(w, b) == TIOTNETSTATE::NET_OK && Idle(w); }, 15000))
            return false;
        w.DevicePage()->DevList()->ItemClick(Item(w, b), DevListTag::Device);
        return QTest::qWaitFor([&] { return Read(w, b); }, 15000);
    }
    static bool ClosePanel(Tfrm_Main& w) {
        w.DevicePage()->DevList()->DoListClick(-1, DevListTag::Panel);
        return QTest::qWaitFor(
            [&] {
                return !w.DevicePage()->CtrlList()->Appeared() && !w.DevicePage()->CtrlList()->isSliding();
            },
            10000);
    }
    static bool OutputShown(const Tfrm_Main& w, int index, bool on) {
        const TNEV_IOTCtrlList* panel = w.DevicePage()->CtrlList();
        const TNEV_IOTOutCtrl* cell = panel->OutItems(index);
        return cell && cell->isOn() == on;
    }
    static void Shoot(Tfrm_Main& w, const QString& name) {
        const QString dir = QStringLiteral(SHOT_DIR);
        QDir().mkpath(dir);
        for (const bool cn : {false, true}) {
            w.img_MainSettingClick(cn ? TAB_CN : TAB_EN);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
            QCoreApplication::processEvents();
            const QString base = QStringLiteral("%1/e2e-reconnect-%2-%3").arg(dir, name, cn ? "cn" : "en");
            QVERIFY(w.grab().save(base + QStringLiteral(".png")));
            // The same window drawn at twice the scale, as on a high-density screen.
            QImage twice(w.size() * 2, QImage::Format_ARGB32_Premultiplied);
            twice.setDevicePixelRatio(2);
            twice.fill(Qt::transparent);
            w.render(&twice);
            QVERIFY(twice.save(base + QStringLiteral("-2x.png")));
        }
        w.img_MainSettingClick(TAB_EN);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    }

private slots:
    void initTestCase() {
        QString why;
        if (!qEnvironmentVariableIsSet(InsideVar) || !OnlyVirtualLanInterfaces(&why))
            QFAIL(qPrintable(QStringLiteral("refusing to run outside the virtual LAN: ") + why));
    }

    void init() {
        FMsgs = std::make_shared<TRecordingMessages>();
        FDir = std::make_unique<QTemporaryDir>();
        CloudSession.Clear();
    }

    // The whole board process killed (a power failure) and started again 3 s later with its
    // outputs off: every row says so while it is away, whether its board is selected, was
    // selected before or never was, and all come back; the selected board is read again and
    // its panel shows the outputs off, in the cells it had.
    void boardKilledAndStartedAgain() {
        auto w = Open();
        QVERIFY(Select(*w, B::Kitchen));
        QVERIFY(ClosePanel(*w));
        // The User page and back, as a user looks around before the fault.
        for (const int tab : {TAB_USER, TAB_DEVICE}) {
            w->img_MainSettingClick(tab);
            QTRY_VERIFY_WITH_TIMEOUT(!w->Sliding(), 5000);
        }
        QVERIFY(Select(*w, B::Lab));
        w->DevicePage()->DevEvents()->SwitchOutput(1, false);
        QTRY_VERIFY_WITH_TIMEOUT(OutputShown(*w, 1, true), 5000);
        const TNEV_IOTCtrlList* panel = w->DevicePage()->CtrlList();
        // A rebuilt panel would free its cells.
        const QPointer<const QObject> cellBefore = panel->OutItems(1);
        QSignalSpy rows(w->DevicePage()->DevList(), &TNEV_IOTDevList::itemChanged);

        QVERIFY(FBoards.Kill());
        for (const TSimBoard* b : Boards)
            QVERIFY2(QTest::qWaitFor([&] { return State(*w, *b) != TIOTNETSTATE::NET_OK; }, 15000), b->Mac);
        // Each row was redrawn for its change and reads the state of the last failure.
        for (const TSimBoard* b : Boards) {
            QVERIFY(rows.count() > 0);
            QVERIFY2(RowText(*w, *b) == QLatin1String("Disconnected") ||
                         RowText(*w, *b) == QLatin1String("Connect failed") ||
                         RowText(*w, *b) == QLatin1String("Connecting..."),
                     qPrintable(RowText(*w, *b)));
            QVERIFY(Item(*w, *b)->Conn()->RetryPending() || Item(*w, *b)->Conn()->HoldsSocket());
        }
        Shoot(*w, QStringLiteral("away"));
        // A command clicked while the board is away is not kept for later.
        FMsgs->Messages.clear();
        w->DevicePage()->DevEvents()->SwitchOutput(2, false);
        QCOMPARE(FMsgs->Messages, QStringList{QStringLiteral("The device is disconnected!")});
        FMsgs->Messages.clear();

        QTest::qWait(3000); // the board stays away for 3 s
        const int codesBefore = int(Codes(B::Lab).size());
        QVERIFY(FBoards.Start());
        // At most the 8 s step and its spread after the board listens again.
        for (const TSimBoard* b : Boards)
            QVERIFY2(WaitState(*w, *b, TIOTNETSTATE::NET_OK, 12000), b->Mac);
        for (const TSimBoard* b : Boards)
            QCOMPARE(RowText(*w, *b), QStringLiteral("Device Online"));
        // The selected board was read again, and shows its outputs off, in the same cells.
        QTRY_VERIFY_WITH_TIMEOUT(Read(*w, B::Lab), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(Codes(B::Lab).mid(codesBefore).join(' '), QStringLiteral("7e 0a 14 63"),
                                  10000);
        QVERIFY(OutputShown(*w, 1, false));
        QVERIFY(cellBefore);
        QCOMPARE(static_cast<const QObject*>(panel->OutItems(1)), cellBefore.data());
        QVERIFY2(FMsgs->Messages.isEmpty(), qPrintable(FMsgs->Messages.join('|')));
        Shoot(*w, QStringLiteral("back"));
    }

    // The boards' link down for 5 s and up again: the boards are online afterwards and answer
    // the window's commands.
    void linkDownAndUp() {
        auto w = Open();
        QVERIFY(Select(*w, B::Lab));
        const QString ns = qEnvironmentVariable("QUILLET_VLAN_NS_LAN");
        QCOMPARE(QProcess::execute(QStringLiteral("ip"), {"-n", ns, "link", "set", "veth-lan", "down"}), 0);
        QTest::qWait(5000);
        QCOMPARE(QProcess::execute(QStringLiteral("ip"), {"-n", ns, "link", "set", "veth-lan", "up"}), 0);
        for (const TSimBoard* b : Boards)
            QVERIFY2(WaitState(*w, *b, TIOTNETSTATE::NET_OK, 20000), b->Mac);
        QTRY_VERIFY_WITH_TIMEOUT(Read(*w, B::Lab), 15000);
        const bool was = w->DevicePage()->CtrlList()->OutItems(0)->isOn();
        w->DevicePage()->DevEvents()->SwitchOutput(0, was);
        QTRY_VERIFY_WITH_TIMEOUT(OutputShown(*w, 0, !was), 10000);
    }

    // The board's password was changed while it was away: the window asks the user once the
    // row is clicked, and does not try again on its own meanwhile.
    void passwordChangedMeanwhile() {
        auto w = Open();
        QVERIFY(Select(*w, B::Lab));
        QVERIFY(FBoards.Kill());
        QVERIFY(WaitState(*w, B::Lab, TIOTNETSTATE::NET_DISCNNT));
        const int refusedBefore = CountLines(B::Lab, QStringLiteral("login refused"));
        QVERIFY(FBoards.Start({QStringLiteral("--password"), QStringLiteral("n3wpw")}));
        QVERIFY(WaitState(*w, B::Lab, TIOTNETSTATE::NET_PSDERR, 12000));
        QCOMPARE(RowText(*w, B::Lab), QStringLiteral("Password error"));
        QVERIFY(!Item(*w, B::Lab)->Conn()->RetryPending());
        // The other boards have come back (refused as well) in the same time: nothing more is tried.
        QVERIFY(WaitState(*w, B::Kitchen, TIOTNETSTATE::NET_PSDERR, 12000));
        QVERIFY(WaitState(*w, B::Garden, TIOTNETSTATE::NET_PSDERR, 12000));
        QCOMPARE(CountLines(B::Lab, QStringLiteral("login refused")), refusedBefore + 1);
        FMsgs->InputAnswers.push_back(QStringLiteral("n3wpw"));
        QVERIFY(ClosePanel(*w)); // the first click on the list would only close it
        w->DevicePage()->DevList()->ItemClick(Item(*w, B::Lab), DevListTag::Device);
        QCOMPARE(FMsgs->Inputs.size(), size_t(1));
        QVERIFY(WaitState(*w, B::Lab, TIOTNETSTATE::NET_OK));
        QCOMPARE(CountLines(B::Lab, QStringLiteral("login refused")), refusedBefore + 1);
        // Back to the first password for the rows after this one.
        QVERIFY(FBoards.Kill());
        QVERIFY(FBoards.Start());
    }

    // A board removed from the list while it is away is not tried again.
    void removedWhileAway() {
        auto w = Open();
        QVERIFY(WaitState(*w, B::Garden, TIOTNETSTATE::NET_OK));
        QVERIFY(WaitState(*w, B::Lab, TIOTNETSTATE::NET_OK));
        QTRY_VERIFY_WITH_TIMEOUT(Idle(*w), 5000); // the start-up search is over
        QVERIFY(FBoards.Kill());
        QVERIFY(WaitState(*w, B::Garden, TIOTNETSTATE::NET_DISCNNT));
        QTRY_VERIFY_WITH_TIMEOUT(Item(*w, B::Garden)->Conn()->RetryPending(), 5000);
        Shoot(*w, QStringLiteral("rows-away"));
        QPointer<TNEV_IOTDevConn> garden = Item(*w, B::Garden)->Conn();
        w->DevicePage()->DevList()->DoListClick(-1, DevListTag::Del);
        w->DevicePage()->DevList()->ItemClick(Item(*w, B::Garden), DevListTag::Remove);
        QTRY_VERIFY_WITH_TIMEOUT(Item(*w, B::Garden) == nullptr, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(garden.isNull(), 5000);
        const int loginsBefore = CountLines(B::Garden, QStringLiteral("login accepted"));
        QVERIFY(FBoards.Start());
        // Lab comes back on its schedule; Garden, whose schedule was the same, is not asked.
        QVERIFY(WaitState(*w, B::Lab, TIOTNETSTATE::NET_OK, 12000));
        QVERIFY(WaitState(*w, B::Kitchen, TIOTNETSTATE::NET_OK, 12000));
        Shoot(*w, QStringLiteral("rows-back"));
        QTest::qWait(2000);
        QCOMPARE(CountLines(B::Garden, QStringLiteral("login accepted")), loginsBefore);
        QCOMPARE(w->DevicePage()->DevList()->IndexOfMAC(QLatin1String(B::Garden.Mac)), -1);
    }

    // A board reached through the relay: the relay server restarts, and the board is online
    // through it again with a new login.
    void relayRestarted() {
        TCloudSession session;
        session.SetAccount(qEnvironmentVariable("QUILLET_VLAN_RELAY_ACCOUNT"));
        session.SetPassword(qEnvironmentVariable("QUILLET_VLAN_RELAY_PASSWORD"));
        session.Logged = true;
        TNEV_IOTDevList list;
        list.setCloudHost(qEnvironmentVariable("QUILLET_VLAN_RELAY_HOST"),
                          quint16(qEnvironmentVariableIntValue("QUILLET_VLAN_RELAY_PORT")));
        list.setRelaySession(session);
        TDevInfoData rec;
        rec.mac = QLatin1String(B::Garden.Mac);
        rec.name = QStringLiteral("Garden");
        rec._type = QStringLiteral("1");
        QVERIFY(list.Add(rec));
        TNEV_IOTDevConn* conn = list.DevItems(0);
        QCOMPARE(conn->NetStyle(), TIOTNETSTYLE::NET_REMOTE);
        QTRY_COMPARE_WITH_TIMEOUT(conn->NetState(), TIOTNETSTATE::NET_OK, 10000);
        QVERIFY(FRelay.Kill());
        QTRY_COMPARE_WITH_TIMEOUT(conn->NetState() == TIOTNETSTATE::NET_OK, false, 10000);
        QVERIFY(FRelay.Start());
        QTRY_COMPARE_WITH_TIMEOUT(conn->NetState(), TIOTNETSTATE::NET_OK, 12000);
        QCOMPARE(conn->NetStyle(), TIOTNETSTYLE::NET_REMOTE);
    }
};

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet(InsideVar)) {
        // The request log is the boards' debug output: no outside rule may silence it.
        qunsetenv("QT_LOGGING_RULES");
        QStringList lan{"--boardsim", BOARDSIM, "--relaysim", RELAYSIM, "--relay", "--sim-arg=--verbose"};
        for (const TSimBoard* b : Boards)
            lan << "--board"
                << QStringLiteral("mac=%1,%2").arg(QLatin1String(b->Mac), QLatin1String(b->Keys));
        return RunInVirtualLan("tst_e2e_reconnect", InsideVar, lan, argc, argv);
    }
    QLoggingCategory::setFilterRules(QStringLiteral("quillet.*.debug=false"));
    QApplication app(argc, argv);
    tst_e2e_reconnect test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_reconnect.moc"
