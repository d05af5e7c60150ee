// TCloudRunner: the window's cloud actions, one at a time. An action begins for its owner (a
// page or popup); while it runs the busy overlay shows and a second action is refused. Each call
// of the action is tracked, so that cancelling (the owner's popup closed, a log-out, the owner
// gone) aborts it and nothing of it continues; the action ends with End(). Handlers run from the
// event loop after their call, never inside the click that started it.
#pragma once

#include "nevIOTJSONAPI.h"

#include <QObject>
#include <QPointer>

class CloudClient;
class TCloudCall;

class TCloudRunner : public QObject {
    Q_OBJECT

public:
    TCloudRunner(CloudClient* cloud, QObject* parent);

    CloudClient* Cloud() const { return FCloud; }
    bool Busy() const { return FRunning; }
    QObject* Owner() const { return FOwner; }

    // Starts an action of `owner`, with `line` (English) on the busy overlay; a quiet action (the
    // silent login at start-up) shows none. False, and nothing started, while another runs.
    bool Begin(QObject* owner, const QString& line = QStringLiteral("Loading ..."), bool quiet = false);
    // What the busy overlay says from now on.
    void SetLine(const QString& line);
    // The action's call in flight (its context should be the owner).
    TCloudCall* Track(TCloudCall* call);
    // The action is over.
    void End();
    // Aborts the running action, whoever owns it; its handlers do not run.
    void Cancel();
    // Aborts it only when `owner` started it.
    void CancelFor(const QObject* owner);

signals:
    // The busy overlay: shown with a line (English), or hidden (an empty line).
    void busyLine(const QString& line);

private:
    QPointer<CloudClient> FCloud;
    QPointer<QObject> FOwner;
    QPointer<TCloudCall> FCall;
    QMetaObject::Connection FOwnerGone;
    bool FRunning = false;
    bool FShown = false;
};
