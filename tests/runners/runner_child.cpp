// A small console program the runner tests start as their child. Each mode
// produces one kind of behaviour a real tool may show.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

static void Sleep(int ms)
{
    usleep(useconds_t(ms) * 1000);
}

static void WriteAll(int fd, const char* data, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            _exit(99);
        }
        data += w;
        n -= size_t(w);
    }
}

static void Put(int fd, const std::string& s)
{
    WriteAll(fd, s.data(), s.size());
}

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const auto arg = [&](int i, long def) { return argc > i ? std::atol(argv[i]) : def; };

    if (mode == "exit") { // exit CODE: one line, then the code
        Put(1, "exiting\n");
        return int(arg(2, 0));
    }
    if (mode == "lines") { // lines COUNT LENGTH: COUNT lines of LENGTH characters
        const long count = arg(2, 10), length = arg(3, 40);
        std::string line(size_t(length), 'x');
        line += '\n';
        std::string block;
        for (long i = 0; i < count; ++i) {
            block += line;
            if (block.size() >= 65536) {
                Put(1, block);
                block.clear();
            }
        }
        Put(1, block);
        return 0;
    }
    if (mode == "bytes") { // bytes COUNT: COUNT bytes without any line end
        long left = arg(2, 1000);
        const std::string block(65536, 'y');
        while (left > 0) {
            const long n = left < long(block.size()) ? left : long(block.size());
            WriteAll(1, block.data(), size_t(n));
            left -= n;
        }
        return 0;
    }
    if (mode == "closeout") { // closeout MS CODE: closes its output, runs on for MS
        Put(1, "before\n");
        close(1);
        close(2);
        Sleep(int(arg(2, 300)));
        return int(arg(3, 0));
    }
    if (mode == "forever") { // never ends, says nothing
        for (;;)
            pause();
    }
    if (mode == "chatty") { // never ends, a line every 10 ms
        for (long i = 0;; ++i) {
            Put(1, "tick " + std::to_string(i) + "\n");
            Sleep(10);
        }
    }
    if (mode == "signal") { // ends by a signal
        Put(1, "dying\n");
        raise(SIGKILL);
        return 0;
    }
    if (mode == "pieces") { // one line in two pieces with a pause between
        Put(1, "ab");
        Sleep(int(arg(2, 400)));
        Put(1, "cd\n");
        return 0;
    }
    if (mode == "streams") { // to both streams
        Put(2, "err1\n");
        Sleep(50);
        Put(1, "out1\n");
        Sleep(50);
        Put(2, "err2\n");
        return 0;
    }
    if (mode == "cat") { // copies its input to its output
        char buf[4096];
        for (;;) {
            const ssize_t n = read(0, buf, sizeof buf);
            if (n <= 0)
                return n < 0 ? 2 : 0;
            WriteAll(1, buf, size_t(n));
        }
    }
    if (mode == "ctrlc") { // ctrlc CODE: exits with CODE on a Ctrl+C byte on its input
        Put(1, "ready\n");
        char c;
        for (;;) {
            const ssize_t n = read(0, &c, 1);
            if (n <= 0)
                return 0;
            if (c == 3)
                return int(arg(2, 42));
        }
    }
    if (mode == "env") { // env NAME
        const char* v = std::getenv(argc > 2 ? argv[2] : "PATH");
        Put(1, std::string(v ? v : "<unset>") + "\n");
        return 0;
    }
    if (mode == "pwd") {
        char buf[4096];
        Put(1, std::string(getcwd(buf, sizeof buf) ? buf : "?") + "\n");
        return 0;
    }
    if (mode == "args") { // one line per argument
        for (int i = 2; i < argc; ++i)
            Put(1, std::string("[") + argv[i] + "]\n");
        return 0;
    }
    if (mode == "spawn") { // starts a grandchild that runs on, tells its pid, waits forever
        const pid_t pid = fork();
        if (pid == 0) {
            for (;;)
                pause();
        }
        Put(1, "grandchild " + std::to_string(pid) + "\n");
        for (;;)
            pause();
    }
    std::fprintf(stderr, "unknown mode\n");
    return 100;
}
