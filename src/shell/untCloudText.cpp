#include "untCloudText.h"

#include "nevIOTJSONAPI.h"

#include <QDateTime>

QString CloudErrorText(const TCloudError& error) {
    switch (error.kind) {
    case TCloudError::Kind::HttpStatus:
    case TCloudError::Kind::TooLarge:
    case TCloudError::Kind::BadReply:
    case TCloudError::Kind::Redirect:
        return QStringLiteral("The cloud server's reply could not be read!");
    case TCloudError::Kind::File:
        return QStringLiteral("Failed to upload picture!");
    case TCloudError::Kind::Network:
    case TCloudError::Kind::Timeout:
    case TCloudError::Kind::BadRequest:
        break;
    }
    return QStringLiteral("Cannot connect to the cloud server!");
}

QString UnixTimeText(const QString& unixSeconds, const QTimeZone& zone) {
    bool ok = false;
    const qint64 secs = unixSeconds.trimmed().toLongLong(&ok);
    if (!ok)
        return {};
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(secs, zone.isValid() ? zone : QTimeZone::utc());
    if (!dt.isValid())
        return {};
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
