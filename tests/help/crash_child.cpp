// A program run that ends with a fatal signal on purpose, with the crash
// handler installed: crash_child segv|overflow|abort|none. The report goes to
// the settings folder named by VELTORA_SETTINGS_DIR.

#include "Diagnostics/Core/CrashHandler.h"
#include "Diagnostics/Core/ErrorReport.h"

#include <QCoreApplication>
#include <cstdlib>

// Read at run time, so that the compiler cannot see the bad address.
volatile quintptr g_badAddress = 0x10;

// Public, so that the stack in the report names them.
__attribute__((noinline)) void CrashHere()
{
    *reinterpret_cast<volatile int*>(g_badAddress) = 1;
}

__attribute__((noinline)) int OverflowHere(int depth, int limit)
{
    volatile char pad[1024];
    pad[0] = char(depth);
    if (depth == limit)
        return pad[0];
    return OverflowHere(depth + 1, limit) + pad[0];
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = app.arguments().value(1);
    InstallCrashHandler(CrashReportFileName(qEnvironmentVariable("VELTORA_SETTINGS_DIR")),
                        QStringLiteral("Testabsturz (%1)").arg(mode), SystemLine() + QLatin1Char('\n') + ReportSeparator());
    if (mode == QLatin1String("segv"))
        CrashHere();
    else if (mode == QLatin1String("overflow"))
        return OverflowHere(0, app.arguments().size() + 1000000000);
    else if (mode == QLatin1String("abort"))
        std::abort();
    return 0;
}
