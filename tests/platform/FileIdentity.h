// Which file a path names now: the inode (POSIX) or the file index (Windows); -1 when none. A
// file replaced by a rename gets a new identity.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#ifdef Q_OS_WIN
#include <windows.h>
// windows.h defines these two words, which tests use as names.
#undef far
#undef near
#else
#include <sys/stat.h>
#endif

inline qint64 FileIdentity(const QString& path) {
#ifdef Q_OS_WIN
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    return ok ? qint64((quint64(info.nFileIndexHigh) << 32 | info.nFileIndexLow) & 0x7fffffffffffffff) : -1;
#else
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_ino) : qint64(-1);
#endif
}
