// Whether this Windows test program runs under Wine, which differs from Windows in a few places a
// test names when it skips a case there.
#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
// windows.h defines these two words, which tests use as names.
#undef far
#undef near
#endif

inline bool UnderWine() {
#ifdef Q_OS_WIN
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}
