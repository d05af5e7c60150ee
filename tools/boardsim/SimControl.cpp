#include "SimControl.h"

#include "SimBoard.h"

#include <QFile>
#include <QSocketNotifier>
#include <QStringList>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace sim {

namespace {

constexpr qsizetype MaxLine = 4096;

[[maybe_unused]] void Reply(const QString& path, const QString& text) {
#if defined(Q_OS_UNIX)
    if (path.isEmpty())
        return;
    // Non-blocking: a caller that gave up waiting must not hold the boards.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    const QByteArray line = text.toUtf8() + '\n';
    [[maybe_unused]] const ssize_t n = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
#else
    Q_UNUSED(path);
    Q_UNUSED(text);
#endif
}

} // namespace

QString ReplyPathOf(const QString& line) {
    for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (word.startsWith(QLatin1String("reply=")))
            return word.mid(6);
    return {};
}

ControlChannel::ControlChannel(Handler handler, QObject* parent)
    : QObject(parent), FHandler(std::move(handler)) {}

ControlChannel::~ControlChannel() {
#if defined(Q_OS_UNIX)
    if (FFd >= 0)
        ::close(FFd);
#endif
}

bool ControlChannel::Open(const QString& path, QString* error) {
#if defined(Q_OS_UNIX)
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        if (::mkfifo(name.constData(), 0600) != 0) {
            *error = QStringLiteral("cannot make the control FIFO %1: %2")
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    } else if (!S_ISFIFO(st.st_mode)) {
        *error = QStringLiteral("%1 is not a FIFO").arg(path);
        return false;
    }
    // Read and write: the FIFO never reports its end when a writer closes, and the open does not
    // wait for one.
    FFd = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (FFd < 0) {
        *error = QStringLiteral("cannot open the control FIFO %1: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    FNotifier = new QSocketNotifier(FFd, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &ControlChannel::ReadLines);
    return true;
#else
    *error = QStringLiteral("--control needs a system with FIFOs (%1)").arg(path);
    return false;
#endif
}

void ControlChannel::ReadLines() {
#if defined(Q_OS_UNIX)
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(FFd, buf, sizeof buf);
        if (n > 0) {
            FPending.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    qsizetype lf;
    while ((lf = FPending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(FPending.left(lf)).trimmed();
        FPending.remove(0, lf + 1);
        if (line.isEmpty())
            continue;
        const QString answer = FHandler(line);
        qCDebug(lcBoardSim).noquote() << "control:" << line << "->" << answer;
        Reply(ReplyPathOf(line), answer);
    }
    if (FPending.size() > MaxLine)
        FPending.clear(); // not a command of ours
#endif
}

} // namespace sim
