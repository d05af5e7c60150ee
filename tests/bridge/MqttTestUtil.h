// A real mosquitto broker for a test, on a free loopback port with a generated configuration
// (no persistence; optionally a password file and TLS with a CA made by openssl), and real
// mosquitto_sub / mosquitto_pub clients to look at it from outside.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <memory>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace mqtttest {

inline quint16 FreePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Runs a helper program to its end; true when it exited with 0.
inline bool Run(const QString& program, const QStringList& args, QByteArray* output = nullptr,
                int timeoutMs = 20000) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A CA and a certificate for 127.0.0.1 and localhost signed by it, made with openssl.
struct TestCerts {
    QString dir;
    QString ca() const { return dir + "/ca.crt"; }
    QString cert() const { return dir + "/server.crt"; }
    QString key() const { return dir + "/server.key"; }
    QString otherCa() const { return dir + "/other-ca.crt"; }

    bool Make(const QString& folder) {
        dir = folder;
        const QString script = QStringLiteral(
            "set -e; cd '%1';"
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out "
            "ca.crt "
            "  -days 2 -subj '/CN=Quillet test CA' 2>/dev/null;"
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout other-ca.key "
            "  -out other-ca.crt -days 2 -subj '/CN=Another CA' 2>/dev/null;"
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out "
            "server.csr "
            "  -subj '/CN=127.0.0.1' 2>/dev/null;"
            "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\n' > san.ext;"
            "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days "
            "2 "
            "  -extfile san.ext 2>/dev/null;"
            "chmod 644 server.key");
        QByteArray out;
        const bool ok = Run(QStringLiteral("bash"), {QStringLiteral("-c"), script.arg(folder)}, &out);
        if (!ok)
            qWarning("openssl: %s", out.constData());
        return ok;
    }
};

class TestBroker {
public:
    struct Options {
        bool auth = false; // a password file; anonymous clients refused
        QString user = QStringLiteral("bridge");
        QString password = QStringLiteral("s3cret");
        const TestCerts* tls = nullptr;
    };

    QTemporaryDir dir;
    quint16 port = 0;
    Options options;

    ~TestBroker() { Stop(); }

    bool Start() { return Start(Options()); }
    bool Start(const Options& o) {
        options = o;
        if (!dir.isValid())
            return false;
        if (port == 0)
            port = FreePort();
        // Started by root, mosquitto would become the user "mosquitto", who cannot read the
        // test's private folder: it stays the user who started it.
        const passwd* me = getpwuid(geteuid());
        QString conf =
            QStringLiteral("listener %1 127.0.0.1\npersistence false\nlog_dest stderr\n"
                           "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n"
                           "user %2\n")
                .arg(port)
                .arg(QString::fromLocal8Bit(me ? me->pw_name : "root"));
        if (o.auth) {
            const QString pw = dir.filePath(QStringLiteral("passwd"));
            if (!QFile::exists(pw) &&
                !Run(QStringLiteral("mosquitto_passwd"), {"-b", "-c", pw, o.user, o.password}))
                return false;
            QFile::setPermissions(pw, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            conf += QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(pw);
        } else {
            conf += QStringLiteral("allow_anonymous true\n");
        }
        if (o.tls)
            conf += QStringLiteral("cafile %1\ncertfile %2\nkeyfile %3\n")
                        .arg(o.tls->ca(), o.tls->cert(), o.tls->key());
        QFile f(dir.filePath(QStringLiteral("mosquitto.conf")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        f.write(conf.toUtf8());
        f.close();
        return Launch();
    }

    // Started again on the same port with the same configuration; no persistence, so nothing
    // retained survives.
    bool Restart() {
        Stop();
        return Launch();
    }

    void Stop() {
        if (!proc)
            return;
        proc->terminate();
        if (!proc->waitForFinished(5000)) {
            proc->kill();
            proc->waitForFinished();
        }
        log += proc->readAllStandardError();
        proc.reset();
    }

    bool Running() const { return proc && proc->state() == QProcess::Running; }
    // Stops the broker where it is (SIGSTOP) or lets it go on: while stopped it reads nothing, so
    // a client's socket fills however fast the machine.
    bool Freeze(bool frozen) {
        return Running() && ::kill(pid_t(proc->processId()), frozen ? SIGSTOP : SIGCONT) == 0;
    }
    QString Log() {
        if (proc)
            log += proc->readAllStandardError();
        return QString::fromUtf8(log);
    }

private:
    bool Launch() {
        proc = std::make_unique<QProcess>();
        proc->start(QStringLiteral("mosquitto"), {"-c", dir.filePath(QStringLiteral("mosquitto.conf"))});
        QByteArray seen;
        const bool ready = QTest::qWaitFor(
            [&] {
                seen += proc->readAllStandardError();
                return seen.contains(" running") || proc->state() == QProcess::NotRunning;
            },
            10000);
        log += seen;
        return ready && proc->state() == QProcess::Running;
    }

    std::unique_ptr<QProcess> proc;
    QByteArray log;
};

// One message as mosquitto_sub printed it.
struct Message {
    bool retained = false;
    QString topic;
    QByteArray payload;
};

// mosquitto_sub on a topic filter, collecting every message with its retained flag.
class Subscriber {
public:
    QProcess proc;
    QList<Message> messages;

    ~Subscriber() {
        proc.kill();
        proc.waitForFinished();
    }

    // Subscribes and waits until the subscription is in place (a retained probe message arrives).
    bool Start(const TestBroker& broker, const QStringList& filters, const QStringList& extra = {}) {
        const QString probe = QStringLiteral("qtest/probe/%1").arg(QRandomGenerator::global()->generate());
        if (!Run(QStringLiteral("mosquitto_pub"),
                 Args(broker) + QStringList{"-r", "-q", "1", "-t", probe, "-m", "x"}))
            return false;
        QStringList args = Args(broker) + extra + QStringList{"-q", "1", "-F", "%r %t %x", "-t", probe};
        for (const QString& f : filters)
            args << "-t" << f;
        proc.start(QStringLiteral("mosquitto_sub"), args);
        const bool ready = QTest::qWaitFor(
            [&] {
                Read();
                return Has(probe) || proc.state() == QProcess::NotRunning;
            },
            10000);
        Run(QStringLiteral("mosquitto_pub"), Args(broker) + QStringList{"-r", "-q", "1", "-t", probe, "-n"});
        messages.removeIf([&](const Message& m) { return m.topic == probe; });
        return ready && proc.state() == QProcess::Running;
    }

    static QStringList Args(const TestBroker& broker) {
        QStringList a{"-h", "127.0.0.1", "-p", QString::number(broker.port)};
        if (broker.options.auth)
            a << "-u" << broker.options.user << "-P" << broker.options.password;
        if (broker.options.tls)
            a << "--cafile" << broker.options.tls->ca();
        return a;
    }

    void Read() {
        buffer += proc.readAllStandardOutput();
        qsizetype nl;
        while ((nl = buffer.indexOf('\n')) >= 0) {
            const QByteArray line = buffer.left(nl);
            buffer.remove(0, nl + 1);
            const qsizetype a = line.indexOf(' ');
            const qsizetype b = line.indexOf(' ', a + 1);
            if (a < 0 || b < 0)
                continue;
            messages.append({line.left(a) == "1", QString::fromUtf8(line.mid(a + 1, b - a - 1)),
                             QByteArray::fromHex(line.mid(b + 1))});
        }
    }

    bool Has(const QString& topic) {
        Read();
        return std::any_of(messages.begin(), messages.end(),
                           [&](const Message& m) { return m.topic == topic; });
    }
    // The last payload seen on a topic (null when none).
    QByteArray Last(const QString& topic) {
        Read();
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->topic == topic)
                return it->payload.isNull() ? QByteArray("") : it->payload;
        return {};
    }
    QList<Message> On(const QString& topic) {
        Read();
        QList<Message> out;
        for (const Message& m : messages)
            if (m.topic == topic)
                out << m;
        return out;
    }
    int Count(const QRegularExpression& topics) {
        Read();
        return int(std::count_if(messages.begin(), messages.end(),
                                 [&](const Message& m) { return topics.match(m.topic).hasMatch(); }));
    }
    void Clear() {
        Read();
        messages.clear();
    }

private:
    QByteArray buffer;
};

// mosquitto_pub of one message.
inline bool Publish(const TestBroker& broker, const QString& topic, const QByteArray& payload,
                    bool retain = false) {
    QStringList args = Subscriber::Args(broker) + QStringList{"-q", "1", "-t", topic};
    if (retain)
        args << "-r";
    if (payload.isEmpty())
        return Run(QStringLiteral("mosquitto_pub"), args << "-n");
    // Through a file, so that any byte (a NUL, invalid UTF-8) goes out as it is.
    QTemporaryFile f;
    if (!f.open())
        return false;
    f.write(payload);
    f.flush();
    args << "-f" << f.fileName();
    return Run(QStringLiteral("mosquitto_pub"), args);
}

} // namespace mqtttest
