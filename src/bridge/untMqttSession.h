// One MQTT connection over libmosquitto, driven by the Qt event loop of the thread that owns it:
// a read notifier on the library's socket, a write notifier enabled only while the library has
// something to write, and a one-second timer for its keep-alive. No thread of its own. The
// connection is opened without blocking (host names are resolved first), and after a loss it is
// opened again with a back-off of 1 s doubling to 30 s; its subscriptions are renewed every time.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>

struct mosquitto;
struct mosquitto_message;
class QHostInfo;
class QSocketNotifier;

struct TMqttOptions {
    QString Host = QStringLiteral("127.0.0.1");
    quint16 Port = 1883;
    bool Tls = false;
    QString CaFile; // with Tls: the CA certificate; empty: the system's certificates
    QString Username;
    QString Password;
    QString ClientId;
    // The message the broker publishes (retained, QoS 1) when the connection is lost.
    QString WillTopic;
    QByteArray WillPayload;
    int KeepAliveSec = 30;
    // Wait before the first attempt after a failure, doubling up to the last value.
    int FirstRetryMs = 1000;
    int MaxRetryMs = 30000;
    // MQTT 5, so that a retained message is known as such also when it is delivered live
    // ("retain as published"); a broker that speaks only 3.1.1 is then spoken to in 3.1.1.
    bool Mqtt5 = true;
};

class TMqttSession : public QObject {
    Q_OBJECT

public:
    explicit TMqttSession(TMqttOptions AOptions, QObject* parent = nullptr);
    ~TMqttSession() override;

    // Opens the connection (and keeps it open from then on).
    void Start();
    // Sends DISCONNECT after everything queued before it; `stopped` follows. No reconnect.
    void Stop();
    bool Connected() const { return FConnected; }

    // Queues a message; false when there is no connection (nothing is kept for later).
    bool Publish(const QString& ATopic, const QByteArray& APayload, int AQos, bool ARetain);
    // Subscribes now when connected, and again after every reconnect.
    void Subscribe(const QString& APattern, int AQos);
    void Unsubscribe(const QString& APattern);

    // The wait running now before the next attempt; 0 when none is planned.
    int RetryDelayMs() const { return FRetry.isActive() ? FRetry.interval() : 0; }
    QString Address() const;
    // Messages whose topic is valid UTF-8 (the broker checks it) are passed on; this counts how
    // many were dropped for anything else.
    int DroppedMessages() const { return FDropped; }
    // Messages come with the retained flag their publisher gave them, also live ones (MQTT 5).
    bool RetainAsPublished() const { return FV5; }
    // The write notifier is enabled: the library has bytes the socket did not take yet.
    bool WritePending() const;

signals:
    // The broker accepted the connection (CONNACK 0); subscriptions are renewed before this.
    void connected();
    // The connection was lost or refused; the next attempt follows after RetryDelayMs.
    void disconnected(const QString& AWhy);
    void messageReceived(const QString& ATopic, const QByteArray& APayload, bool ARetained);
    void logLine(const QString& ALine);
    void stopped();

private:
    static void ConnectCallback(mosquitto* AMosq, void* AObj, int ARc);
    static void DisconnectCallback(mosquitto* AMosq, void* AObj, int ARc);
    static void MessageCallback(mosquitto* AMosq, void* AObj, const mosquitto_message* AMsg);

    void Attempt();
    void Resolved(const QHostInfo& AInfo);
    void ConnectTo(const QString& AHost);
    void Failed(const QString& AWhy);
    // Watches the library's socket: new notifiers when it changed, none when it is closed, and
    // the write notifier enabled exactly while the library wants to write.
    void SyncSocket();
    void DropNotifiers();
    void ReadReady();
    void WriteReady();
    void Misc();
    void Lost(int ARc);
    void ConnAck(int ARc);
    void Finish();
    void SubscribeNow(const QString& APattern, int AQos);

    TMqttOptions FOptions;
    mosquitto* FMosq = nullptr;
    int FSocket = -1;
    QSocketNotifier* FRead = nullptr;
    QSocketNotifier* FWrite = nullptr;
    QTimer FMisc;
    QTimer FRetry;
    QTimer FStopGuard;
    int FDelayMs = 1000;
    int FLookup = -1;
    bool FStarted = false;
    bool FConnected = false;
    bool FStopping = false;
    bool FStopped = false;
    bool FConnecting = false; // a socket is open (or opening) and its outcome not known yet
    int FDropped = 0;
    bool FV5 = true;
    bool FRetryAtOnce = false; // the next attempt follows at once (another protocol version)
    QList<QPair<QString, int>> FSubs;
    QString FLibError; // why there is no client
};
