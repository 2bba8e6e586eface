#include "Personalities/Common/PersonalityShell.h"
#include "Core/EditorIntf.h"
#include "Core/IDEServices.h"
#include "Core/MenuIntf.h"
#include "Core/PageIntf.h"
#include "Core/ProjectMan.h"
#include "Core/Prompt.h"
#include "Utils/GuiUtils.h"
#include "Utils/Utils.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMainWindow>
#include <QPixmap>
#include <QToolBar>
#include <QWidget>

namespace {

// Hides it at once and destroys it once its handlers have returned (a
// command of the action may still be running).
void DisposeLater(QObject* object)
{
    if (!object)
        return;
    object->setObjectName(QString());
    if (auto* action = qobject_cast<QAction*>(object))
        action->setVisible(false);
    else if (auto* bar = qobject_cast<QToolBar*>(object); bar && qobject_cast<QMainWindow*>(bar->parentWidget()))
        // Out of the window's layout now: its saved state never names a bar
        // that is going.
        static_cast<QMainWindow*>(bar->parentWidget())->removeToolBar(bar);
    else if (auto* widget = qobject_cast<QWidget*>(object))
        widget->hide();
    object->deleteLater();
}

} // namespace

// ------------------------------------------------------------ TActivationScope

QToolBar* TActivationScope::AddToolBar(const QString& name, const QString& caption)
{
    return m_ms ? Keep(m_ms->AddToolBar(name, caption, false, QString())) : nullptr;
}

void TActivationScope::HideAction(const QString& name)
{
    if (!m_ms)
        return;
    m_ms->SetActionHidden(name, true);
    m_entries.append({nullptr, name});
}

void TActivationScope::Undo()
{
    while (!m_entries.isEmpty()) {
        const TEntry entry = m_entries.takeLast();
        if (!entry.Hidden.isEmpty()) {
            if (m_ms)
                m_ms->SetActionHidden(entry.Hidden, false);
        } else {
            DisposeLater(entry.Object);
        }
    }
    m_ms = nullptr;
}

// ------------------------------------------------------------ TPersonalityShell

TPersonalityShell::~TPersonalityShell()
{
    StopFlow();
}

bool TPersonalityShell::StartFlow(TTask<void> flow)
{
    if (m_flow.Running())
        return false;
    m_flow.Start(std::move(flow), [](TTask<void>& finished) { Guarded([&finished] { finished.Result(); }); });
    return true;
}

IMenuServices* TPersonalityShell::MenuServices() const
{
    IIDEServices* s = IDEServices();
    return s ? s->GetMenuServices() : nullptr;
}

void TPersonalityShell::InstallImages(const TImageList& images)
{
    IMenuServices* ms = MenuServices();
    if (ms && ms->GetImageList())
        m_imageBase = ms->AddImages(images);
}

QAction* TPersonalityShell::CreateAction(const QString& name, const QString& caption, const QString& hint,
                                         int imageOffset)
{
    auto* action = new QAction(caption, OwnerComponent());
    action->setObjectName(name);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    const int image = m_imageBase >= 0 ? m_imageBase + imageOffset : -1;
    IMenuServices* ms = MenuServices();
    if (image >= 0 && ms && ms->GetImageList() && image < ms->GetImageList()->Count()) {
        action->setIcon(QIcon(QPixmap::fromImage(ms->GetImageList()->Image(image))));
        action->setProperty("imageIndex", image);
    }
    return action;
}

void TPersonalityShell::InstallNewProjectAction(const QString& tag, const QString& caption, const QString& hint,
                                                std::function<void()> command)
{
    IMenuServices* ms = MenuServices();
    m_newProject = CreateAction(QStringLiteral("ActionFileNew%1Project").arg(tag), caption, hint, 0);
    QObject::connect(m_newProject, &QAction::triggered, OwnerComponent(),
                     [command = std::move(command)] { Guarded(command); });
    if (!ms)
        return;
    ms->AddMenuItemForAction(QStringLiteral("MenuFileNewProject"), m_newProject, false, true,
                             QStringLiteral("MenuFileNew%1Project").arg(tag));
    ms->AddActionUpdateHandler(OwnerComponent(), [this] { UpdateActions(); });
}

void TPersonalityShell::Activate()
{
    TPersonality::Activate();
    IMenuServices* ms = MenuServices();
    if (!ms)
        return;
    ms->BeginUpdate();
    struct EndUpdate {
        IMenuServices* ms;
        ~EndUpdate() { ms->EndUpdate(); }
    } end{ms};
    m_scope.Begin(ms);
    ActivateUI(m_scope);
    UpdateActions();
}

void TPersonalityShell::Deactivate()
{
    m_scope.Undo();
    TPersonality::Deactivate();
}

void TPersonalityShell::OpenSourcePages(IProject* project, const QStringList& exts)
{
    IIDEServices* s = IDEServices();
    IPageManager* pm = s ? s->GetPageManager() : nullptr;
    if (!pm || !project)
        return;
    for (int i = 0; i < project->FileCount(); ++i) {
        const IntfRef<IFile> file = project->GetFile(i);
        if (exts.contains(ExtractFileExt(file->FileName()).toLower()))
            pm->OpenProjectFile(file.get());
    }
}

void TPersonalityShell::NewProjectFromTemplate(const QString& ext, const QString& text,
                                               const std::function<void(IProject*)>& prepare, QPoint caret)
{
    IIDEServices* s = IDEServices();
    if (!s || !ProjectGroup())
        return;
    TNewProjectRequest request;
    OfferNewProjectChoices(request);
    const IntfRef<IProject> project = s->NewProject(this, &request);
    if (!project)
        return;
    TakeNewProjectChoices(project.get(), request);
    // With a folder the project is on disk at once: the first compile asks
    // for no names.
    const QString folder = request.Folder();
    const QString mainName = project->DisplayName() + QLatin1Char('.') + ext;
    const QString mainFile = folder.isEmpty() ? mainName : folder + QLatin1Char('/') + mainName;
    if (!folder.isEmpty() && !QFileInfo::exists(mainFile))
        WriteFileAtomic(mainFile, text.toUtf8());
    const IntfRef<IFile> file = project->AddFile(mainFile);
    file->SetComments({QCoreApplication::translate("PersonalityShell", "Hauptprogramm")});
    if (prepare)
        prepare(project.get());
    TProjectGroup* group = ProjectGroup();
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
    if (folder.isEmpty()) {
        if (ITextEditor* editor = page ? page->GetEditor() : nullptr) {
            QStringList lines = text.split(QLatin1Char('\n'));
            lines.removeLast(); // the final line break adds no line
            editor->SetLines(lines);
        }
    }
    if (page && caret.y() >= 0)
        page->SetCaretPosition(caret);
    project->RecheckActivePage();
}
