// Saves a file where the system refuses it, even for root, and reports
// what became of it. Run by tst_textfiles as
//   savefile_child unprivileged FILE   as root, first gives up root's rights
//   savefile_child full FOLDER         a 16 KiB file system of its own on FOLDER
//   savefile_child busy FOLDER         the file is a mount point (cannot be
//                                      replaced) and has 16 backups already
// Prints "ERROR:<message>" (or "OK"), "CONTENT:<file's contents>" and
// "BACKUPS:<number>"; ends with 77 when it cannot set up its place.
#include "Utils/Exceptions.h"
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/TextFiles.h"
#include "Utils/Utils.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr int CannotSetUp = 77;

bool WriteProc(const char* name, const QByteArray& text)
{
    const int fd = ::open(name, O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// A mount namespace of this process alone; without root through a user
// namespace in which it is root.
bool OwnMountNamespace()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        WriteProc("/proc/self/setgroups", "deny");
        if (!WriteProc("/proc/self/uid_map", QByteArray("0 ") + QByteArray::number(uid) + " 1")
            || !WriteProc("/proc/self/gid_map", QByteArray("0 ") + QByteArray::number(gid) + " 1"))
            return false;
    }
    // Nothing mounted here reaches the rest of the system.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool DropRoot()
{
    if (::geteuid() != 0)
        return true;
    const gid_t nogroup = 65534;
    const uid_t nobody = 65534;
    return ::setgroups(0, nullptr) == 0 && ::setresgid(nogroup, nogroup, nogroup) == 0
           && ::setresuid(nobody, nobody, nobody) == 0 && ::geteuid() == nobody;
}

bool WriteFile(const QString& name, const QByteArray& data)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const QByteArray mode = argv[1];
    const QString arg = QFile::decodeName(argv[2]);
    QString file = arg;
    if (mode == "unprivileged") {
        if (!DropRoot())
            return CannotSetUp;
    } else if (mode == "full" || mode == "busy") {
        if (!OwnMountNamespace())
            return CannotSetUp;
        const QByteArray folder = QFile::encodeName(arg);
        if (mode == "full" && ::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=16k") != 0)
            return CannotSetUp;
        file = arg + QStringLiteral("/f.nqc");
        if (!WriteFile(file, "keep"))
            return 2;
        if (mode == "busy") {
            QDir().mkpath(arg + QStringLiteral("/.history"));
            for (int n = 1; n <= 16; ++n)
                WriteFile(arg + QStringLiteral("/.history/f.nqc.~%1~").arg(n), QByteArray::number(n));
        }
        const QByteArray native = QFile::encodeName(file);
        if (mode == "busy" && ::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) != 0)
            return CannotSetUp;
    } else {
        return 2;
    }

    TIDEOptions options;
    TIDEServices services(QDir::tempPath(), &options, QDir::tempPath());
    QString result = QStringLiteral("OK");
    try {
        // More than the small file system holds.
        SaveFileWithBackup(file, QByteArray(256 * 1024, 'x'), true, &services);
    } catch (const EOSError& e) {
        result = QStringLiteral("ERROR:") + e.Message();
    }
    std::printf("%s\nCONTENT:%s\nBACKUPS:%d\n", result.toUtf8().constData(), ReadFileBytes(file).left(64).constData(),
                int(ListHistoryBackups(&services, file).size()));
    return 0;
}
