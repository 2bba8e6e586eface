/*
 * Shared behaviour of the NQC and NXC personalities. TBrickTraits and pure virtuals the subclasses
 * supply set the driver, the completion API, compiling and transferring. A single source file
 * opens as a project that is not saved, inside a group named after the title. Compile and
 * TransferCommand run as coroutine flows whose TCheckAfterRun guard calls CheckAfterRun when they
 * end, so a syntax check put off while the driver ran is done afterwards. CheckSyntax compiles the
 * page's text through TBackgroundCheck and turns the output into error marks. BuildProject and
 * DownloadProject activate source pages first, because the driver works on the active page.
 */
#include "Personalities/Brick/Core/BrickPersonality.h"
#include "Completion/Core/ApiSource.h"
#include "Personalities/Brick/Core/BrickOptionKeys.h"
#include "Personalities/Brick/Core/BrickCompiler.h"
#include "Personalities/Common/Core/BackgroundCheck.h"
#include "Core/EditorIntf.h"
#include "Utils/Exceptions.h"
#include "Core/IDEServices.h"
#include "Core/ParserServices.h"
#include "Core/PageIntf.h"
#include "Core/ProjectMan.h"
#include "Core/Prompt.h"
#include "Personalities/Common/Core/StatusMessage.h"
#include "Utils/Utils.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("BrickPersonality", text);
}

QString AppName()
{
    return QCoreApplication::applicationName();
}

} // namespace

// m_check is created here, so the members that use it never see it null.
TBrickPersonality::TBrickPersonality(const QString& name, const TBrickTraits& traits)
    : TToolPersonality(name), m_traits(traits), m_check(std::make_unique<TBackgroundCheck>())
{
}

TBrickPersonality::~TBrickPersonality() = default;

bool TBrickPersonality::CheckRunning() const
{
    return m_check->Running();
}

void TBrickPersonality::WhenCheckEnds(const QObject* context, std::function<void()> then)
{
    m_check->WhenDone(context, std::move(then));
}

QString TBrickPersonality::ProgramTemplate()
{
    return QStringLiteral("task main()\n{\n  while (true)\n  {\n    /* Hier den Code einfügen */\n  }\n}\n\n");
}

QString TBrickPersonality::SyntaxCheckFile() const
{
    // A check's messages name this file, which is why CheckSyntax passes it to AddErrorMarks as
    // the checked path.
    return IncludeTrailingPathDelimiter(PrivateTempDir()) + QStringLiteral("rbtmp.") + m_traits.Ext;
}

QString TBrickPersonality::NotSourceMessage() const
{
    return Tr("Die aktive Datei ist keine %1-Datei").arg(m_traits.Title);
}

QString TBrickPersonality::ActiveSource() const
{
    return ActiveSourceFile(QLatin1Char('.') + m_traits.Ext);
}

// ------------------------------------------------------------ services

void TBrickPersonality::InstallServices()
{
    IIDEServices* s = IDEServices();
    if (s) {
        // The title becomes a macro for the $(ROOT) folder of the extension's name; GetIncludeDirs
        // builds on this macro.
        s->SetMacro(m_traits.Title, QStringLiteral("$(ROOT)/") + m_traits.Ext);
        s->RegisterProjectFileExt(Tr("%1-Projekt").arg(m_traits.Title), m_traits.Ext, this);
    }
    AddFileKinds();
    SetDefaultOptions();
}

bool TBrickPersonality::PortSet()
{
    // Any non-empty port option counts as set.
    return !Options().ReadString(BrickKeys::Port, QString()).isEmpty();
}

bool TBrickPersonality::CanTransfer()
{
    IIDEServices* s = IDEServices();
    return s && s->GetActiveProject() && PortSet();
}

// ------------------------------------------------------------ projects

bool TBrickPersonality::OpensAsProject(const QString& fileName)
{
    // A source of this kind joins the active project when that project belongs to this same
    // personality. In that case false is returned instead of opening a project of its own.
    if (ExtractFileExt(fileName).compare(QLatin1Char('.') + m_traits.Ext, Qt::CaseInsensitive) == 0) {
        IIDEServices* s = IDEServices();
        const IntfRef<IProject> active = s ? s->GetActiveProject() : IntfRef<IProject>();
        if (active && active->Personality() && active->Personality()->GetId() == GetId()) {
            active->AddFile(fileName);
            return false;
        }
    }
    return TPersonality::OpensAsProject(fileName);
}

void TBrickPersonality::OpenProject(const QString& fileName)
{
    TProjectGroup* group = ProjectGroup();
    VASSERT(group);
    // The group is only the frame around this one file: it is never saved.
    const QString dir = ExtractFileDir(fileName);
    // Example: src/prog.nqc with title NQC names the group src/NQC-Projekt.tpr; a name without a
    // folder gives just NQC-Projekt.tpr.
    group->SetFileName((dir.isEmpty() ? QString() : IncludeTrailingPathDelimiter(dir)) + m_traits.Title
                       + QStringLiteral("-Projekt.tpr"));
    if (!group->Opened())
        group->Open();
    const IntfRef<IProject> project = group->NewProject(this);
    QString name = ExtractFileName(fileName);
    // The project shows the file's name without its extension: "prog.nqc" gives "prog".
    name.chop(ExtractFileExt(name).size());
    project->SetDisplayName(name);
    project->AddFile(fileName);
    // Only while it is just this frame: a second project, another file or a
    // new name make it an ordinary group again.
    group->SetPersistent(false);
    project->SetPersistent(false);
    // Cleared after setup, so adding the file leaves neither group nor project marked modified.
    group->SetModified(false);
    project->SetModified(false);
    // Source pages are opened before the project becomes active and before the listeners hear that
    // it loaded.
    ProjectOpened(project.get());
    group->SetActiveProject(project.get());
    group->Listeners().ProjectLoaded(project.get());
}

void TBrickPersonality::InitNewProject(IProject* project)
{
    // A new project's Defines start as the title, e.g. "NQC"; GetDefines splits that option on
    // ';'.
    project->Options().SetValue(BrickKeys::Defines, m_traits.Title);
}

void TBrickPersonality::ProjectOpened(IProject* project)
{
    OpenSourcePages(project, {QLatin1Char('.') + m_traits.Ext.toLower()});
}

void TBrickPersonality::GetIncludeDirs(QStringList& list, IProject* project)
{
    // Order of the list: the project's folders, then the personality's, then the title macro's
    // folder. Each option is split on ';'.
    if (project)
        SplitString(project->Options().ReadString(BrickKeys::IncludeDirectories, QString()),
                    QLatin1Char(';'), list, false);
    SplitString(Options().ReadString(BrickKeys::IncludeDirectories, QString()), QLatin1Char(';'), list, false);
    list << QStringLiteral("$(%1)/%2").arg(m_traits.Title, m_traits.Ext);
}

void TBrickPersonality::GetDefines(QStringList& list, IProject* project)
{
    // Defines come only from the project; without one the list is left as it is.
    if (project)
        SplitString(project->Options().ReadString(BrickKeys::Defines, QString()), QLatin1Char(';'), list, false);
}

void TBrickPersonality::NewProject()
{
    NewProjectFromTemplate(
        m_traits.Ext, ProgramTemplate(),
        [this](IProject* project) {
            // A group made just for this project is not saved while it is
            // only that: the source file is the project. An ordinary group
            // keeps its file name, and the new project is saved with it like
            // any other.
            TProjectGroup* group = ProjectGroup();
            // Only a group holding just this new project is renamed after the title and made
            // non-persistent.
            if (group->ProjectCount() != 1)
                return;
            const QString dir = ExtractFileDir(group->FileName());
            group->SetFileName((dir.isEmpty() ? QString() : IncludeTrailingPathDelimiter(dir)) + m_traits.Title
                               + QStringLiteral("-Projekt.tpr"));
            group->SetPersistent(false);
            project->SetPersistent(false);
            group->SetModified(false);
            project->SetModified(false);
        },
        m_traits.TemplateCaret);
}

void TBrickPersonality::CheckAfterRun()
{
    // Taking the page clears the pending one first, so any later call finds nothing to do until a
    // new check is put off.
    const IntfRef<IFilePage> page = std::exchange(m_checkAfterRun, {});
    if (!page)
        return;
    // The check is queued on the event loop with OwnerComponent as context, so it runs after the
    // current code returns. The captured reference keeps the page alive, and a page without an
    // editor by then is skipped.
    QTimer::singleShot(0, OwnerComponent(), [page] {
        IIDEServices* s = IDEServices();
        if (s && s->GetParserServices() && page->GetEditor())
            s->GetParserServices()->CheckPage(page.get(), false);
    });
}

void TBrickPersonality::TransferCommand()
{
    IIDEServices* s = IDEServices();
    if (!s || FlowRunning())
        return;
    ClearStatusMessage();
    IPageManager* pm = s->GetPageManager();
    // If the active file page is not saved, the command ends here, but a pending check still runs.
    if (pm && dynamic_cast<IFilePage*>(pm->GetActivePage()) && !s->SaveActiveFile()) {
        CheckAfterRun();
        return;
    }
    if (ActiveSource().isEmpty()) {
        // The guard calls CheckAfterRun when this branch returns, after ShowErrorBox.
        const TCheckAfterRun check{this};
        ShowErrorBox(AppName(), NotSourceMessage());
        return;
    }
    StartFlow([](TBrickPersonality* self) -> TTask<void> {
        // The guard sits in the coroutine's frame, so the pending check runs when the flow ends,
        // whether the transfer went well, failed or was cancelled.
        const TCheckAfterRun check{self};
        const bool sent = co_await self->TransferProject();
        if (sent)
            ShowStatusMessage(Tr("Übertragung beendet"));
        else if (self->Driver().Cancelled())
            ShowStatusMessage(Tr("Übertragung abgebrochen."));
    }(this));
}

void TBrickPersonality::Compile(IProject* project, bool build)
{
    Q_UNUSED(project);
    // A second command while a flow runs is ignored.
    if (FlowRunning())
        return;
    ClearStatusMessage();
    if (ActiveSource().isEmpty()) {
        const TCheckAfterRun check{this};
        ShowErrorBox(AppName(), NotSourceMessage());
        return;
    }
    StartFlow([](TBrickPersonality* self, bool build) -> TTask<void> {
        const TCheckAfterRun check{self};
        const bool compiled = co_await self->CompileActiveFile(build);
        if (compiled)
            ShowStatusMessage(Tr("Kompilierung erfolgreich"));
        else
            ShowErrorBox(AppName(), Tr("Es traten Fehler beim Kompilieren auf."));
    }(this, build));
}

// ------------------------------------------------------------ runs without a window

void TBrickPersonality::SetToolProgress(IToolProgress* progress)
{
    // A null progress hands the driver back to the view's progress.
    m_installedProgress = progress;
    Driver().SetProgress(progress ? progress : ViewProgress());
}

void TBrickPersonality::ViewAttached()
{
    // The view's progress is used only while no run without a window has installed its own.
    if (!m_installedProgress)
        Driver().SetProgress(ViewProgress());
}

QString TBrickPersonality::PortOptionKey() const
{
    return BrickKeys::Port;
}

QList<IntfRef<IFile>> TBrickPersonality::SourceFiles(IProject* project) const
{
    const QString ext = QLatin1Char('.') + m_traits.Ext;
    QList<IntfRef<IFile>> files;
    for (int i = 0; i < project->FileCount(); ++i) {
        const IntfRef<IFile> file = project->GetFile(i);
        if (ExtractFileExt(file->FileName()).compare(ext, Qt::CaseInsensitive) == 0)
            files << file;
    }
    // A project with no source of this extension, compared without regard to case, raises
    // EPersonalityError naming the project and "*.<ext>".
    if (files.isEmpty())
        throw EPersonalityError(Tr("Das Projekt \"%1\" enthält keine Datei \"*%2\".").arg(project->DisplayName(), ext));
    return files;
}

void TBrickPersonality::ActivateFile(IFile* file)
{
    IIDEServices* s = IDEServices();
    if (IPageManager* pm = s ? s->GetPageManager() : nullptr)
        pm->SetActivePage(pm->OpenProjectFile(file).get());
}

bool TBrickPersonality::BuildProject(IProject* project, bool force)
{
    bool ok = true;
    for (const IntfRef<IFile>& file : SourceFiles(project)) {
        // The driver compiles the active page's file, as "Projekt kompilieren" does.
        ActivateFile(file.get());
        // With the call before "&& ok", every source is compiled even after one fails, and ok ends
        // false if any failed. A cancel stops at once with false.
        ok = WaitForTask(CompileActiveFile(force)) && ok;
        if (Driver().Cancelled())
            return false;
    }
    return ok;
}

bool TBrickPersonality::DownloadProject(IProject* project)
{
    // The transfer sends the active page's file: the project's first source.
    ActivateFile(SourceFiles(project).first().get());
    return WaitForTask(TransferProject());
}

std::shared_ptr<ICompletionSource> TBrickPersonality::CompletionSource(IFilePage* filePage)
{
    // Sources and headers of the language, and pages not saved yet.
    const QString ext = filePage ? ExtractFileExt(filePage->GetFileName()).toLower() : QString();
    // Completion is offered for a null page, a page without an extension, the language's own
    // extension, .nqh, .nxh and .h. The page's extension is lowercased but compared with Ext as
    // given.
    if (!ext.isEmpty() && ext != QLatin1Char('.') + m_traits.Ext && ext != QStringLiteral(".nqh")
        && ext != QStringLiteral(".nxh") && ext != QStringLiteral(".h"))
        return nullptr;
    // The source is made once and reused; it reads the API through CompletionApi.
    if (!m_completion)
        m_completion = std::make_shared<TApiSource>([this] { return CompletionApi(); });
    return m_completion;
}

void TBrickPersonality::CheckSyntax(IFilePage* filePage)
{
    TPersonality::CheckSyntax(filePage);
    if (!filePage)
        return;
    // A check still running is for an older text.
    m_check->Cancel();
    const IntfRef<IFilePage> page(filePage);
    const QStringList lines = TBackgroundCheck::TextToCheck(page.get());
    // Nothing to check starts nothing; the older check is already cancelled.
    if (lines.isEmpty())
        return;
    TBrickCompiler& driver = Driver();
    // Without the tool there is nothing to check; a box at every pause in
    // typing would be a nuisance, and compiling tells the user.
    driver.PrepareOptions();
    if (driver.Executable().isEmpty())
        return;
    if (driver.Running()) {
        // Not beside a compile or transfer of the user's: after it.
        m_checkAfterRun = page;
        return;
    }
    const QString temp = SyntaxCheckFile();
    // The copy lies elsewhere: headers beside the source must still be found.
    driver.SetLeadingIncludeDir(ExtractFileDir(page->GetFileName()));
    // Restore clears the leading folder when CheckSyntax returns, after CompileCommand has built
    // the command with it, so later compiles of the user's do not get it.
    struct Restore {
        TBrickCompiler& driver;
        ~Restore() { driver.SetLeadingIncludeDir(QString()); }
    } restore{driver};
    const TBrickCompiler::TCommand command = driver.CompileCommand(temp);
    const TEchoStyle echo = m_traits.Echo;
    // The output file is the copy's name with the tool's output extension. When the check ends,
    // the callback marks the errors the output gives for the copy, using this personality's echo
    // style.
    m_check->Start(page.get(), lines,
                   {command.Program, command.Arguments, command.WorkDir, temp,
                    {ChangeFileExt(temp, m_traits.OutputExt)},
                    [temp, echo](IFilePage* p, const QStringList& output) { AddErrorMarks(p, output, temp, echo); }});
}
