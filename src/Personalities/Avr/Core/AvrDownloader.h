#pragma once
// Transfers a program into the flash memory of an AVR board and finds out
// which board is connected, by running avrdude (for the programmer
// "stk500": Atmel's STK500 program when it is installed, else avrdude's
// stk500v2 protocol). The programmer's lines are watched for known errors,
// which become German texts, and for progress; every download writes its
// lines to the download log.

#include "Process/Task.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

struct TBoard;
class TBoardSetList;
class TProcessRunner;

class TAvrDownloader {
public:
    using TProgressEvent = std::function<void(TAvrDownloader* sender, const QString& text, int percent)>;
    using TStatusEvent = std::function<void(TAvrDownloader* sender, const QString& text)>;

    // boardSets must not be null; it is not owned.
    explicit TAvrDownloader(TBoardSetList* boardSets);
    virtual ~TAvrDownloader();
    TAvrDownloader(const TAvrDownloader&) = delete;
    TAvrDownloader& operator=(const TAvrDownloader&) = delete;

    // The board found by the last identification (owned by the board sets).
    TBoard* Board() const { return m_board; }
    // What the last identification read, also when no board of the sets has
    // it: the signature ("0x1e9609"; "" when none answered) and the
    // controller avrdude takes it for ("atmega644"; "" when it names none).
    const QString& Signature() const { return m_signature; }
    const QString& SignatureChip() const { return m_signatureChip; }
    // The reason for a signature no board of the sets has.
    static QString UnknownChipText(const QString& signature, const QString& chip);
    TBoardSetList* BoardSets() const { return m_boardSets; }
    const QString& AvrdudeDir() const { return m_avrdudeDir; }
    void SetAvrdudeDir(const QString& folder);
    const QString& Stk500Dir() const { return m_stk500Dir; }
    void SetStk500Dir(const QString& folder);
    // As the user typed it: a device path such as "/dev/ttyUSB0" must keep
    // its letters. "lpt1", "com1" and "usb" are mapped by DevicePort.
    const QString& Port() const { return m_port; }
    void SetPort(const QString& name) { m_port = name; }
    // Stored in lower case.
    const QString& Programmer() const { return m_programmer; }
    void SetProgrammer(const QString& name) { m_programmer = name.toLower(); }
    // Why the last identification or download failed, in German.
    const QString& ErrorText() const { return m_errorText; }
    bool ErrorSeen() const { return m_errorSeen; }
    bool Writing() const { return m_writing; }
    // The lines of the download under way; null outside a download.
    const QStringList* OutputLog() const { return m_outputLog ? &*m_outputLog : nullptr; }

    void SetOnProgress(const TProgressEvent& handler) { m_onProgress = handler; }
    void SetOnStatus(const TStatusEvent& handler) { m_onStatus = handler; }

    // Runs the programmer once to read the signature and answers the board
    // of sets.xml that has it; null with ErrorText telling why, when there
    // is a reason, otherwise.
    TTask<TBoard*> IdentifyAsync();
    TBoard* Identify() { return WaitForTask(IdentifyAsync()); }
    // Writes file (the .bin of the build; a .hex is written as such) into
    // the flash, identifying first when no board is known yet. True when the
    // programmer succeeded; ErrorText tells why not.
    TTask<bool> DownloadAsync(QString file, bool setFuse);
    bool Download(const QString& file, bool setFuse) { return WaitForTask(DownloadAsync(file, setFuse)); }
    // Stops the programmer that is running (the run then fails).
    void Cancel();
    bool Running() const { return m_running; }

    // An identification taking longer is stopped (0: no limit).
    int IdentifyTimeout() const { return m_identifyTimeoutMs; }
    void SetIdentifyTimeout(int milliseconds) { m_identifyTimeoutMs = milliseconds; }
    // How long the write may go on without a sign of avrdude before the run
    // is ended: a programmer whose line hung up leaves avrdude silent for ever.
    int NoProgressTimeout() const { return m_noProgressTimeoutMs; }
    void SetNoProgressTimeout(int milliseconds) { m_noProgressTimeoutMs = milliseconds; }

    // "lpt1".."lpt4", "com1".."com16" and "usb" (any letter case) as
    // avrdude names them here; any other text as it is.
    static QString DevicePort(const QString& port);
    // avrdude's name of the programmer: "stk500" is spoken as stk500v2.
    QString AvrdudeProgrammer() const;
    // avrdude in AvrdudeDir, else on PATH; "" when neither has it.
    QString AvrdudeExecutable() const;
    // Atmel's STK500 program in Stk500Dir; "" when it is not there.
    QString Stk500Executable() const;
    // The programmer "stk500" with Atmel's program installed.
    bool UsesStk500Program() const;
    QStringList IdentifyArguments() const;
    // Needs Board().
    QStringList DownloadArguments(const QString& file, bool setFuse) const;
    QStringList Stk500IdentifyArguments() const;
    QStringList Stk500DownloadArguments(const QString& file) const;
    // settings folder + "/DuriVedov/Download.log"
    static QString LogFileName();

    // The watches, one output line each. BeginWatch starts a run's watch
    // (clearing the error state; a download collects the lines).
    void BeginWatch(bool download);
    // Answers true when avrdude has to be stopped (it would wait for ever).
    bool AvrdudeLine(const QString& line);
    // The line avrdude is still drawing (its progress bar, without line
    // ends when it writes into a pipe).
    void AvrdudeUnfinishedLine(const QString& line);
    void Stk500Line(const QString& line);

    // Lines of output ErrorText takes at most, and characters of each.
    static constexpr int MaxErrorLines = 25;
    static constexpr int MaxErrorLineLength = 300;

protected:
    virtual void DoProgress(const QString& text, int percent);
    virtual void DoStatus(const QString& text);

private:
    enum class TTool { Avrdude, Stk500 };
    // Runs the tool; answers its exit code, or -1 with ErrorText set when
    // it could not be started, was cancelled or timed out.
    TTask<int> Run(TTool tool, QString program, QStringList args, QString workDir, bool download, int timeoutMs);
    TTask<void> RunIdentify();
    void SignatureRead(const QString& signature, const QString& chip);
    // Identifies the board when none is known yet; false (error text set,
    // log written) when none answers.
    TTask<bool> IdentifyIfUnknown();
    // The end of a download run: error text, log, status; true when it succeeded.
    bool EndDownload(int code);
    TTask<bool> RunStk500Download(QString file);
    // Whether avrdude (or the STK500 program) is there; sets ErrorText when not.
    bool FindTool(TTool tool, QString& program);
    void SetError(const QString& text);
    void Progress(const QString& line, bool unfinished);
    // ErrorText from the collected lines, when nothing set it.
    void ErrorFromLog(int exitCode);
    void WriteLog();
    QString PortText(const QString& device) const;

    TBoard* m_board = nullptr;
    QString m_signature;
    QString m_signatureChip;
    QString m_avrdudeDir;
    bool m_errorSeen = false;
    bool m_writing = false;
    std::optional<QStringList> m_outputLog;
    QString m_port = QStringLiteral("lpt1");
    TProgressEvent m_onProgress;
    TStatusEvent m_onStatus;
    QString m_errorText;
    QString m_programmer = QStringLiteral("stk200");
    TBoardSetList* m_boardSets;
    QString m_stk500Dir;

    bool m_downloadWatch = false;
    QString m_downloadBoard; // the board a download run was started for
    int m_lastBarPercent = -1;
    bool m_running = false;
    bool m_cancel = false;
    int m_identifyTimeoutMs = 30000;
    int m_noProgressTimeoutMs = 10000;
    std::unique_ptr<TProcessRunner> m_runner;
};
