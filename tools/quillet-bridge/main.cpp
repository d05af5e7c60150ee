// quillet-bridge: every board over MQTT, with Home Assistant discovery, as a service.
#include "BridgeArgs.h"
#include "untBridge.h"
#include "untFileLimit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

int SignalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &c, 1);
}

void Print(FILE* f, const QString& text) {
    std::fputs(text.toUtf8().constData(), f);
    std::fflush(f);
}

} // namespace

int main(int argc, char** argv) {
    // Qt's own event dispatcher rather than GLib's, as quillet-ctl (bench/README.md); an explicit
    // QT_NO_GLIB in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillet-bridge"));
    QLoggingCategory::setFilterRules(QStringLiteral("quillet.*.debug=false"));

    const auto parsed = bridgeargs::ParseBridgeArgs(app.arguments().mid(1), DefaultBridgeSettingsFolder());
    if (const auto* h = std::get_if<bridgeargs::THelp>(&parsed)) {
        Print(stdout, h->text);
        return 0;
    }
    if (const auto* v = std::get_if<bridgeargs::TVersion>(&parsed)) {
        Print(stdout, v->text);
        return 0;
    }
    if (const auto* e = std::get_if<bridgeargs::TError>(&parsed)) {
        Print(stderr, QStringLiteral("quillet-bridge: %1\nTry 'quillet-bridge --help'.\n").arg(e->why));
        return 2;
    }
    // Hundreds of boards need more descriptors than the usual soft limit.
    RaiseOpenFilesLimit();

    TBridge bridge(std::get<TBridgeOptions>(parsed));
    QObject::connect(&bridge, &TBridge::logLine, &app,
                     [](const QString& line) { Print(stderr, line + '\n'); });
    QObject::connect(&bridge, &TBridge::stopped, &app, &QCoreApplication::quit);

    // SIGTERM and SIGINT: "offline" is published and the broker left before the program ends.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, SignalPipe) == 0) {
        auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &bridge, [&bridge, notifier] {
            char c = 0;
            [[maybe_unused]] const ssize_t n = ::read(SignalPipe[0], &c, 1);
            notifier->setEnabled(false);
            Print(stderr, QStringLiteral("stopping\n"));
            bridge.Stop();
        });
        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);

    bridge.Start();
    return app.exec();
}
