#pragma once
// A dialog with a tree of option pages on the left and the selected page on
// the right. Page frames are created on first selection, load their values
// then, and save them only when the dialog is confirmed.

#include "Core/BaseClasses.h"
#include "Core/BaseClasses.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <type_traits>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QStackedLayout;

class TFormTreePages : public QDialog {
    Q_OBJECT
public:
    explicit TFormTreePages(QWidget* parent = nullptr);
    ~TFormTreePages() override;

    // Fills the root page and builds the tree; selects the first node.
    void Prepare();
    // After the dialog closed: on OK hides the page and saves every created
    // frame in creation order; AfterClose in every case.
    void Complete(bool accepted);

    QTreeWidget* TreeView() const { return m_tree; }
    QWidget* PanelClient() const { return m_panel; }
    QPushButton* BtnOk() const { return m_ok; }
    QPushButton* BtnCancel() const { return m_cancel; }
    TTreePage* RootPage() const { return m_root; }
    // The frame now shown, or none.
    QObject* CurrentPage() const { return m_current; }
    // The frames created so far, in creation order.
    QList<QObject*> CreatedFrames() const;
    // The frame of a node, none before its first selection.
    QObject* FrameOf(QTreeWidgetItem* node) const { return m_frames.value(node); }
    QTreeWidgetItem* FindNode(const QString& caption) const;

protected:
    virtual void AddPages(TTreePage* root) = 0;
    virtual void BeforeSave() {}
    virtual void AfterSave() {}
    virtual void AfterClose() {}

private:
    void TreeViewChange(QTreeWidgetItem* node);
    void AddNodes(QTreeWidgetItem* parent, TTreePage* page);
    void ShowFrame(QObject* frame);

    QTreeWidget* m_tree;
    QWidget* m_panel;
    QStackedLayout* m_stack;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    TTreePage* m_root;
    QPointer<QObject> m_current;
    QHash<QTreeWidgetItem*, TTreePage*> m_pages;
    QHash<QTreeWidgetItem*, QObject*> m_frames;
    QList<QPointer<QObject>> m_created;
    bool m_destroying = false;
};

// Runs a tree-pages dialog of class T modally; true when confirmed with OK.
// Errors of a frame's LoadOptions or SaveOptions reach the caller.
template <class T>
bool ExecuteTreePages(QWidget* parent = nullptr)
{
    T form(parent);
    form.Prepare();
    const bool ok = form.exec() == QDialog::Accepted;
    form.Complete(ok);
    return ok;
}
