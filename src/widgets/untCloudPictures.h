// The cloud client's pictures as pictures: fetched as bytes by the cloud layer, decoded here.
#pragma once

#include "nevIOTJSONAPI.h"

#include <QImage>
#include <QString>

// A JPEG picture from an address ending ".jpg" or ".jpeg" (http or https, or a path on the
// server); any other address, and every failure, gives an empty picture. Never raises.
QImage LoadUrlImage(CloudClient& client, const QString& url);
// The same into an existing picture, which is cleared when nothing can be had.
void LoadUrlImageInto(CloudClient& client, QImage& target, const QString& url);
