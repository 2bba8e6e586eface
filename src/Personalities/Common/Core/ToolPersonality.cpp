/*
 * Forwards the window-bound calls (UI install, activation, options, environment page, actions) to
 * an optional view and answers neutrally when there is none, so a run without a window goes
 * through the same calls. Flows run one at a time in m_flow, and ViewProgress gives them the
 * view's progress or a silent one. NewProjectFromTemplate asks for a new project and lets the
 * derived personality offer and take its choices. It then adds the main file and, when a folder
 * was chosen, writes that file and the group file before opening the page.
 */
#include "Personalities/Common/Core/ToolPersonality.h"
#include "Core/EditorIntf.h"
#include "Core/IDEServices.h"
#include "Core/PageIntf.h"
#include "Core/ProjectMan.h"
#include "Core/Prompt.h"
#include "Core/ToolProgress.h"
#include "Utils/Utils.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// A run without a window and without an installed progress shows nothing.
class TSilentProgress : public IToolProgress {
public:
    // Begin drops the cancel callback it is given, so nothing shown through this progress can
    // cancel a flow.
    void Begin(const std::function<void()>&) override {}
    void Status(const QString&) override {}
    void CompileProgress(int, int) override {}
    void TransferProgress(const QString&, int) override {}
    void End() override {}
};

} // namespace

TToolPersonality::~TToolPersonality()
{
    // Stops a flow that is still waiting so it does not go on after the personality is gone.
    StopFlow();
}

void TToolPersonality::SetView(std::unique_ptr<IPersonalityView> view)
{
    m_view = std::move(view);
    // ViewAttached runs only for a non-null view and only after m_view holds it, so the hook can
    // already use View().
    if (m_view)
        ViewAttached();
}

void TToolPersonality::InstallUI()
{
    if (m_view)
        m_view->InstallUI();
}

void TToolPersonality::Activate()
{
    // The base activates first and the view after it; Deactivate undoes this in reverse order,
    // view first.
    TPersonality::Activate();
    if (m_view)
        m_view->Activate();
}

void TToolPersonality::Deactivate()
{
    if (m_view)
        m_view->Deactivate();
    TPersonality::Deactivate();
}

bool TToolPersonality::ShowProjectOptions(IProject* project)
{
    // Without a view no options are shown and the answer is false.
    return m_view && m_view->ShowProjectOptions(project);
}

TTreePage* TToolPersonality::CreateEnvironmentPage()
{
    return m_view ? m_view->CreateEnvironmentPage() : nullptr;
}

void TToolPersonality::UpdateActions()
{
    if (m_view)
        m_view->UpdateActions();
}

IToolProgress* TToolPersonality::ViewProgress() const
{
    // Holds no state, so one function-local instance serves every personality.
    static TSilentProgress silent;
    IToolProgress* progress = m_view ? m_view->FlowProgress() : nullptr;
    // The silent progress is also used when a view exists but offers no progress.
    return progress ? progress : &silent;
}

bool TToolPersonality::StartFlow(TTask<void> flow)
{
    // A second flow is refused, not queued.
    if (m_flow.Running())
        return false;
    // The finish handler asks the finished task for its result inside Guarded, which is where the
    // flow's errors are shown when it ends.
    m_flow.Start(std::move(flow), [](TTask<void>& finished) { Guarded([&finished] { finished.Result(); }); });
    return true;
}

void TToolPersonality::OpenSourcePages(IProject* project, const QStringList& exts)
{
    IIDEServices* s = IDEServices();
    IPageManager* pm = s ? s->GetPageManager() : nullptr;
    // With no page manager or no project, nothing opens.
    if (!pm || !project)
        return;
    for (int i = 0; i < project->FileCount(); ++i) {
        const IntfRef<IFile> file = project->GetFile(i);
        // Only the file's extension is lower-cased, so exts must be given lower case with the dot:
        // "Main.PAS" matches ".pas".
        if (exts.contains(ExtractFileExt(file->FileName()).toLower()))
            pm->OpenProjectFile(file.get());
    }
}

void TToolPersonality::NewProjectFromTemplate(const QString& ext, const QString& text,
                                              const std::function<void(IProject*)>& prepare, QPoint caret)
{
    IIDEServices* s = IDEServices();
    if (!s || !ProjectGroup())
        return;
    TNewProjectRequest request;
    // The derived personality fills in its choices before the dialog runs and reads the answer
    // back right after the project exists.
    OfferNewProjectChoices(request);
    const IntfRef<IProject> project = s->NewProject(this, &request);
    if (!project)
        return;
    TakeNewProjectChoices(project.get(), request);
    // With a folder the project is on disk at once: the first compile asks
    // for no names.
    const QString folder = request.Folder();
    const QString mainName = project->DisplayName() + QLatin1Char('.') + ext;
    // Example: project "Blink", ext "ino", folder "work" gives "work/Blink.ino"; with no folder it
    // is just "Blink.ino".
    const QString mainFile = folder.isEmpty() ? mainName : folder + QLatin1Char('/') + mainName;
    // An existing file is kept and is never overwritten with the template.
    if (!folder.isEmpty() && !QFileInfo::exists(mainFile))
        WriteFileAtomic(mainFile, text.toUtf8());
    const IntfRef<IFile> file = project->AddFile(mainFile);
    file->SetComments({QCoreApplication::translate("PersonalityShell", "Hauptprogramm")});
    if (prepare)
        prepare(project.get());
    TProjectGroup* group = ProjectGroup();
    // The group file is written only for a persistent group that is not yet stored, and only if no
    // file of that name is in the folder.
    if (!folder.isEmpty() && group && group->Persistent() && !group->IsStored()) {
        const QString groupFile = folder + QLatin1Char('/') + project->DisplayName() + QStringLiteral(".tpr");
        if (!QFileInfo::exists(groupFile)) {
            group->SetFileName(groupFile);
            group->SaveToFile(groupFile);
        }
    }
    IPageManager* pm = s->GetPageManager();
    if (!pm)
        return;
    const IntfRef<IFilePage> page = pm->OpenProjectFile(file.get());
    // With no folder nothing was written to disk, so the template text goes into the editor
    // instead.
    if (folder.isEmpty()) {
        if (ITextEditor* editor = page ? page->GetEditor() : nullptr) {
            QStringList lines = text.split(QLatin1Char('\n'));
            lines.removeLast(); // the final line break adds no line
            editor->SetLines(lines);
        }
    }
    // Only the line is checked: the default (-1, -1) leaves the caret where it is.
    if (page && caret.y() >= 0)
        page->SetCaretPosition(caret);
    project->RecheckActivePage();
}
