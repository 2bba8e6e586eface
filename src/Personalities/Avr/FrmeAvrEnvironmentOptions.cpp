/*
 * Builds the AVR page of the environment options: programmer, port, the fuse check box, compiler
 * and include folders, a hidden Borland check box with its folder, and the code parser.
 * LoadOptions fills the port list from SerialDevices, "usb" and the stored port, then selects the
 * programmer with m_loading set, so the change handler stays quiet. SaveOptions writes every
 * control back to the personality's options. Both do nothing until SetUserData has supplied a
 * TPersonality. Changing the programmer by hand calls ProgrammerChanged, which moves the port to
 * one that fits.
 */
#include "Personalities/Avr/FrmeAvrEnvironmentOptions.h"
#include "Core/Personalities.h"
#include "Personalities/Avr/Core/AvrOptionKeys.h"
#include "Personalities/Avr/Core/AvrPorts.h"
#include "Personalities/Common/FolderEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

// Default folder picker for the compiler and Borland folders; it is a static hook and can be
// replaced.
TBrowseDialog TFrameAvrEnvironmentOptions::BrowseDirectory =
    [](QWidget* parent, const QString& start) {
        return QFileDialog::getExistingDirectory(parent, QObject::tr("Verzeichnis wählen"), start);
    };

namespace {

// The pseudo port, always offered in the list and forced for stk500.
const QString Usb = QStringLiteral("usb");

// The list shows a device's description beside its path; the edit field,
// and so the stored option, holds the path alone.
class TPortDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // An item with a description reads "path – description"; one without a description shows
        // the path alone.
        const QString description = index.data(TFrameAvrEnvironmentOptions::DescriptionRole).toString();
        if (!description.isEmpty())
            option->text += QStringLiteral(" \u2013 ") + description;
    }
};

// Matches Windows names such as "COM3" in any case, "/dev/tty..." paths, and tty paths under the
// root that SerialRoots reports.
bool IsSerialPort(const QString& port)
{
    return port.startsWith(QLatin1String("com"), Qt::CaseInsensitive) || port.startsWith(QLatin1String("/dev/tty"))
        || port.startsWith(SerialRoots().Dev + QStringLiteral("/tty"));
}

// Matches "LPT1" in any case, or any path containing "/parport" such as "/dev/parport0".
bool IsParallelPort(const QString& port)
{
    return port.startsWith(QLatin1String("lpt"), Qt::CaseInsensitive) || port.contains(QLatin1String("/parport"));
}

} // namespace

TFrameAvrEnvironmentOptions::TFrameAvrEnvironmentOptions(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout;
    int row = 0;
    // Each row puts an optional label in column 0 and the field in column 1; the field also spans
    // column 2 unless a button takes it.
    const auto addRow = [&](const QString& caption, QWidget* field, QToolButton* button = nullptr) {
        if (!caption.isEmpty()) {
            auto* label = new QLabel(caption, this);
            label->setBuddy(field);
            grid->addWidget(label, row, 0);
        }
        grid->addWidget(field, row, 1, 1, button ? 1 : 2);
        if (button)
            grid->addWidget(button, row, 2);
        ++row;
    };

    m_programmer = new QComboBox(this);
    m_programmer->setObjectName(QStringLiteral("cbxProgrammer"));
    // The text up to the first blank is the stored name. Debian's avrdude
    // has no parallel-port programmers.
    m_programmer->addItems({tr("stk500 (usb)"), tr("avr910 (usb vizo)"), tr("stk200 (lpt, hier nicht verfügbar)")});
    addRow(tr("&Programmer:"), m_programmer);

    // Editable: a serial device of this machine or one the list does not know.
    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("ComboBoxDownloadCom"));
    m_port->setEditable(true);
    // Typed text stays in the edit field and is not added as a list item.
    m_port->setInsertPolicy(QComboBox::NoInsert);
    m_port->setItemDelegate(new TPortDelegate(m_port));
    addRow(tr("&Schnittstelle:"), m_port);

    m_alwaysSetFuse = new QCheckBox(tr("FUSE bei jedem Download neu setzen (gefährlich)"), this);
    m_alwaysSetFuse->setObjectName(QStringLiteral("CheckBoxAlwaysSetFUSE"));
    addRow(QString(), m_alwaysSetFuse);

    m_compilerDir = new QLineEdit(this);
    m_compilerDir->setObjectName(QStringLiteral("EditCompilerDir"));
    m_compilerDirButton = NewEllipsisButton("BtnCompilerDir", this);
    m_compilerDirButton->setToolTip(tr("Durchsuchen..."));
    addRow(tr("&Compiler Verzeichnis:"), m_compilerDir, m_compilerDirButton);

    m_includeDirs = new QLineEdit(this);
    m_includeDirs->setObjectName(QStringLiteral("EditIncludeDirs"));
    m_includeDirsButton = NewEllipsisButton("BtnIncludeDirs", this);
    addRow(tr("&Include-Verzeichnisse:"), m_includeDirs, m_includeDirsButton);

    m_useBcc32 = new QCheckBox(tr("Borland C++ Compiler 5.5 für die Fehlerüberprüfung verwenden"), this);
    m_useBcc32->setObjectName(QStringLiteral("CheckBoxUseBcc32"));
    addRow(QString(), m_useBcc32);
    // Hidden but still loaded and saved; SyncBcc32Visibility keeps the folder row in step with its
    // state.
    m_useBcc32->hide();

    m_bcc32Dir = new QLineEdit(this);
    m_bcc32Dir->setObjectName(QStringLiteral("EditBcc32CompilerDir"));
    m_bcc32DirButton = NewEllipsisButton("BtnBcc32CompilerDir", this);
    m_bcc32DirButton->setToolTip(tr("Durchsuchen..."));
    addRow(QString(), m_bcc32Dir, m_bcc32DirButton);

    m_codeParser = new QCheckBox(tr("Quelltext analysieren"), this);
    m_codeParser->setObjectName(QStringLiteral("CheckBoxCodeParser"));
    addRow(QString(), m_codeParser);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addStretch();

    // m_loading is set while LoadOptions picks the stored programmer, so loading never moves the
    // stored port.
    connect(m_programmer, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            ProgrammerChanged();
    });
    ConnectFolderEdit(m_compilerDirButton, m_compilerDir, TFolderEditKind::Folder, &BrowseDirectory);
    ConnectFolderEdit(m_bcc32DirButton, m_bcc32Dir, TFolderEditKind::Folder, &BrowseDirectory);
    ConnectFolderEdit(m_includeDirsButton, m_includeDirs, TFolderEditKind::FolderList);
    connect(m_useBcc32, &QCheckBox::toggled, this, &TFrameAvrEnvironmentOptions::SyncBcc32Visibility);
    SyncBcc32Visibility();
}

void TFrameAvrEnvironmentOptions::SetUserData(TNonIntfObject* data)
{
    // Anything that is not a TPersonality gives null, and then LoadOptions and SaveOptions return
    // at once.
    m_personality = dynamic_cast<TPersonality*>(data);
}

void TFrameAvrEnvironmentOptions::SyncBcc32Visibility()
{
    const bool visible = m_useBcc32->isChecked();
    m_bcc32Dir->setVisible(visible);
    m_bcc32DirButton->setVisible(visible);
}

// Re-applied on each showing, since the folder row follows the check box.
void TFrameAvrEnvironmentOptions::PageShown()
{
    SyncBcc32Visibility();
}

void TFrameAvrEnvironmentOptions::SelectPort(const QString& port)
{
    // findText matches the whole text case-sensitively; a port not in the list is typed into the
    // edit field instead.
    const int index = m_port->findText(port);
    if (index >= 0)
        m_port->setCurrentIndex(index);
    else
        m_port->setEditText(port);
}

void TFrameAvrEnvironmentOptions::ProgrammerChanged()
{
    // The programmer's name is the item text up to its first blank, e.g. "avr910".
    const QString programmer = m_programmer->currentText().section(QLatin1Char(' '), 0, 0);
    const QString port = m_port->currentText().trimmed();
    // Switching to stk200 with "/dev/ttyUSB0" selects "/dev/parport0", and switching to avr910
    // with "usb" selects DefaultSerialPort(). Any other port the user chose is kept.
    if (programmer == QLatin1String("stk200")) {
        if (port.isEmpty() || IsSerialPort(port))
            SelectPort(QStringLiteral("/dev/parport0"));
    } else if (programmer == QLatin1String("avr910")) {
        // A serial programmer: the adapter plugged in, else where the first one appears.
        if (port.isEmpty() || port.compare(Usb, Qt::CaseInsensitive) == 0 || IsParallelPort(port))
            SelectPort(DefaultSerialPort());
    }
    // stk500 always gets "usb" and a disabled field, whatever was there before.
    const bool stk500 = programmer == QLatin1String("stk500");
    if (stk500)
        SelectPort(Usb);
    m_port->setEnabled(!stk500);
}

void TFrameAvrEnvironmentOptions::LoadOptions()
{
    if (!m_personality)
        return;
    const TOptionList& options = m_personality->Options();
    m_loading = true;

    const QString programmer = options.ReadString(AvrKeys::Programmer, QString());
    QString port = options.ReadString(AvrKeys::Port, QString());
    // With no stored port, stk500 (in any case) gets "usb" and any other programmer gets the
    // default serial port.
    if (port.isEmpty())
        port = programmer.compare(QLatin1String("stk500"), Qt::CaseInsensitive) == 0 ? Usb : DefaultSerialPort();
    m_port->clear();
    // Each device path carries its description, both for the delegate and as a tooltip.
    for (const TSerialDevice& device : SerialDevices()) {
        m_port->addItem(device.Path);
        m_port->setItemData(m_port->count() - 1, device.Description, DescriptionRole);
        m_port->setItemData(m_port->count() - 1, device.Description, Qt::ToolTipRole);
    }
    m_port->addItem(Usb);
    // A stored port is shown and saved exactly as it is (a Windows name
    // such as "com1" is mapped when the programmer runs).
    if (m_port->findText(port) < 0)
        m_port->addItem(port);
    // The stored port is in the list by now, so this index is valid.
    m_port->setCurrentIndex(m_port->findText(port));

    int index = 0;
    for (int i = 0; i < m_programmer->count(); ++i) {
        // Matching the name plus a blank keeps a stored "stk50" from matching "stk500". An empty
        // or unknown programmer leaves index 0, the stk500 entry.
        if (m_programmer->itemText(i).startsWith(programmer + QLatin1Char(' '), Qt::CaseInsensitive)) {
            index = i;
            break;
        }
    }
    m_programmer->setCurrentIndex(index);
    // stk500 always talks over USB; the stored port is kept, though.
    m_port->setEnabled(m_programmer->currentText().section(QLatin1Char(' '), 0, 0) != QLatin1String("stk500"));

    m_alwaysSetFuse->setChecked(options.ReadBool(AvrKeys::AlwaysSetFUSE, false));
    m_compilerDir->setText(options.ReadString(AvrKeys::CompilerDirectory, QString()));
    m_includeDirs->setText(options.ReadString(AvrKeys::IncludeDirectories, QString()));
    m_useBcc32->setChecked(options.ReadBool(AvrKeys::UseBcc32, false));
    m_bcc32Dir->setText(options.ReadString(AvrKeys::Bcc32Bin, QString()));
    m_codeParser->setChecked(options.ReadBool(AvrKeys::CodeParser, false));
    SyncBcc32Visibility();
    // Cleared only after every control is set, so the index change above did not call
    // ProgrammerChanged.
    m_loading = false;
}

void TFrameAvrEnvironmentOptions::SaveOptions()
{
    if (!m_personality)
        return;
    TOptionList& options = m_personality->Options();
    // Every key is written, even unchanged ones; text fields are trimmed and the programmer is
    // saved by its first word.
    options.SetValue(AvrKeys::Port, m_port->currentText().trimmed());
    options.SetValue(AvrKeys::Programmer, m_programmer->currentText().section(QLatin1Char(' '), 0, 0));
    options.SetValue(AvrKeys::AlwaysSetFUSE, m_alwaysSetFuse->isChecked());
    options.SetValue(AvrKeys::CompilerDirectory, m_compilerDir->text().trimmed());
    options.SetValue(AvrKeys::IncludeDirectories, m_includeDirs->text().trimmed());
    options.SetValue(AvrKeys::UseBcc32, m_useBcc32->isChecked());
    options.SetValue(AvrKeys::Bcc32Bin, m_bcc32Dir->text().trimmed());
    options.SetValue(AvrKeys::CodeParser, m_codeParser->isChecked());
}
