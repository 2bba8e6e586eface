#include "Personalities/nxc/Core/NxcCompiler.h"
#include "Personalities/Brick/Core/BrickOptionKeys.h"
#include "Personalities/Brick/Core/BrickMsgHelper.h"
#include "Personalities/Brick/Core/BrickLink.h"
#include "Core/BaseClasses.h"
#include "Core/CompilerServices.h"
#include "Utils/Exceptions.h"
#include "Core/IDEServices.h"
#include "Core/MessageLists.h"
#include "Core/Prompt.h"
#include "Utils/Utils.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("NxcCompiler", text);
}

} // namespace

TNXCc::TNXCc(TOptionList* options)
    : TBrickCompiler(options, QStringLiteral("nbc"), QStringLiteral("NXC-Compiler"), QLatin1String(OutputExt))
{
}

TNXCc::~TNXCc() = default;

void TNXCc::PrepareOptions()
{
    m_port = Options().ReadString(BrickKeys::Port, QStringLiteral("USB")).toLower();
    FindExecutable(ExpandedPath(Options(), BrickKeys::CompilerDirectory, QStringLiteral("$(NXC)")));
    m_compilerOptions.clear();
    // nbc splits the folder list itself and heeds only the last -I=, so a
    // leading folder joins the list (one holding the separator cannot).
    QStringList includes;
    if (!m_leadingIncludeDir.isEmpty() && !m_leadingIncludeDir.contains(QLatin1Char(';')))
        includes << m_leadingIncludeDir;
    includes << SplitString(ExpandedPath(Options(), BrickKeys::IncludeDirectories, QStringLiteral("$(NXC)")),
                            QLatin1Char(';'), true);
    for (QString& dir : includes)
        dir = ToolFileArgument(dir);
    if (!includes.isEmpty())
        m_compilerOptions << QStringLiteral("-I=") + includes.join(QLatin1Char(';'));
    m_compilerOptions << QStringLiteral("-D=NXC");
}

QString TNXCc::OutputFileName(const QString& source)
{
    return ChangeFileExt(source, QLatin1String(OutputExt));
}

bool TNXCc::NeedsCompile(const QString& source, bool force)
{
    return NeedsCompileFile(source, OutputFileName(source), force);
}

void TNXCc::BuildArguments(bool withCompilerOptions)
{
    try {
        PrepareOptions();
        QStringList args;
        if (m_port.compare(QLatin1String("usb"), Qt::CaseInsensitive) == 0)
            args << QStringLiteral("-S=usb");
        else if (m_port.compare(QLatin1String("bluetooth"), Qt::CaseInsensitive) == 0)
            args << QStringLiteral("-BT");
        else
            throw EPersonalityError(
                Tr("Unbekannter Port \"%1\". Mögliche Werte sind \"USB\" und \"Bluetooth\"").arg(m_port));
        if (withCompilerOptions)
            args << m_compilerOptions;
        // -sm- keeps nbc from printing a status line for every step.
        m_argumentLine = QStringList{QStringLiteral("-ve"), QStringLiteral("-sm-")} + args + m_argumentLine;
    } catch (...) {
        m_argumentLine.clear();
        throw;
    }
}

void TNXCc::PrepareCompile(const QString& source)
{
    // File names go through ToolFileArgument: nbc would take "-Ex.nxc" for
    // its option -E and write its errors into x.nxc.
    PrepareRun(ExtractFileDir(source), {QStringLiteral("-O=") + ToolFileArgument(ExtractFileName(OutputFileName(source))),
                                        ToolFileArgument(ExtractFileName(source))});
    BuildArguments(true);
}

TTask<bool> TNXCc::DownloadFileAsync(QString source)
{
    if (m_running)
        co_return false;
    PrepareRun(ExtractFileDir(source), {QStringLiteral("-d"), ToolFileArgument(ExtractFileName(source))});
    ShowFile(Tr("Übertragen: "), source, Tr("Übertragen..."));
    BuildArguments(true);
    co_return co_await RunCompilerAsync(m_argumentLine) == 0;
}

QString TNXCc::DiagnoseTransfer() const
{
    return NxcTransferReason(m_port, m_outputLines);
}

// ------------------------------------------------------------ procedures

TTask<bool> TNXCc::CompileActiveFileAsync(bool build)
{
    co_return co_await CompileActiveFileAs(
        QStringLiteral(".nxc"), MessageListName(), build,
        [this](const QString& file, bool force) { return CompileFileAsync(file, force); },
        [](IMessageList* list, const QStringList& lines, const QString& file, bool ok) {
            PostCompilerOutput(list, lines, file, ok, TEchoStyle::Nxc);
        });
}

TTask<bool> TNXCc::DownloadProjectAsync()
{
    const TTransferResult result = co_await DownloadProjectAs(
        QStringLiteral(".nxc"), MessageListName(), Tr("Übertrage Projekt an NXT"),
        [this](const QString& file, bool force) { return CompileFileAsync(file, force); },
        [this](const QString& file) { return DownloadFileAsync(file); },
        [](IMessageList* list, const QStringList& lines, const QString& file, bool ok) {
            PostCompilerOutput(list, lines, file, ok, TEchoStyle::Nxc);
        });
    // Shown once the progress window is gone and the main window usable again.
    if (result == TTransferResult::CompileFailed)
        ShowErrorBox(QCoreApplication::applicationName(), Tr("Die Kompilierung schlug fehl."));
    else if (result == TTransferResult::TransferFailed)
        ShowErrorBox(QCoreApplication::applicationName(),
                     TransferFailureReason().isEmpty()
                         ? Tr("Das Programm konnte nicht übertragen werden.")
                         : Tr("Das Programm konnte nicht übertragen werden:") + QStringLiteral("\n\n")
                               + TransferFailureReason());
    co_return result == TTransferResult::Ok;
}
