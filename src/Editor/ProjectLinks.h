#pragma once
// What the editor and its pages need from the project model and the
// personalities, in one place.

#include "Core/ProjectIntf.h"

#include <QStringList>
#include <functional>
#include <memory>

class IFile;
class IFilePage;

// The file's name.
QString ProjectFileName(IFile* file);
// The name a page stands for: its project file's, else its own, else its caption.
QString ShownFileName(IFilePage* page);
// The file of project named name (none without a project or a match).
IFile* FindProjectFileNamed(IProject* project, const QString& name);
// The project of the page's file, else the active project.
IntfRef<IProject> ProjectOfPage(IFilePage* page);
IntfRef<IProject> ActiveProjectOf();
// The include folders of the project's personality (the active
// personality's when there is no project).
QStringList IncludeDirsOf(IProject* project);
// Help on word: the personality of the page's project asked with
// ReservedQuery, then the program's help opened at the word.
void ReservedQueryAt(IFilePage* page, const QString& word);

// The file's cached Exists flag, and a fresh look at the disk.
bool ProjectFileExists(IFile* file);
void UpdateProjectFileExists(IFile* file);
// Takes the file out of its project.
void RemoveFileFromProject(IFile* file);
// Keeps file alive until the result goes.
std::shared_ptr<void> HoldFile(IFile* file);
// Registers handlers with the file's RenameListeners and ReleaseListeners
// under owner; UnlistenFile removes them again.
void ListenFile(IFile* file, const void* owner, std::function<void()> renamed, std::function<void()> released);
void UnlistenFile(IFile* file, const void* owner);
