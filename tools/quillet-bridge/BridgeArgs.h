// quillet-bridge's command line as checked values: ParseBridgeArgs turns the arguments into the
// bridge's options, or into the help or version request, or into the error to print (exit
// status 2). Files named by options are read here, so that a bad one stops the program before
// it touches the network.
#pragma once

#include "untBridge.h"

#include <QString>
#include <QStringList>

#include <variant>

namespace bridgeargs {

struct THelp {
    QString text;
};
struct TVersion {
    QString text;
};
struct TError {
    QString why;
};

using TParsed = std::variant<TBridgeOptions, THelp, TVersion, TError>;

// The arguments without the program name. `defaultSettings` is the folder used without
// --settings (the installed program's per-user folder).
TParsed ParseBridgeArgs(const QStringList& args, const QString& defaultSettings);

// mqtt://HOST[:PORT] or mqtts://HOST[:PORT] (an IPv6 address in brackets) into the session's
// host, port and TLS switch; an empty text when it is fine, else why not.
QString ParseBroker(const QString& url, TMqttOptions& out);
// HOST[:PORT] of --board; an empty text when it is fine.
QString ParseBoardAddress(const QString& text, TBridgeBoardAddress& out);

} // namespace bridgeargs
