// quillet-bridge started by a test: always with --no-search (the LAN search broadcasts), boards
// given by loopback address, its log lines read from stderr.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QtTest>

#include <csignal>

class BridgeProcess {
public:
    QProcess proc;

    ~BridgeProcess() { Kill(); }

    bool Start(const QStringList& args) {
        Q_ASSERT(args.contains(QStringLiteral("--no-search")));
        proc.start(QStringLiteral(BRIDGE), args);
        return proc.waitForStarted(5000);
    }
    // Waits for a log line matching `pattern` (from the start of the run).
    bool WaitLine(const QString& pattern, int timeoutMs = 10000) {
        const QRegularExpression re(pattern);
        return QTest::qWaitFor(
                   [&] {
                       for (const QString& l : Lines())
                           if (re.match(l).hasMatch())
                               return true;
                       return proc.state() == QProcess::NotRunning;
                   },
                   timeoutMs) &&
               Has(pattern);
    }
    bool Has(const QString& pattern) {
        const QRegularExpression re(pattern);
        const QStringList lines = Lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString& l) { return re.match(l).hasMatch(); });
    }
    int CountLines(const QString& pattern) {
        const QRegularExpression re(pattern);
        const QStringList lines = Lines();
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const QString& l) { return re.match(l).hasMatch(); }));
    }
    QStringList Lines() {
        err += proc.readAllStandardError();
        return QString::fromUtf8(err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString Log() { return Lines().join(QLatin1Char('\n')); }
    bool Running() const { return proc.state() == QProcess::Running; }
    void Signal(int sig) {
        if (proc.processId() > 0)
            ::kill(pid_t(proc.processId()), sig);
    }
    void Kill() {
        if (proc.state() == QProcess::NotRunning)
            return;
        proc.kill();
        proc.waitForFinished(5000);
    }

private:
    QByteArray err;
};
