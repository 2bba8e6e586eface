// A simulated AVR programmer on a pseudo-terminal, for driving the real
// avrdude without hardware. It speaks the AVR910/AVR109 serial protocol
// (avrdude's "avr910") or STK500v2 (avrdude's "stk500v2"), answers with a
// chosen device signature and keeps the flash in memory.
//
//   avr_progsim [--protocol avr910|stk500v2] [--signature 1e9502]
//               [--device atmega32|atmega644|atmega128|atmega8]
//               [--port-file FILE] [--link PATH] [--flash-out FILE]
//               [--silent] [--stop-after-bytes N] [--hangup-after-bytes N]
//               [--delay-ms N] [--log FILE]
//
// --device gives the flash size; without it the device is the one the
// signature belongs to (any other signature gets the largest flash), and
// without either an atmega32 answers.
//
// The slave's path is printed as the first line on stdout, written to
// --port-file (complete once it exists) and linked from --link. The flash
// image (erased bytes are 0xff) is written to --flash-out whenever the
// programmer leaves programming mode, on SIGUSR1 and at exit (SIGTERM,
// SIGINT, SIGHUP). The file is replaced atomically, so a reader never sees
// half of it.
//
// --silent reads everything and never answers. --stop-after-bytes N answers
// until N bytes of flash data were written; the write command that carries
// more gets no answer, and neither does anything after it.
// --hangup-after-bytes N does the same but then hangs the line up, as a
// USB-serial adapter pulled out does. --delay-ms N
// waits before every answer to a flash write, so that a write takes long
// enough for its progress to be watched; the rest of a run stays quick.
// --log writes the bytes both ways in hexadecimal.

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

struct Device {
    const char* name;
    uint8_t sig[3];
    uint32_t flashSize;
    uint32_t pageSize;
    uint32_t eepromSize;
    uint8_t avr910Code;
};

const Device kDevices[] = {
    {"atmega8", {0x1e, 0x93, 0x07}, 8 * 1024, 64, 512, 0x76},
    {"atmega32", {0x1e, 0x95, 0x02}, 32 * 1024, 128, 1024, 0x72},
    {"atmega644", {0x1e, 0x96, 0x09}, 64 * 1024, 256, 2048, 0x74},
    {"atmega128", {0x1e, 0x97, 0x02}, 128 * 1024, 256, 4096, 0x43},
};

volatile sig_atomic_t g_quit = 0;
volatile sig_atomic_t g_dump = 0;

void OnQuit(int) { g_quit = 1; }
void OnDump(int) { g_dump = 1; }

[[noreturn]] void Fail(const std::string& text)
{
    std::fprintf(stderr, "avr_progsim: %s\n", text.c_str());
    std::exit(2);
}

bool WriteAll(int fd, const uint8_t* data, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += w;
        n -= size_t(w);
    }
    return true;
}

// Writes data to fileName through a temporary file and a rename.
bool WriteFileAtomically(const std::string& fileName, const std::vector<uint8_t>& data)
{
    const std::string tmp = fileName + ".tmp";
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = WriteAll(fd, data.data(), data.size());
    if (close(fd) != 0 || !ok) {
        unlink(tmp.c_str());
        return false;
    }
    return rename(tmp.c_str(), fileName.c_str()) == 0;
}

class Programmer {
public:
    Programmer(const Device& dev, const uint8_t sig[3])
        : m_dev(dev), m_flash(dev.flashSize, 0xff), m_eeprom(dev.eepromSize, 0xff)
    {
        std::memcpy(m_sig, sig, 3);
    }

    bool silent = false;
    long stopAfter = -1; // flash bytes answered before going quiet; -1: never
    std::string flashOut;
    FILE* log = nullptr;
    // The last Feed took flash data.
    bool wroteFlash = false;

    // Consumes complete commands from m_in and returns the answer bytes.
    std::vector<uint8_t> Feed(const uint8_t* data, size_t n, bool stk500v2)
    {
        m_in.insert(m_in.end(), data, data + n);
        wroteFlash = false;
        std::vector<uint8_t> out;
        if (silent || m_stopped) {
            m_in.clear();
            return out;
        }
        for (;;) {
            const size_t used = stk500v2 ? Stk500v2(out) : Avr910(out);
            if (used == 0)
                break;
            m_in.erase(m_in.begin(), m_in.begin() + long(used));
            if (m_stopped) {
                m_in.clear();
                break;
            }
        }
        return out;
    }

    void DumpFlash()
    {
        if (!flashOut.empty() && !WriteFileAtomically(flashOut, m_flash))
            std::fprintf(stderr, "avr_progsim: cannot write %s: %s\n", flashOut.c_str(), std::strerror(errno));
    }

private:
    const Device& m_dev;
    uint8_t m_sig[3];
    std::vector<uint8_t> m_flash;
    std::vector<uint8_t> m_eeprom;
    std::vector<uint8_t> m_in;
    uint32_t m_address = 0; // words for flash, bytes for EEPROM, as the protocols count
    uint8_t m_lfuse = 0xe1, m_hfuse = 0x99, m_efuse = 0xff, m_lock = 0xff;
    long m_written = 0;
    bool m_stopped = false;
    // AVR910 byte-wise flash writes: 'c'/'C' fill a page buffer, 'm' commits it.
    std::vector<uint8_t> m_pageBuffer = std::vector<uint8_t>(m_dev.pageSize, 0xff);

public:
    bool Stopped() const { return m_stopped; }

private:
    // Counts written flash bytes; false once the limit is passed, which
    // silences the programmer from this command on.
    bool AcceptWrite(size_t n)
    {
        m_written += long(n);
        wroteFlash = true;
        if (stopAfter >= 0 && m_written > stopAfter) {
            m_stopped = true;
            if (log)
                std::fprintf(log, "# stopped answering after %ld flash bytes\n", m_written - long(n));
        }
        return !m_stopped;
    }

    // Flash cells only go from 1 to 0 when programmed; an erase sets them.
    void ProgramFlash(uint32_t byteAddr, const uint8_t* data, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            if (byteAddr + i < m_flash.size())
                m_flash[byteAddr + i] &= data[i];
    }

    uint8_t FlashByte(uint32_t byteAddr) const { return byteAddr < m_flash.size() ? m_flash[byteAddr] : 0xff; }

    void ChipErase()
    {
        std::fill(m_flash.begin(), m_flash.end(), 0xff);
        std::fill(m_eeprom.begin(), m_eeprom.end(), 0xff);
        m_lock = 0xff;
    }

    // One ISP serial programming instruction; returns the four bytes that
    // come back on MISO (each byte echoes the one before, the last carries
    // the data of a read).
    void Isp(const uint8_t in[4], uint8_t out[4])
    {
        out[0] = 0;
        out[1] = in[0];
        out[2] = in[1];
        out[3] = in[2];
        const uint32_t word = (uint32_t(in[1]) << 8) | in[2];
        switch (in[0]) {
        case 0xac:
            if (in[1] == 0x80)
                ChipErase();
            else if (in[1] == 0xa0)
                m_lfuse = in[3];
            else if (in[1] == 0xa8)
                m_hfuse = in[3];
            else if (in[1] == 0xa4)
                m_efuse = in[3];
            else if (in[1] == 0xe0)
                m_lock = in[3];
            break;
        case 0x30: out[3] = m_sig[in[2] % 3]; break;
        case 0x38: out[3] = 0xa5; break; // calibration byte
        case 0x50: out[3] = in[1] == 0x08 ? m_efuse : m_lfuse; break;
        case 0x58: out[3] = in[1] == 0x08 ? m_hfuse : m_lock; break;
        case 0x20: out[3] = FlashByte(word * 2); break;
        case 0x28: out[3] = FlashByte(word * 2 + 1); break;
        case 0xa0: out[3] = word < m_eeprom.size() ? m_eeprom[word] : 0xff; break;
        case 0xc0:
            if (word < m_eeprom.size())
                m_eeprom[word] = in[3];
            break;
        case 0xf0: out[3] = 0; break; // ready
        default: break;
        }
    }

    // ---- AVR910 / AVR109 ------------------------------------------------

    // Returns the bytes used by one complete command at the front of m_in,
    // 0 when it is not complete yet.
    size_t Avr910(std::vector<uint8_t>& out)
    {
        if (m_in.empty())
            return 0;
        const auto need = [&](size_t n) { return m_in.size() >= n; };
        const auto cr = [&] { out.push_back('\r'); };
        const uint8_t c = m_in[0];
        switch (c) {
        case 'S': out.insert(out.end(), {'A', 'V', 'R', ' ', 'I', 'S', 'P'}); return 1;
        case 'V': out.insert(out.end(), {'3', '8'}); return 1;
        case 'v': out.insert(out.end(), {'1', '0'}); return 1;
        case 'p': out.push_back('S'); return 1;
        case 'a': out.push_back('Y'); return 1;
        case 'b': {
            const uint32_t size = m_dev.pageSize;
            out.insert(out.end(), {'Y', uint8_t(size >> 8), uint8_t(size)});
            return 1;
        }
        case 't':
            for (const Device& d : kDevices)
                out.push_back(d.avr910Code);
            out.push_back(0);
            return 1;
        case 'T':
            if (!need(2))
                return 0;
            cr();
            return 2;
        case 'x':
        case 'y':
            if (!need(2))
                return 0;
            cr();
            return 2;
        case 'P':
        case 'L':
        case 'E':
            cr();
            if (c != 'P')
                DumpFlash();
            return 1;
        case 0x1b: return 1; // sync, no answer
        case 's': out.insert(out.end(), {m_sig[2], m_sig[1], m_sig[0]}); return 1;
        case 'e':
            ChipErase();
            cr();
            return 1;
        case 'A':
            if (!need(3))
                return 0;
            m_address = (uint32_t(m_in[1]) << 8) | m_in[2];
            cr();
            return 3;
        case 'H':
            if (!need(4))
                return 0;
            m_address = (uint32_t(m_in[1]) << 16) | (uint32_t(m_in[2]) << 8) | m_in[3];
            cr();
            return 4;
        case 'c':
        case 'C': {
            if (!need(2))
                return 0;
            if (!AcceptWrite(1))
                return 2;
            const uint32_t byteAddr = m_address * 2 + (c == 'C' ? 1 : 0);
            m_pageBuffer[byteAddr % m_dev.pageSize] &= m_in[1];
            if (c == 'C')
                ++m_address;
            cr();
            return 2;
        }
        case 'm': {
            // The page is the one the last loaded word belongs to.
            const uint32_t last = m_address == 0 ? 0 : m_address * 2 - 1;
            const uint32_t page = last / m_dev.pageSize * m_dev.pageSize;
            ProgramFlash(page, m_pageBuffer.data(), m_pageBuffer.size());
            std::fill(m_pageBuffer.begin(), m_pageBuffer.end(), 0xff);
            cr();
            return 1;
        }
        case 'R': {
            out.push_back(FlashByte(m_address * 2 + 1));
            out.push_back(FlashByte(m_address * 2));
            ++m_address;
            return 1;
        }
        case 'd': {
            out.push_back(m_address < m_eeprom.size() ? m_eeprom[m_address] : 0xff);
            ++m_address;
            return 1;
        }
        case 'D': {
            if (!need(2))
                return 0;
            if (m_address < m_eeprom.size())
                m_eeprom[m_address] = m_in[1];
            ++m_address;
            cr();
            return 2;
        }
        case 'B': {
            if (!need(4))
                return 0;
            const size_t size = (size_t(m_in[1]) << 8) | m_in[2];
            const uint8_t mem = m_in[3];
            if (!need(4 + size))
                return 0;
            const uint8_t* data = m_in.data() + 4;
            if (mem == 'F') {
                if (!AcceptWrite(size))
                    return 4 + size;
                ProgramFlash(m_address * 2, data, size);
                m_address += uint32_t(size / 2);
            } else if (mem == 'E') {
                for (size_t i = 0; i < size; ++i, ++m_address)
                    if (m_address < m_eeprom.size())
                        m_eeprom[m_address] = data[i];
            } else {
                out.push_back('?');
                return 4 + size;
            }
            cr();
            return 4 + size;
        }
        case 'g': {
            if (!need(4))
                return 0;
            const size_t size = (size_t(m_in[1]) << 8) | m_in[2];
            const uint8_t mem = m_in[3];
            if (mem == 'F') {
                for (size_t i = 0; i < size; ++i)
                    out.push_back(FlashByte(m_address * 2 + uint32_t(i)));
                m_address += uint32_t(size / 2);
            } else if (mem == 'E') {
                for (size_t i = 0; i < size; ++i, ++m_address)
                    out.push_back(m_address < m_eeprom.size() ? m_eeprom[m_address] : 0xff);
            } else {
                out.push_back('?');
            }
            return 4;
        }
        case 'F': out.push_back(m_lfuse); return 1;
        case 'N': out.push_back(m_hfuse); return 1;
        case 'Q': out.push_back(m_efuse); return 1;
        case 'r': out.push_back(m_lock); return 1;
        case 'l':
            if (!need(2))
                return 0;
            m_lock = m_in[1];
            cr();
            return 2;
        case ':': {
            // Universal command: three bytes out, the fourth byte's answer back.
            if (!need(4))
                return 0;
            const uint8_t in[4] = {m_in[1], m_in[2], m_in[3], 0};
            uint8_t res[4];
            Isp(in, res);
            out.push_back(res[3]);
            cr();
            return 4;
        }
        case '.': {
            if (!need(5))
                return 0;
            const uint8_t in[4] = {m_in[1], m_in[2], m_in[3], m_in[4]};
            uint8_t res[4];
            Isp(in, res);
            out.push_back(res[3]);
            cr();
            return 5;
        }
        default: out.push_back('?'); return 1;
        }
    }

    // ---- STK500v2 --------------------------------------------------------

    enum : uint8_t {
        kStart = 0x1b,
        kToken = 0x0e,
        kOk = 0x00,
        kFailed = 0xc0,
        kChecksumError = 0xc1,
        kUnknown = 0xc9,
        kAnswerChecksumError = 0xb0,
    };

    uint8_t m_params[256] = {};
    bool m_paramsInit = false;

    void InitParams()
    {
        if (m_paramsInit)
            return;
        m_paramsInit = true;
        m_params[0x90] = 0x02; // hardware version
        m_params[0x91] = 0x02; // software major
        m_params[0x92] = 0x0a; // software minor
        m_params[0x94] = 50;   // target voltage, 5.0 V
        m_params[0x95] = 50;   // adjustable voltage
        m_params[0x96] = 0x01; // oscillator prescaler
        m_params[0x97] = 0x01; // oscillator compare match
        m_params[0x98] = 0x02; // SCK duration
        m_params[0x9a] = 0xff; // no top card
    }

    size_t Stk500v2(std::vector<uint8_t>& out)
    {
        // Skip noise before a start byte.
        size_t skip = 0;
        while (skip < m_in.size() && m_in[skip] != kStart)
            ++skip;
        if (skip > 0)
            return skip;
        if (m_in.size() < 5)
            return 0;
        const uint8_t seq = m_in[1];
        const size_t size = (size_t(m_in[2]) << 8) | m_in[3];
        if (m_in[4] != kToken)
            return 1; // not a frame: resynchronise at the next start byte
        if (m_in.size() < 5 + size + 1)
            return 0;
        uint8_t sum = 0;
        for (size_t i = 0; i < 5 + size + 1; ++i)
            sum ^= m_in[i];
        const std::vector<uint8_t> body(m_in.begin() + 5, m_in.begin() + 5 + long(size));
        std::vector<uint8_t> answer;
        if (sum != 0 || body.empty())
            answer = {uint8_t(body.empty() ? 0 : body[0]), kChecksumError};
        else
            answer = Stk500v2Command(body);
        if (!m_stopped) {
            std::vector<uint8_t> frame = {kStart, seq, uint8_t(answer.size() >> 8), uint8_t(answer.size()), kToken};
            frame.insert(frame.end(), answer.begin(), answer.end());
            uint8_t cs = 0;
            for (uint8_t b : frame)
                cs ^= b;
            frame.push_back(cs);
            out.insert(out.end(), frame.begin(), frame.end());
        }
        return 5 + size + 1;
    }

    std::vector<uint8_t> Stk500v2Command(const std::vector<uint8_t>& b)
    {
        InitParams();
        const uint8_t cmd = b[0];
        const auto arg = [&](size_t i) -> uint8_t { return i < b.size() ? b[i] : 0; };
        switch (cmd) {
        case 0x01: { // sign on
            std::vector<uint8_t> a = {cmd, kOk, 8};
            for (char ch : std::string("STK500_2"))
                a.push_back(uint8_t(ch));
            return a;
        }
        case 0x02: // set parameter
            m_params[arg(1)] = arg(2);
            return {cmd, kOk};
        case 0x03: // get parameter
            return {cmd, kOk, m_params[arg(1)]};
        case 0x04: // set device parameters
        case 0x05: // oscillator calibration
            return {cmd, kOk};
        case 0x06: // load address; bit 31 only asks for the extended address byte
            m_address = ((uint32_t(arg(1)) << 24) | (uint32_t(arg(2)) << 16) | (uint32_t(arg(3)) << 8) | arg(4)) &
                        0x7fffffff;
            return {cmd, kOk};
        case 0x10: // enter programming mode
        case 0x11: // leave programming mode
            if (cmd == 0x11)
                DumpFlash();
            return {cmd, kOk};
        case 0x12: // chip erase
            ChipErase();
            return {cmd, kOk};
        case 0x13: { // program flash
            const size_t n = (size_t(arg(1)) << 8) | arg(2);
            if (b.size() < 10 + n)
                return {cmd, kFailed};
            if (!AcceptWrite(n))
                return {};
            ProgramFlash(m_address * 2, b.data() + 10, n);
            m_address += uint32_t(n / 2);
            return {cmd, kOk};
        }
        case 0x14: { // read flash
            const size_t n = (size_t(arg(1)) << 8) | arg(2);
            std::vector<uint8_t> a = {cmd, kOk};
            for (size_t i = 0; i < n; ++i)
                a.push_back(FlashByte(m_address * 2 + uint32_t(i)));
            m_address += uint32_t(n / 2);
            a.push_back(kOk);
            return a;
        }
        case 0x15: { // program EEPROM
            const size_t n = (size_t(arg(1)) << 8) | arg(2);
            if (b.size() < 10 + n)
                return {cmd, kFailed};
            for (size_t i = 0; i < n; ++i, ++m_address)
                if (m_address < m_eeprom.size())
                    m_eeprom[m_address] = b[10 + i];
            return {cmd, kOk};
        }
        case 0x16: { // read EEPROM
            const size_t n = (size_t(arg(1)) << 8) | arg(2);
            std::vector<uint8_t> a = {cmd, kOk};
            for (size_t i = 0; i < n; ++i, ++m_address)
                a.push_back(m_address < m_eeprom.size() ? m_eeprom[m_address] : 0xff);
            a.push_back(kOk);
            return a;
        }
        case 0x17: // program fuse
        case 0x19: { // program lock
            const uint8_t in[4] = {arg(1), arg(2), arg(3), arg(4)};
            uint8_t res[4];
            Isp(in, res);
            return {cmd, kOk, kOk};
        }
        case 0x18: // read fuse
        case 0x1a: // read lock
        case 0x1b: // read signature
        case 0x1c: { // read oscillator calibration
            const uint8_t in[4] = {arg(2), arg(3), arg(4), arg(5)};
            uint8_t res[4];
            Isp(in, res);
            const uint8_t ret = arg(1);
            return {cmd, kOk, res[(ret >= 1 && ret <= 4 ? ret : 4) - 1], kOk};
        }
        case 0x1d: { // SPI multi
            const size_t numTx = arg(1), numRx = arg(2), rxStart = arg(3);
            std::vector<uint8_t> tx(b.begin() + 4, b.begin() + long(std::min(b.size(), 4 + numTx)));
            tx.resize(std::max<size_t>(tx.size(), 4), 0);
            uint8_t res[4];
            Isp(tx.data(), res);
            std::vector<uint8_t> a = {cmd, kOk};
            for (size_t i = 0; i < numRx; ++i)
                a.push_back(rxStart + i < 4 ? res[rxStart + i] : 0);
            a.push_back(kOk);
            return a;
        }
        default: return {cmd, kUnknown};
        }
    }
};

void LogBytes(FILE* log, const char* dir, const uint8_t* data, size_t n)
{
    if (!log || n == 0)
        return;
    std::fprintf(log, "%s", dir);
    for (size_t i = 0; i < n; ++i)
        std::fprintf(log, " %02x", data[i]);
    std::fprintf(log, "\n");
    std::fflush(log);
}

bool ParseSignature(const std::string& text, uint8_t sig[3])
{
    std::string hex = text;
    if (hex.rfind("0x", 0) == 0 || hex.rfind("0X", 0) == 0)
        hex = hex.substr(2);
    if (hex.size() != 6)
        return false;
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        const std::string part = hex.substr(size_t(i) * 2, 2);
        const long v = std::strtol(part.c_str(), &end, 16);
        if (*end != '\0')
            return false;
        sig[i] = uint8_t(v);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string protocol = "avr910", sigText, deviceName, portFile, link, flashOut, logFile;
    bool silent = false;
    long stopAfter = -1;
    bool hangup = false;
    long delayMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Fail("missing value after " + a);
            return argv[++i];
        };
        if (a == "--protocol")
            protocol = value();
        else if (a == "--signature")
            sigText = value();
        else if (a == "--device")
            deviceName = value();
        else if (a == "--port-file")
            portFile = value();
        else if (a == "--link")
            link = value();
        else if (a == "--flash-out")
            flashOut = value();
        else if (a == "--log")
            logFile = value();
        else if (a == "--silent")
            silent = true;
        else if (a == "--stop-after-bytes")
            stopAfter = std::atol(value().c_str());
        else if (a == "--hangup-after-bytes") {
            stopAfter = std::atol(value().c_str());
            hangup = true;
        }
        else if (a == "--delay-ms")
            delayMs = std::atol(value().c_str());
        else
            Fail("unknown option " + a);
    }
    if (protocol != "avr910" && protocol != "stk500v2")
        Fail("unknown protocol " + protocol);

    const Device* dev = nullptr;
    uint8_t sig[3];
    if (!sigText.empty() && !ParseSignature(sigText, sig))
        Fail("bad signature " + sigText + " (six hexadecimal digits expected)");
    if (deviceName.empty() && sigText.empty())
        deviceName = "atmega32";
    for (const Device& d : kDevices) {
        if (!deviceName.empty() ? deviceName == d.name : std::memcmp(sig, d.sig, 3) == 0) {
            dev = &d;
            break;
        }
    }
    if (!dev && !deviceName.empty())
        Fail("unknown device " + deviceName);
    if (!dev) // a signature of no device we know: the largest flash holds anything
        dev = &kDevices[3];
    if (sigText.empty())
        std::memcpy(sig, dev->sig, 3);

    // Ends with the test that started it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);

    struct sigaction sa = {};
    sa.sa_handler = OnQuit;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sa.sa_handler = OnDump;
    sigaction(SIGUSR1, &sa, nullptr);

    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        Fail(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
    const char* slaveName = ptsname(master);
    if (!slaveName)
        Fail(std::string("ptsname: ") + std::strerror(errno));
    const std::string slave = slaveName;

    // Holding the slave open keeps the master readable between two avrdude
    // runs (otherwise it reports a hang-up once the last user closes it).
    const int keep = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keep < 0)
        Fail("cannot open " + slave + ": " + std::strerror(errno));
    termios tio;
    if (tcgetattr(keep, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(keep, TCSANOW, &tio);
    }

    FILE* log = nullptr;
    if (!logFile.empty() && !(log = std::fopen(logFile.c_str(), "w")))
        Fail("cannot write " + logFile + ": " + std::strerror(errno));

    Programmer prog(*dev, sig);
    prog.silent = silent;
    prog.stopAfter = stopAfter;
    prog.flashOut = flashOut;
    prog.log = log;

    if (!link.empty()) {
        unlink(link.c_str());
        if (symlink(slave.c_str(), link.c_str()) != 0)
            Fail("cannot link " + link + ": " + std::strerror(errno));
    }
    if (!portFile.empty()) {
        const std::string text = slave + "\n";
        if (!WriteFileAtomically(portFile, std::vector<uint8_t>(text.begin(), text.end())))
            Fail("cannot write " + portFile + ": " + std::strerror(errno));
    }
    std::printf("%s\n", slave.c_str());
    std::fflush(stdout);

    const bool stk = protocol == "stk500v2";
    uint8_t buf[4096];
    while (!g_quit) {
        if (g_dump) {
            g_dump = 0;
            prog.DumpFlash();
        }
        pollfd pfd = {master, POLLIN, 0};
        const int r = poll(&pfd, 1, 200);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            Fail(std::string("poll: ") + std::strerror(errno));
        }
        if (r == 0)
            continue;
        const ssize_t n = read(master, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            if (errno == EIO) { // no one holds the slave; cannot happen while we keep it
                usleep(50 * 1000);
                continue;
            }
            Fail(std::string("read: ") + std::strerror(errno));
        }
        LogBytes(log, "<", buf, size_t(n));
        const std::vector<uint8_t> answer = prog.Feed(buf, size_t(n), stk);
        if (!answer.empty() && delayMs > 0 && prog.wroteFlash)
            usleep(useconds_t(delayMs) * 1000);
        LogBytes(log, ">", answer.data(), answer.size());
        if (!answer.empty() && !WriteAll(master, answer.data(), answer.size()))
            Fail(std::string("write: ") + std::strerror(errno));
        if (hangup && prog.Stopped()) {
            // The line is gone: the slave side reads end of file or errors from now on.
            if (log) {
                std::fprintf(log, "# hung up\n");
                std::fflush(log);
            }
            close(master);
            close(keep);
            while (!g_quit)
                pause();
            break;
        }
    }

    prog.DumpFlash();
    if (!link.empty())
        unlink(link.c_str());
    if (log)
        std::fclose(log);
    return 0;
}
