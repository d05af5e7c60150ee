// quillet-bench-noop: the floor of a start-up. A Qt Core + Network program that makes its
// application object, as quillet-ctl and quillet-bridge do (Qt's own event dispatcher), touches
// Qt Network so that it is loaded, and ends.
#include <QCoreApplication>
#include <QHostAddress>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    const QHostAddress loopback(QStringLiteral("127.0.0.1"));
    return loopback.isLoopback() ? 0 : 1;
}
