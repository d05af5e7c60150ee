// One board as the bridge serves it: reads it after every connect as the window does (the IO
// configuration, then the outputs, inputs, PWM channels and registers it has, then the channel
// names), then reads its states every poll interval, one request at a time, and the configuration
// and names again every few intervals. Publishes the discovery configs and the states that
// changed (retained) and the board's availability; sends the commands that arrive for it between
// the readings. A board that stops answering is reported offline and connected again.
#pragma once

#include "nevGPIOAPI.h"
#include "nevIOTTCPProtocol.h"
#include "untBridgeTopics.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <deque>
#include <optional>

class TBridgeLink;
class TIOTDevItem;
class TNEV_IOTDevConn;

class TBoardPoller : public QObject {
    Q_OBJECT

public:
    // A request unanswered this long counts as missed; this many missed in a row: the board is
    // reported offline and connected again.
    static constexpr int DefaultReplyTimeoutMs = 2000;
    static constexpr int MaxMissed = 3;
    // Every this many poll intervals the IO configuration and the names are read again, so that a
    // board reconfigured or renamed from elsewhere is described anew.
    static constexpr int ConfigEveryCycles = 10;
    static constexpr int MaxQueuedCommands = 32;

    // A request unanswered this long is missed (checked every CheckEveryMs).
    static constexpr int CheckEveryMs = 250;
    TBoardPoller(TIOTDevItem* AItem, const TBridgeTopics& ATopics, QObject* parent = nullptr);
    ~TBoardPoller() override;

    // Twelve hexadecimal digits; empty while the board has no usable MAC.
    QString Mac() const;
    // The board was read since it connected, and is published as available.
    bool Online() const { return FOnline; }
    const TBridgeBoardInfo& Info() const { return FInfo; }
    const TBridgeStates& States() const { return FStates; }
    TBridgeLink* Link() const { return FLink; }
    TNEV_IOTDevConn* Conn() const;
    // "5ccf7f01020a (Lab)" for log lines.
    QString Describe() const;

    // A checked command for this board: an empty text when it was queued, else why it is refused.
    QString Command(TBridgeChannel AChannel, int N, int AValue);
    // Every config, every known state and the availability published again.
    void RepublishAll();
    // The config topics published for this board now.
    const QSet<QString>& ConfigTopics() const { return FConfigTopics; }
    void setReplyTimeoutMs(int AMs) { FReplyTimeoutMs = AMs; }

    // The bridge's clocks, shared by every board so that their requests leave together and their
    // answers are read in few passes of the event loop: a poll interval's start (a round of
    // readings when the last one is done), and the check of the request in flight.
    void Tick();
    void CheckReply();

signals:
    void publish(const QString& ATopic, const QByteArray& APayload, bool ARetain);
    void logLine(const QString& ALine);
    void cameOnline();
    void wentOffline();

private:
    struct TRequest {
        QByteArray Payload;
        bool Command = false;
    };

    void StateChanged(TIOTNETSTYLE AStyle, TIOTNETSTATE AState);
    void Block(const QByteArray& ABlock);
    void StartRead();
    void FinishRead();
    void Next();
    void GoOffline(const QString& AWhy);
    void WireDecoder();
    // The counts replies are sized by: the configuration being read, else the one published.
    const TBridgeBoardInfo& Counts() const { return FReading ? FNext : FInfo; }
    bool Answering(quint8 AReplyCode) const;

    void Publish(const QString& ATopic, const QByteArray& APayload, bool AForce);
    void PublishConfigs(bool AForce);
    void PublishStates(bool AForce);
    void PublishState(TBridgeChannel AChannel, int N);
    void PublishAvailability(bool AForce);

    TBridgeTopics FTopics;
    TBridgeLink* FLink;
    TNEV_GPIOAPI FApi;
    TIOTFrameReader FReader{TFrameKind::Reply};
    QElapsedTimer FSent; // since the request in flight left
    int FReplyTimeoutMs = DefaultReplyTimeoutMs;
    std::deque<TRequest> FReads;
    std::deque<TRequest> FCommands;
    std::optional<TRequest> FInFlight;
    TBridgeBoardInfo FInfo; // as published
    TBridgeBoardInfo FNext; // being read
    TBridgeStates FStates;
    bool FKnown = false;   // read completely at least once
    bool FOnline = false;  // read since the last connect
    bool FReading = false; // a read of the configuration is under way
    int FCycles = 0;
    int FMissed = 0;
    QHash<QString, QByteArray> FPublished; // retained topic -> payload, as last published
    QSet<QString> FConfigTopics;
    mutable QString FMacId;
};
