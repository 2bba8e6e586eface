/*
 * Drives avrdude, or the STK500 program, to identify the connected AVR board and to write a flash
 * file onto it. IdentifyAsync and DownloadAsync guard against overlapping runs with m_running,
 * reset the per-run state through BeginWatch and start the tool through Run. Run hands each output
 * line to AvrdudeLine or Stk500Line. Those parsers set m_board from the signature read, report
 * progress while flash is written and keep the first error in m_errorText. A download first
 * identifies the board when m_board is unset, so those lines share the download's log, and
 * EndDownload builds an error text from that log when the tool fails and then writes the log file.
 */
#include "Personalities/Avr/Core/AvrDownloader.h"
#include "Process/ProcessRunner.h"
#include "Personalities/Avr/Core/AvrdudeOutput.h"
#include "Core/IDEServices.h"
#include "Personalities/Avr/Core/AvrBoardSets.h"
#include "Utils/Exceptions.h"
#include "Utils/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("AvrDownloader", text);
}

// True only for an existing regular file with execute permission; a folder or a missing path gives
// false.
bool IsExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Strips the trailing delimiter; outside Windows the folder also goes through ToForwardSlashes
// first.
QString Folder(const QString& folder)
{
#ifdef Q_OS_WIN
    return ExcludeTrailingPathDelimiter(folder);
#else
    return ExcludeTrailingPathDelimiter(ToForwardSlashes(folder));
#endif
}

} // namespace

TAvrDownloader::TAvrDownloader(TBoardSetList* boardSets)
    : m_boardSets(boardSets), m_runner(std::make_unique<TProcessRunner>())
{
    VASSERT(boardSets);
}

TAvrDownloader::~TAvrDownloader() = default;

void TAvrDownloader::SetAvrdudeDir(const QString& folder)
{
    // The raw argument is compared with the stored normalised value, so a folder that differs only
    // in its trailing delimiter is normalised again to the same result.
    if (folder != m_avrdudeDir)
        m_avrdudeDir = Folder(folder);
}

void TAvrDownloader::SetStk500Dir(const QString& folder)
{
    if (folder != m_stk500Dir)
        m_stk500Dir = Folder(folder);
}

void TAvrDownloader::DoProgress(const QString& text, int percent)
{
    if (m_onProgress)
        m_onProgress(this, text, percent);
}

void TAvrDownloader::DoStatus(const QString& text)
{
    if (m_onStatus)
        m_onStatus(this, text);
}

// ----------------------------------------------------------- command lines

QString TAvrDownloader::DevicePort(const QString& port)
{
    // Maps Windows port names to device files: "lpt1".."lpt4" become /dev/parport0..3 and
    // "com1".."com16" become /dev/ttyS0..15, so "COM3" gives /dev/ttyS2. Numbers outside these
    // ranges, like "com17", and every other name pass through unchanged.
    static const QRegularExpression numbered(QStringLiteral("^(lpt|com)(\\d+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = numbered.match(port);
    if (m.hasMatch()) {
        const int n = m.captured(2).toInt();
        const bool lpt = m.captured(1).compare(QLatin1String("lpt"), Qt::CaseInsensitive) == 0;
        if (lpt && n >= 1 && n <= 4)
            return QStringLiteral("/dev/parport%1").arg(n - 1);
        if (!lpt && n >= 1 && n <= 16)
            return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    }
    // "usb" in any case is passed to avrdude in lower case.
    if (port.compare(QLatin1String("usb"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("usb");
    return port;
}

QString TAvrDownloader::AvrdudeProgrammer() const
{
    // Atmel's STK500 program speaks the STK500's second protocol.
    return m_programmer == QLatin1String("stk500") ? QStringLiteral("stk500v2") : m_programmer;
}

QString TAvrDownloader::AvrdudeExecutable() const
{
    // An executable avrdude in the configured folder wins; otherwise PATH is searched, and an
    // empty result means none was found.
    if (!m_avrdudeDir.isEmpty()) {
        const QString configured = m_avrdudeDir + QLatin1Char('/') + ToolExecutableName(QStringLiteral("avrdude"));
        if (IsExecutableFile(configured))
            return QFileInfo(configured).absoluteFilePath();
    }
    return QStandardPaths::findExecutable(ToolExecutableName(QStringLiteral("avrdude")));
}

QString TAvrDownloader::Stk500Executable() const
{
    if (m_stk500Dir.isEmpty())
        return QString();
    // Both spellings are tried in this order, and the first executable one is returned.
    for (const char* name : {"STK500", "stk500"}) {
        const QString path = m_stk500Dir + QLatin1Char('/') + ToolExecutableName(QLatin1String(name));
        if (IsExecutableFile(path))
            return QFileInfo(path).absoluteFilePath();
    }
    return QString();
}

bool TAvrDownloader::UsesStk500Program() const
{
    // The STK500 program is used only when the programmer is "stk500" and the program exists;
    // otherwise avrdude handles stk500 as stk500v2.
    return m_programmer == QLatin1String("stk500") && !Stk500Executable().isEmpty();
}

namespace {

// "-u" (safe mode) is gone from avrdude 7, which complains about it in every run.
QStringList WithoutSafeMode(QStringList args)
{
    // Removes every "-u", including those that come from board-set argument lists.
    args.removeAll(QStringLiteral("-u"));
    return args;
}

} // namespace

QStringList TAvrDownloader::IdentifyArguments() const
{
    const QString port = DevicePort(m_port);
    const QString programmer = AvrdudeProgrammer();
    // A board set may supply the whole identification command; otherwise a generic one is built
    // that only queries (-n, -q) with part m128 and the chosen programmer.
    QStringList args = m_boardSets->IdentifyArguments(port, programmer);
    if (args.isEmpty()) {
        args = QStringList{QStringLiteral("-P"), port, QStringLiteral("-q"), QStringLiteral("-n"),
                           QStringLiteral("-p"), QStringLiteral("m128"), QStringLiteral("-c"), programmer};
        // The avr910 programmer is always run at 115200 baud, here and in DownloadArguments.
        if (m_programmer == QLatin1String("avr910"))
            args << QStringLiteral("-b") << QStringLiteral("115200");
    }
    return WithoutSafeMode(args);
}

QStringList TAvrDownloader::DownloadArguments(const QString& file, bool setFuse) const
{
    VASSERT(m_board);
    const QString port = DevicePort(m_port);
    const QString programmer = AvrdudeProgrammer();
    QStringList args;
    // A board's AvrdudeOverwrite replaces the built list entirely; only the -U flash write below
    // is appended in both cases.
    if (!m_board->AvrdudeOverwrite.isEmpty()) {
        args = m_board->AvrdudeOverwriteArguments(setFuse, port, programmer);
    } else {
        // Order: port, part, baud for avr910, programmer, fuse arguments only when setFuse, then
        // chip erase (-e) and the board's extra arguments.
        args << QStringLiteral("-P") << port << QStringLiteral("-p") << m_board->Name;
        if (m_programmer == QLatin1String("avr910"))
            args << QStringLiteral("-b") << QStringLiteral("115200");
        args << QStringLiteral("-c") << programmer;
        if (setFuse)
            args << m_board->FuseArguments();
        args << QStringLiteral("-e") << m_board->ExtraArguments();
    }
    // The format letter is always given: without it avrdude takes whatever
    // follows the file name's last ":" for one. A file named "-" would be
    // standard input.
    QString name = QFileInfo(file).fileName();
    // For example "-prog.hex" becomes "./-prog.hex", so avrdude does not read it as an option.
    if (name.startsWith(QLatin1Char('-')))
        name.prepend(QStringLiteral("./"));
    // Only a .hex suffix in any case selects Intel HEX ("i"), anything else is raw ("r"):
    // "/p/a.hex" gives "flash:w:a.hex:i". The bare name works because Run starts the tool in the
    // file's folder.
    const bool hex = QFileInfo(file).suffix().compare(QLatin1String("hex"), Qt::CaseInsensitive) == 0;
    args << QStringLiteral("-U") << QStringLiteral("flash:w:%1:%2").arg(name, hex ? QStringLiteral("i") : QStringLiteral("r"));
    return WithoutSafeMode(args);
}

QStringList TAvrDownloader::Stk500IdentifyArguments() const
{
    return {QStringLiteral("-cUSB"), QStringLiteral("-dATmega128"), QStringLiteral("-s")};
}

QStringList TAvrDownloader::Stk500DownloadArguments(const QString& file) const
{
    VASSERT(m_board);
    // The .hex beside the given file is programmed whatever its suffix: "/p/a.b.bin" gives
    // "/p/a.b.hex", since completeBaseName keeps everything before the last dot.
    const QString hex = QFileInfo(file).absolutePath() + QLatin1Char('/') + QFileInfo(file).completeBaseName() +
                        QStringLiteral(".hex");
    return {QStringLiteral("-cUSB"), QStringLiteral("-d") + m_board->Name, QStringLiteral("-e"),
            QStringLiteral("-pf"), QStringLiteral("-if") + hex, QStringLiteral("-vf")};
}

QString TAvrDownloader::LogFileName()
{
    // Without IDE services the settings folder is derived from the application's own folder.
    IIDEServices* services = IDEServices();
    const QString settings = services ? services->GetSettingsDir()
                                      : TIDEServices::DefaultSettingsDir(QCoreApplication::applicationDirPath());
    return settings + QStringLiteral("/DuriVedov/Download.log");
}

// ------------------------------------------------------------------ watches

void TAvrDownloader::BeginWatch(bool download)
{
    // Every per-run flag starts clean. Only a download keeps an output log, so for an
    // identification alone ErrorFromLog and WriteLog do nothing.
    m_errorSeen = false;
    m_writing = false;
    m_errorText.clear();
    m_lastBarPercent = -1;
    m_downloadWatch = download;
    m_downloadBoard.clear();
    if (download)
        m_outputLog.emplace();
    else
        m_outputLog.reset();
}

void TAvrDownloader::SetError(const QString& text)
{
    // m_errorSeen stops AvrdudeLine and Stk500Line from parsing further lines, so the first error
    // set is the one reported.
    m_errorText = text;
    m_errorSeen = true;
}

QString TAvrDownloader::PortText(const QString& device) const
{
    // The user's name of the port too, when it was mapped.
    if (device == DevicePort(m_port) && device != m_port)
        return QStringLiteral("%1 (%2)").arg(m_port, device);
    return device;
}

void TAvrDownloader::Progress(const QString& line, bool unfinished)
{
    const bool writing = IsAvrdudeBar(line, QLatin1String("Writing |"));
    int percent;
    if (unfinished) {
        // Into a pipe avrdude draws 50 "#" one after the other and prints
        // the percentage only at the end.
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        // Each '#' after the first '|' is worth 2 %, capped at 99: 25 hashes give 50. A drawing
        // with the same value as the last one reports nothing.
        percent = qMin(99, int(line.mid(bar + 1).count(QLatin1Char('#'))) * 2);
        if (percent == m_lastBarPercent)
            return;
    } else {
        // A negative value means the finished line carries no percentage, and it is ignored.
        percent = AvrdudeBarPercent(line);
        if (percent < 0)
            return;
    }
    // A finished bar resets the value to -1, so the first partial drawing of the next bar is
    // reported even when it repeats the old percentage.
    m_lastBarPercent = unfinished ? percent : -1;
    // Bars before flash writing starts move nothing; while writing, any bar other than "Writing"
    // is reported as verifying.
    if (m_writing)
        DoProgress(writing ? Tr("Programm übertragen...") : Tr("Verifizieren..."), percent);
}

bool TAvrDownloader::AvrdudeLine(const QString& line)
{
    bool stop = false;
    bool logIt = true;
    // After the first error, lines are only logged, not parsed.
    if (!m_errorSeen) {
        const TAvrdudeLine said = ParseAvrdudeLine(line);
        switch (said.Kind) {
        case TAvrdudeLine::Other:
            break;
        case TAvrdudeLine::Bar:
            Progress(line, false);
            // Of the bar lines, only the one at 100 % goes into the log.
            logIt = said.Percent == 100;
            break;
        case TAvrdudeLine::NotReady:
            // This text does not set m_errorSeen, so parsing goes on and a later error replaces
            // it.
            m_errorText = Tr("Controller-Board ist nicht bereit.");
            break;
        case TAvrdudeLine::Signature:
            // A chip name is passed only when avrdude named a part.
            SignatureRead(said.Text, said.Part.isEmpty() ? QString() : AvrdudePartChip(said.Part));
            break;
        case TAvrdudeLine::WritingFlash:
            // From here on, progress is reported and Run's no-progress watchdog, which checks
            // m_writing, becomes active.
            m_writing = true;
            m_lastBarPercent = -1;
            DoProgress(Tr("Programm übertragen..."), 0);
            break;
        case TAvrdudeLine::Giveio:
            SetError(Tr("giveio-Treiber ist nicht installiert."));
            break;
        case TAvrdudeLine::ParallelPort:
            SetError(Tr("Parallelport \"%1\" kann nicht geöffnet werden.").arg(said.Text));
            break;
        case TAvrdudeLine::Silent:
            // avrdude 7 would go on asking for ever.
            SetError(m_writing ? Tr("Die Übertragung ist abgebrochen: Der Programmer antwortet nicht mehr.")
                               : Tr("Der Programmer an der Schnittstelle \"%1\" antwortet nicht. "
                                    "Ist er angeschlossen und eingeschaltet?")
                                     .arg(PortText(DevicePort(m_port))));
            // The true result makes Run's line handler kill avrdude.
            stop = true;
            break;
        case TAvrdudeLine::CannotOpenPort: {
            const QString port = PortText(said.Port);
            // The reason is compared case-insensitively with the two system error texts; any other
            // reason is shown verbatim.
            if (said.Reason.compare(QLatin1String("No such file or directory"), Qt::CaseInsensitive) == 0)
                SetError(Tr("Die Schnittstelle \"%1\" gibt es nicht. Ist der Programmer angeschlossen und "
                            "die richtige Schnittstelle eingestellt?").arg(port));
            else if (said.Reason.compare(QLatin1String("Permission denied"), Qt::CaseInsensitive) == 0)
                SetError(Tr("Keine Berechtigung für die Schnittstelle \"%1\". Der Benutzer muss Mitglied der "
                            "Gruppe \"dialout\" sein (danach einmal ab- und wieder anmelden).").arg(port));
            else
                SetError(Tr("Die Schnittstelle \"%1\" kann nicht geöffnet werden: %2").arg(port, said.Reason));
            break;
        }
        case TAvrdudeLine::CannotOpenProgrammer:
            SetError(Tr("Der Programmer \"%1\" an der Schnittstelle \"%2\" kann nicht geöffnet werden.")
                         .arg(said.Text, PortText(said.Port)));
            break;
        case TAvrdudeLine::UnknownProgrammer:
            // avrdude lists every programmer it knows after this line.
            if (said.Text.compare(QLatin1String("stk200"), Qt::CaseInsensitive) == 0)
                SetError(Tr("Der Parallelport-Programmer \"stk200\" steht hier nicht zur Verfügung: avrdude "
                            "kann auf diesem System keine Programmer am Parallelport ansprechen. Bitte einen "
                            "USB- oder seriellen Programmer einstellen, zum Beispiel avr910."));
            else
                SetError(Tr("avrdude kennt den Programmer \"%1\" nicht.").arg(said.Text));
            break;
        case TAvrdudeLine::OtherSignature: {
            if (!m_downloadWatch)
                break;
            // Another board than the identified one answers (identification
            // always names one part and expects this line). The signature
            // line before has set Board to what answers.
            const QString expected = m_downloadBoard.isEmpty() ? said.Text : m_downloadBoard;
            // m_downloadBoard is taken before the write run starts; when it is empty, the part
            // named on the line is shown instead.
            if (m_board)
                SetError(Tr("Es ist ein %1 Board angeschlossen, aber das Programm wurde für ein %2 kompiliert.")
                             .arg(m_board->Name, expected));
            else
                SetError(Tr("Die Signatur des angeschlossenen Controllers passt nicht zum Board \"%1\".").arg(expected));
            break;
        }
        }
    }
    // Lines are logged even after an error, so ErrorFromLog and the log file see the whole output.
    if (m_outputLog && logIt)
        m_outputLog->append(line);
    return stop;
}

void TAvrDownloader::SignatureRead(const QString& signature, const QString& chip)
{
    // m_board takes the lookup result, which may be null, before the signature is checked at all.
    m_board = m_boardSets->FindBoardById(signature);
    // All zeros or all ones: no controller answered the programmer.
    static const QRegularExpression nothing(QStringLiteral("^0x(0{6}|f{6})$"), QRegularExpression::CaseInsensitiveOption);
    // Only a "0x" value that is not six zeros or six f's counts: "0xABCDEF" is kept as "0xabcdef",
    // while "0xFFFFFF" empties m_signature, so RunIdentify reports no unknown chip.
    const bool answered = signature.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) && !signature.contains(nothing);
    m_signature = answered ? signature.toLower() : QString();
    m_signatureChip = answered ? chip : QString();
}

QString TAvrDownloader::UnknownChipText(const QString& signature, const QString& chip)
{
    // Without a chip name only the signature can be shown.
    if (chip.isEmpty())
        return Tr("Es ist ein Controller mit der Signatur %1 angeschlossen, für den es kein Board-Set gibt.")
            .arg(signature);
    return Tr("Es ist ein %1 Board angeschlossen (Signatur %2), für das es kein Board-Set gibt.").arg(chip, signature);
}

void TAvrDownloader::AvrdudeUnfinishedLine(const QString& line)
{
    // Partial drawings count only while flash is written and no error has been seen.
    if (m_errorSeen || !m_writing)
        return;
    if (IsAvrdudeBar(line, QLatin1String("Writing |")) || IsAvrdudeBar(line, QLatin1String("Reading |")))
        Progress(line, true);
}

void TAvrDownloader::Stk500Line(const QString& line)
{
    if (m_errorSeen)
        return;
    if (line.startsWith(QLatin1String("Signature is"), Qt::CaseInsensitive)) {
        // "Signature is 0xAB 0xCD 0xEF" loses its first 12 characters, every "0x" and every space,
        // leaving "ABCDEF", which is passed on as "0xABCDEF".
        QString id = line.mid(12).trimmed();
        id.remove(QLatin1String("0x"), Qt::CaseInsensitive);
        id.remove(QLatin1Char(' '));
        SignatureRead(QStringLiteral("0x") + id.trimmed(), QString());
    }
    if (m_outputLog)
        m_outputLog->append(line);
}

// --------------------------------------------------------------------- runs

bool TAvrDownloader::FindTool(TTool tool, QString& program)
{
    // On failure program stays empty and m_errorText names the path tried and where the search
    // went.
    program = tool == TTool::Avrdude ? AvrdudeExecutable() : Stk500Executable();
    if (!program.isEmpty())
        return true;
    const QString name = ToolExecutableName(tool == TTool::Avrdude ? QStringLiteral("avrdude") : QStringLiteral("STK500"));
    const QString dir = tool == TTool::Avrdude ? m_avrdudeDir : m_stk500Dir;
    m_errorText = Tr("Fehler beim Ausführen von %1").arg(dir.isEmpty() ? name : dir + QLatin1Char('/') + name);
    m_errorText += QStringLiteral("\n  ") +
                   (dir.isEmpty() ? Tr("%1 wurde im Suchpfad (PATH) nicht gefunden.").arg(name)
                                  : Tr("%1 wurde weder im Ordner %2 noch im Suchpfad (PATH) gefunden.").arg(name, dir));
    return false;
}

TTask<int> TAvrDownloader::Run(TTool tool, QString program, QStringList args, QString workDir, bool download,
                               int timeoutMs)
{
    TRunSpec spec;
    spec.Program = program;
    spec.Arguments = args;
    spec.WorkDir = workDir;
    const QString prefix = tool == TTool::Avrdude ? m_avrdudeDir : m_stk500Dir;
    static const QRegularExpression separators(QStringLiteral("[;:]"));
    // The configured folder, split on ';' and ':' with empty parts dropped, becomes the runner's
    // search path.
    spec.SearchPath = prefix.split(separators, Qt::SkipEmptyParts);
    spec.TimeoutMs = timeoutMs;
    // Every line and every step of a bar is a sign of life.
    QElapsedTimer sinceOutput;
    // sinceOutput lives in this coroutine's frame; the handlers capture it by reference, so they
    // are cleared before the frame ends.
    sinceOutput.start();
    // avrdude's bar is drawn with CR: every drawing is a line to watch.
    m_runner->OnLine = [this, tool, &sinceOutput](const QString& line, TLineKind, TOutputChannel) {
        sinceOutput.restart();
        if (tool == TTool::Stk500)
            Stk500Line(line);
        else if (AvrdudeLine(line))
            m_runner->Kill(); // it would wait for ever
    };
    m_runner->OnPartial = [this, tool, &sinceOutput](const QString& line, TOutputChannel) {
        sinceOutput.restart();
        if (tool == TTool::Avrdude)
            AvrdudeUnfinishedLine(line);
    };
    QTimer watchdog;
    // The watchdog runs only for avrdude downloads with a positive limit. It polls at a tenth of
    // the limit, bounded to 50..1000 ms (30000 gives 1000, 200 gives 50), and acts only while
    // writing and before any error.
    if (download && tool == TTool::Avrdude && m_noProgressTimeoutMs > 0) {
        QObject::connect(&watchdog, &QTimer::timeout, [this, &sinceOutput] {
            if (!m_writing || m_errorSeen || sinceOutput.elapsed() < m_noProgressTimeoutMs)
                return;
            SetError(Tr("Die Übertragung ist abgebrochen: Der Programmer antwortet nicht mehr."));
            m_runner->Kill();
        });
        watchdog.start(qBound(50, m_noProgressTimeoutMs / 10, 1000));
    }
    const TRunResult result = co_await m_runner->Run(spec);
    watchdog.stop();
    // The shared runner must not keep handlers that point into this finished run.
    m_runner->OnLine = nullptr;
    m_runner->OnPartial = nullptr;
    const QString toolName = tool == TTool::Avrdude ? QStringLiteral("avrdude") : QStringLiteral("STK500");
    // Checked in this order: start failure, cancel, timeout; each sets the error and returns -1.
    if (result.Outcome == TRunOutcome::StartFailed) {
        m_errorText = Tr("%1 konnte nicht gestartet werden: %2").arg(toolName, result.Error);
        m_errorSeen = true;
        co_return -1;
    }
    if (m_cancel) {
        m_errorText = download ? Tr("Die Übertragung wurde abgebrochen.")
                               : Tr("Die Erkennung des Boards wurde abgebrochen.");
        m_errorSeen = true;
        co_return -1;
    }
    if (result.Outcome == TRunOutcome::TimedOut) {
        m_errorText = Tr("%1 hat nach %2 Sekunden noch kein Board erkannt und wurde abgebrochen.")
                          .arg(toolName)
                          .arg((timeoutMs + 999) / 1000);
        m_errorSeen = true;
        co_return -1;
    }
    // Stopped by a watch: avrdude had to be killed.
    co_return result.Outcome == TRunOutcome::Cancelled && result.Killed ? 1 : result.ExitCode;
}

TTask<void> TAvrDownloader::RunIdentify()
{
    // Clears the last identification, so m_board reflects only this run's signature.
    m_board = nullptr;
    m_signature.clear();
    m_signatureChip.clear();
    m_downloadWatch = false;
    QString program;
    if (UsesStk500Program()) {
        // UsesStk500Program has already found the program, so FindTool only fills in its path.
        FindTool(TTool::Stk500, program);
        co_await Run(TTool::Stk500, program, Stk500IdentifyArguments(), m_stk500Dir, false, m_identifyTimeoutMs);
    } else {
        if (!FindTool(TTool::Avrdude, program))
            co_return;
        // $(AVR)/bin need not exist: avrdude comes from the system then.
        const QString workDir = QFileInfo(m_avrdudeDir).isDir() ? m_avrdudeDir : QFileInfo(program).absolutePath();
        co_await Run(TTool::Avrdude, program, IdentifyArguments(), workDir, false, m_identifyTimeoutMs);
    }
    // A controller answered, but none of the sets' boards has its signature.
    if (!m_board && m_errorText.isEmpty() && !m_signature.isEmpty())
        m_errorText = UnknownChipText(m_signature, m_signatureChip);
}

TTask<TBoard*> TAvrDownloader::IdentifyAsync()
{
    // A call during another run returns nullptr at once and changes no state.
    if (m_running)
        co_return nullptr;
    m_running = true;
    m_cancel = false;
    // Resets m_running however the coroutine ends, including the early returns.
    struct Finally {
        TAvrDownloader* self;
        ~Finally() { self->m_running = false; }
    } finally{this};
    BeginWatch(false);
    co_await RunIdentify();
    // Null when no board was found; the reason is in m_errorText.
    co_return m_board;
}

void TAvrDownloader::Cancel()
{
    // Outside a run this does nothing; m_cancel makes Run report a cancel once the runner returns.
    if (!m_running)
        return;
    m_cancel = true;
    m_runner->Cancel();
}

void TAvrDownloader::ErrorFromLog(int exitCode)
{
    // Used only when no parsed error exists and there is a log to read.
    if (!m_errorText.isEmpty() || !m_outputLog)
        return;
    QStringList lines;
    for (const QString& l : *m_outputLog)
        if (!l.trimmed().isEmpty())
            lines << (l.size() > MaxErrorLineLength ? l.left(MaxErrorLineLength) + QStringLiteral("...") : l);
    if (lines.isEmpty()) {
        m_errorText = Tr("Der Programmer hat ohne Ausgabe mit dem Code %1 geendet.").arg(exitCode);
        return;
    }
    // Keeps only the last MaxErrorLines: 25 lines with a limit of 20 drop 5, and the first line
    // then says 5 earlier lines are in the log file.
    if (lines.size() > MaxErrorLines) {
        const qsizetype dropped = lines.size() - MaxErrorLines;
        lines = lines.mid(dropped);
        lines.prepend(Tr("... (%1 Zeilen davor stehen in %2)").arg(dropped).arg(QDir::toNativeSeparators(LogFileName())));
    }
    m_errorText = lines.join(QLatin1Char('\n'));
}

void TAvrDownloader::WriteLog()
{
    if (!m_outputLog)
        return;
    // A log that cannot be written must not turn a download into a failure.
    const QString fileName = LogFileName();
    // QSaveFile replaces the old log only on commit, so a failed write leaves it as it was.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return;
    QByteArray data;
    for (const QString& l : *m_outputLog)
        data += l.toUtf8() + '\n';
    f.write(data);
    f.commit();
}

TTask<bool> TAvrDownloader::DownloadAsync(QString file, bool setFuse)
{
    // Same guard as IdentifyAsync: an overlapping call just fails.
    if (m_running)
        co_return false;
    m_running = true;
    m_cancel = false;
    struct Finally {
        TAvrDownloader* self;
        ~Finally()
        {
            // The log is dropped at the end, so later identification runs do not append to it.
            self->m_outputLog.reset();
            self->m_running = false;
        }
    } finally{this};

    BeginWatch(true);
    if (!QFileInfo(file).isFile()) {
        m_errorText = Tr("Die Datei \"%1\" wurde nicht gefunden.").arg(QDir::toNativeSeparators(file));
        m_outputLog.reset();
        co_return false;
    }
    if (UsesStk500Program()) {
        // The STK500 path does its own identification and finishing.
        const bool sent = co_await RunStk500Download(file);
        co_return sent;
    }

    // The lines of an identification made here belong to this download's log.
    const bool known = co_await IdentifyIfUnknown();
    if (!known)
        co_return false;

    QString program;
    if (!FindTool(TTool::Avrdude, program))
        co_return false;
    const QStringList args = DownloadArguments(file, setFuse);
    DoStatus(Tr("Controller-Board initialisieren..."));
    // Set after identification, because RunIdentify clears it; a different signature counts as an
    // error only in the write run.
    m_downloadWatch = true;
    // m_board is not null here, since IdentifyIfUnknown succeeded.
    m_downloadBoard = m_board->Name;
    // Unlike identification, no timeout is given; only the no-progress watchdog stops a stalled
    // write.
    const int code = co_await Run(TTool::Avrdude, program, args, QFileInfo(file).absolutePath(), true, 0);
    co_return EndDownload(code);
}

bool TAvrDownloader::EndDownload(int code)
{
    // The error text comes from the log only on failure, but the log is written in every case.
    if (code != 0)
        ErrorFromLog(code);
    WriteLog();
    DoStatus(Tr("Übertragung beendet."));
    return code == 0;
}

TTask<bool> TAvrDownloader::IdentifyIfUnknown()
{
    // A board found by an earlier identification is reused without asking again.
    if (m_board)
        co_return true;
    co_await RunIdentify();
    if (!m_board) {
        if (m_errorText.isEmpty())
            m_errorText = Tr("Es ist kein Board angeschlossen oder das Board ist unbekannt.");
        // Written here because the caller returns without EndDownload.
        WriteLog();
        co_return false;
    }
    // The identification's state is cleared, so the download's lines are parsed afresh.
    m_errorSeen = false;
    m_writing = false;
    m_errorText.clear();
    co_return true;
}

TTask<bool> TAvrDownloader::RunStk500Download(QString file)
{
    const bool known = co_await IdentifyIfUnknown();
    if (!known)
        co_return false;
    QString program;
    if (!FindTool(TTool::Stk500, program))
        co_return false;
    const QStringList args = Stk500DownloadArguments(file);
    DoStatus(Tr("Daten werden übertragen..."));
    m_downloadWatch = true;
    // The STK500 program gets an absolute .hex path, yet it also runs in the file's folder.
    const int code = co_await Run(TTool::Stk500, program, args, QFileInfo(file).absolutePath(), true, 0);
    co_return EndDownload(code);
}
