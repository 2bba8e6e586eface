#pragma once
// Interfaces of the project model and of the personalities, in slot order.
// Every interface derives from the counted root of Intf.h; the objects
// behind them are disposed only by their owner's Release.

#include "Core/BaseClasses.h"

#include <QStringList>

class QDomElement;
class IProject;
class IFile;
class ISubFileList;
class TPersonality;

// Events of projects and their files. The project group forwards every one
// of them, so windows subscribe once, at the group.
class IProjectNotify : public virtual IInterface {
public:
    virtual void ProjectFileNameChanged(IProject* project) = 0;
    virtual void ProjectDisplayNameChanged(IProject* project) = 0;
    virtual void FileAdded(IProject* project, IFile* file) = 0;
    // Before the file is released.
    virtual void FileRemoved(IProject* project, IFile* file) = 0;
    // project is none when a whole group was read.
    virtual void ProjectLoaded(IProject* project) = 0;
    // project is none when a whole group was written.
    virtual void ProjectSaved(IProject* project, const QString& fileName) = 0;
    virtual void FileNameChanged(IFile* file) = 0;
    virtual void SubFilesChanged(IFile* file) = 0;
    virtual void CommentsChanged(IFile* file) = 0;
    virtual void LibrariesChanged(IProject* project) = 0;
};

class IProjectGroupNotify : public virtual IProjectNotify {
public:
    virtual void ProjectAdded(IProject* project) = 0;
    virtual void ProjectRemoved(IProject* project) = 0;
    // Only when the active project really changes.
    virtual void ActiveProjectChanged() = 0;
    virtual void GroupOpened() = 0;
    virtual void GroupClosed() = 0;
    virtual void GroupFileNameChanged() = 0;
};

// The personality of a kind of controller (GetInstance of IInstance answers
// the TPersonality object).
class IPersonality : public virtual IInstance {
public:
    virtual QString GetId() = 0;
    // masks: "*.cc;*.h"; filter: "Beschreibung (*.cc)|*.cc|..."; defaultExt without dot.
    virtual void GetFileFilter(QString& masks, QString& defaultExt, QString& filter) = 0;
    virtual QString GetProjectFileExt() = 0;
    virtual QString GetDefaultSourceExt() = 0;
    virtual bool OpensAsProject(const QString& fileName) = 0;
    virtual bool GetImplicitGroupFile(QString& name) = 0;
    virtual void OpenProject(const QString& fileName) = 0;
    virtual void InitNewProject(IProject* project) = 0;
    virtual void ProjectOpened(IProject* project) = 0;
    virtual void ProjectActivated(IProject* project) = 0;
    virtual TNonIntfObject* ReservedQuery() = 0;
    virtual void GetIncludeDirs(QStringList& list, IProject* project) = 0;
    virtual void GetDefines(QStringList& list, IProject* project) = 0;
};

class IProject : public virtual IModifyObject {
public:
    virtual TOptionList& Options() = 0;
    virtual QString FileName() = 0;
    virtual QStringList Libraries() = 0;
    virtual QString DisplayName() = 0;
    virtual IntfRef<IPersonality> Personality() = 0;
    virtual IntfRef<IFile> GetFile(int index) = 0;
    // Top-level files only.
    virtual int FileCount() = 0;
    virtual void SetFileName(const QString& name) = 0;
    virtual void SetDisplayName(const QString& name) = 0;
    // The folder of the project group's file ("" for an unsaved group).
    virtual QString ProjectDir() = 0;
    virtual void SetLibraries(const QStringList& list) = 0;
    virtual bool IsGroupStored() = 0;
    virtual bool Persistent() = 0;
    virtual void SetPersistent(bool value) = 0;
    virtual void RecheckActivePage() = 0;
    virtual void SaveToFile(const QString& fileName) = 0;
    virtual void LoadFromFile(const QString& fileName) = 0;
    virtual void SaveToXML(QDomElement& node) = 0;
    virtual void LoadFromXML(const QDomElement& node) = 0;
    virtual IntfRef<IFile> AddFile(const QString& name) = 0;
    virtual void RemoveFile(IFile* file) = 0;
    virtual IntfRef<IFile> FindFile(const QString& name) = 0;
    virtual QString RelativePath(const QString& name) = 0;
    virtual QString ExpandPath(const QString& storedName) = 0;
};

class IFile : public virtual IModifyObject {
public:
    virtual void SetFileName(const QString& name) = 0;
    virtual void SetComments(const QStringList& list) = 0;
    virtual QString RelativeFileName() = 0;
    virtual QString DisplayName() = 0;
    virtual IntfRef<IProject> Project() = 0;
    // Absolute name.
    virtual QString FileName() = 0;
    // The cached value; see UpdateExists.
    virtual bool Exists() = 0;
    virtual TNotifyList* RenameListeners() = 0;
    virtual TNotifyList* ReleaseListeners() = 0;
    virtual QStringList Comments() = 0;
    virtual ISubFileList* SubFiles() = 0;
    virtual bool IsSubFile() = 0;
    // Checks the disk again, stores and answers the result.
    virtual bool UpdateExists() = 0;
};

class ISubFileList : public virtual IInterface {
public:
    virtual int Count() = 0;
    virtual IntfRef<IFile> GetItem(int index) = 0;
    virtual IntfRef<IFile> OwnerFile() = 0;
    // A new sub-file named like the owner with ext (with dot).
    virtual void Add(const QString& ext) = 0;
    // Index of the removed sub-file, negative when there was none.
    virtual int RemoveByExt(const QString& ext) = 0;
    virtual void Remove(IFile* file) = 0;
    virtual int IndexOfExt(const QString& ext) = 0;
    virtual void Clear() = 0;
};
