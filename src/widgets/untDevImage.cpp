#include "untDevImage.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDevImage, "quillet.devimage")

QImage LoadDevImage(const QString& mac) {
    QByteArray bytes = LoadDevImageBytes(mac);
    if (bytes.isEmpty())
        return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer); // by content: a picture saved under .jpg may be another format
    QImage image = reader.read();
    if (image.isNull())
        qCDebug(lcDevImage) << "unreadable device picture" << mac << reader.errorString();
    return image;
}

QByteArray JpegBytes(const QImage& picture, QString* error) {
    if (picture.isNull())
        return {};
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    QImageWriter writer(&jpeg, "jpg");
    if (!writer.write(picture)) {
        if (error)
            *error = writer.errorString();
        return {};
    }
    return jpeg.data();
}

TIniSaveResult SaveDevImage(const QString& mac, const QImage& picture) {
    const QString path = DevImgFile(mac);
    if (path.isEmpty())
        return {false, QStringLiteral("A device picture needs a MAC address, not \"%1\".").arg(mac)};
    if (picture.isNull())
        return {false, QStringLiteral("The picture for %1 is empty.").arg(mac)};
    QString error;
    const QByteArray jpeg = JpegBytes(picture, &error);
    if (jpeg.isEmpty())
        return {false, QStringLiteral("Could not save the picture %1: %2").arg(path, error)};
    return SaveDevImageBytes(mac, jpeg);
}
