#include "untBridgeLink.h"

#include "untIOTDev.h"
#include "untIOTDevList.h"

TBridgeLink::TBridgeLink(TIOTDevItem* AItem, QObject* parent) : QObject(parent), FConn(AItem->Conn()) {
    // Beside the list's own listener; every block, whoever else is selected.
    connect(FConn, &TNEV_IOTDevConn::stateChanged, this, &TBridgeLink::stateChanged);
    connect(FConn, &TNEV_IOTDevConn::blockReceived, this, &TBridgeLink::blockReceived);
}

TNEV_IOTDevConn* TBridgeLink::Conn() const {
    return FConn.data();
}

void TBridgeLink::Reconnect() {
    if (!FConn || FConn->NetStyle() == TIOTNETSTYLE::NET_DEFAULT)
        return;
    // Setting the style again closes the connection and opens it anew, its back-off from the start.
    FConn->setNetStyle(FConn->NetStyle());
}
