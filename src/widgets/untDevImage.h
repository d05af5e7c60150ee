// Device pictures decoded and encoded where they are shown: the settings layer keeps the bytes of
// devimg/<MAC>.jpg, these turn them into pictures and back (JPEG).
#pragma once

#include "untIni.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// The stored picture of a device, decoded by its content; null when refused, absent or unreadable.
QImage LoadDevImage(const QString& mac);
// Stores a picture as the device's JPEG; an empty picture or a MAC that names no file is refused.
TIniSaveResult SaveDevImage(const QString& mac, const QImage& picture);
// A picture as JPEG bytes; empty for a null picture or when it cannot be encoded.
QByteArray JpegBytes(const QImage& picture, QString* error = nullptr);
