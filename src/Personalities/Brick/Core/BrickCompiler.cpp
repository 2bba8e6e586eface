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

bool TBrickCompiler::CompileFile(const QString& source, bool force)
{
    if (m_running)
        return false;
    m_outputLines.clear();
    if (!NeedsCompileFile(source, ChangeFileExt(source, m_outputExt), force))
        return true;
    ShowFile(Tr("Kompilieren: "), source, Tr("Kompilieren..."));
    PrepareCompile(source);
    return RunCompiler(m_argumentLine) == 0;
}

int TBrickCompiler::RunCompiler(const QStringList& arguments)
{
    if (m_running)
        return RunBusy;
    const std::shared_ptr<bool> alive = m_alive;
    const QStringList args = arguments; // the argument line is emptied by the run
    const int code = RunToolCode(args);
    if (*alive)
        m_lastExitCode = code;
    return code;
}

TBrickCompiler::TCommand TBrickCompiler::CompileCommand(const QString& source)
{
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
    m_progress->Begin([this] { Cancel(); });
    m_progress->Status(status);
}

void TBrickCompiler::ShowFile(const QString& what, const QString& fileName, const QString& caption)
{
    if (!m_progress)
        return;
    m_progress->Caption(caption);
    m_progress->Status(what + ExtractFileName(fileName));
}

void TBrickCompiler::ShowStep(int position, int maximum)
{
    if (m_progress)
        m_progress->CompileProgress(position, maximum);
}

// ------------------------------------------------------------ helpers

QString ActivePageFileName()
{
    IIDEServices* services = IDEServices();
    IPageManager* pages = services ? services->GetPageManager() : nullptr;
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
    return QFileInfo(source).lastModified() > out.lastModified();
}

ICompilerServices* BrickCompilerServices()
{
    IIDEServices* services = IDEServices();
    return services ? services->GetCompilerServices() : nullptr;
}

void TBrickCompileScope::End()
{
    if (ended)
        return;
    ended = true;
    if (progress)
        progress->End();
    if (ICompilerServices* cs = BrickCompilerServices())
        cs->EndCompile();
}

bool TBrickCompiler::RunOnActiveFile(const QString& ext, const QString& listName, const TActiveFileFn& body)
{
    if (m_running || ActiveSourceFile(ext).isEmpty())
        return false;
    ICompilerServices* cs = BrickCompilerServices();
    if (cs && !cs->BeginCompile())
        return false;
    TBrickCompileScope scope{ProgressWindow()};
    // Saving may have given the page its name.
    const QString file = ActivePageFileName();
    if (file.isEmpty() || ExtractFileExt(file).compare(ext, Qt::CaseInsensitive) != 0)
        return false;
    const IntfRef<IMessageList> list = CompilerMessageList(listName);
    if (list)
        list->Clear();
    return body(file, list.get());
}

bool TBrickCompiler::CompileActiveFileAs(const QString& ext, const QString& listName, bool build,
                                         const TCompileFn& compile, const TPostFn& post)
{
    const std::shared_ptr<bool> alive = m_alive;
    return RunOnActiveFile(ext, listName, [&](const QString& file, IMessageList* list) {
        ShowProgress(Tr("Kompiliere %1").arg(file));
        ShowStep(0, 1);
        const bool ok = compile(file, build);
        if (!*alive)
            return false;
        post(list, m_outputLines, file, ok);
        ShowStep(1, 1);
        return ok;
    });
}

TBrickCompiler::TTransferResult TBrickCompiler::DownloadProjectAs(const QString& ext, const QString& listName,
                                                                  const QString& caption, const TCompileFn& compile,
                                                                  const TDownloadFn& download, const TPostFn& post)
{
    const std::shared_ptr<bool> alive = m_alive;
    TTransferResult result = TTransferResult::NotRun;
    RunOnActiveFile(ext, listName, [&](const QString& file, IMessageList* list) {
        // The project is its one active file.
        const QStringList files{file};
        const int n = files.size();
        ShowProgress(caption);
        ShowStep(0, 2 * n);
        bool ok = true;
        for (int j = 0; j < n; ++j) {
            const bool compiled = compile(files.at(j), false);
            if (!*alive)
                return false;
            post(list, m_outputLines, files.at(j), compiled);
            ok = ok && compiled;
            ShowStep(j + 1, 2 * n);
        }
        if (!ok) {
            result = TTransferResult::CompileFailed;
            return false;
        }
        for (int j = 0; j < n; ++j) {
            const bool sent = download(files.at(j));
            if (!*alive)
                return false;
            post(list, m_outputLines, files.at(j), sent);
            ShowStep(n + j + 1, 2 * n);
            if (!sent) {
                result = TTransferResult::TransferFailed;
                return false;
            }
        }
        result = TTransferResult::Ok;
        return true;
    });
    return result;
}
