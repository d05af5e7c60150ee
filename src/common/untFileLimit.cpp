#include "untFileLimit.h"

#include <QtGlobal>

#include <algorithm>
#include <limits>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#if defined(Q_OS_MACOS)
#include <sys/syslimits.h> // OPEN_MAX
#endif
#endif

namespace {

#if defined(Q_OS_UNIX)
int Clamped(rlim_t value) {
    if (value == RLIM_INFINITY || value > rlim_t(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(value);
}
#else
// Windows sockets are not counted against a descriptor limit; this is what the connections are
// planned with there.
constexpr int PlannedOpenFiles = 8192;
#endif

} // namespace

int OpenFilesLimit() {
#if defined(Q_OS_UNIX)
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0)
        return 1024; // what systems give by default
    return Clamped(lim.rlim_cur);
#else
    return PlannedOpenFiles;
#endif
}

int RaiseOpenFilesLimit() {
#if defined(Q_OS_UNIX)
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0)
        return OpenFilesLimit();
    if (lim.rlim_cur != lim.rlim_max) {
        rlimit want = lim;
        want.rlim_cur = lim.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &want) != 0) {
#if defined(Q_OS_MACOS)
            // An unlimited hard limit still leaves the soft one at most OPEN_MAX.
            want.rlim_cur = std::min<rlim_t>(lim.rlim_max, OPEN_MAX);
            if (want.rlim_cur > lim.rlim_cur)
                setrlimit(RLIMIT_NOFILE, &want);
#endif
        }
    }
    return OpenFilesLimit();
#else
    return PlannedOpenFiles;
#endif
}
