#include "Diagnostics/Core/ExceptionTrace.h"
#include "Utils/Exceptions.h"

#include <QFileInfo>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <new>
#include <time.h>
#include <typeinfo>

namespace {

constexpr int MaxFrames = 64;

// Plain data only: written inside the throw, on any thread.
struct TThrowRecord {
    void* Object;
    const std::type_info* Type;
    void* Frames[MaxFrames];
    int Count;
    timespec Time;
};

thread_local TThrowRecord t_lastThrow;
std::atomic<bool> g_tracking{false};

// The thrown object of the exception being handled (libstdc++ keeps it as
// the only member of exception_ptr).
void* CurrentExceptionObject()
{
    static_assert(sizeof(std::exception_ptr) == sizeof(void*));
    const std::exception_ptr current = std::current_exception();
    void* object = nullptr;
    std::memcpy(&object, &current, sizeof object);
    return object;
}

// Only a record of this very exception counts: another one may have been
// thrown and caught since.
void AddThrowSite(TExceptionInfo& info)
{
    const TThrowRecord& r = t_lastThrow;
    if (r.Count > 1 && r.Object && r.Object == CurrentExceptionObject()
        && r.Type == abi::__cxa_current_exception_type()) {
        // Frame 0 lies in the recording itself.
        for (int i = 1; i < r.Count; ++i)
            info.Stack << reinterpret_cast<quintptr>(r.Frames[i]);
        info.Address = info.Stack.value(0);
        info.StackTime = QDateTime::fromMSecsSinceEpoch(qint64(r.Time.tv_sec) * 1000 + r.Time.tv_nsec / 1000000);
    }
}

} // namespace

// Sanitizers intercept __cxa_throw themselves: leave it to them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELTORA_NO_THROW_HOOK
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VELTORA_NO_THROW_HOOK
#endif
#endif

#ifndef VELTORA_NO_THROW_HOOK
// Our own __cxa_throw runs before the runtime's: it records the stack while
// the thrower's frames still exist.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destructor)(void*))
{
    using TThrow = void (*)(void*, std::type_info*, void (*)(void*));
    static const TThrow next = reinterpret_cast<TThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
    if (g_tracking.load(std::memory_order_relaxed)) {
        TThrowRecord& r = t_lastThrow;
        r.Object = object;
        r.Type = type;
        r.Count = backtrace(r.Frames, MaxFrames);
        clock_gettime(CLOCK_REALTIME, &r.Time);
    }
    if (!next)
        std::abort();
    next(object, type, destructor);
    __builtin_unreachable();
}
} // namespace __cxxabiv1
#endif

void StartExceptionTracking()
{
    // The first walk loads the unwinder; do it now rather than inside a throw.
    void* frames[2];
    backtrace(frames, 2);
    SetThrowSiteLookup(AddThrowSite);
    g_tracking = true;
}

void StopExceptionTracking()
{
    g_tracking = false;
}

bool ExceptionTrackingActive()
{
    return g_tracking;
}

QString HexAddress(quintptr address)
{
    return QStringLiteral("%1").arg(address, int(sizeof(void*) * 2), 16, QLatin1Char('0')).toUpper();
}

QStringList SymbolizeStack(const QList<quintptr>& frames)
{
    QStringList lines;
    for (const quintptr address : frames) {
        QString line = QLatin1Char('[') + HexAddress(address) + QLatin1Char(']');
        Dl_info dl{};
        // A return address may already lie in the next function: look up the call.
        if (address && dladdr(reinterpret_cast<void*>(address - 1), &dl)) {
            const QString module = dl.dli_fname ? QFileInfo(QString::fromLocal8Bit(dl.dli_fname)).fileName()
                                                : QString();
            if (dl.dli_sname && dl.dli_saddr) {
                line += QStringLiteral(" %1 + 0x%2 (%3)")
                            .arg(DemangledName(dl.dli_sname))
                            .arg(address - reinterpret_cast<quintptr>(dl.dli_saddr), 0, 16)
                            .arg(module);
            } else {
                line += QStringLiteral(" %1 + 0x%2").arg(module).arg(address - reinterpret_cast<quintptr>(dl.dli_fbase), 0, 16);
            }
        }
        lines << line;
    }
    return lines;
}
