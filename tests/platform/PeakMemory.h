// The peak resident memory of this process so far, in KiB.
#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>

// after windows.h, whose types it uses
#include <psapi.h>
// windows.h defines these two words, which tests use as names.
#undef far
#undef near
#else
#include <sys/resource.h>
#endif

inline long PeakRssKiB() {
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof c;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c))
        return 0;
    return long(c.PeakWorkingSetSize / 1024);
#else
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
#endif
}
