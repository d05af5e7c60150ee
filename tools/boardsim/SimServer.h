// TCP side of a simulated board: a listening socket per board and one session per connection,
// which runs the password login, cuts request frames and writes replies, with the fault
// switches applied on the way out.
#pragma once

#include "SimBoard.h"
#include "SimFrames.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

namespace sim {

class Session : public QObject {
    Q_OBJECT
public:
    Session(QTcpSocket* socket, Board* board, QObject* parent);
    // Ends the connection at once, nothing more written, as the system does for a killed process.
    void Kill();

private:
    void OnReadyRead();
    void HandleLoginLine(const QByteArray& line);
    void Drop(const char* why);
    // Queues bytes for writing; frames get the garbage and split faults, every write the delay.
    void Send(const QByteArray& bytes, bool isFrame);
    void Pump();
    // The flood fault: valid reply frames, unasked, as fast as the connection takes them.
    void StartFlood();
    void FeedFlood();

    QPointer<QTcpSocket> FSocket;
    QPointer<Board> FBoard;
    Faults FFaults;
    bool FLoggedIn = false;
    QByteArray FLine;
    FrameStream FFrames = FrameStream::Requests();
    struct Piece {
        qint64 notBefore; // ms on FClock
        qint64 gap;       // ms after the previous write
        QByteArray bytes;
    };
    QList<Piece> FQueue;
    QTimer FWriteTimer;
    QElapsedTimer FClock;
    qint64 FLastWrite = -1'000'000;
    int FGarbageRound = 0;
    QByteArray FFloodBlock; // whole frames
    qint64 FFlooded = 0;
};

class BoardServer : public QObject {
    Q_OBJECT
public:
    BoardServer(Board* board, QObject* parent = nullptr);
    bool Listen(const QHostAddress& address, quint16 port, QString* error);
    QHostAddress Address() const { return FAddress; }
    quint16 Port() const { return FPort; }
    Board* board() const { return FBoard; }

    // The board loses power: its connections end as the system ends those of a killed process,
    // nothing listens at its address, and it answers no search, until Start.
    void Stop();
    // Powered on again at the same address and port (see Board::PowerOn).
    bool Start(QString* error, const std::optional<QByteArray>& password = std::nullopt);

private:
    Board* FBoard;
    QTcpServer FServer;
    QHostAddress FAddress;
    quint16 FPort = 0;
};

} // namespace sim
