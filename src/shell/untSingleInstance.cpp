#include "untSingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
QString CanonicalFolder(const QString& folder) {
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}
} // namespace

TSingleInstance::TSingleInstance(const QString& settingsFolder, QObject* parent)
    : QObject(parent), FFolder(settingsFolder) {}

TSingleInstance::~TSingleInstance() {
#ifdef Q_OS_WIN
    if (FMutex)
        CloseHandle(FMutex);
#endif
}

QString TSingleInstance::ServerName(const QString& settingsFolder) {
#ifdef Q_OS_WIN
    // Pipe names are machine-wide: one per user, as the mutex is one per session.
    Q_UNUSED(settingsFolder);
    const QString key = CanonicalFolder(QDir::homePath());
#else
    const QString key = CanonicalFolder(settingsFolder);
#endif
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("quillet-%1").arg(QString::fromLatin1(hash.left(20)));
}

QString TSingleInstance::LockFileName(const QString& settingsFolder) {
    return QDir(settingsFolder).filePath(QStringLiteral("quillet.lock"));
}

bool TSingleInstance::Claim() {
    if (FClaimed)
        return true;
    QDir().mkpath(FFolder);
#ifdef Q_OS_WIN
    // The system frees the mutex with the last handle, also when a copy dies.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Quillet");
    if (!mutex)
        return false;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    FMutex = mutex;
#else
    auto lock = std::make_unique<QLockFile>(LockFileName(FFolder));
    // A lock left by a copy that died is taken over (QLockFile checks that its owner still runs).
    if (!lock->tryLock(0))
        return false;
    FLock = std::move(lock);
#endif
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = ServerName(FFolder);
    // We hold the lock, so a socket of that name is a leftover of a copy that died.
    QLocalServer::removeServer(name);
    if (FServer->listen(name))
        connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
    FClaimed = true;
    return true;
}

void TSingleInstance::Accept() {
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the one short message is expected; anything longer is dropped unread.
            if (socket->bytesAvailable() > 64) {
                socket->abort();
                return;
            }
            if (socket->canReadLine() || socket->bytesAvailable() >= ShowMessage.size()) {
                const QByteArray line = socket->readAll().trimmed();
                socket->disconnectFromServer();
                if (line == ShowMessage)
                    emit showRequested();
            }
        });
    }
}

bool TSingleInstance::NotifyRunning(int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(ServerName(FFolder));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(ShowMessage + '\n');
    // A Windows pipe may take the bytes at once: then there is nothing left to wait for.
    bool written = true;
    while (written && socket.bytesToWrite() > 0)
        written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return written;
}
