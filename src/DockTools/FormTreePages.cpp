/*
 * Builds a modal options dialog from a tree of TTreePage objects. A subclass fills the root in
 * AddPages, and Prepare mirrors that into the tree widget. Each page's frame is created in the
 * right-hand stack the first time its node becomes current. m_pages links tree items to pages,
 * m_frames to the frames made so far, and m_created keeps creation order for saving. The expected
 * order is Prepare, exec, then Complete, which saves only after OK and always ends in AfterClose.
 */
#include "DockTools/FormTreePages.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStackedLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

// m_root has an empty caption and never gets a node of its own; its children become the top-level
// nodes.
TFormTreePages::TFormTreePages(QWidget* parent) : QDialog(parent), m_root(new TTreePage(QString()))
{
    setObjectName(QStringLiteral("FormTreePages"));
    setWindowTitle(QStringLiteral("TreePages"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);
    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("TreeView"));
    m_tree->setFixedWidth(177);
    m_tree->setHeaderHidden(true);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    body->addWidget(m_tree);
    // Every change of the current item, by the user or by setCurrentItem, goes to TreeViewChange;
    // Prepare and the destructor block these signals while the tree is rebuilt or torn down.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { TreeViewChange(current); });

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("PanelClient"));
    m_stack = new QStackedLayout(m_panel);
    m_stack->setContentsMargins(0, 0, 0, 0);
    body->addWidget(m_panel, 1);

    auto* footer = new QDialogButtonBox(this);
    footer->setObjectName(QStringLiteral("JvFooter1"));
    m_ok = footer->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("BtnOk"));
    m_ok->setDefault(true);
    m_cancel = footer->addButton(tr("&Abbrechen"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(footer, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(footer, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(footer);
    resize(640, 460);
}

TFormTreePages::~TFormTreePages()
{
    // Once this is set TreeViewChange returns at once, and blocking signals keeps the teardown of
    // the items from reaching it.
    m_destroying = true;
    m_tree->blockSignals(true);
    delete m_root;
}

void TFormTreePages::Prepare()
{
    // Clearing first lets Prepare run again without AddPages adding duplicate pages to the root.
    m_root->ClearChildren();
    AddPages(m_root);
    m_tree->blockSignals(true);
    m_tree->clear();
    m_pages.clear();
    m_frames.clear();
    for (int i = 0; i < m_root->ChildCount(); ++i)
        AddNodes(nullptr, m_root->Child(i));
    m_tree->expandAll();
    // Signals are unblocked before the first node is selected, so that selection reaches
    // TreeViewChange and creates the first frame.
    m_tree->blockSignals(false);
    if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
}

void TFormTreePages::AddNodes(QTreeWidgetItem* parent, TTreePage* page)
{
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    node->setText(0, page->Caption());
    // Only the item-to-page link is stored here; frames are made later, on first selection.
    m_pages.insert(node, page);
    for (int i = 0; i < page->ChildCount(); ++i)
        AddNodes(node, page->Child(i));
}

QTreeWidgetItem* TFormTreePages::FindNode(const QString& caption) const
{
    // With MatchRecursive the first hit in tree order wins, so of two pages with the same caption
    // the upper one is returned.
    const QList<QTreeWidgetItem*> found = m_tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

QList<QObject*> TFormTreePages::CreatedFrames() const
{
    QList<QObject*> result;
    // Entries are QPointer, so frames already deleted are left out rather than returned dangling.
    for (const QPointer<QObject>& f : m_created)
        if (f)
            result << f.data();
    return result;
}

void TFormTreePages::TreeViewChange(QTreeWidgetItem* node)
{
    if (m_destroying)
        return;
    QObject* previous = m_current;
    QObject* next = nullptr;
    if (node) {
        // A frame made on an earlier visit is reused, so LoadOptions runs once per frame and edits
        // survive switching pages.
        if (QObject* frame = m_frames.value(node)) {
            next = frame;
        } else if (TTreePage* page = m_pages.value(node)) {
            if (page->PageClass()) {
                QObject* frame = page->PageClass().Create(m_panel);
                if (auto* user = dynamic_cast<ITreePageComponentUserData*>(frame))
                    user->SetUserData(page->Data());
                frame->setObjectName(QString());
                m_frames.insert(node, frame);
                m_created.append(frame);
                if (auto* w = qobject_cast<QWidget*>(frame)) {
                    m_stack->addWidget(w);
                    w->move(0, 0);
                    w->hide();
                }
                // Options are loaded after the frame sits in the stack and has its user data.
                if (auto* component = dynamic_cast<ITreePageComponent*>(frame))
                    component->LoadOptions();
                next = frame;
            } else if (node->childCount() > 0) {
                // A node with no page class but with children stands for its first child:
                // selecting it moves the selection there, and that nested call does the showing.
                if (m_current && m_current == m_frames.value(node->child(0)))
                    m_current = nullptr;
                m_tree->setCurrentItem(node->child(0));
                return;
            } else {
                // A leaf without a page class leaves the frame already shown in place.
                return;
            }
        }
    }
    m_current = next;
    // The new frame is shown before the old one is hidden; selecting the same frame again hides
    // nothing and sends no PageHidden. With a null node, next stays null, so the shown frame is
    // only hidden.
    ShowFrame(next);
    if (previous && previous != next) {
        if (auto* w = qobject_cast<QWidget*>(previous))
            w->hide();
        if (auto* component = dynamic_cast<ITreePageComponent*>(previous))
            component->PageHidden();
    }
}

void TFormTreePages::ShowFrame(QObject* frame)
{
    if (!frame)
        return;
    if (auto* component = dynamic_cast<ITreePageComponent*>(frame))
        component->PageShown();
    if (auto* w = qobject_cast<QWidget*>(frame)) {
        m_stack->setCurrentWidget(w);
        w->show();
    }
}

void TFormTreePages::Complete(bool accepted)
{
    // The guard's destructor calls AfterClose on every way out, also when a SaveOptions call
    // throws.
    struct AfterCloseGuard {
        TFormTreePages* f;
        ~AfterCloseGuard() { f->AfterClose(); }
    } guard{this};
    if (!accepted)
        return;
    BeforeSave();
    // Passing no node hides the shown frame and sends it PageHidden before any frame saves.
    TreeViewChange(nullptr);
    // Frames save in creation order, not tree order; pages never selected have no frame and save
    // nothing.
    for (QObject* frame : CreatedFrames())
        if (auto* component = dynamic_cast<ITreePageComponent*>(frame))
            component->SaveOptions();
    AfterSave();
}
