/*
 * Makes the "..." button and wires its click to fill the line edit. A folder list goes to the
 * folder-list editor; otherwise the given browse dialog opens with the folder macros expanded, and
 * the choice is stored with the macros contracted again.
 */
#include "Personalities/Common/FolderEdit.h"
#include "Personalities/Common/Core/FolderMacros.h"
#include "Personalities/Common/FrmDirectoryEditor.h"

#include <QLineEdit>
#include <QToolButton>

QToolButton* NewEllipsisButton(const char* name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(QStringLiteral("..."));
    return b;
}

void ConnectFolderEdit(QToolButton* button, QLineEdit* edit, TFolderEditKind kind, const TBrowseDialog* browse,
                       IProject* project)
{
    // The edit is the connection's context object, so the connection ends when the edit is
    // destroyed.
    QObject::connect(button, &QToolButton::clicked, edit, [edit, kind, browse, project] {
        QWidget* parent = edit->window();
        if (kind == TFolderEditKind::FolderList) {
            QString text = edit->text();
            if (TFormDirectoryEditor::EditDirectoryList(text, project, parent))
                edit->setText(text);
            return;
        }
        // browse is read at each click; a null pointer or an empty function leaves the edit
        // unchanged.
        if (!browse || !*browse)
            return;
        const QString chosen = (*browse)(parent, ExpandFolderMacros(edit->text(), project));
        // A cancelled dialog answers "", which keeps the old text.
        if (!chosen.isEmpty())
            edit->setText(ContractFolderMacros(chosen, project));
    });
}
