#pragma once
// The window of one message list: file, line and text of every message;
// selecting one leads to its line in the editor.

#include "Core/MessageLists.h"

#include <QHash>
#include <QWidget>

class IDockHost;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

class TFormMessages : public QWidget, public IMessageWindow {
    Q_OBJECT
public:
    explicit TFormMessages(IDockHost* dockHost, QWidget* parent = nullptr);
    ~TFormMessages() override;

    // IMessageWindow
    void SetMessageList(IMessageList* list) override;
    void ShowMessages() override;
    void HideMessages() override;
    void AddMessage(IMessageItem* item) override;
    void RemoveMessage(IMessageItem* item) override;
    void ClearMessages() override;
    void RepaintMessages() override;
    void ReleaseWindow() override;

    QTreeWidget* MsgTreeView() const;
    // Selects the next (step 1) or previous (-1) message that names a line
    // of a file, after the last one the first, and shows that line in its
    // page. False when the list has none.
    bool GoToMessage(int step);
    QMenu* PopupMenu() const { return m_popup; }
    IMessageList* MessageList() const { return m_list.get(); }
    IMessageItem* ItemOf(QTreeWidgetItem* node) const;
    QTreeWidgetItem* NodeOf(IMessageItem* item) const;
    // The text "Meldungen kopieren" puts on the clipboard.
    QString CopyText() const;
    // Going to the message of the selected node.
    void MsgTreeViewSelectionChange(bool fromDoubleClick);
    // Removes the line marker of a message from every open editor.
    void ClearErrorLines();

    static const int ColumnWidths[3];

private:
    void AddNode(QTreeWidgetItem* parent, IMessageItem* item);
    void ForgetNode(QTreeWidgetItem* node);

    IDockHost* m_dockHost;
    QTreeWidget* m_tree;
    QMenu* m_popup;
    IntfRef<IMessageList> m_list;
    QHash<QTreeWidgetItem*, IntfRef<IMessageItem>> m_items;
    bool m_firstShow = true;
    bool m_releasing = false;
};
