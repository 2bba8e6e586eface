#pragma once
// "Code Navigation": the tree of the current file's symbols. It hides itself
// when created; the parser services empty its tree when they reset.

#include "Core/ParserServices.h"

#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

class TFormCodeExplorer : public QWidget, public ICodeExplorerTree {
    Q_OBJECT
public:
    explicit TFormCodeExplorer(QWidget* owner = nullptr);
    ~TFormCodeExplorer() override;

    // ICodeExplorerTree
    void ClearTree() override;

    QTreeWidget* TreeView() const { return m_tree; }

private:
    void FormCreate();
    void FormDestroy();
    void TreeViewDblClick(QTreeWidgetItem* item);
    void TreeViewMouseMove();

    QTreeWidget* m_tree;
};
