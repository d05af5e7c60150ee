// The bridge's hold on one board's connection: its state changes and every block of data it
// receives, as Qt signals for the board's poller (the connection heals itself: a lost board is
// tried again with its back-off).
#pragma once

#include "untPublic.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

class TIOTDevItem;
class TNEV_IOTDevConn;

class TBridgeLink : public QObject {
    Q_OBJECT

public:
    explicit TBridgeLink(TIOTDevItem* AItem, QObject* parent = nullptr);

    TNEV_IOTDevConn* Conn() const;
    // Closes the connection and opens it again now (a board that stopped answering).
    void Reconnect();

signals:
    void stateChanged(TIOTNETSTYLE AStyle, TIOTNETSTATE AState);
    void blockReceived(const QByteArray& ABlock);

private:
    QPointer<TNEV_IOTDevConn> FConn;
};
