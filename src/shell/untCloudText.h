// What the window says about the cloud: the one wording of a failed call, and the one form of the
// times the server sends (Unix seconds).
#pragma once

#include <QString>
#include <QTimeZone>

struct TCloudError;

// The English text (of the string table) for a call that brought no usable reply.
QString CloudErrorText(const TCloudError& error);

// Unix seconds as the wall-clock time of that date in `zone` ("yyyy-MM-dd hh:mm:ss"), so summer
// and winter dates each get their own offset. Empty for a text that is not a whole number.
QString UnixTimeText(const QString& unixSeconds, const QTimeZone& zone = QTimeZone::systemTimeZone());

// The cloud's form of a MAC (twelve lowercase hexadecimal digits) from a typed one with or without
// separators; empty when it is not twelve hexadecimal digits.
QString CloudMACText(const QString& typed);
// Whether the account or the password is too long for the relay login block (16 bytes each).
bool RemoteLoginFits(const QString& account, const QString& password);
// Why a text cannot be an account or password of the cloud: empty when it can. The server's
// paths carry both, and it trims them.
QString AccountTextProblem(const QString& text);
