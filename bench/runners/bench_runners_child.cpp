// Writes output for the runner benchmark.
//   lines BYTES LENGTH  lines of LENGTH characters (line end included) up to BYTES
//   noeol BYTES         BYTES characters without any line end
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

static void WriteAll(const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(1, p, n);
        if (w <= 0)
            _exit(1);
        p += w;
        n -= size_t(w);
    }
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const bool lines = std::strcmp(argv[1], "lines") == 0;
    long long left = std::atoll(argv[2]);
    const long length = argc > 3 ? std::atol(argv[3]) : 50;
    std::string block;
    block.reserve(65536 + size_t(length));
    if (lines) {
        const std::string line = std::string(size_t(length - 1), 'x') + '\n';
        while (block.size() + line.size() <= 65536)
            block += line;
    } else {
        block.assign(65536, 'y');
    }
    while (left > 0) {
        const size_t n = size_t(left < (long long)block.size() ? left : (long long)block.size());
        WriteAll(block.data(), n);
        left -= (long long)n;
    }
    return 0;
}
