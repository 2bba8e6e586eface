/*
 * Writes a crash report file when the process gets a fatal signal, then leaves the end of the
 * process to the system's default action. InstallCrashHandler converts the file name, message,
 * system text, separator and notice to bytes ahead of time. The handler then needs only raw system
 * calls and fixed buffers. The report holds the message, the signal and fault address, a timed
 * backtrace, the system block and the file-backed code mappings. A notice naming the file goes to
 * stderr.
 */
#include "Diagnostics/Core/CrashHandler.h"
#include "Diagnostics/Core/ErrorReport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Prepared at installation; read in the handler.
QByteArray g_file;
QByteArray g_dir;
QByteArray g_message;
QByteArray g_system;
QByteArray g_separator;
QByteArray g_notice;
bool g_installed = false;
char* g_altStack = nullptr;
// Set on the first entry and reset only by InstallCrashHandler, so a second signal during or after
// the report skips writing.
volatile sig_atomic_t g_entered = 0;

void WriteAll(int fd, const char* data, size_t size)
{
    // A partial write continues from where it stopped, and EINTR retries. Any other error, or a
    // zero result, gives up silently because nothing can be reported from here.
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

void WriteText(int fd, const char* text)
{
    WriteAll(fd, text, strlen(text));
}

void WriteBytes(int fd, const QByteArray& bytes)
{
    WriteAll(fd, bytes.constData(), size_t(bytes.size()));
}

void WriteNumber(int fd, unsigned long long value, unsigned base, int width)
{
    char buffer[32];
    int i = sizeof buffer;
    do {
        // Digits fill the buffer from its end, and zeros pad up to width: 7 with width 2 writes
        // "07", and 255 in base 16 writes "FF".
        buffer[--i] = "0123456789ABCDEF"[value % base];
        value /= base;
        --width;
    } while (value > 0 || width > 0);
    WriteAll(fd, buffer + i, sizeof buffer - size_t(i));
}

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "?";
    }
}

// UTC from the clock by arithmetic alone (gmtime may lock).
void WriteUtcTime(int fd)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    long long days = now.tv_sec / 86400;
    const long long secs = now.tv_sec % 86400;
    // Civil date from days since 1970-01-01.
    days += 719468;
    const long long era = days / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2);
    WriteNumber(fd, year, 10, 4);
    WriteText(fd, "-");
    WriteNumber(fd, month, 10, 2);
    WriteText(fd, "-");
    WriteNumber(fd, day, 10, 2);
    WriteText(fd, " ");
    WriteNumber(fd, secs / 3600, 10, 2);
    WriteText(fd, ":");
    WriteNumber(fd, secs / 60 % 60, 10, 2);
    WriteText(fd, ":");
    WriteNumber(fd, secs % 60, 10, 2);
    WriteText(fd, " UTC");
}

// The mappings of /proc/self/maps that hold code, line by line.
void WriteCodeMappings(int fd)
{
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return;
    char chunk[4096];
    char line[512];
    size_t length = 0;
    bool truncated = false;
    for (;;) {
        const ssize_t n = read(maps, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Lines are rebuilt across chunk boundaries. Characters past 512 are dropped, and the line
        // is then written ending in "...".
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] != '\n') {
                if (length < sizeof line)
                    line[length++] = chunk[i];
                else
                    truncated = true;
                continue;
            }
            // "start-end perms ...": the permissions follow the first blank.
            const char* blank = static_cast<const char*>(memchr(line, ' ', length));
            // In "r-xp" the x is the third character after the blank. Only such lines that also
            // contain '/', that is, name a file, are written.
            const bool code = blank && size_t(blank - line) + 3 < length && blank[3] == 'x';
            if (code && memchr(line, '/', length)) {
                WriteAll(fd, line, length);
                WriteText(fd, truncated ? "...\n" : "\n");
            }
            length = 0;
            truncated = false;
        }
    }
    close(maps);
}

void WriteReport(int sig, siginfo_t* info)
{
    mkdir(g_dir.constData(), 0700);
    // O_NOFOLLOW makes the open fail when the report name is a symbolic link; then no report is
    // written.
    const int fd = open(g_file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    WriteBytes(fd, g_message);
    WriteText(fd, "\nException class: ");
    WriteText(fd, SignalName(sig));
    WriteText(fd, " (signal ");
    WriteNumber(fd, unsigned(sig), 10, 1);
    WriteText(fd, ")\n");
    // Where the fault happened; a signal sent by someone has no address.
    if (info && info->si_code > 0 && sig != SIGABRT) {
        WriteText(fd, "Exception address: ");
        WriteNumber(fd, reinterpret_cast<quintptr>(info->si_addr), 16, int(sizeof(void*) * 2));
        WriteText(fd, "\n");
    }
    WriteBytes(fd, g_separator);
    WriteText(fd, "Stack list, generated ");
    WriteUtcTime(fd);
    WriteText(fd, "\n");
    void* frames[64];
    // backtrace_symbols_fd writes the at most 64 frames straight to the descriptor without
    // allocating.
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, fd);
    WriteBytes(fd, g_separator);
    WriteBytes(fd, g_system);
    WriteText(fd, "List of loaded modules:\n");
    WriteCodeMappings(fd);
    WriteBytes(fd, g_separator);
    // Synced before the notice, so the report is on disk before the default action ends the
    // process.
    fsync(fd);
    close(fd);
    WriteBytes(STDERR_FILENO, g_notice);
}

void Handler(int sig, siginfo_t* info, void*)
{
    // A fault while writing the report ends the program at once.
    if (!g_entered) {
        g_entered = 1;
        WriteReport(sig, info);
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    // The default action is restored first, so the repeated fault or the raise ends the process
    // instead of re-entering this handler.
    sigaction(sig, &standard, nullptr);
    // A fault repeats when the handler returns, now with the system's
    // handling (and its core file at the faulting instruction); a signal
    // that was sent or raised is sent again.
    if (info && info->si_code > 0 && sig != SIGABRT)
        return;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    // The signal stays blocked while its handler runs, so it is unblocked before raise. If raise
    // returns, _exit ends with 128 plus the number, e.g. 134 for SIGABRT (6).
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

} // namespace

QString CrashReportFileName(const QString& settingsDir, const QDateTime& start)
{
    return settingsDir + QStringLiteral("/Absturzbericht-%1-%2.txt")
                             .arg(start.toString(QStringLiteral("yyyyMMdd-HHmmss")))
                             .arg(QCoreApplication::applicationPid());
}

void InstallCrashHandler(const QString& fileName, const QString& message, const QString& systemBlock)
{
    g_file = QFile::encodeName(fileName);
    g_dir = QFile::encodeName(QFileInfo(fileName).path());
    g_message = message.toUtf8();
    g_system = systemBlock.toUtf8();
    // The module list heading that follows the system block must start on a line of its own.
    if (!g_system.isEmpty() && !g_system.endsWith('\n'))
        g_system += '\n';
    g_separator = ReportSeparator().toLatin1() + '\n';
    g_notice = QCoreApplication::translate("CrashHandler", "Absturzbericht: %1\n").arg(fileName).toLocal8Bit();
    // Reset so that a new installation writes a report again.
    g_entered = 0;
    // The first stack walk loads the unwinder, which must not happen in the signal.
    void* frames[2];
    backtrace(frames, 2);
    // Room to run when the fault is a stack overflow.
    if (!g_altStack) {
        // 256 KiB, allocated on the first installation and kept for later ones. RemoveCrashHandler
        // leaves it in place.
        const size_t size = 256 * 1024;
        g_altStack = static_cast<char*>(std::malloc(size));
        stack_t stack{};
        stack.ss_sp = g_altStack;
        stack.ss_size = size;
        sigaltstack(&stack, nullptr);
    }
    struct sigaction action {};
    action.sa_sigaction = Handler;
    // SA_ONSTACK runs the handler on the alternate stack, which still has room when the fault is a
    // stack overflow.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : FatalSignals)
        sigaction(sig, &action, nullptr);
    g_installed = true;
}

void RemoveCrashHandler()
{
    if (!g_installed)
        return;
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int sig : FatalSignals)
        sigaction(sig, &standard, nullptr);
    g_installed = false;
}
