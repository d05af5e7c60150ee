// Healing connections: the back-off schedule, which losses are tried again and which wait for the
// user, the reset by a search answer, the cut of a flooding board, and the device list's budget
// of open connections. Peers are scripted servers on 127.0.0.1; the retry clock is the test's.
#include "untIOTDev.h"
#include "untIOTDevList.h"
#include "untReconnect.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

// Retries run when the test says so; every delay asked for is kept.
class TManualScheduler : public TRetryScheduler {
public:
    explicit TManualScheduler(QList<int>* ADelays) : FDelays(ADelays) {}
    void Start(int AMs, std::function<void()> AFire) override {
        FDelays->append(AMs);
        FFire = std::move(AFire);
    }
    void Stop() override { FFire = nullptr; }
    bool Pending() const override { return bool(FFire); }
    std::function<void()> FFire;

private:
    QList<int>* FDelays;
};

// A board or relay on loopback that takes connections one after the other.
struct TPeer {
    QTcpServer Server;
    QPointer<QTcpSocket> Sock;
    quint16 Port = 0;

    TPeer() {
        Server.listen(QHostAddress::LocalHost, 0);
        Port = Server.serverPort();
    }
    ~TPeer() { delete Sock; }
    bool Accept() {
        if (!QTest::qWaitFor([this] { return Server.hasPendingConnections(); }, 5000))
            return false;
        delete Sock;
        Sock = Server.nextPendingConnection();
        return Sock != nullptr;
    }
    QByteArray Read(int bytes) {
        QByteArray got;
        const bool complete = QTest::qWaitFor(
            [&] {
                got += Sock->readAll();
                return got.size() >= bytes;
            },
            5000);
        return complete ? got : QByteArray();
    }
    void Write(const QByteArray& b) {
        Sock->write(b);
        Sock->flush();
    }
    void Drop() {
        Sock->abort();
        delete Sock;
    }
    // Nobody listens any more: attempts are refused.
    void Stop() { Server.close(); }
    bool Restart() { return Server.listen(QHostAddress::LocalHost, Port); }
};

struct TConnRig {
    TPeer Peer;
    TNEV_IOTDevConn Dev;
    QList<int> Delays;
    TManualScheduler* Sched;

    TConnRig() {
        auto s = std::make_unique<TManualScheduler>(&Delays);
        Sched = s.get();
        Dev.setRetryScheduler(std::move(s));
        Dev.setRetryRandom([] { return 0.5; }); // the delays without their spread
        Dev.setLanPort(Peer.Port);
        Dev.setDevIPStr(QStringLiteral("127.0.0.1"));
    }
    bool LanOnline() {
        if (!Peer.Accept() || Peer.Read(7) != "qorvu\r\n")
            return false;
        Peer.Write("OK");
        return QTest::qWaitFor([this] { return Dev.NetState() == TIOTNETSTATE::NET_OK; }, 5000);
    }
    void Fire() {
        auto f = std::exchange(Sched->FFire, {});
        QVERIFY(f);
        f();
    }
    bool Settled(TIOTNETSTATE AState) {
        return QTest::qWaitFor([&] { return Dev.NetState() == AState; }, 5000);
    }
};

} // namespace

class tst_untReconnect : public QObject {
    Q_OBJECT

private slots:
    void schedule_data() {
        QTest::addColumn<double>("random");
        QTest::addColumn<QList<int>>("delays");
        QTest::newRow("middle") << 0.5 << QList<int>{1000, 2000, 4000, 8000, 8000, 8000};
        QTest::newRow("lowest") << 0.0 << QList<int>{800, 1600, 3200, 6400, 6400};
        QTest::newRow("highest") << 0.999999 << QList<int>{1200, 2400, 4800, 9600, 9600};
    }
    void schedule() {
        QFETCH(double, random);
        QFETCH(QList<int>, delays);
        TReconnectBackoff b([random] { return random; });
        QList<int> got;
        for (int i = 0; i < delays.size(); ++i)
            got << b.NextDelayMs();
        QCOMPARE(got, delays);
        b.Reset();
        QCOMPARE(b.NextDelayMs(), delays.first());
    }

    // With the program's own random source every delay stays within 20 % of its step, and the
    // delays of many boards do not coincide.
    void jitterBounds() {
        TReconnectBackoff b;
        QSet<int> firsts;
        for (int n = 0; n < 200; ++n) {
            b.Reset();
            for (int step = 0; step < 6; ++step) {
                const int base = TReconnectBackoff::BaseDelayMs(step);
                const int d = b.NextDelayMs();
                QVERIFY2(d >= base * 0.8 && d <= base * 1.2, qPrintable(QString::number(d)));
                if (step == 0)
                    firsts.insert(d);
            }
        }
        QVERIFY(firsts.size() > 50);
    }

    // A board that was online and is lost is tried again at 1, 2, 4, 8, 8 s until it answers;
    // then the schedule starts again from 1 s.
    void lostBoardComesBack() {
        TConnRig r;
        r.Dev.setNetStyle(TIOTNETSTYLE::NET_LAN);
        QVERIFY(r.LanOnline());
        QVERIFY(r.Delays.isEmpty());
        r.Peer.Stop();
        r.Peer.Drop();
        QVERIFY(r.Settled(TIOTNETSTATE::NET_DISCNNT));
        QTRY_COMPARE(r.Delays, QList<int>({1000}));
        for (int expected : {2000, 4000, 8000, 8000}) {
            r.Fire();
            QVERIFY(r.Settled(TIOTNETSTATE::NET_CNNTFAILED));
            QTRY_COMPARE(r.Delays.last(), expected);
        }
        QVERIFY(r.Peer.Restart());
        r.Fire();
        QVERIFY(r.LanOnline());
        QCOMPARE(r.Dev.RetryAttempts(), 0);
        QVERIFY(!r.Dev.RetryPending());
        // Lost again: the schedule starts from the beginning.
        r.Peer.Drop();
        QVERIFY(r.Settled(TIOTNETSTATE::NET_DISCNNT));
        QTRY_COMPARE(r.Delays.last(), 1000);
    }

    // What is never tried again on its own.
    void noRetry_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("never online, refused") << "refused";
        QTest::newRow("password refused with NO") << "NO";
        QTest::newRow("password refused by a quick drop") << "drop";
        QTest::newRow("the program disconnected it") << "default";
        QTest::newRow("automatic reconnect off") << "off";
    }
    void noRetry() {
        QFETCH(QString, how);
        TConnRig r;
        if (how == "refused") {
            r.Peer.Stop();
            r.Dev.setNetStyle(TIOTNETSTYLE::NET_LAN);
            QVERIFY(r.Settled(TIOTNETSTATE::NET_CNNTFAILED));
        } else {
            r.Dev.setNetStyle(TIOTNETSTYLE::NET_LAN);
            QVERIFY(r.LanOnline());
            if (how == "default") {
                r.Dev.setNetStyle(TIOTNETSTYLE::NET_DEFAULT);
            } else if (how == "off") {
                r.Dev.setAutoReconnect(false);
                r.Peer.Drop();
                QVERIFY(r.Settled(TIOTNETSTATE::NET_DISCNNT));
            } else {
                // Once online, the board is lost and its next login is refused.
                r.Peer.Drop();
                QTRY_VERIFY(r.Dev.RetryPending());
                r.Fire();
                QVERIFY(r.Peer.Accept());
                QCOMPARE(r.Peer.Read(7), QByteArray("qorvu\r\n"));
                if (how == "NO")
                    r.Peer.Write("NO");
                else
                    r.Peer.Drop(); // well within 1200 ms of the login
                QVERIFY(r.Settled(TIOTNETSTATE::NET_PSDERR));
            }
        }
        QTest::qWait(50); // any retry would be scheduled synchronously with the state
        QVERIFY(!r.Dev.RetryPending());
    }

    // A search answer of a board that is away starts an attempt at once, from the start of the
    // schedule; while it is connected nothing happens.
    void searchAnswerResets() {
        TConnRig r;
        r.Dev.setNetStyle(TIOTNETSTYLE::NET_LAN);
        QVERIFY(r.LanOnline());
        r.Dev.SearchAnswered();
        QCOMPARE(r.Dev.NetState(), TIOTNETSTATE::NET_OK);
        r.Peer.Stop();
        r.Peer.Drop();
        QTRY_VERIFY(r.Dev.RetryPending());
        r.Fire();
        QVERIFY(r.Settled(TIOTNETSTATE::NET_CNNTFAILED));
        QTRY_COMPARE(r.Dev.RetryAttempts(), 2);
        QVERIFY(r.Peer.Restart());
        r.Dev.SearchAnswered();
        QVERIFY(!r.Dev.RetryPending());
        QVERIFY(r.LanOnline());
        QCOMPARE(r.Dev.RetryAttempts(), 0);
    }

    // Through the relay each attempt sends a new login block; a refusal of the account waits
    // for the user.
    void relayReconnects() {
        TConnRig r;
        TCloudSession session;
        session.SetAccount(QStringLiteral("demo"));
        session.SetPassword(QStringLiteral("demo"));
        session.Logged = true;
        r.Dev.setRelaySession(session);
        r.Dev.setDevMACStr(QStringLiteral("AA-BB-CC-00-00-01"));
        r.Dev.setNetIPStr(QStringLiteral("127.0.0.1"));
        r.Dev.setNetPort(r.Peer.Port);
        r.Dev.setNetStyle(TIOTNETSTYLE::NET_REMOTE);
        QVERIFY(r.Peer.Accept());
        const QByteArray block = r.Peer.Read(RelayLoginBlockSize);
        QCOMPARE(block, BuildRelayLoginBlock(r.Dev.DevMACBuf(), session));
        r.Peer.Write("$1");
        QVERIFY(r.Settled(TIOTNETSTATE::NET_OK));
        r.Peer.Drop();
        QVERIFY(r.Settled(TIOTNETSTATE::NET_DISCNNT));
        QTRY_VERIFY(r.Dev.RetryPending());
        r.Fire();
        QVERIFY(r.Peer.Accept());
        QCOMPARE(r.Peer.Read(RelayLoginBlockSize), block);
        r.Peer.Write("$3");
        QVERIFY(r.Settled(TIOTNETSTATE::NET_NOPER));
        QTest::qWait(50);
        QVERIFY(!r.Dev.RetryPending());
    }

    // A board that streams bytes unasked is cut off and tried again at the steady pace.
    void floodingBoardIsCut() {
        TConnRig r;
        r.Dev.setFloodLimit(64 * 1024);
        r.Dev.setNetStyle(TIOTNETSTYLE::NET_LAN);
        QVERIFY(r.LanOnline());
        const QByteArray frame = QByteArray::fromHex("AA550004008203018A");
        QByteArray burst;
        while (burst.size() < 256 * 1024)
            burst += frame;
        r.Peer.Write(burst);
        QVERIFY(r.Settled(TIOTNETSTATE::NET_DISCNNT));
        QTRY_VERIFY(r.Dev.RetryPending());
        QCOMPARE(r.Delays.last(), 8000);
        // Back, and still at the steady pace after it floods again.
        r.Fire();
        QVERIFY(r.LanOnline());
        QCOMPARE(r.Dev.RetryAttempts(), int(TReconnectBackoff::StepsMs.size()));
    }
};

// The device list keeps its connections within a budget.
class tst_untReconnectList : public QObject {
    Q_OBJECT

    struct TBoard {
        std::unique_ptr<TPeer> Peer = std::make_unique<TPeer>();
        TUDPRcvRcd Rcd{};
    };
    static TUDPRcvRcd Answer(int n) {
        TUDPRcvRcd r{};
        r.DevType = 1;
        r.DevMAC = {0xAA, 0xBB, 0xCC, 0, 0, quint8(n)};
        r.DevIP = {127, 0, 0, 1};
        return r;
    }

private slots:
    void budgetAndPriority() {
        // Three boards on one loopback port: the list asks for the same address for each.
        TPeer peer;
        TNEV_IOTDevList list;
        list.setLanPort(peer.Port);
        list.setConnectionBudget(2);
        QStringList messages;
        list.setUi({[&](const QString& t) { messages << t; }, {}, {}});
        for (int n = 1; n <= 3; ++n)
            list.Add(Answer(n));
        QCOMPARE(list.DevCount(), 3);
        QCOMPARE(list.OpenConnections(), 2);
        QVERIFY(!list.DevItems(0)->WaitingForSlot());
        QVERIFY(!list.DevItems(1)->WaitingForSlot());
        QVERIFY(list.DevItems(2)->WaitingForSlot());
        // Removing a connected board lets the waiting one in.
        list.ItemClick(list.Item(0), DevListTag::Remove);
        QCOMPARE(list.DevCount(), 2);
        QTRY_VERIFY(!list.DevItems(1)->WaitingForSlot());
        QTRY_COMPARE(list.OpenConnections(), 2);
        // A fourth board waits; clicked, it takes the place of the one idle longest.
        list.Add(Answer(4));
        TNEV_IOTDevConn* waiting = list.DevItems(2);
        QVERIFY(waiting->WaitingForSlot());
        TNEV_IOTDevConn* busy = list.DevItems(1);
        QTest::qWait(5);
        busy->Touch(); // the other open board was idle longer
        list.ItemClick(list.Item(2), DevListTag::Device);
        QCOMPARE(messages.value(0), QStringLiteral("The device is connecting!"));
        QVERIFY(!waiting->WaitingForSlot());
        QVERIFY(waiting->HoldsSocket());
        QVERIFY(list.DevItems(0)->WaitingForSlot());
        QCOMPARE(list.DevItems(0)->NetState(), TIOTNETSTATE::NET_DISCNNT);
        QVERIFY(!busy->WaitingForSlot());
        QCOMPARE(list.OpenConnections(), 2);
    }

    // A removed board is not tried again.
    void removalStopsRetries() {
        TPeer peer;
        TNEV_IOTDevList list;
        list.setLanPort(peer.Port);
        list.Add(Answer(1));
        QVERIFY(peer.Accept());
        QCOMPARE(peer.Read(7), QByteArray("qorvu\r\n"));
        peer.Write("OK");
        QTRY_COMPARE(list.DevItems(0)->NetState(), TIOTNETSTATE::NET_OK);
        peer.Drop();
        QTRY_VERIFY(list.DevItems(0)->RetryPending());
        QPointer<TNEV_IOTDevConn> conn = list.DevItems(0);
        list.ItemClick(list.Item(0), DevListTag::Remove);
        QCOMPARE(list.DevCount(), 0);
        QVERIFY(conn);
        QVERIFY(!conn->RetryPending());
        QTRY_VERIFY(conn.isNull());
    }

    // The row follows the state however many others listen to the connection.
    void rowFollowsStateBesideOtherListeners() {
        TPeer peer;
        TNEV_IOTDevList list;
        list.setLanPort(peer.Port);
        list.Add(Answer(1));
        TNEV_IOTDevConn* conn = list.DevItems(0);
        QStringList other;
        QObject listener;
        QObject::connect(conn, &TNEV_IOTDevConn::stateChanged, &listener,
                         [&](TIOTNETSTYLE, TIOTNETSTATE s) { other << NetStateText(s); });
        conn->OnIOTDevState = [](TIOTNETSTYLE, TIOTNETSTATE) {}; // a one-handler user as well
        QSignalSpy rows(&list, &TNEV_IOTDevList::itemChanged);
        QVERIFY(peer.Accept());
        QCOMPARE(peer.Read(7), QByteArray("qorvu\r\n"));
        peer.Write("OK");
        QTRY_COMPARE(conn->NetState(), TIOTNETSTATE::NET_OK);
        rows.clear();
        peer.Drop();
        QTRY_COMPARE(conn->NetState(), TIOTNETSTATE::NET_DISCNNT);
        QVERIFY(rows.count() >= 1);
        QVERIFY(other.contains(QStringLiteral("Disconnected")));
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        tst_untReconnect t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        tst_untReconnectList t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "tst_untReconnect.moc"
