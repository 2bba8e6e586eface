#pragma once
// The project model: files with comments and sub-files, projects bound to a
// personality, the one project group and its .tpr file.

#include "Core/BaseClasses.h"
#include "Core/ProjectIntf.h"

#include <QDomElement>
#include <functional>
#include <memory>

class TFile;
class TSubFileList;
class TProject;
class TProjectGroup;

// Listeners of a project (or of the group) in registration order. It is a
// listener itself, so it can be handed on as one.
class TProjectNotifyList : public TNonIntfObject, public virtual IProjectNotify {
public:
    void AddListener(IProjectNotify* listener);
    // Removes every registration of listener.
    void RemoveListener(IProjectNotify* listener);
    int ListenerCount() const { return m_listeners.size(); }
    IProjectNotify* Listener(int index) const { return m_listeners.at(index).get(); }
    void ClearListeners() { m_listeners.clear(); }

    void ProjectFileNameChanged(IProject* project) override;
    void ProjectDisplayNameChanged(IProject* project) override;
    void FileAdded(IProject* project, IFile* file) override;
    void FileRemoved(IProject* project, IFile* file) override;
    void ProjectLoaded(IProject* project) override;
    void ProjectSaved(IProject* project, const QString& fileName) override;
    void FileNameChanged(IFile* file) override;
    void SubFilesChanged(IFile* file) override;
    void CommentsChanged(IFile* file) override;
    void LibrariesChanged(IProject* project) override;

protected:
    // Calls f for each listener; the count is taken before the loop, and a
    // listener that unsubscribes meanwhile is not called any more.
    template <class L, class F>
    void Dispatch(F&& f)
    {
        const int count = m_listeners.size();
        for (int i = 0; i < count && i < m_listeners.size(); ++i) {
            const IntfRef<IProjectNotify> listener = m_listeners.at(i);
            if (L* l = dynamic_cast<L*>(listener.get()))
                f(l);
        }
    }

private:
    QList<IntfRef<IProjectNotify>> m_listeners;
};

// Also dispatches the group events, to the listeners that take them.
class TProjectGroupNotifyList : public TProjectNotifyList, public virtual IProjectGroupNotify {
public:
    void ProjectAdded(IProject* project) override;
    void ProjectRemoved(IProject* project) override;
    void ActiveProjectChanged() override;
    void GroupOpened() override;
    void GroupClosed() override;
    void GroupFileNameChanged() override;
};

class TFile : public TInterfaceNeutralObject, public virtual IFile {
public:
    TFile(TProject* project, bool isSubFile = false);
    ~TFile() override;

    void Changed() override;
    void BeforeRelease() override;
    virtual void SaveToXML(QDomElement& node);
    virtual void LoadFromXML(const QDomElement& node);

    void SetFileName(const QString& name) override;
    void SetComments(const QStringList& list) override;
    QString RelativeFileName() override;
    QString DisplayName() override;
    IntfRef<IProject> Project() override;
    QString FileName() override { return m_fileName; }
    bool Exists() override { return m_exists; }
    TNotifyList* RenameListeners() override;
    TNotifyList* ReleaseListeners() override;
    QStringList Comments() override { return m_comments; }
    ISubFileList* SubFiles() override;
    bool IsSubFile() override { return m_isSubFile; }
    bool UpdateExists() override;

    TProject* OwnerProject() const;
    TSubFileList& SubFileList() { return *m_subFiles; }
    // The name written into the group file: relative names with "\\".
    QString StoredName();
    void SetIsSubFile(bool value) { m_isSubFile = value; }

private:
    // The project's listeners, unless this file was released.
    TProjectNotifyList* ProjectListeners() const;

    IntfRef<TProject> m_project; // keeps the project alive while a page holds this file
    QString m_fileName;
    // An absolute name as the group file held it (kept only for those):
    // written back unchanged while the file keeps the name it gave.
    QString m_storedAbsoluteName;
    QString m_loadedFileName;
    QStringList m_comments;
    std::unique_ptr<TSubFileList> m_subFiles;
    bool m_exists = false;
    bool m_isSubFile;
    std::unique_ptr<TNotifyList> m_releaseListeners;
    std::unique_ptr<TNotifyList> m_renameListeners;
};

class TSubFileList : public TNonIntfObject, public virtual ISubFileList {
public:
    explicit TSubFileList(TFile* owner);
    ~TSubFileList() override;

    // node is the "SubFiles" element; it gets a "Files" child.
    virtual void SaveToXML(QDomElement& node);
    virtual void LoadFromXML(const QDomElement& node);
    virtual void DoChange();

    int Count() override { return m_items.Count(); }
    IntfRef<IFile> GetItem(int index) override;
    IntfRef<IFile> OwnerFile() override;
    void Add(const QString& ext) override;
    int RemoveByExt(const QString& ext) override;
    void Remove(IFile* file) override;
    int IndexOfExt(const QString& ext) override;
    void Clear() override;

    TFile* Items(int index) const { return m_items.Items(index); }
    const TNotifyEvent& OnChange() const { return m_onChange; }
    void SetOnChange(const TNotifyEvent& handler) { m_onChange = handler; }
    // Removes file wherever it is below this list; true when found.
    bool RemoveNested(TFile* file);

private:
    TFile* m_owner;
    TIntfNeutralObjectList<TFile> m_items;
    TNotifyEvent m_onChange;
};

class TFileList : public TIntfNeutralObjectList<TFile> {
public:
    explicit TFileList(TProject* owner) : m_owner(owner) {}
    TProject* Owner() const { return m_owner; }
    // node is the "Files" element.
    virtual void SaveToXML(QDomElement& node);
    virtual void LoadFromXML(const QDomElement& node);

private:
    TProject* m_owner;
};

class TProject : public TInterfaceNeutralObject, public virtual IProject {
public:
    // Created by the project group only (NewProject, loading).
    TProject(TProjectGroup* group, IPersonality* personality);
    ~TProject() override;

    void Changed() override;
    void BeforeRelease() override;
    void SaveToXML(QDomElement& node) override;
    void LoadFromXML(const QDomElement& node) override;

    TOptionList& Options() override { return m_options; }
    QString FileName() override { return m_fileName; }
    QStringList Libraries() override { return m_libraries; }
    QString DisplayName() override { return m_displayName; }
    IntfRef<IPersonality> Personality() override { return m_personality; }
    IntfRef<IFile> GetFile(int index) override;
    int FileCount() override { return m_files.Count(); }
    void SetFileName(const QString& name) override;
    void SetDisplayName(const QString& name) override;
    QString ProjectDir() override;
    void SetLibraries(const QStringList& list) override;
    bool IsGroupStored() override;
    bool Persistent() override { return m_persistent; }
    void SetPersistent(bool value) override { m_persistent = value; }
    void RecheckActivePage() override;
    void SaveToFile(const QString& fileName) override;
    void LoadFromFile(const QString& fileName) override;
    IntfRef<IFile> AddFile(const QString& name) override;
    void RemoveFile(IFile* file) override;
    IntfRef<IFile> FindFile(const QString& name) override;
    QString RelativePath(const QString& name) override;
    QString ExpandPath(const QString& storedName) override;

    TProjectGroup* Group() const { return m_group; }
    TFileList& Files() { return m_files; }
    // The personality identifier the group file named when no personality of
    // that name is installed ("" otherwise); it is written back unchanged.
    const QString& MissingPersonalityId() const { return m_missingPersonalityId; }
    TProjectNotifyList& Listeners() { return m_listeners; }
    void SetPersonality(IPersonality* personality) { m_personality = personality; }

    // How many project objects were created in this run (the display-name counter).
    static int CreatedCount();

    // Carries out RecheckActivePage; set by whoever owns the page manager.
    static void SetRecheckActivePageHandler(std::function<void(IProject*)> handler);

private:
    IntfRef<IPersonality> m_personality;
    TFileList m_files;
    QString m_fileName;
    QString m_displayName;
    TProjectNotifyList m_listeners;
    TOptionList m_options;
    QStringList m_libraries;
    QString m_missingPersonalityId;
    bool m_persistent = true;
    TProjectGroup* m_group;
};

class TProjectList : public TIntfNeutralObjectList<TProject> {
public:
    explicit TProjectList(TProjectGroup* owner) : m_owner(owner) {}
    TProjectGroup* Owner() const { return m_owner; }
    // node is the "Projects" element.
    virtual void SaveToXML(QDomElement& node);
    virtual void LoadFromXML(const QDomElement& node);

private:
    TProjectGroup* m_owner;
};

// The project group: owns the projects, knows the active one, and is stored
// as one .tpr file. It listens to every project it holds and forwards each
// event to its own listeners.
class TProjectGroup : public TInterfaceNeutralObject, public virtual IProjectNotify {
public:
    TProjectGroup();
    ~TProjectGroup() override;

    void Changed() override;
    // Drops all listeners and releases the projects.
    void BeforeRelease() override;
    // node is the root element of the group file.
    virtual void SaveToXML(QDomElement& node);
    virtual void LoadFromXML(const QDomElement& node);

    void Open();
    void Close();
    bool Opened() const { return m_opened; }

    // Opens the group when closed. personality none: the active personality.
    IntfRef<IProject> NewProject(IPersonality* personality = nullptr);
    void RemoveProject(IProject* project);
    void SetActiveProject(IProject* project);
    IntfRef<IProject> ActiveProject() const;
    TProject* ActiveTProject() const { return m_activeProject; }
    int ProjectCount() const { return m_projects.Count(); }
    IntfRef<IProject> Project(int index) const;
    TProject* ProjectAt(int index) const { return m_projects.Items(index); }
    IntfRef<IProject> FindProject(const QString& name) const;

    // FileName without folder and extension.
    QString Name() const;
    QString FileName() const { return m_fileName; }
    // The folder of FileName ("" for a bare name).
    const QString& Folder() const { return m_folder; }
    void SetFileName(const QString& name);
    void Rename(const QString& name);
    bool IsStored() const { return m_isStored; }
    bool Loading() const { return m_loading; }
    bool Persistent() const { return m_persistent; }
    void SetPersistent(bool value) { m_persistent = value; }
    // A group that only frames one opened source file is not persistent.
    // Once it holds more than that (a second project or file, a renamed
    // project) or is saved on purpose, it becomes an ordinary group: it and
    // its projects track changes again, and it counts as modified.
    void MakePersistent();

    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName);

    void AddListener(IProjectNotify* listener) { m_listeners.AddListener(listener); }
    void RemoveListener(IProjectNotify* listener) { m_listeners.RemoveListener(listener); }
    TProjectGroupNotifyList& Listeners() { return m_listeners; }

    // IProjectNotify: the events of the projects, forwarded unchanged.
    void ProjectFileNameChanged(IProject* project) override;
    void ProjectDisplayNameChanged(IProject* project) override;
    void FileAdded(IProject* project, IFile* file) override;
    void FileRemoved(IProject* project, IFile* file) override;
    void ProjectLoaded(IProject* project) override;
    void ProjectSaved(IProject* project, const QString& fileName) override;
    void FileNameChanged(IFile* file) override;
    void SubFilesChanged(IFile* file) override;
    void CommentsChanged(IFile* file) override;
    void LibrariesChanged(IProject* project) override;

private:
    friend class TProject;
    friend class TProjectList;
    // Creates a project (initialised by its personality unless loading).
    TProject* CreateProject(IPersonality* personality);
    // Takes project out of the list without releasing it (its BeforeRelease).
    void DetachProject(TProject* project);
    void Subscribe(TProject* project);
    void SetFileNameDirectly(const QString& name);
    // Tells the user once which projects name a personality that is not installed.
    void ReportMissingPersonalities();

    TProjectList m_projects;
    TProject* m_activeProject = nullptr;
    bool m_isStored = false;
    QString m_fileName;
    QString m_folder;
    TProjectGroupNotifyList m_listeners;
    bool m_opened = false;
    bool m_loading = false;
    bool m_persistent = true;
};

// The one project group of the running program (none before start-up).
TProjectGroup* ProjectGroup();
void SetProjectGroup(TProjectGroup* group);

// The lines of a comment text: separated by CR LF, LF or CR; a final line
// break adds no empty line.
QStringList SplitCommentLines(const QString& text);
