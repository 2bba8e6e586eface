/*
 * Runs the brick tools on the single active source file and reports to the progress window and a
 * compiler message list. RunOnActiveFile is the common frame. It refuses while a run is going on,
 * begins the compile through the compiler services, re-reads the saved file name, clears the list
 * and hands file and list to a body. A TBrickCompileScope ends the progress and the compile
 * whichever way the body returns. CompileActiveFileAs and DownloadProjectAs are such bodies; they
 * call the caller's compile, transfer and post functions.
 */
#include "Personalities/Brick/Core/BrickCompiler.h"
#include "Process/CaptureProcess.h"
#include "Core/BaseClasses.h"
#include "Core/CompilerServices.h"
#include "Core/MessageLists.h"
#include "Utils/Exceptions.h"
#include "Core/IDEServices.h"
#include "Core/PageIntf.h"
#include "Core/ProjectIntf.h"
#include "Core/Prompt.h"
#include "Personalities/Brick/Core/BrickMsgHelper.h"
#include "Utils/Utils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("BrickCompiler", text);
}

} // namespace

TBrickCompiler::TBrickCompiler(TOptionList* options, const QString& toolName, const QString& objectName,
                               const QString& outputExt)
    : TToolDriver(options, toolName, objectName), m_outputExt(outputExt)
{
}

TTask<bool> TBrickCompiler::CompileFileAsync(QString source, bool force)
{
    // A second compile while the tool runs fails at once instead of waiting.
    if (m_running)
        co_return false;
    // Cleared before the freshness check, so a skipped compile leaves no earlier tool output to
    // post.
    m_outputLines.clear();
    if (!NeedsCompileFile(source, ChangeFileExt(source, m_outputExt), force))
        co_return true;
    ShowFile(Tr("Kompilieren: "), source, Tr("Kompilieren..."));
    PrepareCompile(source);
    // Only exit code 0 counts as success; RunBusy and every other code count as failure.
    co_return co_await RunCompilerAsync(m_argumentLine) == 0;
}

TTask<int> TBrickCompiler::RunCompilerAsync(QStringList arguments)
{
    // RunBusy is returned without touching m_lastExitCode, which keeps the code of the previous
    // real run.
    if (m_running)
        co_return RunBusy;
    const int code = co_await RunToolCodeAsync(std::move(arguments));
    m_lastExitCode = code;
    co_return code;
}

TBrickCompiler::TCommand TBrickCompiler::CompileCommand(const QString& source)
{
    // The destructor runs after the return value below is built. The caller therefore gets the
    // prepared command, while the output lines and working folder get back their earlier values
    // and the argument line is emptied.
    struct Restore {
        TBrickCompiler* self;
        QStringList output;
        QString workDir;
        ~Restore()
        {
            self->m_outputLines = output;
            self->m_workingDirectory = workDir;
            self->m_argumentLine.clear();
        }
    } restore{this, m_outputLines, m_workingDirectory};
    PrepareCompile(source);
    return TCommand{m_executable, m_argumentLine, m_workingDirectory};
}

void TBrickCompiler::ShowProgress(const QString& status)
{
    if (!m_progress)
        return;
    // Cancelling in the progress window cancels the running tool.
    m_progress->Begin([this] { Cancel(); });
    m_progress->Status(status);
}

void TBrickCompiler::ShowFile(const QString& what, const QString& fileName, const QString& caption)
{
    if (!m_progress)
        return;
    m_progress->Caption(caption);
    // The status line shows only the file's name, not its folder.
    m_progress->Status(what + ExtractFileName(fileName));
}

void TBrickCompiler::ShowStep(int position, int maximum)
{
    if (m_progress)
        m_progress->CompileProgress(position, maximum);
}

// ------------------------------------------------------------ helpers

void TBrickCompiler::ReportProgramSize(IMessageList* list, const QString& source) const
{
    // Nothing is reported without a list, or when the compiled program is not an existing file, as
    // after a failed compile.
    const QFileInfo program(ChangeFileExt(source, m_outputExt));
    if (list && program.isFile())
        list->AddText(Tr("Programm: %1 Bytes (%2)").arg(program.size()).arg(program.fileName()));
}

QString ActivePageFileName()
{
    IIDEServices* services = IDEServices();
    IPageManager* pages = services ? services->GetPageManager() : nullptr;
    // An active page that is not a file page counts as no file.
    auto* page = pages ? dynamic_cast<IFilePage*>(pages->GetActivePage()) : nullptr;
    return page ? page->GetFileName() : QString();
}

QString ActiveSourceFile(const QString& ext)
{
    IIDEServices* services = IDEServices();
    IPageManager* pages = services ? services->GetPageManager() : nullptr;
    auto* page = pages ? dynamic_cast<IFilePage*>(pages->GetActivePage()) : nullptr;
    if (!page)
        return QString();
    QString name = page->GetFileName();
    // A page without a stored name falls back to its file's name, so an unsaved project file can
    // still match.
    if (name.isEmpty() && page->GetFile())
        name = page->GetFile()->FileName();
    if (ExtractFileExt(name).compare(ext, Qt::CaseInsensitive) != 0)
        return QString();
    return name;
}

bool NeedsCompileFile(const QString& source, const QString& output, bool force)
{
    if (force)
        return true;
    const QFileInfo out(output);
    if (!out.exists())
        return true;
    // Strictly newer: a source stamped at the same time as its output needs no compile.
    return QFileInfo(source).lastModified() > out.lastModified();
}

ICompilerServices* BrickCompilerServices()
{
    IIDEServices* services = IDEServices();
    return services ? services->GetCompilerServices() : nullptr;
}

void TBrickCompileScope::End()
{
    // The flag lets End be called explicitly and again from the destructor while doing its work
    // only once.
    if (ended)
        return;
    ended = true;
    if (progress)
        progress->End();
    if (ICompilerServices* cs = BrickCompilerServices())
        cs->EndCompile();
}

TTask<bool> TBrickCompiler::RunOnActiveFile(QString ext, QString listName, TActiveFileFn body)
{
    if (m_running || ActiveSourceFile(ext).isEmpty())
        co_return false;
    ICompilerServices* cs = BrickCompilerServices();
    // Without compiler services the run goes on; with them, a refused BeginCompile stops it before
    // anything is shown.
    if (cs && !cs->BeginCompile())
        co_return false;
    // The scope is made only after BeginCompile succeeded, so every return from here on ends the
    // compile exactly once.
    TBrickCompileScope scope{ProgressWindow()};
    // Saving may have given the page its name.
    const QString file = ActivePageFileName();
    // Checked again because the name saved by BeginCompile may be missing or have another
    // extension.
    if (file.isEmpty() || ExtractFileExt(file).compare(ext, Qt::CaseInsensitive) != 0)
        co_return false;
    const IntfRef<IMessageList> list = CompilerMessageList(listName);
    if (list)
        list->Clear();
    co_return co_await body(file, list.get());
}

TTask<bool> TBrickCompiler::CompileActiveFileAs(QString ext, QString listName, bool build, TCompileFn compile,
                                                TPostFn post)
{
    co_return co_await RunOnActiveFile(
        ext, listName, [&](QString file, IMessageList* list) -> TTask<bool> {
            ShowProgress(Tr("Kompiliere %1").arg(file));
            // A single step: 0 of 1 before the compile and 1 of 1 after it.
            ShowStep(0, 1);
            const bool ok = co_await compile(file, build);
            post(list, m_outputLines, file, ok);
            if (ok)
                ReportProgramSize(list, file);
            ShowStep(1, 1);
            co_return ok;
        });
}

TTask<TBrickCompiler::TTransferResult> TBrickCompiler::DownloadProjectAs(QString ext, QString listName,
                                                                         QString caption, TCompileFn compile,
                                                                         TDownloadFn download, TPostFn post)
{
    // Stays NotRun when RunOnActiveFile refuses before the body runs.
    TTransferResult result = TTransferResult::NotRun;
    m_transferReason.clear();
    co_await RunOnActiveFile(ext, listName, [&](QString file, IMessageList* list) -> TTask<bool> {
        // The project is its one active file.
        const QStringList files{file};
        const int n = files.size();
        ShowProgress(caption);
        // Two steps per file, compile and then transfer: with the one file, the bar shows 0 of 2,
        // then 1 of 2 after compiling and 2 of 2 after the transfer.
        ShowStep(0, 2 * n);
        bool ok = true;
        for (int j = 0; j < n; ++j) {
            const bool compiled = co_await compile(files.at(j), false);
            post(list, m_outputLines, files.at(j), compiled);
            if (compiled)
                ReportProgramSize(list, files.at(j));
            ok = ok && compiled;
            ShowStep(j + 1, 2 * n);
        }
        // No file is transferred unless every file compiled.
        if (!ok) {
            result = TTransferResult::CompileFailed;
            co_return false;
        }
        for (int j = 0; j < n; ++j) {
            const bool sent = co_await download(files.at(j));
            post(list, m_outputLines, files.at(j), sent);
            ShowStep(n + j + 1, 2 * n);
            // A cancelled transfer is not diagnosed, so its reason stays empty.
            if (!sent && !Cancelled()) {
                m_transferReason = DiagnoseTransfer();
                if (list && !m_transferReason.isEmpty())
                    list->AddError(QString(), -1, m_transferReason);
            }
            if (!sent) {
                result = TTransferResult::TransferFailed;
                co_return false;
            }
        }
        result = TTransferResult::Ok;
        co_return true;
    });
    co_return result;
}
