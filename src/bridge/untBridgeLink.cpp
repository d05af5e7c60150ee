#include "untBridgeLink.h"

#include "untIOTDev.h"
#include "untIOTDevList.h"

TBridgeLink::TBridgeLink(TIOTDevItem* AItem, QObject* parent) : QObject(parent), FItem(AItem) {
    TNEV_IOTDevConn* conn = AItem->Conn();
    connect(conn, &TNEV_IOTDevConn::stateChanged, this, &TBridgeLink::stateChanged);
    // Every block, whoever else is selected: the bridge has no selection.
    connect(conn, &TNEV_IOTDevConn::blockReceived, this, &TBridgeLink::blockReceived);
}

TNEV_IOTDevConn* TBridgeLink::Conn() const {
    return FItem ? FItem->Conn() : nullptr;
}

void TBridgeLink::Reconnect() {
    TNEV_IOTDevConn* conn = Conn();
    if (!conn || conn->NetStyle() == TIOTNETSTYLE::NET_DEFAULT)
        return;
    conn->setNetStyle(conn->NetStyle());
}
