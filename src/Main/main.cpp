// veltora: builds from the command line run here; the window is the program
// veltora-window beside this one. A build without a window then loads none
// of the window's libraries, which cost more to load than a small compile
// (the call by call build of a class is dominated by them otherwise).

#include "Main/Core/CommandLineBuild.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (IsCommandLineRun(argc, argv))
        return RunCommandLine(argc, argv);
    if (const int refused = RefuseWindowStart(argc, argv); refused >= 0)
        return refused;
    // The same process goes on as the window: its id, arguments and
    // standard streams stay what the caller knows.
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string window = "veltora-window";
    if (n > 0) {
        self[n] = '\0';
        window = std::string(self, n);
        window.erase(window.rfind('/') + 1);
        window += "veltora-window";
    }
    execv(window.c_str(), argv);
    std::fprintf(stderr, "veltora: %s kann nicht gestartet werden: %s\n", window.c_str(), std::strerror(errno));
    return 2;
}
