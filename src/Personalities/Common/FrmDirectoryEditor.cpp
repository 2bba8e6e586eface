/*
 * Edits a ";"-separated folder list as list items kept in macro form, while the edit field holds
 * the expanded path. A click on an item copies its expansion into the edit, and the actions add,
 * replace, remove and move entries. UpdateActions recomputes every action's enabled state after
 * each change of row or text, and Add and Replace recheck those rules before acting. A delegate
 * greys the entries whose folder is missing. EditDirectoryList runs the dialog modally and writes
 * the joined list back only on OK.
 */
#include "Personalities/Common/FrmDirectoryEditor.h"
#include "Personalities/Common/Core/FolderMacros.h"
#include "Core/IDEServices.h"
#include "Utils/Utils.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Missing folders are drawn grey, unless selected.
class TDirectoryDelegate : public QStyledItemDelegate {
public:
    // The editor is also the delegate's Qt parent, so m_editor lives at least as long as the
    // delegate.
    TDirectoryDelegate(TFormDirectoryEditor* editor) : QStyledItemDelegate(editor), m_editor(editor) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // The style draws the background and selection with the text removed, so the text can then
        // be painted in a colour of its own.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        const bool selected = opt.state & QStyle::State_Selected;
        QColor color = selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text);
        // Each paint of an unselected item asks the file system through EntryExists.
        if (!selected && !m_editor->EntryExists(text))
            color = opt.palette.color(QPalette::Disabled, QPalette::Text);
        painter->save();
        painter->setPen(color);
        // Insets the text 2 pixels from the item's left and top edges.
        painter->drawText(opt.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The height is at least 16 pixels, or the font height plus 2; the width is the text's
        // advance plus 10, so the horizontal scroll bar reaches the end of long paths.
        size.setHeight(qMax(16, option.fontMetrics.height() + 2));
        size.setWidth(option.fontMetrics.horizontalAdvance(index.data().toString()) + 10);
        return size;
    }

private:
    TFormDirectoryEditor* m_editor;
};

} // namespace

std::function<QString(QWidget*, const QString&)> TFormDirectoryEditor::BrowseFolder =
    [](QWidget* parent, const QString& start) {
        // The default is the system folder dialog, opened at start.
        return QFileDialog::getExistingDirectory(parent, QObject::tr("Verzeichnis wählen"), start);
    };

TFormDirectoryEditor::TFormDirectoryEditor(IProject* project, QWidget* parent) : QDialog(parent), m_project(project)
{
    setObjectName(QStringLiteral("FormDirectoryEditor"));
    setWindowTitle(tr("Verzeichnisse"));
    resize(480, 340);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListBox"));
    m_list->setItemDelegate(new TDirectoryDelegate(this));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("EditDirectory"));
    // Lets eventFilter catch Escape typed in the edit.
    m_edit->installEventFilter(this);
    m_browse = new QToolButton(this);
    m_browse->setObjectName(QStringLiteral("BtnBrowse"));
    m_browse->setText(QStringLiteral("..."));
    m_browse->setToolTip(tr("Durchsuchen..."));
    connect(m_browse, &QToolButton::clicked, this, &TFormDirectoryEditor::Browse);

    const auto makeAction = [this](const char* name, const QString& text, const QString& hint, QStyle::StandardPixmap icon) {
        auto* a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        // SP_CustomBase means no icon; such actions appear as text on push buttons.
        if (icon != QStyle::SP_CustomBase)
            a->setIcon(style()->standardIcon(icon));
        return a;
    };
    m_replace = makeAction("ActionReplace", tr("&Ersetzen"), tr("Ersetzen"), QStyle::SP_CustomBase);
    m_add = makeAction("ActionAdd", tr("&Hinzufügen"), tr("Hinzufügen"), QStyle::SP_CustomBase);
    // Remove, Up and Down have no text, only an icon and a tooltip.
    m_remove = makeAction("ActionRemove", QString(), tr("Entfernen"), QStyle::SP_TrashIcon);
    m_up = makeAction("ActionUp", QString(), tr("Nach oben"), QStyle::SP_ArrowUp);
    m_down = makeAction("ActionDown", QString(), tr("Nach unten"), QStyle::SP_ArrowDown);
    connect(m_add, &QAction::triggered, this, &TFormDirectoryEditor::Add);
    connect(m_replace, &QAction::triggered, this, &TFormDirectoryEditor::Replace);
    connect(m_remove, &QAction::triggered, this, &TFormDirectoryEditor::Remove);
    connect(m_up, &QAction::triggered, this, [this] { Move(-1); });
    connect(m_down, &QAction::triggered, this, [this] { Move(1); });

    const auto textButton = [this](QAction* a, const char* name) {
        auto* b = new QPushButton(a->text(), this);
        b->setObjectName(QLatin1String(name));
        // Not auto-default, so Enter typed in the edit reaches OK, the default button, rather than
        // Replace or Add.
        b->setAutoDefault(false);
        // The push button mirrors its action: a click triggers the action, and each change of the
        // action copies its enabled state to the button.
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
        return b;
    };
    const auto pictureButton = [this](QAction* a, const char* name) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        // The tool button follows the action's icon, tooltip and enabled state.
        b->setDefaultAction(a);
        return b;
    };

    auto* side = new QVBoxLayout;
    side->addWidget(pictureButton(m_remove, "BtnRemove"));
    side->addWidget(pictureButton(m_up, "BtnUp"));
    side->addWidget(pictureButton(m_down, "BtnDown"));
    side->addStretch();

    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(side);

    auto* editRow = new QHBoxLayout;
    editRow->addWidget(m_edit, 1);
    editRow->addWidget(m_browse);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(textButton(m_replace, "BtnReplace"));
    buttonRow->addWidget(textButton(m_add, "BtnAdd"));

    auto* footer = new QDialogButtonBox(this);
    QPushButton* ok = footer->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setDefault(true);
    QPushButton* cancel = footer->addButton(tr("&Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(footer, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(footer, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(editRow);
    layout->addLayout(buttonRow);
    layout->addWidget(footer);

    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Only a click copies an entry into the edit, expanded; a row change by keyboard just
        // updates the actions.
        m_edit->setText(Expand(item->text()));
    });
    connect(m_list, &QListWidget::currentRowChanged, this, &TFormDirectoryEditor::UpdateActions);
    connect(m_edit, &QLineEdit::textChanged, this, &TFormDirectoryEditor::UpdateActions);
    // Sets the starting state: with an empty edit and no current row, every action is disabled.
    UpdateActions();
}

QString TFormDirectoryEditor::Expand(const QString& text) const
{
    return ExpandFolderMacros(text, m_project);
}

QString TFormDirectoryEditor::Contract(const QString& text) const
{
    return ContractFolderMacros(text, m_project);
}

bool TFormDirectoryEditor::EntryExists(const QString& entry) const
{
    QString path = Expand(entry);
#ifndef Q_OS_WIN
    // Outside Windows the path is converted with ToForwardSlashes before the file system is asked.
    path = ToForwardSlashes(path);
#endif
    return QFileInfo(path).isDir();
}

void TFormDirectoryEditor::SetText(const QString& text)
{
    m_list->clear();
    // Replaces all entries with the pieces of text between ';'.
    m_list->addItems(SplitString(text, QLatin1Char(';'), true));
    UpdateActions();
}

QStringList TFormDirectoryEditor::Entries() const
{
    QStringList entries;
    for (int i = 0; i < m_list->count(); ++i)
        entries << m_list->item(i)->text();
    return entries;
}

QString TFormDirectoryEditor::Text() const
{
    return Entries().join(QLatin1Char(';'));
}

void TFormDirectoryEditor::UpdateActions()
{
    const QString edit = m_edit->text();
    // The list stores entries with macros while the edit shows them expanded, so comparisons use
    // the contracted form.
    const QString contracted = Contract(edit);
    const int row = m_list->currentRow();
    const bool selected = row >= 0 && row < m_list->count();
    // Add needs a non-empty edit whose contracted text is not already an entry, so no duplicate is
    // added.
    m_add->setEnabled(!edit.isEmpty() && !Entries().contains(contracted));
    // Replace needs a current row whose text differs from the contracted edit.
    m_replace->setEnabled(!edit.isEmpty() && selected && m_list->item(row)->text() != contracted);
    m_remove->setEnabled(selected);
    m_up->setEnabled(selected && row > 0);
    // Example with 3 rows: row 0 can only move down, row 2 only up, and row 1 both ways.
    m_down->setEnabled(selected && row < m_list->count() - 1);
}

void TFormDirectoryEditor::Add()
{
    // Re-evaluates the rules first, so a call while the action is disabled changes nothing.
    UpdateActions();
    if (!m_add->isEnabled())
        return;
    m_list->addItem(Contract(m_edit->text()));
    UpdateActions();
}

void TFormDirectoryEditor::Replace()
{
    UpdateActions();
    if (!m_replace->isEnabled())
        return;
    m_list->currentItem()->setText(Contract(m_edit->text()));
    UpdateActions();
}

void TFormDirectoryEditor::Remove()
{
    const int row = m_list->currentRow();
    if (row < 0)
        return;
    // takeItem hands the item to the caller, so it is deleted here.
    delete m_list->takeItem(row);
    UpdateActions();
}

void TFormDirectoryEditor::Move(int delta)
{
    const int row = m_list->currentRow();
    const int to = row + delta;
    // Example: row 0 with delta -1 gives to = -1 and is ignored, and row 2 of 3 with delta 1 gives
    // 3, also ignored.
    if (row < 0 || to < 0 || to >= m_list->count())
        return;
    QListWidgetItem* item = m_list->takeItem(row);
    m_list->insertItem(to, item);
    // The moved item is made current again, so repeated moves keep following it.
    m_list->setCurrentRow(to);
    UpdateActions();
}

void TFormDirectoryEditor::Browse()
{
    // Starts at the expanded edit text; the choice is kept with forward slashes and is contracted
    // only when it is added or replaced.
    const QString chosen = BrowseFolder ? BrowseFolder(this, Expand(m_edit->text())) : QString();
    if (!chosen.isEmpty())
        m_edit->setText(ToForwardSlashes(chosen));
}

bool TFormDirectoryEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in the line edit rejects the dialog, and the key is consumed.
    if (watched == m_edit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TFormDirectoryEditor::EditDirectoryList(QString& text, IProject* project, QWidget* parent)
{
    TFormDirectoryEditor dialog(project, parent);
    dialog.SetText(text);
    // On cancel text is left untouched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = dialog.Text();
    return true;
}
