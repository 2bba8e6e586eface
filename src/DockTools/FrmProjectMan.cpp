/*
 * Shows one project group as a tree: a root for the group, a node per project, and below each an
 * optional library folder followed by its files and their sub files. The form listens to the group
 * and rebuilds or patches the tree from its notifications. Adding and removing projects, files and
 * libraries only asks the group or project to change and leaves the tree to those notifications.
 * Each node stores its kind and a raw pointer to its project or file, and m_nodes maps projects
 * and files back to their nodes. UpdateActions enables the actions for the current node's kind.
 */
#include "DockTools/FrmProjectMan.h"
#include "Utils/Exceptions.h"
#include "Core/IDEServices.h"
#include "Core/PageIntf.h"
#include "Core/Personalities.h"
#include "Core/ProjectMan.h"
#include "Core/Prompt.h"
#include "DockTools/NewProjectDlg.h"
#include "Utils/Utils.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// DataRole holds the project or file pointer as an integer, without owning it; KindRole holds the
// TNodeKind.
const int DataRole = Qt::UserRole;
const int KindRole = Qt::UserRole + 1;

QIcon ProjectImage(int index)
{
    // Index 4, for example, loads :/icons/project4.svg.
    return QIcon(QStringLiteral(":/icons/project%1.svg").arg(index));
}
} // namespace

// The tree: labels edited in place go through the form, which may refuse.
class TProjectManTree : public QTreeWidget {
public:
    explicit TProjectManTree(TFormProjectMan* form) : QTreeWidget(form), m_form(form) {}

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        QTreeWidgetItem* node = itemFromIndex(index);
        // Edits started by the user or by editItem are refused for nodes CanEdit rejects; calls
        // without a trigger pass straight to the base.
        if (trigger != NoEditTriggers && node && !m_form->CanEdit(node))
            return false;
        return QTreeWidget::edit(index, trigger, event);
    }

private:
    TFormProjectMan* m_form;
};

class TProjectManDelegate : public QStyledItemDelegate {
public:
    TProjectManDelegate(TFormProjectMan* form) : QStyledItemDelegate(form), m_form(form) {}
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        // The model is never written here: the editor's text goes to NodeEdited, which sets the
        // label itself or keeps the old one.
        const QString text = editor->property("text").toString();
        m_form->NodeEdited(m_form->TreeView()->itemFromIndex(index), text);
    }

private:
    TFormProjectMan* m_form;
};

TFormProjectMan::TFormProjectMan(TProjectGroup* group, QWidget* parent) : QWidget(parent), m_group(group)
{
    setObjectName(QStringLiteral("FormProjectMan"));
    setWindowTitle(tr("Projektmanager"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_projectAdd = new QAction(ProjectImage(4), tr("Projekt hinzufügen"), this);
    m_projectAdd->setObjectName(QStringLiteral("ActionProjectAdd"));
    m_projectRemove = new QAction(ProjectImage(3), tr("Projekt entfernen"), this);
    m_projectRemove->setObjectName(QStringLiteral("ActionProjectRemove"));
    m_fileAdd = new QAction(ProjectImage(5), tr("Datei hinzufügen"), this);
    m_fileAdd->setObjectName(QStringLiteral("ActionFileAdd"));
    m_fileRemove = new QAction(ProjectImage(6), tr("Datei entfernen"), this);
    m_fileRemove->setObjectName(QStringLiteral("ActionFileRemove"));
    m_projectActivate = new QAction(tr("Als aktives Projekt"), this);
    m_projectActivate->setObjectName(QStringLiteral("ActionProjectActivate"));
    m_projectRename = new QAction(tr("Umbenennen"), this);
    m_projectRename->setObjectName(QStringLiteral("ActionProjectRename"));
    m_projectOptions = new QAction(tr("Projektoptionen..."), this);
    m_projectOptions->setObjectName(QStringLiteral("ActionProjectNodeOptions"));
    // Only the four toolbar actions get tooltips.
    for (QAction* a : {m_projectAdd, m_projectRemove, m_fileAdd, m_fileRemove})
        a->setToolTip(a->text());
    connect(m_projectActivate, &QAction::triggered, this, [this] {
        Guarded([this] {
            QTreeWidgetItem* node = m_tree->currentItem();
            // Only project nodes can be activated; UpdateActions then disables this action, as
            // that project is now active.
            if (node && Kind(node) == nkProject)
                m_group->SetActiveProject(ProjectOfNode(node));
            UpdateActions();
        });
    });
    connect(m_projectRename, &QAction::triggered, this, [this] {
        QTreeWidgetItem* node = m_tree->currentItem();
        // CanEdit is checked here as well as in the tree's edit, so a refused rename opens no
        // editor.
        if (node && Kind(node) == nkProject && CanEdit(node))
            m_tree->editItem(node);
    });
    connect(m_projectOptions, &QAction::triggered, this, [this] { Guarded([this] { ShowProjectOptions(); }); });
    connect(m_projectRemove, &QAction::triggered, this, [this] { Guarded([this] { RemoveProject(); }); });
    connect(m_fileAdd, &QAction::triggered, this, [this] { Guarded([this] { AddFiles(); }); });
    connect(m_fileRemove, &QAction::triggered, this, [this] { Guarded([this] { RemoveFile(); }); });

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->addAction(m_projectAdd);
    m_toolBar->addAction(m_projectRemove);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_fileAdd);
    m_toolBar->addAction(m_fileRemove);
    layout->addWidget(m_toolBar);

    m_tree = new TProjectManTree(this);
    m_tree->setObjectName(QStringLiteral("TreeView"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_tree->setItemDelegate(new TProjectManDelegate(this));
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setStyleSheet(QStringLiteral(
        "QTreeView::item:selected { background: rgb(198, 211, 239); color: black; }"));
    layout->addWidget(m_tree);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupActionBarTreeView"));
    m_popup->addAction(m_fileAdd);
    m_popup->addAction(m_fileRemove);
    m_popup->addSeparator();
    m_popup->addAction(m_projectActivate);
    m_popup->addAction(m_projectRename);
    m_popup->addAction(m_projectOptions);
    m_popup->addSeparator();
    m_popup->addAction(m_projectAdd);
    m_popup->addAction(m_projectRemove);
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QTreeWidgetItem* node = m_tree->itemAt(pos))
            m_tree->setCurrentItem(node); // right click selects
        // The actions are updated for the node just clicked before the popup opens.
        UpdateActions();
        m_popup->popup(m_tree->viewport()->mapToGlobal(pos));
    });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* node) { Guarded([&] { NodeDoubleClicked(node); }); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });

    if (m_group)
        m_group->AddListener(this);
    RebuildTree();
}

TFormProjectMan::~TFormProjectMan()
{
    if (m_group)
        m_group->RemoveListener(this);
}

QTreeWidget* TFormProjectMan::TreeView() const
{
    return m_tree;
}

TFormProjectMan::TNodeKind TFormProjectMan::Kind(const QTreeWidgetItem* node)
{
    return TNodeKind(node->data(0, KindRole).toInt());
}

QTreeWidgetItem* TFormProjectMan::NewNode(QTreeWidgetItem* parent, TNodeKind kind, const QString& text, void* data,
                                          int image, int index)
{
    auto* node = new QTreeWidgetItem;
    node->setText(0, text);
    node->setIcon(0, ProjectImage(image));
    node->setData(0, KindRole, int(kind));
    // The pointer goes in as quintptr so the QVariant can carry it; ProjectOfNode and the file
    // handlers cast it back.
    node->setData(0, DataRole, QVariant::fromValue(reinterpret_cast<quintptr>(data)));
    // Every node is marked editable; whether it may really be edited is decided by CanEdit when
    // editing starts.
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    if (!parent)
        m_tree->addTopLevelItem(node);
    else if (index >= 0)
        parent->insertChild(index, node);
    else
        parent->addChild(node);
    return node;
}

void TFormProjectMan::RebuildTree()
{
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    // The hash is cleared with the tree, as its values were the deleted nodes.
    m_nodes.clear();
    if (m_group && m_group->Opened()) {
        // Projects are added through ProjectAdded, the same handler the group's notification uses,
        // so both paths build the same nodes.
        QTreeWidgetItem* root = NewNode(nullptr, nkRoot, m_group->Name(), nullptr, 0);
        for (int i = 0; i < m_group->ProjectCount(); ++i)
            ProjectAdded(m_group->Project(i).get());
        root->setExpanded(true);
    } else {
        // A closed or missing group shows a single placeholder root with no children.
        NewNode(nullptr, nkRoot, tr("kein Projekt geöffnet"), nullptr, 0);
    }
    MarkActiveProject();
    m_tree->setUpdatesEnabled(true);
    UpdateActions();
}

void TFormProjectMan::BuildSubFiles(QTreeWidgetItem* fileNode, IFile* file)
{
    // Sub file nodes are not in m_nodes, so the old ones can be deleted without Unmap.
    qDeleteAll(fileNode->takeChildren());
    ISubFileList* subs = file->SubFiles();
    // A file without a sub file list gets no children.
    for (int i = 0; subs && i < subs->Count(); ++i) {
        IntfRef<IFile> sub = subs->GetItem(i);
        NewNode(fileNode, nkSubFile, ExtractFileName(sub->FileName()), sub.get(), 2);
    }
}

void TFormProjectMan::BuildLibraries(QTreeWidgetItem* projectNode, IProject* project)
{
    QTreeWidgetItem* folder = nullptr;
    // The folder, when present, is the project's first child, as it is always inserted at index 0.
    if (projectNode->childCount() > 0 && Kind(projectNode->child(0)) == nkLibraryFolder)
        folder = projectNode->child(0);
    const QStringList libraries = project->Libraries();
    if (libraries.isEmpty()) {
        // No libraries: the folder and its library nodes are removed; deleting null does nothing
        // when there was none.
        delete folder;
        return;
    }
    m_tree->setUpdatesEnabled(false);
    if (!folder)
        folder = NewNode(projectNode, nkLibraryFolder, tr("Bibliotheken"), nullptr, 7, 0);
    qDeleteAll(folder->takeChildren());
    // Library nodes follow the order of Libraries(), which RemoveFile relies on to find a library
    // by its index.
    for (const QString& lib : libraries)
        NewNode(folder, nkLibrary, ExtractFileName(lib), nullptr, 8);
    folder->setExpanded(true);
    m_tree->setUpdatesEnabled(true);
}

QTreeWidgetItem* TFormProjectMan::AddFileNode(QTreeWidgetItem* projectNode, IFile* file)
{
    QTreeWidgetItem* node = NewNode(projectNode, nkFile, file->DisplayName(), file, 2);
    // Only the file node is mapped; its sub file nodes are not.
    m_nodes.insert(file, node);
    BuildSubFiles(node, file);
    return node;
}

void TFormProjectMan::Unmap(QTreeWidgetItem* node)
{
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        // Every key pointing at this node goes, then the same for each descendant; each node costs
        // a full pass over the hash.
        if (it.value() == node)
            it = m_nodes.erase(it);
        else
            ++it;
    }
    for (int i = 0; i < node->childCount(); ++i)
        Unmap(node->child(i));
}

void TFormProjectMan::MarkActiveProject()
{
    const IntfRef<IProject> active = m_group && m_group->Opened() ? m_group->ActiveProject() : IntfRef<IProject>();
    QTreeWidgetItem* root = m_tree->topLevelItem(0);
    // The root's children are the project nodes; each gets the tree font again, bold only for the
    // active project's node.
    for (int i = 0; root && i < root->childCount(); ++i) {
        QTreeWidgetItem* node = root->child(i);
        QFont font = m_tree->font();
        font.setBold(active && NodeOf(active.get()) == node);
        node->setFont(0, font);
    }
}

IProject* TFormProjectMan::ProjectOfNode(QTreeWidgetItem* node) const
{
    // Walks up from any node to its project, so a file, sub file, library or library folder yields
    // its project; the root yields null.
    for (QTreeWidgetItem* n = node; n; n = n->parent())
        if (Kind(n) == nkProject)
            return reinterpret_cast<IProject*>(n->data(0, DataRole).value<quintptr>());
    return nullptr;
}

void TFormProjectMan::UpdateActions()
{
    QTreeWidgetItem* node = m_tree->currentItem();
    const TNodeKind kind = node ? Kind(node) : nkRoot;
    // Adding a project is never enabled from here.
    m_projectAdd->setEnabled(false);
    m_projectRemove->setEnabled(node && kind == nkProject);
    m_fileAdd->setEnabled(node && kind == nkProject);
    // Files, sub files and libraries are removable; a library folder is not.
    m_fileRemove->setEnabled(node && (kind == nkFile || kind == nkSubFile || kind == nkLibrary));
    const bool project = node && kind == nkProject;
    // Activating is offered only for a project that is not already active.
    m_projectActivate->setEnabled(project && m_group->ActiveProject().get() != ProjectOfNode(node));
    m_projectRename->setEnabled(project);
    m_projectOptions->setEnabled(project);
}

void TFormProjectMan::ShowProjectOptions()
{
    QTreeWidgetItem* node = m_tree->currentItem();
    if (!node || Kind(node) != nkProject)
        return;
    // The options dialogs work on the active project and its personality.
    IntfRef<IProject> project(ProjectOfNode(node));
    m_group->SetActiveProject(project.get());
    // Without an active personality the project still becomes active, but no dialog opens.
    if (HasActivePersonality())
        ActivePersonality()->ShowProjectOptions(project.get());
}

void TFormProjectMan::NodeDoubleClicked(QTreeWidgetItem* node)
{
    if (!node)
        return;
    switch (Kind(node)) {
    case nkFile:
    case nkSubFile: {
        // File and sub file nodes carry their IFile, which the page manager opens as a project
        // file.
        auto* file = reinterpret_cast<IFile*>(node->data(0, DataRole).value<quintptr>());
        IPageManager* pages = IDEServices() ? IDEServices()->GetPageManager() : nullptr;
        if (pages && file)
            pages->OpenProjectFile(file);
        break;
    }
    case nkProject:
        // A project is made active and expanded with everything below it.
        m_group->SetActiveProject(ProjectOfNode(node));
        m_tree->expandRecursively(m_tree->indexFromItem(node));
        break;
    default:
        // Root, library folder and library nodes only toggle their expansion.
        node->setExpanded(!node->isExpanded());
        break;
    }
}

bool TFormProjectMan::CanEdit(QTreeWidgetItem* node) const
{
    if (!m_group || !m_group->Opened())
        return false;
    switch (Kind(node)) {
    // The group's name can be edited only while its file does not exist yet, for example a group
    // never saved.
    case nkRoot: return !QFileInfo::exists(m_group->FileName());
    case nkFile:
    case nkSubFile: return false;
    // Projects, the library folder and libraries may be edited; for the last two only the label
    // changes.
    default: return true;
    }
}

void TFormProjectMan::NodeEdited(QTreeWidgetItem* node, const QString& text)
{
    if (!node || text.isEmpty())
        return; // the old text stays
    switch (Kind(node)) {
    case nkRoot:
        m_group->Rename(text);
        node->setText(0, text);
        break;
    case nkProject: {
        IProject* project = ProjectOfNode(node);
        // Leading and trailing spaces are dropped; a name equal to the current one changes
        // nothing.
        const QString name = text.trimmed();
        if (name == project->DisplayName())
            break;
        // The same rules as for a new project's name; the group finds its
        // active project by name, so two may not share one.
        if (!TNewProjectDlgForm::IsValidProjectName(name)) {
            ShowMessage(tr("Ein Projektname darf nicht leer sein und keines der Zeichen / \\ * ? : \" < > | enthalten."));
            break;
        }
        // Only another project with this name blocks the rename; finding this project itself is
        // allowed.
        const IntfRef<IProject> other = m_group->FindProject(name);
        if (other && other.get() != project) {
            ShowMessage(tr("Es gibt schon ein Projekt namens \"%1\".").arg(name));
            break;
        }
        project->SetDisplayName(name);
        node->setText(0, name);
        break;
    }
    default:
        node->setText(0, text);
        break;
    }
}

void TFormProjectMan::RemoveProject()
{
    QTreeWidgetItem* node = m_tree->currentItem();
    if (!node || Kind(node) != nkProject)
        return;
    if (Confirm(tr("Sind Sie sicher, dass Sie das Projekt entfernen wollen?"), pbYes | pbNo) != TPromptAnswer::Yes)
        return;
    // The tree is not touched here; ProjectRemoved removes the node and its mappings.
    m_group->RemoveProject(ProjectOfNode(node));
}

void TFormProjectMan::AddFiles()
{
    QTreeWidgetItem* node = m_tree->currentItem();
    if (!node || Kind(node) != nkProject)
        return;
    IntfRef<IProject> project(ProjectOfNode(node));
    // Filter entries are pairs of description and masks, separated by '|'.
    QString filter = tr("C++-Dateien (*.cpp;*.cc;*.c)|*.cpp;*.cc;*.c|Header-Dateien (*.h;*.hpp)|*.h;*.hpp|"
                        "Bibliotheken (*.a;*.lib)|*.a;*.lib|Alle Dateien (*.*)|*.*");
    // A personality with file kinds of its own (NQC, NXC) offers them first,
    // as the open dialog does.
    const IntfRef<IPersonality> personality = project->Personality();
    if (auto* own = personality ? dynamic_cast<TPersonality*>(personality->GetInstance()) : nullptr;
        own && !own->SupportedFileExts().isEmpty()) {
        QString masks, ext, ownFilter;
        own->GetFileFilter(masks, ext, ownFilter);
        // The personality's masks form a first entry covering all its kinds, then its own entries,
        // then the general ones.
        filter = tr("Alle unterstützten Dateien|%1|%2|").arg(masks, ownFilter) + filter;
    }
    const QStringList files = Prompt().OpenFileNames(tr("Dateien hinzufügen"), filter, project->ProjectDir(), true);
    if (files.isEmpty())
        return;
    QStringList libraries = project->Libraries();
    bool librariesChanged = false;
    // BeginUpdate and EndUpdate are paired on every path: an exception still ends the update and
    // is then passed on.
    project->BeginUpdate();
    try {
        for (const QString& f : files) {
            const QString ext = ExtractFileExt(f).toLower();
            // The extension is compared in lower case, so "libm.A" becomes a library and "main.c"
            // a project file.
            if (ext == QLatin1String(".a") || ext == QLatin1String(".lib")) {
                // A library already listed under the same path string is skipped.
                if (!libraries.contains(f)) {
                    libraries.append(f);
                    librariesChanged = true;
                }
            } else {
                project->AddFile(f);
            }
        }
        if (librariesChanged) {
            // The list is stored sorted without regard to case, and only when something was added.
            libraries.sort(Qt::CaseInsensitive);
            project->SetLibraries(libraries);
        }
    } catch (...) {
        project->EndUpdate();
        throw;
    }
    project->EndUpdate();
}

void TFormProjectMan::RemoveFile()
{
    QTreeWidgetItem* node = m_tree->currentItem();
    if (!node)
        return;
    IProject* project = ProjectOfNode(node);
    if (!project)
        return;
    if (Kind(node) == nkLibrary) {
        if (Confirm(tr("Sind Sie sicher, dass Sie die Bibliothek \"%1\" entfernen wollen?").arg(node->text(0)),
                    pbYes | pbNo) != TPromptAnswer::Yes)
            return;
        QStringList libraries = project->Libraries();
        // The node's place in the folder equals its index in Libraries(), as BuildLibraries builds
        // the folder in that order; an index outside the list removes nothing.
        const int index = node->parent()->indexOfChild(node);
        if (index >= 0 && index < libraries.size()) {
            libraries.removeAt(index);
            project->SetLibraries(libraries);
        }
    } else if (Kind(node) == nkFile || Kind(node) == nkSubFile) {
        if (Confirm(tr("Sind Sie sicher, dass Sie die Datei \"%1\" entfernen wollen?").arg(node->text(0)),
                    pbYes | pbNo) != TPromptAnswer::Yes)
            return;
        // The reference holds the file while the project removes it.
        IntfRef<IFile> file(reinterpret_cast<IFile*>(node->data(0, DataRole).value<quintptr>()));
        project->RemoveFile(file.get());
    }
}

// ---------------------------------------------------------------- notifications

void TFormProjectMan::ProjectFileNameChanged(IProject*) {}

void TFormProjectMan::ProjectDisplayNameChanged(IProject* project)
{
    if (QTreeWidgetItem* node = NodeOf(project))
        node->setText(0, project->DisplayName());
}

void TFormProjectMan::FileAdded(IProject* project, IFile* file)
{
    VASSERT(project && file);
    QTreeWidgetItem* projectNode = NodeOf(project);
    // A project without a node is ignored; the new file node goes last under its project.
    if (!projectNode)
        return;
    AddFileNode(projectNode, file);
    m_tree->expandRecursively(m_tree->indexFromItem(projectNode));
}

void TFormProjectMan::FileRemoved(IProject*, IFile* file)
{
    if (QTreeWidgetItem* node = NodeOf(file)) {
        // Mappings go before the node is deleted, and the actions are updated since the current
        // node may have gone with it.
        Unmap(node);
        delete node;
        UpdateActions();
    }
}

void TFormProjectMan::ProjectLoaded(IProject*)
{
    RebuildTree();
}

void TFormProjectMan::ProjectSaved(IProject* project, const QString&)
{
    // A group stored now names its files relative to its folder.
    if (!project)
        RefreshFileNames();
}

void TFormProjectMan::RefreshFileNames()
{
    if (!m_group || !m_group->Opened())
        return;
    for (int p = 0; p < m_group->ProjectCount(); ++p) {
        const IntfRef<IProject> project = m_group->Project(p);
        // Each file is relabelled through FileNameChanged, which skips files without a node.
        for (int f = 0; f < project->FileCount(); ++f)
            FileNameChanged(project->GetFile(f).get());
    }
}

void TFormProjectMan::FileNameChanged(IFile* file)
{
    if (QTreeWidgetItem* node = NodeOf(file))
        node->setText(0, file->DisplayName());
}

void TFormProjectMan::SubFilesChanged(IFile* file)
{
    // The sub file nodes are rebuilt from scratch under the file's node.
    if (QTreeWidgetItem* node = NodeOf(file))
        BuildSubFiles(node, file);
}

void TFormProjectMan::CommentsChanged(IFile*) {}

void TFormProjectMan::LibrariesChanged(IProject* project)
{
    QTreeWidgetItem* node = NodeOf(project);
    // The project must already have its node; BuildLibraries then adds, fills or removes the
    // folder.
    VASSERT(node);
    BuildLibraries(node, project);
}

void TFormProjectMan::ProjectAdded(IProject* project)
{
    VASSERT(project);
    QTreeWidgetItem* root = m_tree->topLevelItem(0);
    // Without a root, as before the first build, nothing is added.
    if (!root)
        return;
    QTreeWidgetItem* node = NewNode(root, nkProject, project->DisplayName(), project, 1);
    m_nodes.insert(project, node);
    // Libraries come before the files so the folder lands at index 0 and the files follow it.
    BuildLibraries(node, project);
    for (int i = 0; i < project->FileCount(); ++i)
        AddFileNode(node, project->GetFile(i).get());
    root->setExpanded(true);
    m_tree->expandRecursively(m_tree->indexFromItem(node));
    // The new node gets its font at once, bold if it is the active project.
    MarkActiveProject();
}

void TFormProjectMan::ProjectRemoved(IProject* project)
{
    if (QTreeWidgetItem* node = NodeOf(project)) {
        Unmap(node);
        delete node;
        UpdateActions();
    }
}

void TFormProjectMan::ActiveProjectChanged()
{
    MarkActiveProject();
}

void TFormProjectMan::GroupOpened()
{
    RebuildTree();
}

void TFormProjectMan::GroupClosed()
{
    RebuildTree();
}

void TFormProjectMan::GroupFileNameChanged()
{
    // The root's label follows the group's name only while the group is open; the placeholder
    // keeps its text.
    if (m_tree->topLevelItemCount() > 0 && m_group && m_group->Opened())
        m_tree->topLevelItem(0)->setText(0, m_group->Name());
    // The files' names depend on where the group lies.
    RefreshFileNames();
}
