/*
 * Builds the Brick environment-options page and moves values between its widgets and a
 * personality's option list. The constructor fills a grid one row at a time through NextRow: the
 * port combo first, then two edit-and-button rows made by AddEdit. LoadOptions and SaveOptions
 * only work after SetUserData has supplied a TPersonality; with other data, or none, Options() is
 * null and both return at once.
 */
#include "Personalities/Brick/FrmeBrickEnvironmentOptions.h"
#include "Personalities/Brick/Core/BrickOptionKeys.h"
#include "Core/IDEServices.h"
#include "Core/Personalities.h"
#include "Personalities/Common/FolderEdit.h"
#include "Utils/Utils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

// Default folder chooser; QFileDialog returns an empty string when the user cancels.
TBrowseDialog TFrameBrickEnvironmentOptions::BrowseDirectory =
    [](QWidget* parent, const QString& start) {
        return QFileDialog::getExistingDirectory(parent, QObject::tr("Verzeichnis wählen"), start);
    };

TBrowseDialog TFrameBrickEnvironmentOptions::BrowseFile =
    [](QWidget* parent, const QString& start) {
        return QFileDialog::getOpenFileName(parent, QObject::tr("Datei wählen"), start);
    };

TFrameBrickEnvironmentOptions::TFrameBrickEnvironmentOptions(const QStringList& ports, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    m_grid = new QGridLayout;
    outer->addLayout(m_grid);
    // The stretch below the grid keeps the rows at the top when the page is taller than they need.
    outer->addStretch();

    auto* portLabel = new QLabel(tr("&Schnittstelle:"), this);
    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("ComboBoxDownloadCom"));
    m_port->addItems(ports);
    m_port->setEditable(false);
    portLabel->setBuddy(m_port);
    const int row = NextRow();
    m_grid->addWidget(portLabel, row, 0);
    // With no browse button, the combo spans columns 1 and 2 of row 0.
    m_grid->addWidget(m_port, row, 1, 1, 2);

    m_compilerDir = AddEdit(tr("&Compiler Verzeichnis:"), "EditCompilerDir", &m_compilerDirButton, QStringLiteral("..."));
    m_compilerDirButton->setToolTip(tr("Durchsuchen..."));
    ConnectFolderEdit(m_compilerDirButton, m_compilerDir, TFolderEditKind::Folder, &BrowseDirectory);
    m_includeDirs = AddEdit(tr("&Include-Verzeichnisse:"), "EditIncludeDirs", &m_includeDirsButton, QStringLiteral("..."));
    ConnectFolderEdit(m_includeDirsButton, m_includeDirs, TFolderEditKind::FolderList);
}

// Places label, edit and button in columns 0, 1 and 2 of the next free row and hands the button
// back through button; for name "EditCompilerDir" the button becomes "EditCompilerDirButton". The
// label's buddy makes its ampersand shortcut focus the edit.
QLineEdit* TFrameBrickEnvironmentOptions::AddEdit(const QString& label, const char* name, QToolButton** button,
                                                  const QString& buttonText)
{
    auto* l = new QLabel(label, this);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    l->setBuddy(edit);
    *button = new QToolButton(this);
    (*button)->setObjectName(QLatin1String(name) + QStringLiteral("Button"));
    (*button)->setText(buttonText);
    const int row = NextRow();
    m_grid->addWidget(l, row, 0);
    m_grid->addWidget(edit, row, 1);
    m_grid->addWidget(*button, row, 2);
    return edit;
}

void TFrameBrickEnvironmentOptions::SetUserData(TNonIntfObject* data)
{
    // dynamic_cast leaves m_personality null for data of another type, which turns loading and
    // saving off.
    m_personality = dynamic_cast<TPersonality*>(data);
}

TOptionList* TFrameBrickEnvironmentOptions::Options() const
{
    return m_personality ? &m_personality->Options() : nullptr;
}

void TFrameBrickEnvironmentOptions::LoadOptions()
{
    TOptionList* options = Options();
    if (!options)
        return;
    // findText gives -1 for a stored port that is not in the list (say "COM9"), and index -1
    // leaves the combo with no selection; "USB" is the default when nothing is stored.
    m_port->setCurrentIndex(m_port->findText(options->ReadString(BrickKeys::Port, QStringLiteral("USB"))));
    m_compilerDir->setText(options->ReadString(BrickKeys::CompilerDirectory, QString()));
    m_includeDirs->setText(options->ReadString(BrickKeys::IncludeDirectories, QString()));
}

void TFrameBrickEnvironmentOptions::SaveOptions()
{
    TOptionList* options = Options();
    if (!options)
        return;
    // With no selection the stored port is left as it was, so in the example above "COM9" survives
    // a save.
    if (m_port->currentIndex() >= 0)
        options->SetValue(BrickKeys::Port, m_port->currentText());
    options->SetValue(BrickKeys::CompilerDirectory, m_compilerDir->text().trimmed());
    options->SetValue(BrickKeys::IncludeDirectories, m_includeDirs->text().trimmed());
}
