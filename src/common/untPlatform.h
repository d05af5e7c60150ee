// What differs between Windows and the POSIX systems, kept in this one unit: making written bytes
// durable, the per-user settings folder, the system's Chinese codec.
#pragma once

#include <QString>

#include <optional>

class QByteArray;
class QFileDevice;

// Flushes the bytes written to an open file to the disk. The reason when that failed.
std::optional<QString> SyncFileToDisk(QFileDevice& file);
// Makes a rename inside the folder durable: POSIX needs the folder entry itself synced; on Windows
// the file's own flush and the rename suffice.
void SyncFolderToDisk(const QString& dir);
// Where program.ini lives when the program's own folder is not writable: the per-user
// configuration folder (Linux), %APPDATA%\Quillet (Windows).
QString UserSettingsFolder();
// For the command-line programs: the same bytes on standard output and error on every platform
// (lines end with LF also on Windows, as scripts and tests read them), and Qt's log on standard
// error also where Windows would hand it to a debugger (no console).
void SetupConsoleOutput();
// GB18030 text decoded by the system (Windows code page 54936, else 936); nothing where the
// system offers no such conversion (elsewhere Qt's own codec, over ICU, does it).
std::optional<QString> DecodeGb18030(const QByteArray& bytes);
