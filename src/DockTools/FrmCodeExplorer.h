#pragma once
// "Gliederung": the functions, tasks, classes and global variables of the
// current file, a dock of the main window. Who knows the file's language
// fills it after a pause in typing; a double-click jumps to the line. The
// parser services empty it when they reset.

#include "Core/CompletionIntf.h"
#include "Core/ParserServices.h"

#include <QWidget>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

class TFormCodeExplorer : public QWidget, public ICodeExplorerTree {
    Q_OBJECT
public:
    explicit TFormCodeExplorer(QWidget* owner = nullptr);
    ~TFormCodeExplorer() override;

    // ICodeExplorerTree
    void ClearTree() override;

    // Shows the symbols of file (the expanded classes stay expanded).
    void SetSymbols(const QString& file, const QList<TOutlineSymbol>& symbols);
    const QString& File() const { return m_file; }
    // A symbol was double-clicked: its line (from 0).
    std::function<void(int line)> OnJump;

    QTreeWidget* TreeView() const { return m_tree; }

private:
    void FormCreate();
    void FormDestroy();
    void TreeViewDblClick(QTreeWidgetItem* item);

    QTreeWidget* m_tree;
    QString m_file;
};
