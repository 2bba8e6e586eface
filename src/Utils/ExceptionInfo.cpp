/*
 * Describes the exception in flight: its demangled runtime type, a message chosen by rethrowing
 * it, and then whatever an installed throw-site lookup adds.
 */
#include "Utils/ExceptionInfo.h"
#include "Utils/Exceptions.h"

#include <atomic>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <new>
#include <typeinfo>

namespace {
// The pointer is atomic so a lookup can be installed while another thread reads it; null means
// there is none.
std::atomic<TThrowSiteLookup> g_lookup{nullptr};
}

QString DemangledName(const char* name)
{
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString result = status == 0 && d ? QString::fromLatin1(d) : QString::fromLatin1(name);
    std::free(d);
    return result;
}

void SetThrowSiteLookup(TThrowSiteLookup lookup)
{
    g_lookup = lookup;
}

TExceptionInfo CurrentExceptionInfo()
{
    TExceptionInfo info;
    if (const std::type_info* type = abi::__cxa_current_exception_type())
        info.ClassName = DemangledName(type->name());
    try {
        // This needs an exception being handled, because a bare throw without one calls
        // std::terminate. EVeltoraError is caught before std::exception, which it derives from.
        throw;
    } catch (const EVeltoraError& e) {
        info.ClassName = e.ClassName();
        info.Message = e.Message();
    } catch (const std::bad_alloc&) {
        info.Message = QStringLiteral("Zu wenig Arbeitsspeicher");
    } catch (const std::exception& e) {
        info.Message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        info.Message = QStringLiteral("Unbekannter Fehler");
    }
    if (info.ClassName.isEmpty())
        info.ClassName = QStringLiteral("Exception");
    if (const TThrowSiteLookup lookup = g_lookup.load())
        lookup(info);
    return info;
}
