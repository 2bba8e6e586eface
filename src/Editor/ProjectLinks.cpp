#include "Editor/ProjectLinks.h"
#include "Core/IDEServices.h"
#include "Core/PageIntf.h"

QString ProjectFileName(IFile* file)
{
    Q_UNUSED(file);
    return QString();
}

IFile* FindProjectFileNamed(IProject* project, const QString& name)
{
    Q_UNUSED(project);
    Q_UNUSED(name);
    return nullptr;
}

IntfRef<IProject> ProjectOfPage(IFilePage* page)
{
    Q_UNUSED(page);
    return ActiveProjectOf();
}

IntfRef<IProject> ActiveProjectOf()
{
    IIDEServices* services = IDEServices();
    return services ? services->GetActiveProject() : IntfRef<IProject>();
}

QStringList IncludeDirsOf(IProject* project)
{
    Q_UNUSED(project);
    return {};
}

void ReservedQueryAt(IFilePage* page, const QString& word)
{
    Q_UNUSED(page);
    Q_UNUSED(word);
}

bool ProjectFileExists(IFile* file)
{
    Q_UNUSED(file);
    return false;
}

void UpdateProjectFileExists(IFile* file)
{
    Q_UNUSED(file);
}

void RemoveFileFromProject(IFile* file)
{
    Q_UNUSED(file);
}

std::shared_ptr<void> HoldFile(IFile* file)
{
    Q_UNUSED(file);
    return {};
}

void ListenFile(IFile* file, const void* owner, std::function<void()> renamed, std::function<void()> released)
{
    Q_UNUSED(file);
    Q_UNUSED(owner);
    Q_UNUSED(renamed);
    Q_UNUSED(released);
}

void UnlistenFile(IFile* file, const void* owner)
{
    Q_UNUSED(file);
    Q_UNUSED(owner);
}
