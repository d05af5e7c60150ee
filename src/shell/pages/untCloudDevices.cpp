#include "untCloudDevices.h"

#include "untCloudRunner.h"
#include "untCloudText.h"
#include "untDevImage.h"
#include "untIOTDev.h"
#include "untIOTDevList.h"
#include "untIni.h"
#include "untPictureFetch.h"
#include "untPopCloudDev.h"
#include "untPopupHost.h"
#include "untShellBoxes.h"

#include <QDir>
#include <QPointer>

namespace {

const QString SyncFailed = QStringLiteral("Synchronization failed!Try again.");

// Cloud pictures are kept at the size the popup picture has and "Upload" sends.
const QSize CloudPictureSize(200, 200);

} // namespace

TCloudDevices::TCloudDevices(QObject* parent, const TCloudDevicesParts& parts)
    : QObject(parent), FBoxes(parts.Boxes), FPopups(parts.Popups), FCloud(parts.Cloud),
      FDevList(parts.DevList) {
    FPictures = new TPictureFetch(this);
    FPictures->setObjectName(QStringLiteral("CloudPictures"));
    FPictures->setServer(FCloud.Cloud()->Server());
    FPopup = new TPopCloudDev(FPopups.Layer(), parts.Texts, parts.Boxes);
    FPopups.Add(POP_CLOUDDEV, FPopup);

    connect(FPopup, &TPopCloudDev::changeRequested, this, &TCloudDevices::Change);
    connect(FPopup, &TPopCloudDev::removeRequested, this, &TCloudDevices::Remove);
    connect(FPopup, &TPopCloudDev::uploadRequested, this, &TCloudDevices::Upload);
    connect(FPopup, &TPopCloudDev::rowGoing, this, [this](QObject* cell) { FPictures->Abandon(cell); });
    // However the popup closes, the downloaded list with its device passwords goes, and what the
    // popup started is cancelled.
    connect(FPopup, &TPopup::closed, this, [this] {
        FCloud.CancelFor(FPopup);
        Discard();
    });

    // The relay server is the cloud server's host, also for the stored boards (they were read
    // with the host of the settings file, which the program's creator may replace).
    const QString relayHost = FCloud.Cloud()->Server().host();
    const quint16 relayPort = parts.RelayPort;
    FDevList.setCloudHost(relayHost, relayPort);
    for (int i = 0; i < FDevList.DevCount(); ++i) {
        FDevList.DevItems(i)->setNetIPStr(relayHost);
        FDevList.DevItems(i)->setNetPort(relayPort);
    }
    FDevList.setImageFetch([pictures = QPointer<TPictureFetch>(FPictures)](
                               const QString& url, QObject* context,
                               std::function<void(const QByteArray&)> done) {
        // The list stores the picture as it is shown: decoded to its size, as a JPEG.
        if (pictures)
            pictures->Fetch(url, context, CloudPictureSize,
                            [done = std::move(done)](const QImage& picture) { done(JpegBytes(picture)); });
    });
}

void TCloudDevices::Msg(const QString& english) {
    FBoxes.Msg(english);
}

void TCloudDevices::Download(const QString& line, std::function<void(bool)> done) {
    if (!FCloud.Begin(FPopup, line))
        return;
    FCloudDevs.status = QStringLiteral("0");
    FCloud.Track(FCloud.Cloud()->Device_Download(
        CloudSession.CloudAccount(), CloudSession.CloudPassword(), FPopup,
        [this, done = std::move(done)](const TCloudResult<TCloudDevs>& r) {
            if (r.Failed()) {
                FCloud.End();
                FCloudDevs = TCloudDevs{};
                Msg(SyncFailed);
                done(false);
                return;
            }
            FCloudDevs = r.Reply;
            if (FCloudDevs.status != QLatin1String("0")) {
                const bool ok = FCloudDevs.status == QLatin1String("1");
                if (!ok)
                    FCloud.End();
                done(ok);
                return;
            }
            FCloud.End();
            FBoxes.Msg(FCloudDevs.info.isEmpty() ? SyncFailed : FCloudDevs.info);
            done(false);
        }));
}

void TCloudDevices::Open() {
    Download(QStringLiteral("Loading ..."), [this](bool ok) {
        if (!ok)
            return;
        FCloud.End();
        FPopups.Show(POP_CLOUDDEV);
        Fill();
    });
}

void TCloudDevices::Fill() {
    FPictures->setServer(FCloud.Cloud()->Server());
    FPopup->Load(FCloudDevs.data);
    for (int i = 0; i < FPopup->Count(); ++i) {
        TCloudDevsCell* cell = FPopup->Cell(i);
        FPictures->Fetch(FCloudDevs.data.at(i).img, cell, CloudPictureSize,
                         [this, row = QPointer<TCloudDevsCell>(cell)](const QImage& picture) {
                             if (row)
                                 FPopup->SetRowPicture(row, picture);
                         });
    }
}

void TCloudDevices::Discard() {
    if (FDiscarding)
        return;
    FDiscarding = true;
    FCloudDevs = TCloudDevs{};
    FPopup->Clear();
    if (FPopups.Visible(POP_CLOUDDEV))
        FPopups.Hide(POP_CLOUDDEV);
    FDiscarding = false;
}

void TCloudDevices::Change(int row, const QString& name, const QString& password) {
    if (row < 0 || row >= FCloudDevs.data.size()) {
        Msg(QStringLiteral("Please select the device you want to delete!"));
        return;
    }
    if (!FCloud.Begin(FPopup))
        return;
    const QString mac = FCloudDevs.data.at(row).mac;
    FCloud.Track(FCloud.Cloud()->Device_Update(
        CloudSession.CloudAccount(), CloudSession.CloudPassword(),
        CloudMACText(mac).isEmpty() ? mac : CloudMACText(mac), name, password, FPopup,
        [this, row, name, password](const TCloudResult<TJSInfoReturn>& r) {
            FCloud.End();
            if (r.Failed()) {
                Msg(CloudErrorText(*r.Error));
            } else if (r.Reply.status == QLatin1String("0")) {
                FBoxes.Msg(r.Reply.info);
            } else if (r.Reply.status == QLatin1String("1")) {
                Msg(QStringLiteral("Device information has been updated!"));
                if (row < FCloudDevs.data.size()) {
                    FCloudDevs.data[row].name = name;
                    FCloudDevs.data[row].pass = password;
                }
                FPopup->SetRow(row, name, password);
            }
        }));
}

void TCloudDevices::Remove(int row) {
    if (FCloud.Busy())
        return;
    if (!FBoxes.Confirm(QStringLiteral("Remove the device can be used to re-activate the remote control, "
                                       "determine to continue anyway?")))
        return;
    if (row < 0 || row >= FCloudDevs.data.size()) {
        Msg(QStringLiteral("Please select the device you want to delete!"));
        return;
    }
    if (!FCloud.Begin(FPopup))
        return;
    FCloud.Track(FCloud.Cloud()->Device_Delete(
        CloudSession.CloudAccount(), CloudSession.CloudPassword(), FCloudDevs.data.at(row).mac, FPopup,
        [this, row](const TCloudResult<TJSInfoReturn>& r) {
            FCloud.End();
            if (r.Failed()) {
                Msg(CloudErrorText(*r.Error));
            } else if (r.Reply.status == QLatin1String("0")) {
                FBoxes.Msg(r.Reply.info);
            } else if (r.Reply.status == QLatin1String("1")) {
                Msg(QStringLiteral("Device has been removed!"));
                // The row and its record go together, so nothing later can address the board.
                if (row < FCloudDevs.data.size() && row < FPopup->Count()) {
                    FCloudDevs.data.removeAt(row);
                    FPopup->RemoveRow(row);
                }
            }
        }));
}

QString TCloudDevices::UploadFile() const {
    return QDir(DevImgDir()).filePath(QStringLiteral("Upload.jpg"));
}

void TCloudDevices::Upload(int row, const QImage& picture) {
    if (row < 0 || row >= FCloudDevs.data.size() || picture.isNull())
        return;
    const QString file = UploadFile();
    if (!picture.save(file, "JPG")) {
        Msg(QStringLiteral("Failed to upload picture!"));
        return;
    }
    if (!FCloud.Begin(FPopup, QStringLiteral("Upload...")))
        return;
    FCloud.Track(FCloud.Cloud()->Device_UploadImg(
        CloudSession.CloudAccount(), CloudSession.CloudPassword(), FCloudDevs.data.at(row).mac, file, FPopup,
        [this, row, picture](const TCloudResult<TJSInfoReturn>& r) {
            FCloud.End();
            if (r.Failed()) {
                Msg(CloudErrorText(*r.Error));
            } else if (r.Reply.status == QLatin1String("0")) {
                FBoxes.Msg(r.Reply.info.isEmpty() ? QStringLiteral("Failed to upload picture!")
                                                  : r.Reply.info);
            } else if (r.Reply.status == QLatin1String("1")) {
                Msg(QStringLiteral("Uploaded successfully!"));
                if (TCloudDevsCell* cell = FPopup->Cell(row)) {
                    // The cloud's older picture, still on its way, must not cover the new one.
                    FPictures->Abandon(cell);
                    cell->SetPicture(picture);
                }
            }
        }));
}

void TCloudDevices::SyncToLocal() {
    Download(QStringLiteral("Comparative data on the server..."), [this](bool ok) {
        if (!ok) {
            FCloudDevs.status = QStringLiteral("0");
            return;
        }
        FCloud.End();
        FDevList.setRelaySession(CloudSession);
        FDevList.Down2local(FCloudDevs);
        emit devicesChanged();
        Msg(QStringLiteral("Synchronization is complete!"));
        FCloudDevs.status = QStringLiteral("0");
    });
}

void TCloudDevices::SyncToCloud() {
    Download(QStringLiteral("Comparative data on the server..."), [this](bool ok) {
        if (!ok)
            return;
        FSyncQueue = FCloudDevs.data;
        FSyncOk = true;
        FSyncFailure.clear();
        FCloud.SetLine(QStringLiteral("Upload..."));
        SyncStep();
    });
}

void TCloudDevices::SyncStep() {
    // The next cloud board that is listed here goes up with the local name and password.
    while (!FSyncQueue.isEmpty()) {
        const TDevInfoData d = FSyncQueue.takeFirst();
        const std::optional<QString> shown = NormalizeMACText(d.mac);
        const int at = shown ? FDevList.IndexOfMAC(*shown) : -1;
        const TNEV_IOTDevConn* local = at >= 0 ? FDevList.DevItems(at) : nullptr;
        if (!local)
            continue;
        FCloud.Track(FCloud.Cloud()->Device_Update(
            CloudSession.CloudAccount(), CloudSession.CloudPassword(), d.mac, local->DevNameStr(),
            local->DevPasswordStr(), FPopup,
            [this, mac = d.mac, shown = *shown](const TCloudResult<TJSInfoReturn>& u) {
                if (u.Failed() || u.Reply.status != QLatin1String("1")) {
                    FSyncOk = false;
                    if (!u.Failed() && u.Reply.status == QLatin1String("0") && FSyncFailure.isEmpty())
                        FSyncFailure = u.Reply.info;
                    SyncStep();
                    return;
                }
                SyncUpload(mac, shown);
            }));
        return;
    }
    SyncDone(FSyncOk, FSyncFailure);
}

void TCloudDevices::SyncUpload(const QString& mac, const QString& shown) {
    // The board's own picture goes up with it; a board without one keeps the cloud's.
    const QImage picture = LoadDevImage(shown);
    if (picture.isNull()) {
        SyncStep();
        return;
    }
    const QString file = UploadFile();
    if (!picture.save(file, "JPG")) {
        FSyncOk = false;
        SyncStep();
        return;
    }
    FCloud.Track(FCloud.Cloud()->Device_UploadImg(
        CloudSession.CloudAccount(), CloudSession.CloudPassword(), mac, file, FPopup,
        [this](const TCloudResult<TJSInfoReturn>& up) {
            if (up.Failed() || up.Reply.status != QLatin1String("1")) {
                FSyncOk = false;
                if (!up.Failed() && up.Reply.status == QLatin1String("0") && FSyncFailure.isEmpty())
                    FSyncFailure = up.Reply.info;
            }
            SyncStep();
        }));
}

void TCloudDevices::SyncDone(bool ok, const QString& failure) {
    FCloud.End();
    FCloudDevs.status = QStringLiteral("0");
    if (ok)
        Msg(QStringLiteral("Synchronization is complete!"));
    else
        FBoxes.Msg(failure.isEmpty() ? SyncFailed : failure);
}
