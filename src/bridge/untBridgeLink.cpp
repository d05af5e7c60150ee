#include "untBridgeLink.h"

#include "untIOTDev.h"
#include "untIOTDevList.h"

#include <QRandomGenerator>

#include <algorithm>
#include <iterator>

TBridgeLink::TBridgeLink(TIOTDevItem* AItem, QObject* parent) : QObject(parent), FItem(AItem) {
    FRetry.setSingleShot(true);
    connect(&FRetry, &QTimer::timeout, this, &TBridgeLink::Retry);
    QPointer<TBridgeLink> self(this);
    AItem->OnIOTDevState = [self](TIOTNETSTYLE AStyle, TIOTNETSTATE AState) {
        if (self)
            self->State(AStyle, AState);
    };
    TNEV_IOTDevConn* conn = AItem->Conn();
    // Every block, whoever else is selected: the bridge has no selection.
    conn->setClickState(true);
    conn->OnIOTDevReceive = [self](TNEV_IOTDevConn*, const QByteArray& ABuf) {
        if (self)
            emit self->blockReceived(ABuf);
    };
}

TBridgeLink::~TBridgeLink() {
    if (FItem) {
        FItem->OnIOTDevState = nullptr;
        FItem->Conn()->OnIOTDevReceive = nullptr;
    }
}

TNEV_IOTDevConn* TBridgeLink::Conn() const {
    return FItem ? FItem->Conn() : nullptr;
}

void TBridgeLink::Reconnect() {
    TNEV_IOTDevConn* conn = Conn();
    if (!conn || conn->NetStyle() == TIOTNETSTYLE::NET_DEFAULT)
        return;
    FRetry.stop();
    conn->setNetStyle(conn->NetStyle());
}

void TBridgeLink::State(TIOTNETSTYLE AStyle, TIOTNETSTATE AState) {
    switch (AState) {
    case TIOTNETSTATE::NET_OK:
        FFailures = 0;
        FRetry.stop();
        break;
    case TIOTNETSTATE::NET_DISCNNT:
    case TIOTNETSTATE::NET_CNNTFAILED:
    case TIOTNETSTATE::NET_TIMEOUT:
        // A refused password or account waits for the user; any other loss is tried again.
        if (AStyle != TIOTNETSTYLE::NET_DEFAULT && !FRetry.isActive()) {
            const int step = RetryStepsMs[std::min<int>(FFailures, int(std::size(RetryStepsMs)) - 1)];
            ++FFailures;
            // Spread, so that boards lost together do not come back in step.
            const int jitter = int(QRandomGenerator::global()->bounded(step * 2 / 5 + 1)) - step / 5;
            FRetry.start(step + jitter);
        }
        break;
    case TIOTNETSTATE::NET_CNNT:
    case TIOTNETSTATE::NET_CNNTING:
    case TIOTNETSTATE::NET_PSDERR:
    case TIOTNETSTATE::NET_OFFLINE:
    case TIOTNETSTATE::NET_NOPER:
        break;
    }
    emit stateChanged(AStyle, AState);
}

void TBridgeLink::Retry() {
    TNEV_IOTDevConn* conn = Conn();
    if (!conn || conn->NetStyle() == TIOTNETSTYLE::NET_DEFAULT || conn->NetState() == TIOTNETSTATE::NET_OK)
        return;
    conn->setNetStyle(conn->NetStyle());
}
