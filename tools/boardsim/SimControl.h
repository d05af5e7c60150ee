// Commands to a running quillet-boardsim, one line each, read from a FIFO (--control PATH): take
// a board's power away and give it back while the others go on, as a board is unplugged.
//
//   stop MAC|all [reply=PATH]
//   start MAC|all [password=TEXT] [reply=PATH]
//
// With reply=PATH (a FIFO whose reader is waiting), one line goes back: "ok" once done, or
// "error: WHY".
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

namespace sim {

class ControlChannel : public QObject {
    Q_OBJECT
public:
    // Runs one command line; gives the reply line.
    using Handler = std::function<QString(const QString& line)>;

    ControlChannel(Handler handler, QObject* parent = nullptr);
    ~ControlChannel() override;
    // Opens the FIFO (created when missing); false with a message otherwise.
    bool Open(const QString& path, QString* error);

private:
    void ReadLines();

    Handler FHandler;
    int FFd = -1;
    QSocketNotifier* FNotifier = nullptr;
    QByteArray FPending;
};

// The reply path of a command line (its reply= word), empty when none.
QString ReplyPathOf(const QString& line);

} // namespace sim
