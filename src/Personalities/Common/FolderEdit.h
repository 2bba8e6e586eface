#pragma once
// The "..." button beside a line edit of the option pages. For a folder or
// a file it opens a dialog at the edit's name (its folder macros expanded)
// and stores the choice with the macros again; for a ";"-separated folder
// list it opens the folder-list editor.

#include <QString>
#include <functional>

class IProject;
class QLineEdit;
class QToolButton;
class QWidget;

enum class TFolderEditKind { Folder, File, FolderList };

// A folder or file dialog: answers the choice, "" when cancelled.
using TBrowseDialog = std::function<QString(QWidget* parent, const QString& start)>;

// A "..." tool button called name.
QToolButton* NewEllipsisButton(const char* name, QWidget* parent);

// Lets button fill edit. browse is the dialog of a folder or a file, read at
// each click so that tests can replace it; project is what $(PROJECT) names
// (none for a personality's options).
void ConnectFolderEdit(QToolButton* button, QLineEdit* edit, TFolderEditKind kind,
                       const TBrowseDialog* browse = nullptr, IProject* project = nullptr);
