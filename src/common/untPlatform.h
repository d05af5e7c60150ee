// What differs between Windows and the POSIX systems, kept in this one unit: making written bytes
// durable, the per-user settings folder, the open-files limit.
#pragma once

#include <QString>

#include <optional>

class QFileDevice;

// Flushes the bytes written to an open file to the disk. The reason when that failed.
std::optional<QString> SyncFileToDisk(QFileDevice& file);
// Makes a rename inside the folder durable: POSIX needs the folder entry itself synced; on Windows
// the file's own flush and the rename suffice.
void SyncFolderToDisk(const QString& dir);
// Where program.ini lives when the program's own folder is not writable: the per-user
// configuration folder (Linux), %APPDATA%\Quillet (Windows).
QString UserSettingsFolder();
// Raises the soft limit of open files to the hard limit, for programs that hold many sockets
// (POSIX; Windows has no such per-process limit for sockets).
void RaiseOpenFilesLimit();
