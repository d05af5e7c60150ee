// The bridge as a whole: the boards of the stored device list, of the LAN search and of the
// addresses given, each kept connected and read by its poller, and one MQTT session through which
// their discovery configs, states and availability go out and their commands come in.
#pragma once

#include "untBridgeTopics.h"
#include "untMqttSession.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class QUdpSocket;
class TBoardPoller;
class TIniSettings;
class TNEV_IOTDevList;
class TNEV_IOTUDP;

// A board given by address (--board HOST[:PORT]); port 0: the LAN port of the settings.
struct TBridgeBoardAddress {
    QString Host;
    quint16 Port = 0;
};

struct TBridgeOptions {
    TBridgeTopics Topics;
    TMqttOptions Mqtt;
    int PollMs = 1000;
    bool Search = true;
    int SearchEverySec = 60;
    QList<TBridgeBoardAddress> Boards;
    QString SettingsFolder;
};

// The folder of the installed program's program.ini for this user.
QString DefaultBridgeSettingsFolder();

class TBridge : public QObject {
    Q_OBJECT

public:
    // The Home Assistant birth message is answered after a random wait in this range, so that
    // many bridges do not answer at once.
    static constexpr int BirthMinMs = 1000;
    static constexpr int BirthMaxMs = 5000;

    explicit TBridge(TBridgeOptions AOptions, QObject* parent = nullptr);
    ~TBridge() override;

    void Start();
    // Publishes the bridge's status "offline", leaves the broker and then raises `stopped`.
    void Stop();

    TMqttSession* Session() const { return FSession; }
    TNEV_IOTDevList* Devices() const { return FDevices; }
    QList<TBoardPoller*> Pollers() const { return FPollers; }

signals:
    void logLine(const QString& ALine);
    void stopped();

private:
    void Log(const QString& ALine) { emit logLine(ALine); }
    void LoadSettings();
    void ItemsInserted(int AFirst, int ACount);
    void BoardOnline(TBoardPoller* APoller);
    void StartSearch();
    void SearchEnded();
    void AddAddress(const TBridgeBoardAddress& AAddress);
    void Identify(const TBridgeBoardAddress& AAddress);
    void BrokerConnected();
    void Message(const QString& ATopic, const QByteArray& APayload, bool ARetained);
    void CommandMessage(const TBridgeCommand& ACommand, const QString& ATopic, const QByteArray& APayload,
                        bool ARetained);
    void ConfigMessage(const QString& ATopic, const QByteArray& APayload);
    void RepublishAll();
    TBoardPoller* PollerOf(const QString& AMac) const;
    void PublishStatus(bool AOnline);

    TBridgeOptions FOptions;
    std::unique_ptr<TIniSettings> FIni;
    TNEV_IOTDevList* FDevices;
    TMqttSession* FSession;
    TNEV_IOTUDP* FSearch = nullptr;
    QTimer FSearchEvery;
    QTimer FBirth;
    QTimer FPollClock;
    QTimer FReplyClock;
    QList<TBoardPoller*> FPollers;
    QHash<QString, QPointer<TBoardPoller>> FByMac;
    bool FRelay = false; // a remembered account: boards not found on the LAN go through the relay
    quint16 FLanPort = DefaultTCPLANPort;
    quint16 FSearchPort = DefaultUDPSCanPort;
    bool FStopping = false;
};
