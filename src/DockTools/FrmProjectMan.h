/*
 * Declares the project manager widget, which both draws the group's tree and receives the group's
 * and its projects' change notifications through the notify overrides below. Each notification
 * names a model object (a project or a file), and m_nodes maps that object's address to its tree
 * item, so a handler can find the one node to change, while RebuildTree makes the whole tree anew.
 * The actions are held as members and handed out through accessors for the toolbar and popup menu,
 * and UpdateActions sets their state.
 */
#pragma once
// The project manager: the open project group as a tree kept in step with
// the model, with the commands to add and remove files, libraries and
// projects.

#include "Core/ProjectIntf.h"

#include <QHash>
#include <QWidget>

class QAction;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TProjectGroup;
class TProjectManTree;

class TFormProjectMan : public QWidget, public virtual IProjectGroupNotify {
    Q_OBJECT
public:
    enum TNodeKind { nkRoot, nkProject, nkFile, nkSubFile, nkLibraryFolder, nkLibrary };

    TFormProjectMan(TProjectGroup* group, QWidget* parent = nullptr);
    ~TFormProjectMan() override;

    // Both counting calls return -1 and keep no count, so the interface's reference counting does
    // not decide when this widget goes away.
    int AddRef() override { return -1; }
    int Unref() override { return -1; }

    QTreeWidget* TreeView() const;
    QAction* ActionProjectAdd() const { return m_projectAdd; }
    QAction* ActionProjectRemove() const { return m_projectRemove; }
    QAction* ActionFileAdd() const { return m_fileAdd; }
    QAction* ActionFileRemove() const { return m_fileRemove; }
    // The project of the selected node: made active, renamed in place,
    // its options shown.
    QAction* ActionProjectActivate() const { return m_projectActivate; }
    QAction* ActionProjectRename() const { return m_projectRename; }
    QAction* ActionProjectOptions() const { return m_projectOptions; }
    QMenu* PopupMenu() const { return m_popup; }

    static TNodeKind Kind(const QTreeWidgetItem* node);
    // QHash::value yields nullptr for an address with no node, so callers must check the result
    // before use.
    QTreeWidgetItem* NodeOf(const void* object) const { return m_nodes.value(object); }
    void UpdateActions();
    void RebuildTree();
    // What a double click on node does.
    void NodeDoubleClicked(QTreeWidgetItem* node);
    bool CanEdit(QTreeWidgetItem* node) const;
    void NodeEdited(QTreeWidgetItem* node, const QString& text);

    // IProjectNotify
    void ProjectFileNameChanged(IProject* project) override;
    void ProjectDisplayNameChanged(IProject* project) override;
    void FileAdded(IProject* project, IFile* file) override;
    void FileRemoved(IProject* project, IFile* file) override;
    void ProjectLoaded(IProject* project) override;
    void ProjectSaved(IProject* project, const QString& fileName) override;
    // Every file node's text from its file again.
    void RefreshFileNames();
    void FileNameChanged(IFile* file) override;
    void SubFilesChanged(IFile* file) override;
    void CommentsChanged(IFile* file) override;
    void LibrariesChanged(IProject* project) override;
    // IProjectGroupNotify
    void ProjectAdded(IProject* project) override;
    void ProjectRemoved(IProject* project) override;
    void ActiveProjectChanged() override;
    void GroupOpened() override;
    void GroupClosed() override;
    void GroupFileNameChanged() override;

private:
    QTreeWidgetItem* NewNode(QTreeWidgetItem* parent, TNodeKind kind, const QString& text, void* data, int image,
                             int index = -1);
    void BuildSubFiles(QTreeWidgetItem* fileNode, IFile* file);
    void BuildLibraries(QTreeWidgetItem* projectNode, IProject* project);
    QTreeWidgetItem* AddFileNode(QTreeWidgetItem* projectNode, IFile* file);
    void Unmap(QTreeWidgetItem* node);
    void MarkActiveProject();
    IProject* ProjectOfNode(QTreeWidgetItem* node) const;
    void RemoveProject();
    void AddFiles();
    void RemoveFile();
    void ShowProjectOptions();

    TProjectGroup* m_group;
    TProjectManTree* m_tree;
    QToolBar* m_toolBar;
    QMenu* m_popup;
    QAction* m_projectAdd;
    QAction* m_projectRemove;
    QAction* m_fileAdd;
    QAction* m_fileRemove;
    QAction* m_projectActivate;
    QAction* m_projectRename;
    QAction* m_projectOptions;
    // The key is the model object's address, compared as a bare pointer; an entry left behind
    // after its node is deleted would make NodeOf return a dangling item.
    QHash<const void*, QTreeWidgetItem*> m_nodes;
};
