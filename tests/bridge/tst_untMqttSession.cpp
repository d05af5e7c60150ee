// TMqttSession against a real mosquitto on loopback, watched from outside by mosquitto_sub and
// driven by mosquitto_pub: publish and subscribe, the will on an unclean loss, the back-off while
// the broker is away, reconnects with renewed subscriptions, a refused login, TLS, a clean stop.
#include "MqttTestUtil.h"
#include "untMqttSession.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace mqtttest;

namespace {

TMqttOptions OptionsFor(const TestBroker& broker) {
    TMqttOptions o;
    o.Host = QStringLiteral("127.0.0.1");
    o.Port = broker.port;
    o.WillTopic = QStringLiteral("t/status");
    o.WillPayload = "offline";
    if (broker.options.auth) {
        o.Username = broker.options.user;
        o.Password = broker.options.password;
    }
    if (broker.options.tls) {
        o.Tls = true;
        o.CaFile = broker.options.tls->ca();
    }
    return o;
}

struct Received {
    QString topic;
    QByteArray payload;
    bool retained;
};

} // namespace

class TestMqttSession : public QObject {
    Q_OBJECT

    QTemporaryDir certDir;
    TestCerts certs;

private slots:
    void initTestCase() {
        QVERIFY(certDir.isValid());
        QVERIFY(certs.Make(certDir.path()));
    }

    // Messages both ways, the retained flag kept in both directions.
    void publishAndSubscribe() {
        TestBroker broker;
        QVERIFY(broker.Start());
        QVERIFY(Publish(broker, "in/retained", "kept", true));
        Subscriber sub;
        QVERIFY(sub.Start(broker, {"out/#"}));

        TMqttSession s(OptionsFor(broker));
        QList<Received> got;
        connect(&s, &TMqttSession::messageReceived, this, [&](const QString& t, const QByteArray& p, bool r) {
            got.append({t, p, r});
        });
        QSignalSpy up(&s, &TMqttSession::connected);
        s.Subscribe(QStringLiteral("in/#"), 1);
        QVERIFY(!s.Publish("out/early", "x", 1, false)); // nothing is kept for later
        s.Start();
        QTRY_COMPARE(up.count(), 1);
        QVERIFY(s.Connected());

        QVERIFY(s.Publish("out/a", "ON", 1, true));
        QVERIFY(s.Publish("out/b", QByteArray(), 1, false));
        QTRY_COMPARE(sub.Last("out/a"), QByteArray("ON"));
        QVERIFY(sub.On("out/a").first().retained == false); // live delivery to a subscriber
        QTRY_VERIFY(sub.Has("out/b"));
        QCOMPARE(sub.Last("out/b"), QByteArray(""));
        QVERIFY(!sub.Has("out/early"));

        QTRY_COMPARE(got.size(), 1);
        QCOMPARE(got.at(0).topic, QStringLiteral("in/retained"));
        QCOMPARE(got.at(0).payload, QByteArray("kept"));
        QVERIFY(got.at(0).retained);
        QVERIFY(Publish(broker, "in/live", QByteArray("\xC3\x28 bytes as sent", 16)));
        QTRY_COMPARE(got.size(), 2);
        QCOMPARE(got.at(1).payload, QByteArray("\xC3\x28 bytes as sent", 16));
        QVERIFY(!got.at(1).retained);
        // A retained message delivered live keeps its flag (MQTT 5, retain as published).
        QVERIFY(s.RetainAsPublished());
        QVERIFY(Publish(broker, "in/retained", "again", true));
        QTRY_COMPARE(got.size(), 3);
        QCOMPARE(got.at(2).payload, QByteArray("again"));
        QVERIFY(got.at(2).retained);

        // A retained message published by the session is retained at the broker.
        Subscriber late;
        QVERIFY(late.Start(broker, {"out/a"}));
        QTRY_VERIFY(late.Has("out/a"));
        QVERIFY(late.On("out/a").first().retained);
    }

    // A burst larger than the socket takes: the write notifier is on while bytes wait, then off
    // again, and everything arrives.
    void writeNotifierOnlyWhileWaiting() {
        TestBroker broker;
        QVERIFY(broker.Start());
        Subscriber sub;
        QVERIFY(sub.Start(broker, {"big/done"}));
        TMqttSession s(OptionsFor(broker));
        QSignalSpy up(&s, &TMqttSession::connected);
        s.Start();
        QTRY_COMPARE(up.count(), 1);
        QTRY_VERIFY(!s.WritePending());
        // Until the socket is full (loopback buffers are large): the broker reads nothing
        // meanwhile, or a free core would drain them as fast as they are written.
        QVERIFY(broker.Freeze(true));
        const QByteArray chunk(1024 * 1024, 'z');
        int sent = 0;
        while (!s.WritePending() && sent < 256) {
            QVERIFY(s.Publish(QStringLiteral("big/data"), chunk, 0, false));
            ++sent;
        }
        const bool pending = s.WritePending();
        QVERIFY(broker.Freeze(false));
        QVERIFY2(pending, qPrintable(QString::number(sent)));
        QVERIFY(s.Publish(QStringLiteral("big/done"), "end", 1, false));
        QTRY_VERIFY_WITH_TIMEOUT(sub.Has("big/done"), 30000);
        QTRY_VERIFY(!s.WritePending());
    }

    // A connection that ends without DISCONNECT makes the broker publish the will.
    void willOnUncleanLoss() {
        TestBroker broker;
        QVERIFY(broker.Start());
        Subscriber sub;
        QVERIFY(sub.Start(broker, {"t/status"}));
        auto s = std::make_unique<TMqttSession>(OptionsFor(broker));
        QSignalSpy up(s.get(), &TMqttSession::connected);
        s->Start();
        QTRY_COMPARE(up.count(), 1);
        QVERIFY(s->Publish("t/status", "online", 1, true));
        QTRY_COMPARE(sub.Last("t/status"), QByteArray("online"));
        s.reset(); // the socket closes, no DISCONNECT
        QTRY_COMPARE(sub.Last("t/status"), QByteArray("offline"));
    }

    // A clean stop sends what was queued, then DISCONNECT: no will.
    void cleanStop() {
        TestBroker broker;
        QVERIFY(broker.Start());
        Subscriber sub;
        QVERIFY(sub.Start(broker, {"t/#"}));
        TMqttSession s(OptionsFor(broker));
        QSignalSpy up(&s, &TMqttSession::connected);
        QSignalSpy stopped(&s, &TMqttSession::stopped);
        s.Start();
        QTRY_COMPARE(up.count(), 1);
        QVERIFY(s.Publish("t/status", "bye", 1, true));
        s.Stop();
        QTRY_COMPARE(stopped.count(), 1);
        QTRY_COMPARE(sub.Last("t/status"), QByteArray("bye"));
        // The broker has seen the DISCONNECT: the will never follows.
        QTRY_VERIFY(broker.Log().contains("disconnected."));
        QVERIFY(!sub.On("t/status").isEmpty());
        QCOMPARE(sub.Last("t/status"), QByteArray("bye"));
        QVERIFY(!s.Publish("t/x", "y", 1, false));
    }

    // While the broker is away: attempts after 1x, 2x, 4x ... the first wait, up to the cap; once
    // it listens the session connects and its subscriptions work.
    void backoffUntilBrokerComes() {
        TestBroker broker;
        broker.port = FreePort();
        TMqttOptions o = OptionsFor(broker);
        o.FirstRetryMs = 40;
        o.MaxRetryMs = 320;
        TMqttSession s(o);
        QList<int> waits;
        QStringList lines;
        connect(&s, &TMqttSession::disconnected, this, [&] { waits << s.RetryDelayMs(); });
        connect(&s, &TMqttSession::logLine, this, [&](const QString& l) { lines << l; });
        QSignalSpy up(&s, &TMqttSession::connected);
        s.Subscribe(QStringLiteral("cmd/#"), 1);
        s.Start();
        QTRY_VERIFY_WITH_TIMEOUT(waits.size() >= 6, 10000);
        QCOMPARE(waits.mid(0, 6), QList<int>({40, 80, 160, 320, 320, 320}));
        QVERIFY2(lines.first().contains("cannot connect"), qPrintable(lines.first()));
        QVERIFY(broker.Start());
        QTRY_COMPARE(up.count(), 1);
        QList<QByteArray> got;
        connect(&s, &TMqttSession::messageReceived, this,
                [&](const QString&, const QByteArray& p, bool) { got << p; });
        QVERIFY(Publish(broker, "cmd/1", "go"));
        QTRY_COMPARE(got, QList<QByteArray>({"go"}));
    }

    // The broker goes away and comes back on the same port: the session notices, waits its
    // back-off, connects with a new socket and subscribes again; the wait starts from the first
    // step again after the success.
    void reconnectAfterBrokerRestart() {
        TestBroker broker;
        QVERIFY(broker.Start());
        TMqttOptions o = OptionsFor(broker);
        o.FirstRetryMs = 100;
        TMqttSession s(o);
        QSignalSpy up(&s, &TMqttSession::connected);
        QSignalSpy down(&s, &TMqttSession::disconnected);
        QList<QByteArray> got;
        connect(&s, &TMqttSession::messageReceived, this,
                [&](const QString&, const QByteArray& p, bool) { got << p; });
        s.Subscribe(QStringLiteral("cmd/#"), 1);
        s.Start();
        QTRY_COMPARE(up.count(), 1);
        for (int round = 1; round <= 2; ++round) {
            broker.Stop();
            QTRY_COMPARE(down.count(), round);
            QVERIFY(!s.Connected());
            QVERIFY(!s.Publish("x", "y", 1, false));
            QVERIFY(broker.Restart());
            QTRY_COMPARE(up.count(), round + 1);
            QTRY_VERIFY(!s.WritePending());
            const QByteArray word = "round " + QByteArray::number(round);
            QVERIFY(Publish(broker, "cmd/x", word));
            QTRY_VERIFY(got.contains(word));
        }
    }

    // A broker of MQTT 3.1.1 only answers version 5 with "unacceptable protocol version": the
    // session speaks 3.1.1 at once, without waiting its back-off.
    void brokerOfMqtt311() {
        QTcpServer fake;
        QVERIFY(fake.listen(QHostAddress::LocalHost, 0));
        QList<int> levels;
        connect(&fake, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* c = fake.nextPendingConnection();
            connect(c, &QTcpSocket::readyRead, c, [&, c] {
                const QByteArray in = c->readAll();
                // CONNECT: 10, remaining length, 00 04 "MQTT", protocol level.
                if (in.size() < 9 || in.at(0) != 0x10 || in.mid(2, 6) != QByteArray("\x00\x04MQTT", 6))
                    return;
                levels << int(in.at(8));
                c->write(levels.last() == 4 ? QByteArray("\x20\x02\x00\x00", 4)
                                            : QByteArray("\x20\x02\x00\x01", 4));
                if (levels.last() != 4)
                    c->disconnectFromHost();
            });
        });
        TMqttOptions o;
        o.Host = QStringLiteral("127.0.0.1");
        o.Port = fake.serverPort();
        o.FirstRetryMs = 5000; // a second attempt within the test's time is the protocol switch
        TMqttSession s(o);
        QStringList lines;
        connect(&s, &TMqttSession::logLine, this, [&](const QString& l) { lines << l; });
        QSignalSpy up(&s, &TMqttSession::connected);
        s.Start();
        QTRY_COMPARE(up.count(), 1);
        QCOMPARE(levels, QList<int>({5, 4}));
        QVERIFY(!s.RetainAsPublished());
        QVERIFY2(lines.join('\n').contains("speaks MQTT 3.1.1 only"), qPrintable(lines.join('\n')));
    }

    // A broker that wants a password: a wrong one is refused (and tried again later), the right
    // one is accepted.
    void login_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right password") << "bridge"
                                        << "s3cret" << true;
        QTest::newRow("wrong password") << "bridge"
                                        << "guess" << false;
        QTest::newRow("no login") << ""
                                  << "" << false;
    }
    void login() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        TestBroker broker;
        TestBroker::Options bo;
        bo.auth = true;
        QVERIFY(broker.Start(bo));
        TMqttOptions o = OptionsFor(broker);
        o.Username = user;
        o.Password = password;
        o.FirstRetryMs = 100;
        TMqttSession s(o);
        QStringList lines;
        connect(&s, &TMqttSession::logLine, this, [&](const QString& l) { lines << l; });
        QSignalSpy up(&s, &TMqttSession::connected);
        QSignalSpy down(&s, &TMqttSession::disconnected);
        s.Start();
        if (accepted) {
            QTRY_COMPARE(up.count(), 1);
            return;
        }
        QTRY_VERIFY(down.count() >= 2); // refused, and tried again
        QCOMPARE(up.count(), 0);
        QVERIFY2(lines.join('\n').contains("refused the connection"), qPrintable(lines.join('\n')));
    }

    // TLS with the broker's CA connects (also by host name, which the certificate names); with
    // another CA the handshake fails and nothing is sent.
    void tls_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("rightCa");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("address, right CA") << "127.0.0.1" << true << true;
        QTest::newRow("host name, right CA") << "localhost" << true << true;
        QTest::newRow("another CA") << "127.0.0.1" << false << false;
    }
    void tls() {
        QFETCH(QString, host);
        QFETCH(bool, rightCa);
        QFETCH(bool, accepted);
        TestBroker broker;
        TestBroker::Options bo;
        bo.tls = &certs;
        QVERIFY(broker.Start(bo));
        TMqttOptions o = OptionsFor(broker);
        o.Host = host;
        o.FirstRetryMs = 100;
        if (!rightCa)
            o.CaFile = certs.otherCa();
        TMqttSession s(o);
        QSignalSpy up(&s, &TMqttSession::connected);
        QSignalSpy down(&s, &TMqttSession::disconnected);
        s.Start();
        if (!accepted) {
            QTRY_VERIFY(down.count() >= 2);
            QCOMPARE(up.count(), 0);
            return;
        }
        QTRY_COMPARE(up.count(), 1);
        Subscriber sub;
        QVERIFY(sub.Start(broker, {"secure/#"}));
        QVERIFY(s.Publish("secure/x", "sealed", 1, false));
        QTRY_COMPARE(sub.Last("secure/x"), QByteArray("sealed"));
    }
};

QTEST_GUILESS_MAIN(TestMqttSession)
#include "tst_untMqttSession.moc"
