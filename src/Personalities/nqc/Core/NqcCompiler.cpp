/*
 * Drives the nqc command-line tool for the RCX. PrepareOptions reads the port, the target, the
 * executable and the include folders from the options. Each operation first stages its own file
 * arguments with PrepareRun. BuildArguments then puts the shared options (-E, port, target and,
 * for compiling, the compiler options) in front of that staged line. Compiling, program transfer
 * and firmware transfer all run through RunToolAsync, and PostCompilerOutput turns their output
 * lines into messages. InitializeRcxAsync adds progress, error boxes and a failure diagnosis
 * around the firmware transfer.
 */
#include "Personalities/nqc/Core/NqcCompiler.h"
#include "Personalities/Brick/Core/BrickOptionKeys.h"
#include "Personalities/Brick/Core/BrickMsgHelper.h"
#include "Personalities/Brick/Core/BrickLink.h"
#include "Core/BaseClasses.h"
#include "Core/CompilerServices.h"
#include "Core/IDEServices.h"
#include "Core/MessageLists.h"
#include "Core/Prompt.h"
#include "Utils/Utils.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("NqcCompiler", text);
}

} // namespace

TNQCc::TNQCc(TOptionList* options)
    : TBrickCompiler(options, QStringLiteral("nqc"), QStringLiteral("NQC-Compiler"), QLatin1String(OutputExt))
{
}

TNQCc::~TNQCc() = default;

void TNQCc::PrepareOptions()
{
    // The port defaults to "USB" and is lowercased ("usb") before NqcPortDevice turns it into the
    // -S device.
    m_port = Options().ReadString(BrickKeys::Port, QStringLiteral("USB")).toLower();
    const QString target = Options().ReadString(BrickKeys::Rcx, QStringLiteral("RCX2"));
    // A target of "RCX" in any letter case becomes empty, so no -T option is emitted for it. Any
    // other value, such as the default "RCX2", is trimmed and later passed as "-TRCX2".
    m_target = target.compare(QLatin1String("RCX"), Qt::CaseInsensitive) == 0 ? QString() : target.trimmed();
    FindExecutable(ExpandedPath(Options(), BrickKeys::CompilerDirectory, QStringLiteral("$(NQC)")));
    // The list is rebuilt from scratch because PrepareOptions runs before every tool run; without
    // the clear, the -I and -D options would pile up.
    m_compilerOptions.clear();
    // nqc takes one folder per -I option.
    if (!m_leadingIncludeDir.isEmpty())
        m_compilerOptions << QStringLiteral("-I") + ToolFileArgument(m_leadingIncludeDir);
    // This is a ';'-separated list: "$(NQC);C:/lib" gives one -I for the expanded $(NQC) folder
    // and one for C:/lib. Blank entries are skipped.
    const QString includes = ExpandedPath(Options(), BrickKeys::IncludeDirectories, QStringLiteral("$(NQC)"));
    for (const QString& dir : SplitString(includes, QLatin1Char(';'), true))
        if (!dir.trimmed().isEmpty())
            m_compilerOptions << QStringLiteral("-I") + ToolFileArgument(dir.trimmed());
    // Added after all include folders, on every run.
    m_compilerOptions << QStringLiteral("-DNQC");
}

QString TNQCc::OutputFileName(const QString& source)
{
    // Swaps the extension for ".rcx", so robot.nqc becomes robot.rcx next to the source.
    return ChangeFileExt(source, QLatin1String(OutputExt));
}

bool TNQCc::NeedsCompile(const QString& source, bool force)
{
    // Compares the source with its .rcx output; force is passed through unchanged.
    return NeedsCompileFile(source, OutputFileName(source), force);
}

void TNQCc::BuildArguments(bool withCompilerOptions)
{
    // Options are read afresh, so changed settings take effect on the very next run.
    PrepareOptions();
    QStringList args{QStringLiteral("-E")};
    if (!m_port.isEmpty())
        args << QStringLiteral("-S") + NqcPortDevice(m_port);
    if (!m_target.isEmpty())
        args << QStringLiteral("-T") + m_target;
    if (withCompilerOptions)
        args << m_compilerOptions;
    // The common options go before what PrepareRun staged. A compile ends up roughly as: -E
    // -S<device> -TRCX2 -I... -DNQC -Orobot.rcx robot.nqc.
    m_argumentLine = args + m_argumentLine;
}

void TNQCc::PrepareCompile(const QString& source)
{
    // File names go through ToolFileArgument: nqc would take "-Ex.nqc" for
    // its option -E and empty x.nqc.
    PrepareRun(ExtractFileDir(source), {QStringLiteral("-O") + ToolFileArgument(ExtractFileName(OutputFileName(source))),
                                        ToolFileArgument(ExtractFileName(source))});
    // Only compiling adds the -I/-D options; the two transfers pass false.
    BuildArguments(true);
}

TTask<bool> TNQCc::DownloadFileAsync(QString source, int programNumber)
{
    // Refuses to start while another tool run is active.
    if (m_running)
        co_return false;
    // Cleared first, so DiagnoseTransfer only ever sees output from this attempt.
    m_outputLines.clear();
    const QString output = OutputFileName(source);
    // With no compiled .rcx, it fails without starting the tool.
    if (!QFileInfo(output).isFile())
        co_return false;
    QStringList line{QStringLiteral("-d")};
    // "-pgm N" is added only for positive numbers. DownloadProjectAsync passes 0, which leaves the
    // slot to the tool.
    if (programNumber > 0)
        line << QStringLiteral("-pgm") << QString::number(programNumber);
    line << ToolFileArgument(ExtractFileName(output));
    PrepareRun(ExtractFileDir(output), line);
    ShowFile(Tr("Übertragen: "), output, Tr("Übertragen..."));
    BuildArguments(false);
    co_return co_await RunToolAsync(m_argumentLine);
}

TTask<bool> TNQCc::DownloadFirmwareAsync(QString firmware, bool fast)
{
    if (m_running)
        co_return false;
    // The fast flag picks -firmfast instead of -firmware.
    PrepareRun(ExtractFileDir(firmware),
               {fast ? QStringLiteral("-firmfast") : QStringLiteral("-firmware"),
                ToolFileArgument(ExtractFileName(firmware))});
    ShowFile(Tr("Übertragen: "), firmware, Tr("Übertragen der Firmware..."));
    BuildArguments(false);
    co_return co_await RunToolAsync(m_argumentLine);
}

QString TNQCc::DiagnoseTransfer() const
{
    // The reason is derived from the port device together with the output lines of the last run.
    return NqcTransferReason(NqcPortDevice(m_port), m_outputLines);
}

// ------------------------------------------------------------ procedures

TTask<bool> TNQCc::CompileActiveFileAsync(bool build)
{
    // The shared helper works on the active .nqc file; the lambdas supply this driver's compile
    // step and output posting.
    co_return co_await CompileActiveFileAs(
        QStringLiteral(".nqc"), MessageListName(), build,
        [this](const QString& file, bool force) { return CompileFileAsync(file, force); },
        [](IMessageList* list, const QStringList& lines, const QString& file, bool ok) {
            PostCompilerOutput(list, lines, file, ok);
        });
}

TTask<bool> TNQCc::DownloadProjectAsync()
{
    // The result is true only when the shared helper reports TTransferResult::Ok. The transfer
    // step always uses program number 0.
    co_return co_await DownloadProjectAs(
               QStringLiteral(".nqc"), MessageListName(), Tr("Übertrage Projekt an RCX"),
               [this](const QString& file, bool force) { return CompileFileAsync(file, force); },
               [this](const QString& file) { return DownloadFileAsync(file, 0); },
               [](IMessageList* list, const QStringList& lines, const QString& file, bool ok) {
                   PostCompilerOutput(list, lines, file, ok);
               })
           == TTransferResult::Ok;
}

TTask<void> TNQCc::InitializeRcxAsync(bool fast)
{
    if (m_running)
        co_return;
    // The list is found or created by name and emptied before the firmware run.
    const IntfRef<IMessageList> list = CompilerMessageList(MessageListName());
    if (list)
        list->Clear();
    PrepareOptions();
    // PrepareOptions has just searched for the executable. An empty path means it was not found,
    // so an error box is shown and nothing is transferred.
    if (Executable().isEmpty()) {
        ShowErrorBox(QCoreApplication::applicationName(),
                     Tr("%1 wurde nicht gefunden. Stellen Sie den BIN-Ordner ein.").arg(ToolName()));
        co_return;
    }
    // On every exit after this point, including cancellation and destruction of the coroutine, the
    // destructor ends the progress window.
    struct Hide {
        IToolProgress* p;
        ~Hide()
        {
            if (p)
                p->End();
        }
    } hide{ProgressWindow()};
    const QString initialisation = QStringLiteral("Initialisation");
    ShowProgress(initialisation);
    bool ok = true;
    const QString firmware =
        ExpandedPath(Options(), BrickKeys::Firmware, QStringLiteral("$(NQC)/FIRM0328.LGO"));
    // A missing firmware file only shows an error box. ok stays true, so the warning below is not
    // shown on top of it.
    if (QFileInfo(firmware).isFile()) {
        ok = co_await DownloadFirmwareAsync(firmware, fast);
        PostCompilerOutput(list.get(), m_outputLines, initialisation, ok);
    } else {
        ShowErrorBox(QCoreApplication::applicationName(),
                     Tr("Firmware Datei \"%1\" ist nicht vorhanden.").arg(firmware));
    }
    if (!ok) {
        // A cancelled run gets no diagnosis, only the plain "abgebrochen" warning.
        const QString reason = Cancelled() ? QString() : DiagnoseTransfer();
        if (list && !reason.isEmpty())
            list->AddError(QString(), -1, reason);
        Prompt().Ask(TPromptKind::Warning, QCoreApplication::applicationName(),
                     reason.isEmpty() ? Tr("RCX-Initialisation wurde abgebrochen.")
                                      : Tr("RCX-Initialisation wurde abgebrochen:") + QStringLiteral("\n\n") + reason,
                     pbOK);
    }
}
