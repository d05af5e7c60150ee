// TCloudDevices: the account's boards in the cloud. It downloads them into the cloud device
// popup (their pictures filling in as they arrive), changes, removes and pictures them there, and
// synchronises the cloud list with the device list both ways. The downloaded list, with its
// device passwords, lives only while the popup is open.
#pragma once

#include "nevIOTJSONAPI.h"

#include <QImage>
#include <QObject>

class TCloudDevsCell;
class TCloudRunner;
class TNEV_IOTDevList;
class TPictureFetch;
class TPopCloudDev;
class TPopupHost;
class TRelabel;
class TShellBoxes;

struct TCloudDevicesParts {
    TRelabel& Texts;
    TShellBoxes& Boxes;
    TPopupHost& Popups;
    TCloudRunner& Cloud;
    TNEV_IOTDevList& DevList;
    quint16 RelayPort;
};

class TCloudDevices : public QObject {
    Q_OBJECT

public:
    TCloudDevices(QObject* parent, const TCloudDevicesParts& parts);

    // "Manage cloud devices": downloads the list, then shows it.
    void Open();
    void SyncToLocal();
    void SyncToCloud();
    // Forgets the downloaded list, empties the popup and drops its picture fetches; the popup
    // closes.
    void Discard();

    const TCloudDevs& CloudDevs() const { return FCloudDevs; }
    TPopCloudDev* Popup() const { return FPopup; }
    // The cloud's pictures, fetched in the background for the popup's rows and the device list.
    TPictureFetch* Pictures() const { return FPictures; }

signals:
    // The device list took boards from the cloud: it is to be stored.
    void devicesChanged();

private:
    // Downloads the list into FCloudDevs; `done` runs with true when it has the list.
    void Download(const QString& line, std::function<void(bool)> done);
    void Fill();
    void Change(int row, const QString& name, const QString& password);
    void Remove(int row);
    void Upload(int row, const QImage& picture);
    void SyncStep();
    void SyncUpload(const QString& mac, const QString& shown);
    void SyncDone(bool ok, const QString& failure);
    QString UploadFile() const;
    void Msg(const QString& english);

    TShellBoxes& FBoxes;
    TPopupHost& FPopups;
    TCloudRunner& FCloud;
    TNEV_IOTDevList& FDevList;
    TPopCloudDev* FPopup = nullptr;
    TPictureFetch* FPictures = nullptr;
    TCloudDevs FCloudDevs;
    bool FDiscarding = false;
    // "Synchronized to cloud" in progress: the boards still to go, and how it went so far.
    QList<TDevInfoData> FSyncQueue;
    bool FSyncOk = true;
    QString FSyncFailure;
};
