#include "untMosquittoLib.h"

#include <dlfcn.h>

namespace {

struct TLoaded {
    TMosquittoLib Lib;
    QString Error;
    bool Ok = false;
};

TLoaded Load() {
    TLoaded l;
    void* handle = ::dlopen("libmosquitto.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        l.Error =
            QStringLiteral("cannot load libmosquitto.so.1: %1").arg(QString::fromLocal8Bit(::dlerror()));
        return l;
    }
    // Kept loaded for the rest of the run.
#define QUILLET_MOSQUITTO_RESOLVE(name)                                                                      \
    l.Lib.name = reinterpret_cast<decltype(l.Lib.name)>(::dlsym(handle, #name));                             \
    if (!l.Lib.name) {                                                                                       \
        l.Error = QStringLiteral("libmosquitto.so.1 has no %1").arg(QLatin1String(#name));                   \
        return l;                                                                                            \
    }
    QUILLET_MOSQUITTO_FUNCTIONS(QUILLET_MOSQUITTO_RESOLVE)
#undef QUILLET_MOSQUITTO_RESOLVE
    l.Ok = true;
    return l;
}

} // namespace

const TMosquittoLib* MosquittoLib(QString* AError) {
    static const TLoaded loaded = Load();
    if (!loaded.Ok && AError)
        *AError = loaded.Error;
    return loaded.Ok ? &loaded.Lib : nullptr;
}
