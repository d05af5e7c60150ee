#include "untCloudPictures.h"

QImage LoadUrlImage(CloudClient& client, const QString& url) {
    QImage image;
    image.loadFromData(client.LoadUrlBytes(url));
    return image;
}

void LoadUrlImageInto(CloudClient& client, QImage& target, const QString& url) {
    target = LoadUrlImage(client, url);
}
