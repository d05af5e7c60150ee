// LAN search on loopback: 127.0.0.1 stands in for the broadcast address and simulated boards are
// UDP sockets on other loopback ports.
#include "untIOTUDP.h"

#include <QNetworkDatagram>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <memory>

namespace {

TUDPRcvRcd Board(quint8 last, quint8 type = 1) {
    TUDPRcvRcd r;
    r.DevType = type;
    r.DevID = 6;
    r.DevIP = {10, 0, 0, last};
    r.DevMAC = {0x5C, 0xCF, 0x7F, 0x01, 0x02, last};
    r.SoftVer = {1, 2};
    r.HardVer = {3, 4};
    const QByteArray name = "Lab";
    std::copy(name.begin(), name.end(), r.DevName.begin());
    return r;
}

QByteArray WithByte(QByteArray b, int index, quint8 value) {
    b[index] = char(value);
    return b;
}

// Recomputes the check byte so that only the field under test is wrong.
QByteArray Resummed(QByteArray b) {
    quint8 sum = 0;
    for (int i = 0; i < b.size() - 1; ++i)
        sum = quint8(sum + quint8(b[i]));
    b[b.size() - 1] = char(quint8(0x100 - sum));
    return b;
}

TSearchInterface Iface(const QString& name, bool up, bool loopback, bool p2p, const QStringList& broadcasts) {
    TSearchInterface i;
    i.Name = name;
    i.Up = up;
    i.Loopback = loopback;
    i.PointToPoint = p2p;
    for (const QString& b : broadcasts)
        i.Broadcasts.append(QHostAddress(b));
    return i;
}

QStringList Texts(const QList<QHostAddress>& addresses) {
    QStringList out;
    for (const QHostAddress& a : addresses)
        out << a.toString();
    return out;
}

} // namespace

Q_DECLARE_METATYPE(QList<TSearchInterface>)

class tst_untIOTUDP : public QObject {
    Q_OBJECT

private slots:
    // Which addresses a search goes to, from a description of the computer's interfaces: no
    // datagram is sent here.
    void searchTargets_data() {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<bool>("everyInterface");
        QTest::addColumn<QList<TSearchInterface>>("interfaces");
        QTest::addColumn<QStringList>("expected");
        const QString all = QStringLiteral("255.255.255.255");
        const auto lo = Iface(QStringLiteral("lo"), true, true, false, {});
        const auto eth = Iface(QStringLiteral("eth0"), true, false, false, {QStringLiteral("192.168.1.255")});
        const auto wifi =
            Iface(QStringLiteral("wlan0"), true, false, false, {QStringLiteral("10.0.255.255")});
        QTest::newRow("one adapter") << QStringList{all} << true << QList<TSearchInterface>{lo, eth}
                                     << QStringList{all, QStringLiteral("192.168.1.255")};
        QTest::newRow("Ethernet and WiFi")
            << QStringList{all} << true << QList<TSearchInterface>{lo, eth, wifi}
            << QStringList{all, QStringLiteral("192.168.1.255"), QStringLiteral("10.0.255.255")};
        QTest::newRow("an interface that is down")
            << QStringList{all} << true
            << QList<TSearchInterface>{Iface(QStringLiteral("eth1"), false, false, false, {"172.16.255.255"}),
                                       wifi}
            << QStringList{all, QStringLiteral("10.0.255.255")};
        QTest::newRow("a point-to-point VPN")
            << QStringList{all} << true
            << QList<TSearchInterface>{Iface(QStringLiteral("tun0"), true, false, true, {"10.8.0.255"}), eth}
            << QStringList{all, QStringLiteral("192.168.1.255")};
        QTest::newRow("loopback with a broadcast address")
            << QStringList{all} << true
            << QList<TSearchInterface>{Iface(QStringLiteral("lo"), true, true, false, {"127.255.255.255"})}
            << QStringList{all};
        QTest::newRow("no IPv4 broadcast (IPv6 only, or none)")
            << QStringList{all} << true
            << QList<TSearchInterface>{Iface(QStringLiteral("wg0"), true, false, false, {}),
                                       Iface(QStringLiteral("eth2"), true, false, false, {"ff02::1"})}
            << QStringList{all};
        QTest::newRow("two addresses on one interface, one shared with another")
            << QStringList{all} << true
            << QList<TSearchInterface>{Iface(QStringLiteral("br0"), true, false, false,
                                             {"192.168.1.255", "192.168.7.255"}),
                                       eth}
            << QStringList{all, QStringLiteral("192.168.1.255"), QStringLiteral("192.168.7.255")};
        QTest::newRow("an interface whose broadcast is the limited one")
            << QStringList{all} << true
            << QList<TSearchInterface>{Iface(QStringLiteral("odd"), true, false, false, {all})}
            << QStringList{all};
        QTest::newRow("only the given addresses")
            << QStringList{QStringLiteral("127.0.0.1")} << false << QList<TSearchInterface>{lo, eth, wifi}
            << QStringList{QStringLiteral("127.0.0.1")};
        QTest::newRow("given addresses once each, in order")
            << QStringList{QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.2"),
                           QStringLiteral("127.0.0.3")}
            << false << QList<TSearchInterface>{} << QStringList{"127.0.0.3", "127.0.0.2"};
        QTest::newRow("no interfaces at all")
            << QStringList{all} << true << QList<TSearchInterface>{} << QStringList{all};
    }
    void searchTargets() {
        QFETCH(QStringList, given);
        QFETCH(bool, everyInterface);
        QFETCH(QList<TSearchInterface>, interfaces);
        QFETCH(QStringList, expected);
        TSearchTargets targets;
        for (const QString& g : given)
            targets.Addresses.append(QHostAddress(g));
        targets.EveryInterface = everyInterface;
        QCOMPARE(Texts(SearchTargetAddresses(targets, interfaces)), expected);
    }

    // The program's default goes everywhere; the computer's interfaces are only looked at here,
    // nothing is sent (the object is never bound).
    void theDefaultGoesToEveryInterface() {
        TNEV_IOTUDP udp;
        QVERIFY(udp.SearchTargets().EveryInterface);
        QCOMPARE(udp.BroadcastAddress(), QHostAddress(QHostAddress::Broadcast));
        QCOMPARE(udp.TargetAddresses(),
                 SearchTargetAddresses(TSearchTargets::Everywhere(), SearchInterfaces()));
        bool loopbackSeen = false;
        for (const TSearchInterface& i : SearchInterfaces())
            loopbackSeen = loopbackSeen || i.Loopback;
        QVERIFY(loopbackSeen); // the description of this computer is real
        for (const QHostAddress& a : udp.TargetAddresses())
            QVERIFY2(!a.isLoopback(), qPrintable(a.toString()));
        TNEV_IOTUDP one(0, QHostAddress::LocalHost, 9);
        QVERIFY(!one.SearchTargets().EveryInterface);
        QCOMPARE(one.TargetAddresses(), QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)});
    }

    // The same request goes to every target within one search, from the one bound socket; a board
    // that hears it twice answers twice and both answers are passed on (the list merges them).
    void searchReachesEveryTarget() {
#ifdef Q_OS_WIN
        QSKIP("needs two sockets on one port at two loopback addresses, each getting its own datagrams");
#endif
        QUdpSocket boardA, boardB;
        QVERIFY(boardA.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        QVERIFY(boardB.bind(QHostAddress(QStringLiteral("127.0.0.3")), boardA.localPort()));
        TNEV_IOTUDP udp(0,
                        TSearchTargets::Only({QHostAddress(QStringLiteral("127.0.0.2")),
                                              QHostAddress(QStringLiteral("127.0.0.3"))}),
                        boardA.localPort());
        udp.setSearchWindowMs(60000);
        QStringList answers;
        udp.OnUDPReceive = [&](const TUDPRcvRcd& r) { answers << MACBufToStr(r.DevMAC); };
        QVERIFY(udp.setActive(true));
        QVERIFY(udp.SearchDevice());
        QVERIFY(udp.ErrorString().isEmpty());
        for (QUdpSocket* board : {&boardA, &boardB}) {
            QTRY_VERIFY(board->hasPendingDatagrams());
            const QNetworkDatagram request = board->receiveDatagram();
            QCOMPARE(request.data(), SearchRequest);
            QCOMPARE(request.senderPort(), int(udp.LocalPort()));
            QVERIFY(!board->hasPendingDatagrams()); // once per target
        }
        boardA.writeDatagram(BuildSearchAnswer(Board(1)), QHostAddress::LocalHost, udp.LocalPort());
        boardB.writeDatagram(BuildSearchAnswer(Board(1)), QHostAddress::LocalHost, udp.LocalPort());
        QTRY_COMPARE(answers, QStringList({"5C-CF-7F-01-02-01", "5C-CF-7F-01-02-01"}));
    }

    // A target the request cannot reach is named, and the others are still searched.
    void aTargetThatFailsDoesNotStopTheOthers() {
        QUdpSocket board;
        QVERIFY(board.bind(QHostAddress::LocalHost, 0));
        // An IPv6 address cannot be reached from the IPv4 socket.
        TNEV_IOTUDP udp(
            0, TSearchTargets::Only({QHostAddress(QHostAddress::LocalHostIPv6), QHostAddress::LocalHost}),
            board.localPort());
        QVERIFY(udp.setActive(true));
        QVERIFY(udp.SearchDevice());
        QVERIFY2(udp.ErrorString().contains(QStringLiteral("::1")), qPrintable(udp.ErrorString()));
        QTRY_VERIFY(board.hasPendingDatagrams());
        QCOMPARE(board.receiveDatagram().data(), SearchRequest);

        TNEV_IOTUDP none(0, TSearchTargets::Only({}), board.localPort());
        QVERIFY(none.setActive(true));
        QVERIFY(!none.SearchDevice());
        QVERIFY(!none.ErrorString().isEmpty());
    }

    void parseSearchAnswer_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("valid");
        const QByteArray good = BuildSearchAnswer(Board(5));
        QTest::newRow("valid, DevType 1") << good << true;
        QTest::newRow("valid, DevType 255") << BuildSearchAnswer(Board(5, 255)) << true;
        QTest::newRow("DevType 0") << BuildSearchAnswer(Board(5, 0)) << false;
        QTest::newRow("head FF 24 02") << Resummed(WithByte(good, 2, 0x02)) << false;
        QTest::newRow("head FE 24 01") << Resummed(WithByte(good, 0, 0xFE)) << false;
        QTest::newRow("head FF 25 01") << Resummed(WithByte(good, 1, 0x25)) << false;
        QTest::newRow("one name byte changed") << WithByte(good, 20, quint8(good[20]) + 1) << false;
        QTest::newRow("check byte changed") << WithByte(good, 35, quint8(good[35]) ^ 0x01) << false;
        QTest::newRow("35 bytes") << good.left(35) << false;
        QTest::newRow("37 bytes") << good + QByteArray(1, '\0') << false;
        QTest::newRow("own search request") << SearchRequest << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void parseSearchAnswer() {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, valid);
        const auto rcd = ParseSearchAnswer(datagram);
        QCOMPARE(rcd.has_value(), valid);
        if (valid)
            QCOMPARE(rcd->ToBytes(), datagram);
    }

    void answerFieldsArePassedOn() {
        const auto rcd = ParseSearchAnswer(BuildSearchAnswer(Board(9, 3)));
        QVERIFY(rcd);
        QCOMPARE(rcd->DevType, quint8(3));
        QCOMPARE(rcd->DevID, quint8(6));
        QCOMPARE(IPBufToStr(rcd->DevIP), QStringLiteral("10.0.0.9"));
        QCOMPARE(MACBufToStr(rcd->DevMAC), QStringLiteral("5C-CF-7F-01-02-09"));
        QCOMPARE(Utf8BufToStr(rcd->DevName), QStringLiteral("Lab"));
    }

    void searchOnLoopback() {
        QUdpSocket board1, board2;
        QVERIFY(board1.bind(QHostAddress::LocalHost, 0));
        QVERIFY(board2.bind(QHostAddress::LocalHost, 0));
        TNEV_IOTUDP udp(0, QHostAddress::LocalHost, board1.localPort());
        udp.setSearchWindowMs(2000);
        QStringList events;
        udp.OnUDPReceive = [&](const TUDPRcvRcd& r) { events << MACBufToStr(r.DevMAC); };
        udp.OnUDPTimeOut = [&] { events << "end"; };
        QVERIFY(udp.setActive(true));
        QVERIFY(udp.Active());
        QVERIFY(udp.SearchDevice());
        QVERIFY(udp.Searching());

        QTRY_VERIFY(board1.hasPendingDatagrams());
        const QNetworkDatagram request = board1.receiveDatagram();
        QCOMPARE(request.data(), QByteArray::fromHex("FF010102"));
        QCOMPARE(request.senderPort(), int(udp.LocalPort()));

        // Two boards answer, with noise between them: wrong sum, wrong sizes, an echo.
        const QHostAddress to = QHostAddress::LocalHost;
        board1.writeDatagram(BuildSearchAnswer(Board(1)), to, udp.LocalPort());
        board2.writeDatagram(WithByte(BuildSearchAnswer(Board(7)), 30, 0x41), to, udp.LocalPort());
        board2.writeDatagram(BuildSearchAnswer(Board(2)).left(35), to, udp.LocalPort());
        board2.writeDatagram(SearchRequest, to, udp.LocalPort());
        board2.writeDatagram(BuildSearchAnswer(Board(2)), to, udp.LocalPort());
        QTRY_COMPARE(events, QStringList({"5C-CF-7F-01-02-01", "5C-CF-7F-01-02-02", "end"}));
        QVERIFY(!udp.Searching());

        // After the window the socket stays bound and answers are still passed on.
        board1.writeDatagram(BuildSearchAnswer(Board(1)), to, udp.LocalPort());
        QTRY_COMPARE(events.size(), 4);
        QCOMPARE(events.last(), QStringLiteral("5C-CF-7F-01-02-01"));
    }

    // Hundreds of boards answer one broadcast at once; the answers wait in the system until the
    // event loop reads them, and none may be lost meanwhile.
    void answersArrivingAllAtOnceAreAllReported() {
        QUdpSocket boards;
        QVERIFY(boards.bind(QHostAddress::LocalHost, 0));
        TNEV_IOTUDP udp(0, QHostAddress::LocalHost, boards.localPort());
        QSet<QString> seen;
        int reports = 0;
        udp.OnUDPReceive = [&](const TUDPRcvRcd& r) {
            ++reports;
            seen.insert(MACBufToStr(r.DevMAC));
        };
        QVERIFY(udp.setActive(true));
        constexpr int count = 450;
        for (int i = 0; i < count; ++i) {
            TUDPRcvRcd r = Board(quint8(i));
            r.DevMAC[4] = quint8(i >> 8);
            QCOMPARE(boards.writeDatagram(BuildSearchAnswer(r), QHostAddress::LocalHost, udp.LocalPort()),
                     qint64(TUDPRcvRcd::Size));
        }
        QTRY_COMPARE(reports, count);
        QCOMPARE(seen.size(), count);
    }

    // Each report may open a connection: a burst is reported over several passes of the event
    // loop, which runs its timers and paints in between.
    void aBurstLetsTheEventLoopRunBetweenPasses() {
        QUdpSocket boards;
        QVERIFY(boards.bind(QHostAddress::LocalHost, 0));
        TNEV_IOTUDP udp(0, QHostAddress::LocalHost, boards.localPort());
        QVERIFY(udp.setActive(true));
        constexpr int count = 3 * TNEV_IOTUDP::MaxAnswersPerPass + 5;
        int reports = 0;
        int reportsWhenTimerRan = -1;
        udp.OnUDPReceive = [&](const TUDPRcvRcd&) {
            if (reports++ == 0)
                QTimer::singleShot(0, &udp, [&] { reportsWhenTimerRan = reports; });
        };
        for (int i = 0; i < count; ++i)
            QCOMPARE(boards.writeDatagram(BuildSearchAnswer(Board(quint8(i))), QHostAddress::LocalHost,
                                          udp.LocalPort()),
                     qint64(TUDPRcvRcd::Size));
        QTRY_COMPARE(reports, count);
        QVERIFY(reportsWhenTimerRan > 0);
        QVERIFY2(reportsWhenTimerRan < count, "the event loop did not run before the last answer");
    }

    // After a burst was reported over several passes, the socket still signals new answers.
    void answersAfterABurstStillArrive() {
        QUdpSocket boards;
        QVERIFY(boards.bind(QHostAddress::LocalHost, 0));
        TNEV_IOTUDP udp(0, QHostAddress::LocalHost, boards.localPort());
        QVERIFY(udp.setActive(true));
        int reports = 0;
        udp.OnUDPReceive = [&](const TUDPRcvRcd&) { ++reports; };
        constexpr int burst = 3 * TNEV_IOTUDP::MaxAnswersPerPass + 5;
        for (int round = 1; round <= 3; ++round) {
            for (int i = 0; i < burst; ++i)
                boards.writeDatagram(BuildSearchAnswer(Board(quint8(i))), QHostAddress::LocalHost,
                                     udp.LocalPort());
            QTRY_COMPARE(reports, round * burst);
        }
        boards.writeDatagram(BuildSearchAnswer(Board(7)), QHostAddress::LocalHost, udp.LocalPort());
        QTRY_COMPARE(reports, 3 * burst + 1);
    }

    // Answers read within the window are all reported before its end, even those still waiting
    // for their pass; answers of a released search are not reported at all.
    void theWindowsEndReportsWhatWasRead() {
        QUdpSocket boards;
        QVERIFY(boards.bind(QHostAddress::LocalHost, 0));
        TNEV_IOTUDP udp(0, QHostAddress::LocalHost, boards.localPort());
        QVERIFY(udp.setActive(true));
        udp.setSearchWindowMs(60000);
        constexpr int count = 2 * TNEV_IOTUDP::MaxAnswersPerPass + 1;
        int reports = 0;
        int reportsAtEnd = -1;
        udp.OnUDPTimeOut = [&] { reportsAtEnd = reports; };
        // The first report ends the window at once (a search restarted with a zero window).
        udp.OnUDPReceive = [&](const TUDPRcvRcd&) {
            if (reports++ == 0) {
                udp.setSearchWindowMs(0);
                udp.SearchDevice();
            }
        };
        udp.SearchDevice();
        for (int i = 0; i < count; ++i)
            boards.writeDatagram(BuildSearchAnswer(Board(quint8(i))), QHostAddress::LocalHost,
                                 udp.LocalPort());
        QTRY_VERIFY(reportsAtEnd >= 0);
        QCOMPARE(reportsAtEnd, count);
        QCOMPARE(reports, count);
    }

    void searchWhileUnboundSendsNothingButEnds() {
        QUdpSocket board;
        QVERIFY(board.bind(QHostAddress::LocalHost, 0));
        TNEV_IOTUDP udp(0, QHostAddress::LocalHost, board.localPort());
        udp.setSearchWindowMs(50);
        int ends = 0;
        udp.OnUDPTimeOut = [&] { ++ends; };
        QVERIFY(!udp.Active());
        QVERIFY(!udp.SearchDevice());
        QTRY_COMPARE(ends, 1);
        QVERIFY(!board.hasPendingDatagrams());
    }

    void repeatedSearchRestartsTheWindow() {
        TNEV_IOTUDP udp(0, QHostAddress::LocalHost, 9);
        udp.setSearchWindowMs(100);
        int ends = 0;
        udp.OnUDPTimeOut = [&] { ++ends; };
        udp.SearchDevice();
        udp.SearchDevice();
        QTRY_COMPARE(ends, 1);
        QVERIFY(!udp.Searching());
    }

    void configuredPortIsBoundAndAnswered() {
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        const quint16 port = probe.localPort();
        probe.close();
        TNEV_IOTUDP udp(port, QHostAddress::LocalHost);
        QCOMPARE(udp.TargetPort(), port);
        int answers = 0;
        udp.OnUDPReceive = [&](const TUDPRcvRcd&) { ++answers; };
        QVERIFY(udp.setActive(true));
        QCOMPARE(udp.LocalPort(), port);
        QVERIFY(udp.SearchDevice()); // comes back to itself: 4 bytes, ignored
        QUdpSocket board;
        QVERIFY(board.bind(QHostAddress::LocalHost, 0));
        board.writeDatagram(BuildSearchAnswer(Board(3)), QHostAddress::LocalHost, port);
        QTRY_COMPARE(answers, 1);
    }

    void occupiedPortIsReported() {
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
        const quint16 port = holder.localPort();
        TNEV_IOTUDP udp(port, QHostAddress::LocalHost);
        QVERIFY(!udp.setActive(true));
        QVERIFY(!udp.Active());
        QVERIFY(!udp.ErrorString().isEmpty());
        QVERIFY(!udp.SearchDevice());
        holder.close();
        QVERIFY(udp.setActive(true));
        QVERIFY(udp.ErrorString().isEmpty());
        QVERIFY(udp.setActive(false));
        QVERIFY(!udp.Active());
    }

    void destroyedInsideItsOwnEvent() {
        auto udp = std::make_unique<TNEV_IOTUDP>(0, QHostAddress::LocalHost, 9);
        QVERIFY(udp->setActive(true));
        const quint16 port = udp->LocalPort();
        int answers = 0;
        udp->OnUDPReceive = [&](const TUDPRcvRcd&) {
            ++answers;
            udp.reset();
        };
        QUdpSocket board;
        QVERIFY(board.bind(QHostAddress::LocalHost, 0));
        for (quint8 i = 1; i <= 3; ++i)
            board.writeDatagram(BuildSearchAnswer(Board(i)), QHostAddress::LocalHost, port);
        QTRY_VERIFY(!udp);
        // A witness bound in the same way sees the remaining traffic pass.
        TNEV_IOTUDP witness(0, QHostAddress::LocalHost, 9);
        QVERIFY(witness.setActive(true));
        int seen = 0;
        witness.OnUDPReceive = [&](const TUDPRcvRcd&) { ++seen; };
        board.writeDatagram(BuildSearchAnswer(Board(4)), QHostAddress::LocalHost, witness.LocalPort());
        QTRY_COMPARE(seen, 1);
        QCOMPARE(answers, 1);
    }
};

QTEST_GUILESS_MAIN(tst_untIOTUDP)
#include "tst_untIOTUDP.moc"
