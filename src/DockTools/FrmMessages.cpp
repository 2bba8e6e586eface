/*
 * Shows the messages of one IMessageList in a tree and opens a message's file at its line when the
 * selection changes. A delegate draws each row as file, line and text columns. m_items maps each
 * node to its message and holds a reference to it while shown. The list drives the window through
 * the IMessageWindow calls. ReleaseWindow ends the window from the list's side, while the
 * destructor tells the list when the window goes first. GoToMessage and the tree's signals share
 * MsgTreeViewSelectionChange, which first clears every editor's error line.
 */
#include "DockTools/FrmMessages.h"
#include "Core/EditorIntf.h"
#include "Core/IDEServices.h"
#include "Core/PageIntf.h"
#include "Core/Prompt.h"
#include "DockTools/DockHost.h"
#include "Utils/Utils.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

// Pixel widths of the file and line columns; the third entry only feeds the final spacing step,
// since the text column takes the rest of the row.
const int TFormMessages::ColumnWidths[3] = {95, 20, 0};

namespace {

// Draws a row as three columns: file name, line, text, in the item's
// colour and weight.
class TMessageDelegate : public QStyledItemDelegate {
public:
    explicit TMessageDelegate(TFormMessages* form) : QStyledItemDelegate(form), m_form(form) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        QRect row = option.rect;
        // The row is widened to the viewport's right edge, so the background and the text column
        // cover the whole width.
        row.setRight(m_form->MsgTreeView()->viewport()->width());
        painter->save();
        painter->fillRect(row, selected ? option.palette.highlight() : option.palette.base());
        IMessageItem* item = m_form->ItemOf(m_form->MsgTreeView()->itemFromIndex(index));
        if (item) {
            QColor color;
            if (selected) {
                color = option.palette.highlightedText().color();
            } else {
                const TMessageColor c = item->Color();
                // WindowText means the palette's text colour; otherwise the message's own RGB
                // values are used.
                color = c.WindowText ? option.palette.text().color() : QColor(c.Red, c.Green, c.Blue);
            }
            QFont font = option.font;
            font.setBold(item->Bold());
            painter->setFont(font);
            painter->setClipRect(row);
            int x = 0;
            // Items with fewer than three columns draw only those; any further columns are
            // ignored.
            const int columns = std::min(item->ColumnCount(), 3);
            for (int i = 0; i < columns; ++i) {
                // Example with row left 0 and right 400: the name cell starts at 2 and is 93 wide,
                // with a separator at 95. The line cell starts at 99 and is 18 wide, with a
                // separator at 117. The text cell starts at 121 and is 400 - 119 - 2 = 279 wide.
                const int width = i < 2 ? TFormMessages::ColumnWidths[i] : row.right() - row.left() - x;
                const QRect cell(row.left() + x + 2, row.top(), std::max(width - 2, 0), row.height());
                painter->setPen(color);
                painter->drawText(cell, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                                  painter->fontMetrics().elidedText(item->Column(i), Qt::ElideRight, cell.width()));
                x += TFormMessages::ColumnWidths[i] + 2;
                if (i < 2) {
                    painter->setPen(option.palette.color(QPalette::Disabled, QPalette::Text));
                    painter->drawLine(row.left() + x - 2, row.top(), row.left() + x - 2, row.bottom());
                }
            }
        }
        painter->restore();
    }

private:
    TFormMessages* m_form;
};

} // namespace

TFormMessages::TFormMessages(IDockHost* dockHost, QWidget* parent) : QWidget(parent), m_dockHost(dockHost)
{
    setObjectName(QStringLiteral("FormMessages"));
    setWindowTitle(tr("Kompilierung"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("MsgTreeView"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setItemDelegate(new TMessageDelegate(this));
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setExpandsOnDoubleClick(false);
    layout->addWidget(m_tree);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("popMessages"));
    QAction* clear = m_popup->addAction(tr("Meldungen &löschen"));
    clear->setObjectName(QStringLiteral("mniClear"));
    connect(clear, &QAction::triggered, this, [this] {
        if (m_list)
            m_list->Clear();
    });
    QAction* copy = m_popup->addAction(tr("Meldungen &kopieren"));
    copy->setObjectName(QStringLiteral("mniCopy"));
    connect(copy, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(CopyText()); });
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_popup->popup(m_tree->viewport()->mapToGlobal(pos)); });

    connect(m_tree, &QTreeWidget::itemSelectionChanged, this,
            [this] { Guarded([this] { MsgTreeViewSelectionChange(false); }); });
    connect(m_tree, &QTreeWidget::itemClicked, this,
            [this] { Guarded([this] { MsgTreeViewSelectionChange(false); }); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this] { Guarded([this] { MsgTreeViewSelectionChange(true); }); });
    // The window stays hidden until ShowMessages, which AddMessage calls when the first message
    // arrives while hidden.
    hide();
}

TFormMessages::~TFormMessages()
{
    m_tree->blockSignals(true);
    if (m_list && !m_releasing) {
        // Destroyed by the application, not by the list: tell the list.
        const IntfRef<IMessageList> list = m_list;
        // m_list is cleared before the call, and the local reference keeps the list alive through
        // FormDestroyed.
        m_list = nullptr;
        if (IntfRef<IFormDestroyed> f = list.as<IFormDestroyed>())
            f->FormDestroyed();
    }
}

QTreeWidget* TFormMessages::MsgTreeView() const
{
    return m_tree;
}

void TFormMessages::SetMessageList(IMessageList* list)
{
    m_list = list;
}

void TFormMessages::ShowMessages()
{
    // The first call docks the window at side 2 with a close button; later calls only show the
    // existing dock again.
    if (m_dockHost) {
        if (m_firstShow)
            m_dockHost->DockToolWindow(this, 2, true);
        else
            m_dockHost->ShowToolWindow(this);
    }
    m_firstShow = false;
    show();
}

void TFormMessages::HideMessages()
{
    // Hiding only this widget would leave its dock panel standing empty.
    if (QWidget* dock = parentWidget(); dock && dock->inherits("QDockWidget"))
        dock->hide();
    hide();
}

void TFormMessages::AddNode(QTreeWidgetItem* parent, IMessageItem* item)
{
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    node->setText(0, item->Text());
    // The map holds a reference to each message for as long as its node exists.
    m_items.insert(node, IntfRef<IMessageItem>(item));
    for (int i = 0; i < item->Count(); ++i) {
        const IntfRef<IMessageItem> child = item->GetItem(i);
        AddNode(node, child.get());
    }
    node->setExpanded(true);
}

void TFormMessages::AddMessage(IMessageItem* item)
{
    m_tree->setUpdatesEnabled(false);
    AddNode(nullptr, item);
    m_tree->setUpdatesEnabled(true);
    if (!isVisible())
        ShowMessages();
}

void TFormMessages::ForgetNode(QTreeWidgetItem* node)
{
    // Deleting a node deletes its children too, so their map entries must go first or the hash
    // would keep dangling keys.
    for (int i = 0; i < node->childCount(); ++i)
        ForgetNode(node->child(i));
    m_items.remove(node);
}

void TFormMessages::RemoveMessage(IMessageItem* item)
{
    if (QTreeWidgetItem* node = NodeOf(item)) {
        ForgetNode(node);
        delete node;
    }
}

void TFormMessages::ClearMessages()
{
    // Clearing is no selection by the user: the handler would open the old
    // message's file and mark its line again.
    m_tree->blockSignals(true);
    m_tree->clearSelection();
    // The line marked for a message of the last run does not outlive it.
    if (m_tree->topLevelItemCount() > 0 && !m_releasing)
        ClearErrorLines();
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    m_items.clear();
    m_tree->setUpdatesEnabled(true);
    m_tree->blockSignals(false);
}

void TFormMessages::RepaintMessages()
{
    m_tree->viewport()->update();
}

void TFormMessages::ReleaseWindow()
{
    // Set first: the destructor then does not call back to the list, and ClearMessages leaves the
    // editors' error lines alone.
    m_releasing = true;
    m_list = nullptr;
    QWidget* dock = parentWidget();
    // When docked, the dock widget is deleted and takes this form with it as its child.
    if (dock && dock->inherits("QDockWidget"))
        dock->deleteLater();
    else
        deleteLater();
    // deleteLater defers the deletion, so clearing the tree after it still works on live objects.
    ClearMessages();
}

IMessageItem* TFormMessages::ItemOf(QTreeWidgetItem* node) const
{
    return node ? m_items.value(node).get() : nullptr;
}

QTreeWidgetItem* TFormMessages::NodeOf(IMessageItem* item) const
{
    // Linear search over all shown nodes; null when the message has no node.
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        if (it.value().get() == item)
            return it.key();
    return nullptr;
}

QString TFormMessages::CopyText() const
{
    QString text;
    if (!m_list)
        return text;
    for (int i = 0; i < m_list->Count(); ++i) {
        const IntfRef<IMessageItem> item = m_list->GetItem(i);
        const QString name = ExtractFileName(item->FileName());
        if (!name.isEmpty())
            text += name + QLatin1Char('(') + QString::number(item->Line()) + QStringLiteral("): ");
        text += item->Text() + QStringLiteral("\r\n");
    }
    return text;
}

void TFormMessages::ClearErrorLines()
{
    IPageManager* pages = IDEServices() ? IDEServices()->GetPageManager() : nullptr;
    if (!pages)
        return;
    for (int i = 0; i < pages->GetPageCount(); ++i) {
        const IntfRef<IFilePage> page = Supports<IFilePage>(pages->GetPage(i));
        if (page && page->GetEditor())
            page->GetEditor()->SetErrorLine(-1);
    }
}

bool TFormMessages::GoToMessage(int step)
{
    QList<QTreeWidgetItem*> nodes;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        IMessageItem* item = ItemOf(*it);
        // Only messages with a line above 0 and a file name are targets.
        if (item && item->Line() > 0 && !item->FileName().isEmpty())
            nodes << *it;
    }
    if (nodes.isEmpty())
        return false;
    // From the current node in the tree's order, which need not lead anywhere itself.
    QTreeWidgetItem* current = m_tree->currentItem();
    int at = -1;
    if (current) {
        int order = 0;
        QHash<QTreeWidgetItem*, int> position;
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
            position.insert(*it, order++);
        // The current node need not be a target: its place in tree order is the starting point,
        // and -1 if it is not found.
        const int here = position.value(current, -1);
        if (step > 0) {
            at = 0;
            // Example with targets at positions 2, 5 and 9 and the current node at 5: step 1
            // selects 9, step -1 selects 2, and from 9 step 1 wraps to 2. Any step not above 0
            // searches backwards.
            while (at < nodes.size() && position.value(nodes.at(at)) <= here)
                ++at;
            if (at == nodes.size())
                at = 0;
        } else {
            at = int(nodes.size()) - 1;
            while (at >= 0 && position.value(nodes.at(at)) >= here)
                --at;
            if (at < 0)
                at = int(nodes.size()) - 1;
        }
    } else {
        // With no current node, forward starts at the first target and backward at the last.
        at = step > 0 ? 0 : int(nodes.size()) - 1;
    }
    // Signals are blocked so the selection handler does not also run with false; the explicit call
    // then opens the line and gives the editor focus.
    m_tree->blockSignals(true);
    m_tree->setCurrentItem(nodes.at(at));
    m_tree->scrollToItem(nodes.at(at));
    m_tree->blockSignals(false);
    MsgTreeViewSelectionChange(true);
    return true;
}

void TFormMessages::MsgTreeViewSelectionChange(bool fromDoubleClick)
{
    ClearErrorLines();
    IPageManager* pages = IDEServices() ? IDEServices()->GetPageManager() : nullptr;
    IMessageItem* item = ItemOf(m_tree->currentItem());
    if (!item || !pages)
        return;
    // A message whose file no longer exists is not opened, though the error lines are already
    // cleared; messages count lines from 1, the editor from 0.
    if (item->Line() <= 0 || item->FileName().isEmpty() || !QFileInfo(item->FileName()).isFile())
        return;
    const IntfRef<IFilePage> page = pages->OpenFile(item->FileName());
    if (!page || !page->GetEditor())
        return;
    ITextEditor* editor = page->GetEditor();
    editor->SetErrorLine(item->Line() - 1);
    editor->SetCaret(0, item->Line() - 1);
    if (fromDoubleClick) {
        editor->FocusEditor();
    } else if (isEnabled() && isVisible() && m_tree->focusPolicy() != Qt::NoFocus) {
        m_tree->setFocus();
    }
}
