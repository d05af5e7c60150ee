// The bridge's hold on one board's connection: its state changes and every block of data it
// receives, as Qt signals, for the board's poller.
//
// Until the device connection reconnects by itself and announces its states and blocks as
// signals of its own (with several listeners), this class takes the connection's single-handler
// events (the bridge is the only user of its connections) and tries a lost connection again with
// a back-off of its own. When the device layer does both, this class only forwards them.
#pragma once

#include "untPublic.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class TIOTDevItem;
class TNEV_IOTDevConn;

class TBridgeLink : public QObject {
    Q_OBJECT

public:
    // Waits between attempts after a loss: 1, 2, 4, then every 8 s, each within +-20 %.
    static constexpr int RetryStepsMs[] = {1000, 2000, 4000, 8000};

    TBridgeLink(TIOTDevItem* AItem, QObject* parent = nullptr);
    ~TBridgeLink() override;

    TNEV_IOTDevConn* Conn() const;
    // Closes the connection and opens it again now (a board that stopped answering).
    void Reconnect();
    // The wait before the next attempt (for tests), 0 when none is planned.
    int PlannedRetryMs() const { return FRetry.isActive() ? FRetry.interval() : 0; }

signals:
    void stateChanged(TIOTNETSTYLE AStyle, TIOTNETSTATE AState);
    void blockReceived(const QByteArray& ABlock);

private:
    void State(TIOTNETSTYLE AStyle, TIOTNETSTATE AState);
    void Retry();

    QPointer<TIOTDevItem> FItem;
    QTimer FRetry;
    int FFailures = 0;
};
