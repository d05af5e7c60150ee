#include "untMqttSession.h"

#include "untMosquittoLib.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>

#include <mqtt_protocol.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// The library's functions; used only by a session that has a client, so only once loaded.
const TMosquittoLib& Lib() {
    return *MosquittoLib();
}

// libmosquitto wants one init before the first client and one cleanup after the last.
int LibUsers = 0;

void LibAcquire() {
    if (LibUsers++ == 0)
        Lib().mosquitto_lib_init();
}

void LibRelease() {
    if (--LibUsers == 0)
        Lib().mosquitto_lib_cleanup();
}

QString ErrorText(int ARc, int AErrno) {
    if (ARc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(AErrno));
    return QString::fromUtf8(Lib().mosquitto_strerror(ARc));
}

QString Seconds(int AMs) {
    return AMs % 1000 == 0 ? QStringLiteral("%1 s").arg(AMs / 1000) : QStringLiteral("%1 ms").arg(AMs);
}

} // namespace

TMqttSession::TMqttSession(TMqttOptions AOptions, QObject* parent)
    : QObject(parent), FOptions(std::move(AOptions)) {
    FOptions.FirstRetryMs = std::max(1, FOptions.FirstRetryMs);
    FOptions.MaxRetryMs = std::max(FOptions.FirstRetryMs, FOptions.MaxRetryMs);
    FDelayMs = FOptions.FirstRetryMs;
    if (MosquittoLib(&FLibError)) {
        LibAcquire();
        const QByteArray id = FOptions.ClientId.toUtf8();
        FMosq = Lib().mosquitto_new(id.isEmpty() ? nullptr : id.constData(), true, this);
        if (!FMosq) {
            FLibError = QStringLiteral("the MQTT library could not make a client");
            LibRelease();
        }
    }
    if (FMosq) {
        Lib().mosquitto_connect_callback_set(FMosq, &TMqttSession::ConnectCallback);
        Lib().mosquitto_disconnect_callback_set(FMosq, &TMqttSession::DisconnectCallback);
        Lib().mosquitto_message_callback_set(FMosq, &TMqttSession::MessageCallback);
        FV5 = FOptions.Mqtt5;
        Lib().mosquitto_int_option(FMosq, MOSQ_OPT_PROTOCOL_VERSION,
                                   FV5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
        // Small packets (a command's state, an acknowledgement) leave at once, not after the
        // peer's delayed acknowledgement.
        Lib().mosquitto_int_option(FMosq, MOSQ_OPT_TCP_NODELAY, 1);
        // Everything queued goes out as fast as the broker acknowledges it.
        Lib().mosquitto_max_inflight_messages_set(FMosq, 0);
        if (!FOptions.Username.isEmpty())
            Lib().mosquitto_username_pw_set(
                FMosq, FOptions.Username.toUtf8().constData(),
                FOptions.Password.isEmpty() ? nullptr : FOptions.Password.toUtf8().constData());
        if (!FOptions.WillTopic.isEmpty())
            Lib().mosquitto_will_set(FMosq, FOptions.WillTopic.toUtf8().constData(),
                                     int(FOptions.WillPayload.size()), FOptions.WillPayload.constData(), 1,
                                     true);
        if (FOptions.Tls) {
            const QByteArray ca = FOptions.CaFile.toLocal8Bit();
            const int rc =
                Lib().mosquitto_tls_set(FMosq, ca.isEmpty() ? nullptr : ca.constData(),
                                        ca.isEmpty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
            if (rc != MOSQ_ERR_SUCCESS)
                QTimer::singleShot(0, this, [this, rc] {
                    emit logLine(
                        QStringLiteral("broker %1: TLS set-up failed: %2").arg(Address(), ErrorText(rc, 0)));
                });
        }
    }
    FMisc.setInterval(1000);
    connect(&FMisc, &QTimer::timeout, this, &TMqttSession::Misc);
    FRetry.setSingleShot(true);
    connect(&FRetry, &QTimer::timeout, this, &TMqttSession::Attempt);
    FStopGuard.setSingleShot(true);
    FStopGuard.setInterval(2000);
    connect(&FStopGuard, &QTimer::timeout, this, &TMqttSession::Finish);
}

TMqttSession::~TMqttSession() {
    if (FLookup >= 0)
        QHostInfo::abortHostLookup(FLookup);
    delete FRead;
    delete FWrite;
    FRead = FWrite = nullptr;
    if (FMosq) {
        Lib().mosquitto_destroy(FMosq);
        LibRelease();
    }
}

QString TMqttSession::Address() const {
    const bool v6 = FOptions.Host.contains(QLatin1Char(':'));
    return (v6 ? QStringLiteral("[%1]:%2") : QStringLiteral("%1:%2")).arg(FOptions.Host).arg(FOptions.Port);
}

bool TMqttSession::WritePending() const {
    return FWrite && FWrite->isEnabled();
}

void TMqttSession::Start() {
    if (FStarted || FStopping)
        return;
    FStarted = true;
    Attempt();
}

void TMqttSession::Attempt() {
    if (FStopping || FConnecting || FConnected)
        return;
    if (!FMosq) {
        Failed(FLibError);
        return;
    }
    FConnecting = true;
    // A literal address connects at once; a name is resolved first, without blocking the loop.
    if (!QHostAddress(FOptions.Host).isNull()) {
        ConnectTo(FOptions.Host);
        return;
    }
    FLookup = QHostInfo::lookupHost(FOptions.Host, this, &TMqttSession::Resolved);
}

void TMqttSession::Resolved(const QHostInfo& AInfo) {
    FLookup = -1;
    if (FStopping)
        return;
    if (AInfo.error() != QHostInfo::NoError || AInfo.addresses().isEmpty()) {
        Failed(QStringLiteral("cannot resolve %1: %2").arg(FOptions.Host, AInfo.errorString()));
        return;
    }
    QHostAddress chosen = AInfo.addresses().first();
    for (const QHostAddress& a : AInfo.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            chosen = a;
            break;
        }
    // The broker's certificate names the host, and libmosquitto checks it against the name it
    // connects to: a TLS connection takes the name (now in the resolver's cache), a plain one the
    // address.
    ConnectTo(FOptions.Tls ? FOptions.Host : chosen.toString());
}

void TMqttSession::ConnectTo(const QString& AHost) {
    const int rc = Lib().mosquitto_connect_async(FMosq, AHost.toUtf8().constData(), FOptions.Port,
                                                 std::max(5, FOptions.KeepAliveSec));
    const int err = errno;
    if (rc != MOSQ_ERR_SUCCESS) {
        Failed(ErrorText(rc, err));
        return;
    }
    SyncSocket();
}

void TMqttSession::Failed(const QString& AWhy) {
    FConnecting = false;
    const bool was = FConnected;
    FConnected = false;
    DropNotifiers();
    if (FStopping) {
        Finish();
        return;
    }
    if (std::exchange(FRetryAtOnce, false)) {
        FRetry.start(0);
        return;
    }
    emit logLine(QStringLiteral("broker %1: %2 (%3); next attempt in %4")
                     .arg(Address(),
                          was ? QStringLiteral("connection lost") : QStringLiteral("cannot connect"), AWhy,
                          Seconds(FDelayMs)));
    FRetry.start(FDelayMs);
    FDelayMs = std::min(FDelayMs * 2, FOptions.MaxRetryMs);
    emit disconnected(AWhy);
}

void TMqttSession::SyncSocket() {
    if (!FMosq)
        return;
    const int fd = Lib().mosquitto_socket(FMosq);
    if (fd != FSocket) {
        DropNotifiers();
        if (fd >= 0) {
            FSocket = fd;
            FRead = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
            connect(FRead, &QSocketNotifier::activated, this, &TMqttSession::ReadReady);
            FWrite = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, this);
            FWrite->setEnabled(false);
            connect(FWrite, &QSocketNotifier::activated, this, &TMqttSession::WriteReady);
            FMisc.start();
        }
    }
    if (fd < 0) {
        // The library closed the socket without a word: a loss all the same.
        if (FConnected || FConnecting)
            Lost(MOSQ_ERR_CONN_LOST);
        return;
    }
    if (FWrite) {
        const bool want = Lib().mosquitto_want_write(FMosq);
        if (FWrite->isEnabled() != want)
            FWrite->setEnabled(want);
    }
}

void TMqttSession::DropNotifiers() {
    // They may be the sender of the signal being handled: freed later, silent at once.
    for (QSocketNotifier* n : {FRead, FWrite}) {
        if (!n)
            continue;
        n->setEnabled(false);
        n->disconnect(this);
        n->deleteLater();
    }
    FRead = FWrite = nullptr;
    FSocket = -1;
    FMisc.stop();
}

void TMqttSession::ReadReady() {
    Lib().mosquitto_loop_read(FMosq, 1);
    // Acknowledge at once what came: a broker that keeps Nagle's algorithm on holds its next
    // message (a command) until the last one is acknowledged, and a delayed acknowledgement
    // costs up to 40 ms. Linux clears the flag again after a while, so it is set after every read.
    if (const int fd = Lib().mosquitto_socket(FMosq); fd >= 0) {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    }
    SyncSocket();
}

void TMqttSession::WriteReady() {
    Lib().mosquitto_loop_write(FMosq, 1);
    SyncSocket();
}

void TMqttSession::Misc() {
    Lib().mosquitto_loop_misc(FMosq);
    SyncSocket();
}

void TMqttSession::ConnectCallback(mosquitto*, void* AObj, int ARc) {
    static_cast<TMqttSession*>(AObj)->ConnAck(ARc);
}

void TMqttSession::DisconnectCallback(mosquitto*, void* AObj, int ARc) {
    static_cast<TMqttSession*>(AObj)->Lost(ARc);
}

void TMqttSession::MessageCallback(mosquitto*, void* AObj, const mosquitto_message* AMsg) {
    auto* self = static_cast<TMqttSession*>(AObj);
    if (!AMsg || !AMsg->topic || AMsg->payloadlen < 0) {
        ++self->FDropped;
        return;
    }
    const QByteArray payload(static_cast<const char*>(AMsg->payload), AMsg->payloadlen);
    emit self->messageReceived(QString::fromUtf8(AMsg->topic), payload, AMsg->retain);
}

void TMqttSession::ConnAck(int ARc) {
    if (ARc != 0) {
        // A broker of MQTT 3.1.1 refuses version 5 (3.1.1's code 1, or 5's 132): the next
        // attempt, at once, speaks 3.1.1.
        if (FV5 && (ARc == 1 || ARc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION)) {
            FV5 = false;
            FRetryAtOnce = true;
            Lib().mosquitto_int_option(FMosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
            emit logLine(
                QStringLiteral("broker %1: speaks MQTT 3.1.1 only; a retained message delivered live is "
                               "not told from a live one")
                    .arg(Address()));
            return;
        }
        // The library closes the connection after a refusal; the retry follows from there.
        const QString why = QString::fromUtf8(ARc >= 128 ? Lib().mosquitto_reason_string(ARc)
                                                         : Lib().mosquitto_connack_string(ARc));
        emit logLine(QStringLiteral("broker %1: refused the connection: %2").arg(Address(), why));
        return;
    }
    FConnecting = false;
    FConnected = true;
    FDelayMs = FOptions.FirstRetryMs;
    for (const auto& [pattern, qos] : FSubs)
        SubscribeNow(pattern, qos);
    emit logLine(QStringLiteral("broker %1: connected (MQTT %2)")
                     .arg(Address(), FV5 ? QStringLiteral("5") : QStringLiteral("3.1.1")));
    emit connected();
}

void TMqttSession::SubscribeNow(const QString& APattern, int AQos) {
    const QByteArray pattern = APattern.toUtf8();
    if (FV5)
        Lib().mosquitto_subscribe_v5(FMosq, nullptr, pattern.constData(), AQos,
                                     MQTT_SUB_OPT_RETAIN_AS_PUBLISHED, nullptr);
    else
        Lib().mosquitto_subscribe(FMosq, nullptr, pattern.constData(), AQos);
}

void TMqttSession::Lost(int ARc) {
    const int err = errno;
    if (!FConnected && !FConnecting && !FStopping)
        return;
    DropNotifiers();
    if (FStopping) {
        FConnected = FConnecting = false;
        Finish();
        return;
    }
    Failed(ARc == 0 ? QStringLiteral("closed") : ErrorText(ARc, err));
}

bool TMqttSession::Publish(const QString& ATopic, const QByteArray& APayload, int AQos, bool ARetain) {
    if (!FConnected || FStopping)
        return false;
    const int rc = Lib().mosquitto_publish(FMosq, nullptr, ATopic.toUtf8().constData(), int(APayload.size()),
                                           APayload.constData(), AQos, ARetain);
    SyncSocket();
    return rc == MOSQ_ERR_SUCCESS;
}

void TMqttSession::Subscribe(const QString& APattern, int AQos) {
    for (const auto& s : FSubs)
        if (s.first == APattern)
            return;
    FSubs.append({APattern, AQos});
    if (FConnected) {
        SubscribeNow(APattern, AQos);
        SyncSocket();
    }
}

void TMqttSession::Unsubscribe(const QString& APattern) {
    FSubs.removeIf([&](const QPair<QString, int>& s) { return s.first == APattern; });
    if (FConnected) {
        Lib().mosquitto_unsubscribe(FMosq, nullptr, APattern.toUtf8().constData());
        SyncSocket();
    }
}

void TMqttSession::Stop() {
    if (FStopping)
        return;
    FStopping = true;
    FRetry.stop();
    if (FLookup >= 0) {
        QHostInfo::abortHostLookup(FLookup);
        FLookup = -1;
    }
    if (FSocket < 0) {
        QTimer::singleShot(0, this, &TMqttSession::Finish);
        return;
    }
    // DISCONNECT goes out after what is queued; the broker then closes the connection.
    Lib().mosquitto_disconnect(FMosq);
    SyncSocket();
    FStopGuard.start();
}

void TMqttSession::Finish() {
    if (FStopped)
        return;
    FStopped = true;
    FStopGuard.stop();
    FConnected = FConnecting = false;
    DropNotifiers();
    emit stopped();
}
