#pragma once
// "Verzeichnisse": edits a ";"-separated folder list as a list that can be
// reordered and shows missing folders grey. Folders are stored with path
// macros and shown expanded where a real folder is needed.

#include <QDialog>
#include <functional>

class QAction;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class IProject;

class TFormDirectoryEditor : public QDialog {
    Q_OBJECT
public:
    // project: what $(PROJECT) names (none for personality options).
    explicit TFormDirectoryEditor(IProject* project = nullptr, QWidget* parent = nullptr);

    // Shows the dialog for text; on OK replaces text with the edited list.
    static bool EditDirectoryList(QString& text, IProject* project, QWidget* parent = nullptr);

    // The browse button's folder dialog (replaceable by tests): answers the
    // chosen folder, "" when cancelled.
    static std::function<QString(QWidget* parent, const QString& start)> BrowseFolder;

    void SetText(const QString& text);
    QString Text() const;
    // Enables the actions by the rules of the list and the edit field.
    void UpdateActions();
    // Whether the folder of an entry exists (its macros expanded).
    bool EntryExists(const QString& entry) const;

    QListWidget* ListBox() const { return m_list; }
    QLineEdit* EditDirectory() const { return m_edit; }
    QAction* ActionAdd() const { return m_add; }
    QAction* ActionReplace() const { return m_replace; }
    QAction* ActionRemove() const { return m_remove; }
    QAction* ActionUp() const { return m_up; }
    QAction* ActionDown() const { return m_down; }

private:
    QString Expand(const QString& text) const;
    QString Contract(const QString& text) const;
    QStringList Entries() const;
    void Add();
    void Replace();
    void Remove();
    void Move(int delta);
    void Browse();
    bool eventFilter(QObject* watched, QEvent* event) override;

    IProject* m_project;
    QListWidget* m_list;
    QLineEdit* m_edit;
    QToolButton* m_browse;
    QAction* m_add;
    QAction* m_replace;
    QAction* m_remove;
    QAction* m_up;
    QAction* m_down;
};
