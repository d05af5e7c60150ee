#include "BridgeArgs.h"

#include "QuilletConfig.h"
#include "untPublic.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSysInfo>

#include <optional>

namespace bridgeargs {

namespace {

const char Description[] =
    "Keeps every Quillet board connected and exposes its channels over MQTT, announced with Home\n"
    "Assistant MQTT discovery: a switch per output (a binary sensor when the output is locked), a\n"
    "binary sensor per input, a sensor per register, two numbers per PWM channel (duty and\n"
    "frequency) and a button per learned infrared code.\n"
    "\n"
    "The boards are those of the device list in program.ini (with the remembered account, boards\n"
    "that are not on this network are reached through the relay server), those that answer the\n"
    "LAN search, and those given with --board.\n"
    "\n"
    "Topics (<mac> is twelve lower-case hexadecimal digits, <n> counts from 1):\n"
    "  <base>/<mac>/output/<n>/state, .../set           ON or OFF\n"
    "  <base>/<mac>/input/<n>/state                      ON or OFF\n"
    "  <base>/<mac>/pwm/<n>/duty/state, .../set          0 to 100\n"
    "  <base>/<mac>/pwm/<n>/frequency/state, .../set     715 to 65535 (Hz)\n"
    "  <base>/<mac>/register/<n>/state                   one decimal\n"
    "  <base>/<mac>/infrared/<n>/send                    PRESS\n"
    "  <base>/<mac>/availability, <base>/bridge/status   online or offline (retained)\n"
    "States are retained; a retained command is ignored. Log lines go to standard error.\n"
    "Exit status: 0 after SIGTERM or SIGINT, 2 for a bad command line.";

std::optional<qint64> ToInt(const QString& text, qint64 lo, qint64 hi) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    if (!ok || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// A folder under the home folder as "~/...", so that the help (and the man page) is the same for
// every user.
QString ShownPath(const QString& path) {
    const QString home = QDir::homePath();
    if (!home.isEmpty() && home != QLatin1String("/") && path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

// HOST[:PORT] with an IPv6 host in brackets; port 0 when none was given.
QString SplitHostPort(const QString& text, QString& host, int& port) {
    static const QRegularExpression bracket(QStringLiteral("^\\[([^\\]]+)\\](?::(\\d+))?$"));
    static const QRegularExpression plain(QStringLiteral("^([^:\\[\\]]+)(?::(\\d+))?$"));
    QRegularExpressionMatch m = bracket.match(text);
    if (!m.hasMatch())
        m = plain.match(text);
    if (!m.hasMatch())
        return QStringLiteral("'%1' is not HOST[:PORT]").arg(text);
    host = m.captured(1);
    port = 0;
    if (!m.captured(2).isEmpty()) {
        const auto p = ToInt(m.captured(2), 1, 65535);
        if (!p)
            return QStringLiteral("port %1 is not from 1 to 65535").arg(m.captured(2));
        port = int(*p);
    }
    if (!IsValidLanHost(host))
        return QStringLiteral("'%1' is not a host name or address").arg(host);
    return {};
}

// The first line of a file, without its line end.
QString ReadPasswordFile(const QString& path, QString& password) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the password file %1: %2").arg(path, f.errorString());
    const QByteArray data = f.read(4096);
    QByteArray line = data.left(data.indexOf('\n') < 0 ? data.size() : data.indexOf('\n'));
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return QStringLiteral("the password file %1 holds no password on its first line").arg(path);
    password = QString::fromUtf8(line);
    return {};
}

} // namespace

QString ParseBroker(const QString& url, TMqttOptions& out) {
    static const QRegularExpression re(QStringLiteral("^(mqtts?)://(.+)$"));
    const auto m = re.match(url);
    if (!m.hasMatch())
        return QStringLiteral("--broker '%1' is not mqtt://HOST[:PORT] or mqtts://HOST[:PORT]").arg(url);
    QString host;
    int port = 0;
    const QString why = SplitHostPort(m.captured(2), host, port);
    if (!why.isEmpty())
        return QStringLiteral("--broker: %1").arg(why);
    out.Tls = m.captured(1) == QLatin1String("mqtts");
    out.Host = host;
    out.Port = quint16(port ? port : (out.Tls ? 8883 : 1883));
    return {};
}

QString ParseBoardAddress(const QString& text, TBridgeBoardAddress& out) {
    QString host;
    int port = 0;
    const QString why = SplitHostPort(text.trimmed(), host, port);
    if (!why.isEmpty())
        return QStringLiteral("--board: %1").arg(why);
    out.Host = host;
    out.Port = quint16(port);
    return {};
}

TParsed ParseBridgeArgs(const QStringList& args, const QString& defaultSettings) {
    QCommandLineParser p;
    p.setApplicationDescription(QString::fromLatin1(Description));
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version."));
    const QCommandLineOption broker(QStringLiteral("broker"),
                                    QStringLiteral("The MQTT broker (default mqtt://127.0.0.1:1883; mqtts:// "
                                                   "for TLS, default port 8883)."),
                                    QStringLiteral("mqtt://HOST[:PORT]"),
                                    QStringLiteral("mqtt://127.0.0.1:1883"));
    const QCommandLineOption cafile(QStringLiteral("cafile"),
                                    QStringLiteral("CA certificate of an mqtts:// broker (default: the "
                                                   "system's certificates)."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption username(QStringLiteral("username"), QStringLiteral("User name at the broker."),
                                      QStringLiteral("NAME"));
    const QCommandLineOption passwordFile(
        QStringLiteral("password-file"),
        QStringLiteral("File whose first line is the password at the broker "
                       "(never given on the command line)."),
        QStringLiteral("FILE"));
    const QCommandLineOption settings(
        QStringLiteral("settings"),
        QStringLiteral("Folder of the program.ini whose device list and remembered "
                       "account are used (default: %1).")
            .arg(ShownPath(defaultSettings)),
        QStringLiteral("DIR"));
    const QCommandLineOption board(QStringLiteral("board"),
                                   QStringLiteral("A board at this address (default port: the LAN port of "
                                                  "program.ini, 8899); repeatable."),
                                   QStringLiteral("HOST[:PORT]"));
    const QCommandLineOption noSearch(QStringLiteral("no-search"),
                                      QStringLiteral("Do not search the LAN for boards."));
    const QCommandLineOption searchEvery(QStringLiteral("search-every"),
                                         QStringLiteral("Search the LAN this often (default 60)."),
                                         QStringLiteral("SECONDS"), QStringLiteral("60"));
    const QCommandLineOption prefix(QStringLiteral("discovery-prefix"),
                                    QStringLiteral("Topic prefix of Home Assistant's discovery (default "
                                                   "homeassistant)."),
                                    QStringLiteral("PREFIX"), QStringLiteral("homeassistant"));
    const QCommandLineOption base(QStringLiteral("base-topic"),
                                  QStringLiteral("First level of the bridge's own topics (default quillet)."),
                                  QStringLiteral("TOPIC"), QStringLiteral("quillet"));
    const QCommandLineOption pollMs(QStringLiteral("poll-ms"),
                                    QStringLiteral("Read every board's states this often (default 1000)."),
                                    QStringLiteral("MS"), QStringLiteral("1000"));
    p.addOptions({help, version, broker, cafile, username, passwordFile, settings, board, noSearch,
                  searchEvery, prefix, base, pollMs});

    if (!p.parse(QStringList{QStringLiteral("quillet-bridge")} + args))
        return TError{p.errorText()};
    if (p.isSet(help)) {
        // The program's own name, whatever path it was started by (the man page is made from this).
        QString text = p.helpText();
        const qsizetype end = text.indexOf(QLatin1Char('\n'));
        text.replace(0, end + 1, QStringLiteral("Usage: quillet-bridge [options]\n\n"));
        return THelp{text};
    }
    if (p.isSet(version))
        return TVersion{QStringLiteral("quillet-bridge %1\n").arg(QLatin1String(QUILLET_VERSION))};
    if (!p.positionalArguments().isEmpty())
        return TError{QStringLiteral("unexpected argument '%1'").arg(p.positionalArguments().first())};
    // An option given twice that takes one value is a mistake, not a choice of the last.
    for (const QCommandLineOption* o :
         {&broker, &cafile, &username, &passwordFile, &settings, &searchEvery, &prefix, &base, &pollMs})
        if (p.values(*o).size() > 1)
            return TError{QStringLiteral("--%1 is given more than once").arg(o->names().constLast())};

    TBridgeOptions o;
    if (const QString why = ParseBroker(p.value(broker), o.Mqtt); !why.isEmpty())
        return TError{why};
    if (p.isSet(cafile)) {
        if (!o.Mqtt.Tls)
            return TError{QStringLiteral("--cafile is for an mqtts:// broker")};
        const QFileInfo ca(p.value(cafile));
        if (!ca.isFile() || !ca.isReadable())
            return TError{QStringLiteral("cannot read the CA file %1").arg(p.value(cafile))};
        o.Mqtt.CaFile = ca.absoluteFilePath();
    }
    if (p.isSet(passwordFile) && !p.isSet(username))
        return TError{QStringLiteral("--password-file needs --username")};
    if (p.isSet(username)) {
        o.Mqtt.Username = p.value(username);
        if (o.Mqtt.Username.isEmpty())
            return TError{QStringLiteral("--username is empty")};
    }
    if (p.isSet(passwordFile))
        if (const QString why = ReadPasswordFile(p.value(passwordFile), o.Mqtt.Password); !why.isEmpty())
            return TError{why};

    o.SettingsFolder = defaultSettings;
    if (p.isSet(settings)) {
        const QFileInfo dir(p.value(settings));
        if (!dir.isDir())
            return TError{QStringLiteral("--settings %1 is not a folder").arg(p.value(settings))};
        o.SettingsFolder = dir.absoluteFilePath();
    }
    for (const QString& b : p.values(board)) {
        TBridgeBoardAddress a;
        if (const QString why = ParseBoardAddress(b, a); !why.isEmpty())
            return TError{why};
        o.Boards.append(a);
    }
    o.Search = !p.isSet(noSearch);
    const auto every = ToInt(p.value(searchEvery), 5, 86400);
    if (!every)
        return TError{QStringLiteral("--search-every %1 is not a number of seconds from 5 to 86400")
                          .arg(p.value(searchEvery))};
    o.SearchEverySec = int(*every);
    const auto poll = ToInt(p.value(pollMs), 50, 3600000);
    if (!poll)
        return TError{QStringLiteral("--poll-ms %1 is not a number of milliseconds from 50 to 3600000")
                          .arg(p.value(pollMs))};
    o.PollMs = int(*poll);
    o.Topics.Prefix = p.value(prefix);
    o.Topics.Base = p.value(base);
    if (const QString why = CheckTopicRoot(o.Topics.Prefix); !why.isEmpty())
        return TError{QStringLiteral("--discovery-prefix %1").arg(why)};
    if (const QString why = CheckTopicRoot(o.Topics.Base); !why.isEmpty())
        return TError{QStringLiteral("--base-topic %1").arg(why)};
    if (o.Topics.Base == o.Topics.Prefix)
        return TError{QStringLiteral("--base-topic and --discovery-prefix must differ")};
    // One connection per host and base topic: a second bridge started by mistake replaces the first
    // instead of both switching the same relays.
    QString id = QStringLiteral("quillet-bridge-%1-%2").arg(QSysInfo::machineHostName(), o.Topics.Base);
    id.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    o.Mqtt.ClientId = id.left(128);
    return o;
}

} // namespace bridgeargs
