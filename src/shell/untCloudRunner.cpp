#include "untCloudRunner.h"

#include "nevIOTJSONAPI.h"

#include <utility>

TCloudRunner::TCloudRunner(CloudClient* cloud, QObject* parent) : QObject(parent), FCloud(cloud) {}

bool TCloudRunner::Begin(QObject* owner, const QString& line, bool quiet) {
    if (FRunning || !FCloud)
        return false;
    FRunning = true;
    FOwner = owner;
    // An owner that goes mid-action takes the action with it.
    if (owner)
        FOwnerGone = connect(owner, &QObject::destroyed, this, &TCloudRunner::Cancel);
    FShown = !quiet;
    if (FShown)
        emit busyLine(line);
    return true;
}

void TCloudRunner::SetLine(const QString& line) {
    if (FRunning && FShown)
        emit busyLine(line);
}

TCloudCall* TCloudRunner::Track(TCloudCall* call) {
    FCall = call;
    return call;
}

void TCloudRunner::End() {
    if (!FRunning)
        return;
    FRunning = false;
    FOwner = nullptr;
    FCall = nullptr;
    disconnect(FOwnerGone);
    if (std::exchange(FShown, false))
        emit busyLine({});
}

void TCloudRunner::Cancel() {
    if (!FRunning)
        return;
    if (FCall)
        FCall->Cancel();
    End();
}

void TCloudRunner::CancelFor(const QObject* owner) {
    if (FRunning && FOwner == owner)
        Cancel();
}
