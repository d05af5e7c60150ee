#include "untPlatform.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

std::optional<QString> SyncFileToDisk(QFileDevice& file) {
    const int fd = file.handle();
    if (fd < 0)
        return QStringLiteral("the file is not open");
#ifdef Q_OS_WIN
    // _commit is FlushFileBuffers on the file's handle.
    if (::_commit(fd) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
#else
    if (::fsync(fd) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
#endif
    return std::nullopt;
}

void SyncFolderToDisk(const QString& dir) {
#ifdef Q_OS_WIN
    Q_UNUSED(dir);
#else
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

QString UserSettingsFolder() {
#ifdef Q_OS_WIN
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty())
        return QDir::fromNativeSeparators(appData) + QStringLiteral("/Quillet");
#endif
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

void SetupConsoleOutput() {
#ifdef Q_OS_WIN
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    qputenv("QT_FORCE_STDERR_LOGGING", "1");
#endif
}

std::optional<QString> DecodeGb18030(const QByteArray& bytes) {
#ifdef Q_OS_WIN
    if (bytes.isEmpty())
        return QString();
    for (UINT codePage : {54936u, 936u}) {
        const int n = MultiByteToWideChar(codePage, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
        if (n <= 0)
            continue;
        QString text(n, Qt::Uninitialized);
        MultiByteToWideChar(codePage, 0, bytes.constData(), int(bytes.size()),
                            reinterpret_cast<wchar_t*>(text.data()), n);
        return text;
    }
#else
    Q_UNUSED(bytes);
#endif
    return std::nullopt;
}
