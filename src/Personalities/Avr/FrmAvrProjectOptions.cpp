/*
 * Edits an AVR project's options in a three-page tab dialog of which only the folder page is
 * visible. The constructor builds the pages, wires the ellipsis buttons and calls Load to copy the
 * project options into the controls. OK runs Accept, which writes them back, before the dialog
 * closes. ShowProjectOptions runs the dialog through the replaceable Exec hook, and BrowseOutDir
 * uses the replaceable BrowseDirectory hook, storing a chosen folder relative to the project
 * folder when it lies inside it.
 */
#include "Personalities/Avr/FrmAvrProjectOptions.h"
#include "Core/ProjectIntf.h"
#include "Personalities/Avr/Core/AvrOptionKeys.h"
#include "Personalities/Common/Core/FolderMacros.h"
#include "Personalities/Common/FolderEdit.h"
#include "Utils/Utils.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Empty by default, so ShowProjectOptions falls back to the modal exec().
std::function<int(TFormAvrProjectOptions*)> TFormAvrProjectOptions::Exec;

// Default folder picker: a directory dialog opened at the given folder, giving an empty string
// when cancelled.
TBrowseDialog TFormAvrProjectOptions::BrowseDirectory =
    [](QWidget* parent, const QString& start) {
        return QFileDialog::getExistingDirectory(parent, QObject::tr("Verzeichnis wählen"), start);
    };

namespace {

// Creates a check box with the given object name, parented so that the page owns it.
QCheckBox* CheckBox(const QString& caption, const char* name, QWidget* parent)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

} // namespace

TFormAvrProjectOptions::TFormAvrProjectOptions(IProject* project, const QString& boardPageCaption, QWidget* parent)
    : QDialog(parent), m_project(project)
{
    setObjectName(QStringLiteral("FormAvrProjectOptions"));
    setWindowTitle(tr("Projektoptionen"));
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));

    // Verzeichnisse
    auto* dirs = new QWidget;
    dirs->setObjectName(QStringLiteral("TabDirectories"));
    auto* dirsGrid = new QGridLayout(dirs);
    auto* includeLabel = new QLabel(tr("&Include-Verzeichnisse:"), dirs);
    m_includeDirs = new QLineEdit(dirs);
    m_includeDirs->setObjectName(QStringLiteral("EditIncludeDirs"));
    includeLabel->setBuddy(m_includeDirs);
    m_includeDirsButton = NewEllipsisButton("BtnIncludeDirs", dirs);
    auto* outLabel = new QLabel(tr("&Ausgabeverzeichnis:"), dirs);
    m_outDir = new QLineEdit(dirs);
    m_outDir->setObjectName(QStringLiteral("EditOutDir"));
    outLabel->setBuddy(m_outDir);
    m_outDirButton = NewEllipsisButton("BtnOutDir", dirs);
    m_outDirButton->setToolTip(tr("Durchsuchen..."));
    dirsGrid->addWidget(includeLabel, 0, 0, 1, 2);
    dirsGrid->addWidget(m_includeDirs, 1, 0);
    dirsGrid->addWidget(m_includeDirsButton, 1, 1);
    dirsGrid->addWidget(outLabel, 2, 0, 1, 2);
    dirsGrid->addWidget(m_outDir, 3, 0);
    dirsGrid->addWidget(m_outDirButton, 3, 1);
    dirsGrid->setRowStretch(4, 1);
    m_pages->addTab(dirs, tr("Verzeichnisse"));

    // The board page
    auto* board = new QWidget;
    board->setObjectName(QStringLiteral("TabBoard"));
    auto* boardLayout = new QVBoxLayout(board);
    m_magnet = CheckBox(tr("M&agnetfeldsensor"), "CheckBoxMagnet", board);
    m_lcd = CheckBox(tr("&LCD"), "CheckBoxLCD", board);
    m_masterSlave = CheckBox(tr("&Master/Slave"), "CheckBoxMasterSlave", board);
    boardLayout->addWidget(m_magnet);
    boardLayout->addWidget(m_lcd);
    boardLayout->addWidget(m_masterSlave);
    boardLayout->addStretch();
    m_pages->addTab(board, boardPageCaption);

    // Controller
    auto* controller = new QWidget;
    controller->setObjectName(QStringLiteral("TabController"));
    auto* controllerGrid = new QGridLayout(controller);
    auto* controllerLabel = new QLabel(tr("&Controller:"), controller);
    m_controller = new QLineEdit(controller);
    m_controller->setObjectName(QStringLiteral("EditController"));
    controllerLabel->setBuddy(m_controller);
    controllerGrid->addWidget(controllerLabel, 0, 0);
    controllerGrid->addWidget(m_controller, 0, 1);
    controllerGrid->addWidget(new QLabel(tr("(Vorgabe: atmega32)"), controller), 0, 2);
    controllerGrid->setRowStretch(1, 1);
    m_pages->addTab(controller, tr("Controller"));

    // The board page (1) and controller page (2) are hidden but still built and loaded, so Accept
    // still writes their options back.
    m_pages->setTabVisible(1, false);
    m_pages->setTabVisible(2, false);
    m_pages->setCurrentIndex(0);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(tr("&Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    // Accept runs before accept(), so the options are written while the dialog is still open and
    // exec() returns Accepted only after the project holds them.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        Accept();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addWidget(buttons);
    resize(440, 240);

    // The include folders are edited as a folder list together with the project, while the output
    // folder has its own browse handler.
    ConnectFolderEdit(m_includeDirsButton, m_includeDirs, TFolderEditKind::FolderList, nullptr, m_project);
    connect(m_outDirButton, &QToolButton::clicked, this, &TFormAvrProjectOptions::BrowseOutDir);
    // Load comes last because it needs every control to exist.
    Load();
}

void TFormAvrProjectOptions::Load()
{
    // Without a project the controls keep their empty, unchecked state.
    if (!m_project)
        return;
    const TOptionList& o = m_project->Options();
    m_magnet->setChecked(o.ReadBool(AvrKeys::Magnet, false));
    m_lcd->setChecked(o.ReadBool(AvrKeys::LCD, false));
    m_masterSlave->setChecked(o.ReadBool(AvrKeys::MasterSlave, false));
    m_includeDirs->setText(o.ReadString(AvrKeys::IncludeDirectories, QString()));
    m_outDir->setText(o.ReadString(AvrKeys::BinOutDir, QString()));
    m_controller->setText(o.ReadString(AvrKeys::Controller, QString()));
}

void TFormAvrProjectOptions::Accept()
{
    if (!m_project)
        return;
    TOptionList& o = m_project->Options();
    // An option the project does not have yet is added only with a value of
    // its own, so OK without changes leaves the project unmodified.
    const auto write = [&o](const QString& key, const QVariant& value, const QVariant& unset) {
        // An existing key is always overwritten; a missing one is added only when its value
        // differs from the unset value. For example, an absent Magnet that stays unchecked stays
        // absent, while a checked one is added as true.
        if (o.Find(key) || value != unset)
            o.SetValue(key, value);
    };
    write(AvrKeys::Magnet, m_magnet->isChecked(), false);
    write(AvrKeys::LCD, m_lcd->isChecked(), false);
    write(AvrKeys::MasterSlave, m_masterSlave->isChecked(), false);
    write(AvrKeys::IncludeDirectories, m_includeDirs->text().trimmed(), QString());
    const QString outDir = m_outDir->text().trimmed();
    // The single output field sets both the binary and the object output folder, though Load shows
    // only BinOutDir.
    write(AvrKeys::BinOutDir, outDir, QString());
    write(AvrKeys::ObjOutDir, outDir, QString());
    write(AvrKeys::Controller, m_controller->text().trimmed(), QString());
}

void TFormAvrProjectOptions::BrowseOutDir()
{
    // With the hook cleared, the button does nothing.
    if (!BrowseDirectory)
        return;
    // The picker opens at the field's text after ExpandFolderMacros.
    QString start = ExpandFolderMacros(m_outDir->text(), m_project);
    // A relative folder lies in the project's folder.
    if (m_project && !start.isEmpty() && !IsAbsolutePath(start))
        start = m_project->ExpandPath(start);
    const QString chosen = ToForwardSlashes(BrowseDirectory(this, start));
    if (chosen.isEmpty())
        return;
    const QString dir = m_project ? m_project->ProjectDir() : QString();
    // Inside the project's folder it is stored relative, as a new project's is.
    if (!dir.isEmpty() && chosen.startsWith(dir + QLatin1Char('/')) && chosen.size() > dir.size() + 1)
        m_outDir->setText(ExcludeTrailingPathDelimiter(chosen.mid(dir.size() + 1)));
    else
        m_outDir->setText(ContractFolderMacros(chosen, m_project));
}

// Builds the dialog for the project, runs it through Exec or exec(), and answers true only for OK,
// by which time Accept has written the options.
bool TFormAvrProjectOptions::ShowProjectOptions(IProject* project, const QString& boardPageCaption, QWidget* parent)
{
    TFormAvrProjectOptions dialog(project, boardPageCaption, parent);
    return (Exec ? Exec(&dialog) : dialog.exec()) == QDialog::Accepted;
}
