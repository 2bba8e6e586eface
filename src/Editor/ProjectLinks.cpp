/*
 * Null-tolerant links between the editor's pages and the project model: for a null file, page or
 * project, each function answers an empty value, false or nullptr, or does nothing. ProjectOfPage
 * falls back from the project of the page's file to the active project from the IDE services.
 * PersonalityOf falls back from the project to the active personality. ListenFile and UnlistenFile
 * use owner as the key on both listener lists, so the same owner must be passed to remove what was
 * added.
 */
#include "Editor/ProjectLinks.h"
#include "Core/HelpIntf.h"
#include "Core/IDEServices.h"
#include "Core/PageIntf.h"
#include "Core/Personalities.h"
#include "Core/Prompt.h"

QString ProjectFileName(IFile* file)
{
    return file ? file->FileName() : QString();
}

QString ShownFileName(IFilePage* page)
{
    if (!page)
        return QString();
    if (IFile* file = page->GetFile())
        return ProjectFileName(file);
    const QString name = page->GetFileName();
    // A page with no file name of its own, such as a new one, shows its caption.
    return name.isEmpty() ? page->GetCaption() : name;
}

IFile* FindProjectFileNamed(IProject* project, const QString& name)
{
    if (!project || name.isEmpty())
        return nullptr;
    // The project owns its files: the pointer stays valid while the file is in it.
    return project->FindFile(name).get();
}

IntfRef<IProject> ProjectOfPage(IFilePage* page)
{
    if (page) {
        if (IFile* file = page->GetFile()) {
            if (IntfRef<IProject> project = file->Project())
                return project;
        }
    }
    return ActiveProjectOf();
}

IntfRef<IProject> ActiveProjectOf()
{
    IIDEServices* services = IDEServices();
    return services ? services->GetActiveProject() : IntfRef<IProject>();
}

namespace {
// The personality of project, else the active one (none when neither).
IntfRef<IPersonality> PersonalityOf(IProject* project)
{
    if (project)
        return project->Personality();
    // The active personality is the fallback only for a null project; a project whose Personality
    // is empty gives none.
    return HasActivePersonality() ? IntfRef<IPersonality>(ActivePersonality()) : IntfRef<IPersonality>();
}
} // namespace

QStringList IncludeDirsOf(IProject* project)
{
    QStringList list;
    if (IntfRef<IPersonality> p = PersonalityOf(project))
        p->GetIncludeDirs(list, project);
    return list;
}

void ReservedQueryAt(IFilePage* page, const QString& word)
{
    // A page's or the active project's personality is asked first; none
    // has help of its own yet, so the program's help looks the word up,
    // first among the commands of that personality's library.
    IntfRef<IProject> project = ProjectOfPage(page);
    if (project)
        if (IntfRef<IPersonality> p = project->Personality())
            p->ReservedQuery();
    QString section;
    // The help section stays empty unless the personality's instance is a TPersonality.
    if (IntfRef<IPersonality> p = PersonalityOf(project.get()))
        if (auto* personality = dynamic_cast<TPersonality*>(p->GetInstance()))
            section = personality->HelpSection();
    Guarded([&] { ShowProgramHelp(word, QString(), section); });
}

bool ProjectFileExists(IFile* file)
{
    return file && file->Exists();
}

void UpdateProjectFileExists(IFile* file)
{
    if (file)
        file->UpdateExists();
}

void RemoveFileFromProject(IFile* file)
{
    if (!file)
        return;
    if (IntfRef<IProject> project = file->Project())
        project->RemoveFile(file);
}

std::shared_ptr<void> HoldFile(IFile* file)
{
    if (!file)
        return {};
    // The result owns a copy of the IntfRef, so the file is held until the last copy of the
    // shared_ptr is gone.
    return std::make_shared<IntfRef<IFile>>(file);
}

void ListenFile(IFile* file, const void* owner, std::function<void()> renamed, std::function<void()> released)
{
    if (!file)
        return;
    // The handlers ignore the object that the notification passes.
    file->RenameListeners()->Add(TNotifyEvent(owner, [renamed](TNonIntfObject*) { renamed(); }), owner);
    file->ReleaseListeners()->Add(TNotifyEvent(owner, [released](TNonIntfObject*) { released(); }), owner);
}

void UnlistenFile(IFile* file, const void* owner)
{
    if (!file)
        return;
    file->RenameListeners()->Remove(TNotifyEvent(owner, {}), owner);
    file->ReleaseListeners()->Remove(TNotifyEvent(owner, {}), owner);
}
