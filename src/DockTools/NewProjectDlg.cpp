/*
 * Implements the new-project dialog: a name field is always shown, while the location row with
 * browse button, the folder preview and the board-set combo appear only when the request form of
 * Execute supplies them. The action m_create is the one way to accept: OK triggers it, it accepts
 * only while enabled, and the OK button's enabled state follows it. UpdateAction runs on every
 * edit of name or location, writes the preview or an error into m_folder and enables or disables
 * the action.
 */
#include "DockTools/NewProjectDlg.h"
#include "Core/IDEServices.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TNewProjectDlgForm::TNewProjectDlgForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NewProjectDlgForm"));
    setWindowTitle(tr("Neues Projekt anlegen"));
    // Wide enough for the title and a folder path.
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* label = new QLabel(tr("&Projektname:"), this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edtProjectName"));
    label->setBuddy(m_edit);
    grid->addWidget(label, 0, 0);
    // The name spans both right columns so it lines up with the location edit plus the browse
    // button.
    grid->addWidget(m_edit, 0, 1, 1, 2);

    m_locationLabel = new QLabel(tr("&Speichern in:"), this);
    m_location = new QLineEdit(this);
    m_location->setObjectName(QStringLiteral("edtLocation"));
    m_locationLabel->setBuddy(m_location);
    m_browse = new QPushButton(tr("&Durchsuchen..."), this);
    m_browse->setObjectName(QStringLiteral("BtnBrowse"));
    grid->addWidget(m_locationLabel, 1, 0);
    grid->addWidget(m_location, 1, 1);
    grid->addWidget(m_browse, 1, 2);
    m_folder = new QLabel(this);
    m_folder->setObjectName(QStringLiteral("lblFolder"));
    m_folder->setWordWrap(true);
    // The preview sits under the location and browse columns and wraps, since it holds a whole
    // path.
    grid->addWidget(m_folder, 2, 1, 1, 2);

    m_boardSetLabel = new QLabel(tr("&Board-Set:"), this);
    m_boardSet = new QComboBox(this);
    m_boardSet->setObjectName(QStringLiteral("cbBoardSet"));
    m_boardSetLabel->setBuddy(m_boardSet);
    grid->addWidget(m_boardSetLabel, 3, 0);
    grid->addWidget(m_boardSet, 3, 1, 1, 2);
    layout->addLayout(grid);

    m_create = new QAction(tr("&Projekt anlegen"), this);
    m_create->setObjectName(QStringLiteral("actCreateProject"));
    m_create->setToolTip(tr("Projekt anlegen"));
    // Accepting only while enabled keeps an invalid name or folder from closing the dialog,
    // whatever triggered the action.
    connect(m_create, &QAction::triggered, this, [this] {
        if (m_create->isEnabled())
            accept();
    });

    auto* footer = new QDialogButtonBox(this);
    // The OK button copies the action's text and tooltip, and its click goes through the action
    // rather than straight to accept.
    m_ok = footer->addButton(m_create->text(), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("BtnOk"));
    m_ok->setToolTip(m_create->toolTip());
    m_ok->setDefault(true);
    QPushButton* cancel = footer->addButton(tr("&Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(m_ok, &QPushButton::clicked, m_create, &QAction::trigger);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // QAction::changed fires on setEnabled, so the button mirrors every change UpdateAction makes.
    connect(m_create, &QAction::changed, m_ok, [this] { m_ok->setEnabled(m_create->isEnabled()); });
    layout->addWidget(footer);

    connect(m_browse, &QPushButton::clicked, this, [this] {
        // The picker starts at the current location text; an empty result means it was cancelled
        // and the field stays as it was.
        const QString dir = QFileDialog::getExistingDirectory(this, tr("Ordner für das Projekt wählen"),
                                                              m_location->text());
        if (!dir.isEmpty())
            m_location->setText(QDir::toNativeSeparators(dir));
    });
    connect(m_edit, &QLineEdit::textChanged, this, &TNewProjectDlgForm::UpdateAction);
    connect(m_location, &QLineEdit::textChanged, this, &TNewProjectDlgForm::UpdateAction);
    // Only the name until Execute offers more.
    for (QWidget* w : {static_cast<QWidget*>(m_locationLabel), static_cast<QWidget*>(m_location),
                       static_cast<QWidget*>(m_browse), static_cast<QWidget*>(m_folder),
                       static_cast<QWidget*>(m_boardSetLabel), static_cast<QWidget*>(m_boardSet)})
        w->hide();
    // With the name still empty this disables the action until a valid name arrives.
    UpdateAction();
    m_edit->setFocus();
}

// For example "Blink" passes, while "   " and "a/b" fail.
bool TNewProjectDlgForm::IsValidProjectName(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (QChar c : t)
        if (QStringLiteral("/\\*?:\"<>|").contains(c))
            return false;
    return true;
}

void TNewProjectDlgForm::UpdateAction()
{
    bool ok = IsValidProjectName(m_edit->text());
    // While the location row is hidden, ok rests on the name alone.
    if (!m_location->isHidden()) {
        const QString location = QDir::fromNativeSeparators(m_location->text().trimmed());
        // An empty location is allowed and leaves ok as the name made it.
        if (location.isEmpty()) {
            m_folder->setText(tr("Ohne Ordner: Die Dateien werden beim ersten Speichern benannt."));
        } else if (!QDir::isAbsolutePath(location)) {
            m_folder->setText(tr("Bitte einen vollständigen Ordnerpfad angeben."));
            ok = false;
        } else if (ok) {
            // For example location "C:\Work" and name "Blink" give "C:/Work/Blink"; cleanPath also
            // removes the doubled slash when the location ends in one.
            const QString folder = QDir::cleanPath(location + QLatin1Char('/') + m_edit->text().trimmed());
            const QDir dir(folder);
            // A folder that is missing or empty may be used; only an existing folder with content
            // is refused.
            if (dir.exists() && !dir.isEmpty()) {
                m_folder->setText(tr("Den Ordner %1 gibt es schon, und er ist nicht leer. Bitte einen anderen Namen "
                                     "oder Ort wählen.")
                                      .arg(QDir::toNativeSeparators(folder)));
                ok = false;
            } else {
                m_folder->setText(tr("Das Projekt wird im Ordner %1 angelegt.").arg(QDir::toNativeSeparators(folder)));
            }
        } else {
            // With an invalid name there is no folder to preview.
            m_folder->clear();
        }
    }
    m_create->setEnabled(ok);
}

// The name-only form keeps the location row hidden, so UpdateAction checks the name alone.
bool TNewProjectDlgForm::Execute(QString& name, QWidget* parent)
{
    TNewProjectDlgForm dlg(parent);
    // setText emits textChanged, which runs UpdateAction for the given name.
    dlg.m_edit->setText(name);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    name = dlg.m_edit->text().trimmed();
    return true;
}

bool TNewProjectDlgForm::Execute(TNewProjectRequest& request, QWidget* parent)
{
    TNewProjectDlgForm dlg(parent);
    dlg.m_edit->setText(request.Name);
    // The location row appears only when the request carries a non-empty location.
    const bool withLocation = !request.Location.isEmpty();
    for (QWidget* w : {static_cast<QWidget*>(dlg.m_locationLabel), static_cast<QWidget*>(dlg.m_location),
                       static_cast<QWidget*>(dlg.m_browse), static_cast<QWidget*>(dlg.m_folder)})
        w->setVisible(withLocation);
    dlg.m_location->setText(QDir::toNativeSeparators(request.Location));
    const bool withBoards = !request.BoardSets.isEmpty();
    dlg.m_boardSetLabel->setVisible(withBoards);
    dlg.m_boardSet->setVisible(withBoards);
    // Filling the empty combo selects its first item; the next line then picks the requested set
    // instead.
    dlg.m_boardSet->addItems(request.BoardSets);
    if (withBoards)
        dlg.m_boardSet->setCurrentIndex(int(request.BoardSets.indexOf(request.BoardSet))); // none: no default set
    // Runs again once visibility is settled, because setText emits textChanged only when the text
    // actually changes, for example when name and location both stay empty.
    dlg.UpdateAction();
    if (dlg.exec() != QDialog::Accepted)
        return false;
    request.Name = dlg.m_edit->text().trimmed();
    if (withLocation)
        request.Location = QDir::cleanPath(QDir::fromNativeSeparators(dlg.m_location->text().trimmed()));
    if (withBoards)
        request.BoardSet = dlg.m_boardSet->currentText();
    return true;
}
