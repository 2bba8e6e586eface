#pragma once
// Starts and stops the simulated AVR programmer (progsim/avr_progsim.cpp)
// for a test: a pseudo-terminal the real avrdude can open as its port.
// A test target that uses it links the program's path in:
//   target_compile_definitions(<test> PRIVATE AVR_PROGSIM="$<TARGET_FILE:avr_progsim>")
//   add_dependencies(<test> avr_progsim)

#include "../common/ChildProcesses.h"
#include <QByteArray>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

class TProgSim {
public:
    struct TOptions {
        QString protocol = QStringLiteral("avr910"); // or "stk500v2"
        QString signature;                           // "1e9502"; empty: the device's own
        QString device;                              // atmega8/32/644/128; empty: from the signature
        bool silent = false;                         // never answers
        int stopAfterBytes = -1;                     // goes quiet after this many flash bytes
        int hangupAfterBytes = -1;                   // hangs the line up after this many flash bytes
        int delayMs = 0;                             // before every answer to a flash write
        QString link;                                // a symbolic link to the port, if not empty
    };

    // dir holds the flash image and the byte log (sim.log).
    TProgSim(const TOptions& options, const QString& dir) : m_options(options), m_dir(dir) {}
    TProgSim(const TProgSim&) = delete;
    TProgSim& operator=(const TProgSim&) = delete;
    ~TProgSim() { Stop(); }

    // Starts the simulator and waits for its port; false with error set
    // when it does not come up.
    bool Start(QString* error = nullptr)
    {
        QStringList args = {QStringLiteral("--protocol"), m_options.protocol,
                            QStringLiteral("--flash-out"), FlashFile(),
                            QStringLiteral("--log"), QDir(m_dir).filePath(QStringLiteral("sim.log"))};
        if (!m_options.signature.isEmpty())
            args << QStringLiteral("--signature") << m_options.signature;
        if (!m_options.device.isEmpty())
            args << QStringLiteral("--device") << m_options.device;
        if (m_options.silent)
            args << QStringLiteral("--silent");
        if (m_options.stopAfterBytes >= 0)
            args << QStringLiteral("--stop-after-bytes") << QString::number(m_options.stopAfterBytes);
        if (m_options.hangupAfterBytes >= 0)
            args << QStringLiteral("--hangup-after-bytes") << QString::number(m_options.hangupAfterBytes);
        if (m_options.delayMs > 0)
            args << QStringLiteral("--delay-ms") << QString::number(m_options.delayMs);
        if (!m_options.link.isEmpty())
            args << QStringLiteral("--link") << m_options.link;
        QFile::remove(FlashFile());
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(AVR_PROGSIM), args);
        const QDeadlineTimer deadline(10000);
        while (!m_process.canReadLine() && m_process.state() != QProcess::NotRunning && !deadline.hasExpired())
            m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        if (!m_process.canReadLine()) {
            if (error)
                *error = QStringLiteral("simulator did not start: %1 %2")
                             .arg(m_process.errorString(), QString::fromLocal8Bit(m_process.readAllStandardError()));
            Stop();
            return false;
        }
        m_port = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        return true;
    }

    // The slave side of the pseudo-terminal, for avrdude's -P.
    QString Port() const { return m_port; }

    bool Running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 ProcessId() const { return m_process.processId(); }

    // Ends the simulator; it writes its flash image on the way out.
    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The whole flash as the simulator holds it. The image is written each
    // time avrdude leaves programming mode and when the simulator ends;
    // this stops the simulator first, so the image is the final one.
    QByteArray Flash()
    {
        Stop();
        QFile f(FlashFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }

    QString FlashFile() const { return QDir(m_dir).filePath(QStringLiteral("flash.bin")); }

private:
    TOptions m_options;
    QString m_dir;
    QString m_port;
    QProcess m_process;
};


// The source of a test program whose flash table makes it span many pages;
// mul and add vary its bytes.
inline QByteArray FlashTableSource(int mul, int add)
{
    QByteArray source = "#include <avr/io.h>\n#include <avr/pgmspace.h>\n"
                        "const uint8_t table[3000] PROGMEM = {";
    for (int i = 0; i < 3000; ++i)
        source += QByteArray::number((i * mul + add) & 0xff) + ',';
    source += "};\nint main(void)\n{\n    DDRB = 0xff;\n"
              "    for (uint16_t i = 0;; i = (i + 1) % sizeof table)\n"
              "        PORTB = pgm_read_byte(&table[i]);\n}\n";
    return source;
}

// Runs a tool of the tool chain; false (with its output as a warning) when it fails.
inline bool RunToolChain(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, args);
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        qWarning().noquote() << tool << args.join(QLatin1Char(' ')) << p.readAll();
    return ok;
}
