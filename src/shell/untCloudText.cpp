#include "untCloudText.h"

#include "nevIOTJSONAPI.h"

#include <QDateTime>
#include <QRegularExpression>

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

QString CloudMACText(const QString& typed) {
    QString mac = typed;
    static const QRegularExpression separators(QStringLiteral("[\\s\\-:.]"));
    mac.remove(separators);
    static const QRegularExpression hex12(QStringLiteral("^[0-9A-Fa-f]{12}$"));
    if (!hex12.match(mac).hasMatch())
        return {};
    return mac.toLower();
}

bool RemoteLoginFits(const QString& account, const QString& password) {
    return account.trimmed().toUtf8().size() <= 16 && password.trimmed().toUtf8().size() <= 16;
}

QString AccountTextProblem(const QString& text) {
    static const QRegularExpression bad(QStringLiteral("[/?#%]"));
    if (text.contains(bad) || text != text.trimmed())
        return QStringLiteral("Account and password cannot contain / ? # % or begin or end with a space!");
    return {};
}
