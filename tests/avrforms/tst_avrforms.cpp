// The dialogs and the options page of the AVR personalities on real
// widgets: the programmer and port rules, folders stored with macros, the
// project options, the slave-ID and LCD dialogs, the progress window, and
// the serial devices offered as ports (from a fake device tree).

#include "../common/FakeSerialDevices.h"
#include "../common/NextDialog.h"
#include "../common/TestHelpers.h"
#include "../common/TestPersonality.h"

#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/ProjectMan.h"
#include "Personalities/Avr/Core/AvrOptionKeys.h"
#include "Personalities/Avr/Core/AvrPorts.h"
#include "Personalities/Avr/FrmAvrDownload.h"
#include "Personalities/Avr/FrmAvrLcdDownload.h"
#include "Personalities/Avr/FrmAvrProjectOptions.h"
#include "Personalities/Avr/FrmAvrSlaveBoardDownload.h"
#include "Personalities/Avr/FrmeAvrEnvironmentOptions.h"
#include "Personalities/Common/FrmDirectoryEditor.h"
#include "Core/BaseClasses.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

// init builds fresh services, a personality, a project group and a fake device tree for each test.
// cleanup tears them down and resets every static hook the tests replace, so no replacement leaks
// into the next test.
class TestAvrForms : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void serialDevices_data();
    void serialDevices();

    void programmerAndPort_data();
    void programmerAndPort();
    void portListAndTexts();
    void foldersStoredWithMacros();
    void bcc32FolderFollowsItsCheckBox();

    void projectOptions();
    void projectOptionsEscapeCancels();
    void projectOutputFolderBrowse_data();
    void projectOutputFolderBrowse();

    void slaveId_data();
    void slaveId();
    void lcdWarning();
    void progressWindow();

private:
    // The options page for m_personality, as the options dialog makes it.
    std::unique_ptr<TFrameAvrEnvironmentOptions> Frame();
    // The fake device folder. SerialRoots() points the serial lookups here and at the fake sysfs.
    QString Dev() const { return m_dir->path() + QStringLiteral("/dev"); }
    // Creates fake devices from spec strings in the form MakeSerialDevices expects, below m_dir.
    void Devices(const QStringList& specs) { MakeSerialDevices(m_dir->path(), specs); }
    // Fake install root. foldersStoredWithMacros expects $(AVR) to stand for Root()/avr.
    QString Root() const { return m_dir->path() + QStringLiteral("/root"); }

    QTemporaryDir m_settings;
    // Recreated per test, so each test starts with an empty device tree and folders.
    std::unique_ptr<QTemporaryDir> m_dir;
    TIDEOptions m_options;
    std::unique_ptr<TIDEServices> m_services;
    std::unique_ptr<TTestPersonality> m_personality;
    // Released in cleanup with Release() and not deleted.
    TProjectGroup* m_group = nullptr;
};

void TestAvrForms::initTestCase()
{
    qputenv("VELTORA_SETTINGS_DIR", m_settings.path().toUtf8());
}

void TestAvrForms::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QDir().mkpath(Root() + QStringLiteral("/bin"));
    QDir().mkpath(Root() + QStringLiteral("/avr/bin"));
    QDir().mkpath(Dev());
    // The services use Root()/bin, the shared m_options and the settings folder.
    m_services = std::make_unique<TIDEServices>(Root() + QStringLiteral("/bin"), &m_options, m_settings.path());
    // Installed globally for the code under test, and cleared in cleanup before the services are
    // destroyed.
    SetIDEServices(m_services.get());
    m_services->SetMacro(QStringLiteral("VIZO"), QStringLiteral("$(ROOT)/vizo"));
    m_services->SetMacro(QStringLiteral("AVR"), QStringLiteral("$(ROOT)/avr"));
    // The pages edit this personality's options and its name appears in the texts, for example
    // "avr910 (usb vizo)".
    m_personality = std::make_unique<TTestPersonality>(QStringLiteral("vizo"), TestIdA);
    m_group = new TProjectGroup;
    // The serial lookups see only devices made below m_dir.
    SerialRoots() = {m_dir->path() + QStringLiteral("/sys"), Dev()};
}

void TestAvrForms::cleanup()
{
    // Teardown runs in the reverse order of init.
    m_group->Release();
    m_group = nullptr;
    m_personality.reset();
    SetIDEServices(nullptr);
    m_services.reset();
    m_dir.reset();
    SerialRoots() = {};
    // Tests replace these static hooks with lambdas that capture locals, so they must not outlive
    // the test.
    TFrameAvrEnvironmentOptions::BrowseDirectory = nullptr;
    TFormAvrProjectOptions::BrowseDirectory = nullptr;
    TFormAvrProjectOptions::Exec = nullptr;
    TFormAvrSlaveBoardDownload::Exec = nullptr;
    TFormAvrLcdDownload::Exec = nullptr;
}

std::unique_ptr<TFrameAvrEnvironmentOptions> TestAvrForms::Frame()
{
    // Created through the registered page class, as the options dialog does, so the registration
    // is exercised as well.
    const TTreePageClass pageClass = TreePageClassOf<TFrameAvrEnvironmentOptions>(QStringLiteral("TFrameAvrEnvironmentOptions"));
    std::unique_ptr<TFrameAvrEnvironmentOptions> frame(
        dynamic_cast<TFrameAvrEnvironmentOptions*>(pageClass.Create(nullptr)));
    // The personality whose options the page loads and saves.
    frame->SetUserData(m_personality.get());
    frame->LoadOptions();
    // PageShown follows LoadOptions; bcc32FolderFollowsItsCheckBox calls it again to update which
    // widgets are visible.
    frame->PageShown();
    return frame;
}

// ------------------------------------------------------------ serial devices

void TestAvrForms::serialDevices_data()
{
    QTest::addColumn<QStringList>("specs");     // MakeSerialDevices
    QTest::addColumn<QStringList>("expected");  // "<name>" or "<name> – <description>", in order
    QTest::addColumn<QString>("defaultPort");   // the name below the device folder

    // With nothing plugged in the list is empty, yet the default is still a path: Dev()/ttyUSB0.
    QTest::newRow("nothing plugged in") << QStringList{"tty0 virtual", "ttyS0 noport"} << QStringList() << "ttyUSB0";
    QTest::newRow("one modem device")
        << QStringList{"ttyACM0 acm Arduino (www.arduino.cc)|Arduino Uno"}
        << QStringList{"ttyACM0 – Arduino (www.arduino.cc) Arduino Uno"} << "ttyACM0";
    QTest::newRow("USB before the built-in port")
        << QStringList{"ttyS0 port", "ttyUSB1 usb FTDI|FT232R USB UART"}
        << QStringList{"ttyUSB1 – FTDI FT232R USB UART", "ttyS0"} << "ttyUSB1";
    // Order is ttyUSB, then ttyACM, then ttyS, numbers compared as numbers (2 before 10). Virtual
    // devices and ttyS3, marked noport, are left out.
    QTest::newRow("ttyUSB, ttyACM, then the ports, in natural order")
        << QStringList{"ttyS10 port", "ttyS2 port", "ttyS3 noport", "ttyACM0 acm", "ttyUSB10 usb",
                       "ttyUSB2 usb Prolific|Prolific USB-Serial", "tty1 virtual", "ptmx virtual"}
        << QStringList{"ttyUSB2 – Prolific USB-Serial", "ttyUSB10", "ttyACM0", "ttyS2", "ttyS10"} << "ttyUSB2";
    // The by-id link name provides the description: underscores become spaces and the "usb-"
    // prefix and "-if00-port0" suffix are dropped.
    QTest::newRow("description from the by-id name when the device has none")
        << QStringList{"ttyUSB0 usb", "byid usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 ttyUSB0"}
        << QStringList{"ttyUSB0 – FTDI FT232R USB UART A50285BI"} << "ttyUSB0";
    // Without sysfs, only the ttyUSB device node is offered.
    QTest::newRow("without sysfs: the USB device nodes")
        << QStringList{"nosys", "ttyUSB3 virtual", "ttyS0 virtual", "ttys0 virtual"} << QStringList{"ttyUSB3"}
        << "ttyUSB3";
}

// The ports offered and the default of a fresh configuration, from a fake
// sysfs and device tree.
void TestAvrForms::serialDevices()
{
    QFETCH(QStringList, specs);
    QFETCH(QStringList, expected);
    QFETCH(QString, defaultPort);
    Devices(specs);
    QStringList shown;
    // Every path lies directly below Dev(), and the Usb flag is true exactly for ttyUSB and ttyACM
    // names.
    for (const TSerialDevice& d : SerialDevices()) {
        QVERIFY2(d.Path.startsWith(Dev() + QLatin1Char('/')), qPrintable(d.Path));
        const QString name = d.Path.mid(Dev().size() + 1);
        shown << (d.Description.isEmpty() ? name : name + QStringLiteral(" – ") + d.Description);
        QCOMPARE(d.Usb, name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM")));
    }
    QCOMPARE(shown, expected);
    QCOMPARE(DefaultSerialPort(), Dev() + QLatin1Char('/') + defaultPort);
    // FirstSerialAdapter is empty only when no device is listed; otherwise it equals the default
    // port.
    QCOMPARE(FirstSerialAdapter(), expected.isEmpty() ? QString() : Dev() + QLatin1Char('/') + defaultPort);
}

// ------------------------------------------------------------ environment options page

void TestAvrForms::programmerAndPort_data()
{
    QTest::addColumn<QString>("programmer");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QList<int>>("choices"); // programmer items chosen after loading
    QTest::addColumn<QString>("shownPort");  // "$DEV" stands for the device folder
    QTest::addColumn<bool>("portEnabled");
    QTest::addColumn<QString>("savedProgrammer");

    const QStringList none;
    // Choice indices follow the item order shown in portListAndTexts: 0 stk500, 1 avr910, 2
    // stk200. Under stk500 the port shows "usb" and is disabled.
    QTest::newRow("empty port loads as usb") << "stk500" << "" << none << QList<int>{} << "usb" << false << "stk500";
    QTest::newRow("stored device kept") << "avr910" << "/dev/ttyUSB0" << none << QList<int>{} << "/dev/ttyUSB0"
                                        << true << "avr910";
    // A programmer stored in capitals is saved in lower case.
    QTest::newRow("stored com3 kept") << "AVR910" << "com3" << none << QList<int>{} << "com3" << true << "avr910";
    // An unknown programmer falls back to item 0, stk500, and so to the port "usb".
    QTest::newRow("unknown programmer: first item") << "jtag2" << "usb" << none << QList<int>{} << "usb" << false
                                                    << "stk500";
    QTest::newRow("stk500 selects usb") << "avr910" << "com3" << none << QList<int>{0} << "usb" << false << "stk500";
    // stk200 chosen after stk500 keeps "usb" but enables the field; chosen over a com port it
    // shows /dev/parport0.
    QTest::newRow("stk200 after stk500 keeps usb") << "avr910" << "com3" << none << QList<int>{0, 2} << "usb" << true
                                                   << "stk200";
    QTest::newRow("stk200 replaces a com port") << "avr910" << "COM3" << none << QList<int>{2} << "/dev/parport0"
                                                << true << "stk200";
    // avr910 switched from a parallel port takes the first USB adapter, or Dev()/ttyUSB0 when
    // there is none.
    QTest::newRow("avr910 finds the adapter") << "stk200" << "lpt1" << QStringList{"ttyS0 port", "ttyACM0 acm"}
                                              << QList<int>{1} << "$DEV/ttyACM0" << true << "avr910";
    QTest::newRow("avr910 without adapter: where the first one appears")
        << "stk200" << "lpt1" << QStringList{"ttyS0 port"} << QList<int>{1} << "$DEV/ttyUSB0" << true << "avr910";
    QTest::newRow("avr910 after stk500 finds the adapter") << "stk500" << "usb" << QStringList{"ttyUSB0 usb"}
                                                           << QList<int>{1} << "$DEV/ttyUSB0" << true << "avr910";
    // A serial path already stored is kept when avr910 is chosen.
    QTest::newRow("avr910 keeps a serial port") << "stk500" << "/dev/pts/3" << QStringList{"ttyUSB0 usb"}
                                                << QList<int>{1} << "/dev/pts/3" << true << "avr910";
}

void TestAvrForms::programmerAndPort()
{
    QFETCH(QString, programmer);
    QFETCH(QString, port);
    QFETCH(QStringList, devices);
    QFETCH(QList<int>, choices);
    QFETCH(QString, shownPort);
    QFETCH(bool, portEnabled);
    QFETCH(QString, savedProgrammer);
    shownPort.replace(QStringLiteral("$DEV"), Dev());
    Devices(devices);
    TOptionList& o = m_personality->Options();
    o.SetValue(AvrKeys::Programmer, programmer);
    // Stored before Frame(), which loads them.
    o.SetValue(AvrKeys::Port, port);

    auto frame = Frame();
    // Each index change runs the page's programmer rules, in the order given.
    for (int choice : choices)
        frame->cbxProgrammer()->setCurrentIndex(choice);
    QCOMPARE(frame->ComboBoxDownloadCom()->currentText(), shownPort);
    QCOMPARE(frame->ComboBoxDownloadCom()->isEnabled(), portEnabled);
    frame->SaveOptions();
    // Saving writes back exactly what the field shows.
    QCOMPARE(o.ReadString(AvrKeys::Port, "<none>"), shownPort);
    QCOMPARE(o.ReadString(AvrKeys::Programmer, "<none>"), savedProgrammer);
}

void TestAvrForms::portListAndTexts()
{
    Devices({"ttyS1 port", "ttyUSB0 usb FTDI|FT232R USB UART"});
    // A stored lpt1 appears as an item of the port list.
    m_personality->Options().SetValue(AvrKeys::Port, QStringLiteral("lpt1"));
    auto frame = Frame();
    QComboBox* programmer = frame->cbxProgrammer();
    QStringList items;
    for (int i = 0; i < programmer->count(); ++i)
        items << programmer->itemText(i);
    // stk200 stays in the list but is marked as not available here.
    QCOMPARE(items, (QStringList{"stk500 (usb)", "avr910 (usb vizo)", "stk200 (lpt, hier nicht verfügbar)"}));
    QComboBox* port = frame->ComboBoxDownloadCom();
    QVERIFY(port->isEditable());
    items.clear();
    for (int i = 0; i < port->count(); ++i)
        items << port->itemText(i);
    // Devices come first, USB before serial, followed by "usb" and the stored "lpt1".
    QCOMPARE(items, (QStringList{Dev() + "/ttyUSB0", Dev() + "/ttyS1", "usb", "lpt1"}));
    // The list says what the device is; the field and the option hold its path.
    QCOMPARE(port->itemData(0, TFrameAvrEnvironmentOptions::DescriptionRole).toString(),
             QStringLiteral("FTDI FT232R USB UART"));
    QCOMPARE(port->itemData(1, TFrameAvrEnvironmentOptions::DescriptionRole).toString(), QString());
    port->setCurrentIndex(0);
    QCOMPARE(port->currentText(), Dev() + "/ttyUSB0");

    // Typed by the user: saved trimmed, the list does not grow.
    port->setEditText(QStringLiteral("  /dev/rfcomm0 "));
    QTest::keyClick(port, Qt::Key_Return);
    // Return on the edited text does not add an item; the list stays at 4.
    QCOMPARE(port->count(), 4);
    frame->SaveOptions();
    // The typed text is saved trimmed.
    QCOMPARE(m_personality->Options().ReadString(AvrKeys::Port, ""), QStringLiteral("/dev/rfcomm0"));
    QCOMPARE(frame->CheckBoxAlwaysSetFUSE()->text(), QStringLiteral("FUSE bei jedem Download neu setzen (gefährlich)"));
}

void TestAvrForms::foldersStoredWithMacros()
{
    TOptionList& o = m_personality->Options();
    o.SetValue(AvrKeys::CompilerDirectory, QStringLiteral("$(AVR)/bin"));
    o.SetValue(AvrKeys::IncludeDirectories, QStringLiteral("$(VIZO)/vizolib/include"));
    auto frame = Frame();

    QString started;
    QString chosen = Root() + QStringLiteral("/avr");
    // Replaces the folder dialog: records where it started and returns `chosen`, where an empty
    // string means cancelled.
    TFrameAvrEnvironmentOptions::BrowseDirectory = [&](QWidget*, const QString& start) {
        started = start;
        return chosen;
    };
    frame->BtnCompilerDir()->click();
    // The dialog starts at the current folder with its macro expanded: $(AVR)/bin becomes
    // Root()/avr/bin.
    QCOMPARE(started, Root() + QStringLiteral("/avr/bin"));
    // A chosen folder is stored through the macro it lies under: Root()/avr becomes $(AVR).
    QCOMPARE(frame->EditCompilerDir()->text(), QStringLiteral("$(AVR)"));
    chosen = Root() + QStringLiteral("/vizo/tools/bin");
    frame->BtnCompilerDir()->click();
    QCOMPARE(frame->EditCompilerDir()->text(), QStringLiteral("$(VIZO)/tools/bin"));
    chosen = QString(); // cancelled
    frame->BtnCompilerDir()->click();
    // Cancelling leaves the field as it was.
    QCOMPARE(frame->EditCompilerDir()->text(), QStringLiteral("$(VIZO)/tools/bin"));

    // "..." edits the list of include folders.
    OnNextDialog([](QDialog* d) {
        auto* editor = qobject_cast<TFormDirectoryEditor*>(d);
        QVERIFY(editor);
        // The editor starts with the one folder already set.
        QCOMPARE(editor->ListBox()->count(), 1);
        editor->EditDirectory()->setText(QStringLiteral("/usr/lib/avr/include"));
        editor->ActionAdd()->trigger();
        d->accept();
    });
    frame->BtnIncludeDirs()->click();
    // The added folder is appended with ';' after the existing one.
    QCOMPARE(frame->EditIncludeDirs()->text(), QStringLiteral("$(VIZO)/vizolib/include;/usr/lib/avr/include"));

    frame->SaveOptions();
    // The macro forms are what gets saved.
    QCOMPARE(o.ReadString(AvrKeys::CompilerDirectory, ""), QStringLiteral("$(VIZO)/tools/bin"));
    QCOMPARE(o.ReadString(AvrKeys::IncludeDirectories, ""),
             QStringLiteral("$(VIZO)/vizolib/include;/usr/lib/avr/include"));
}

void TestAvrForms::bcc32FolderFollowsItsCheckBox()
{
    TOptionList& o = m_personality->Options();
    auto frame = Frame();
    // With no options set, neither the bcc32 check box nor its folder shows, but the code-parser
    // box does.
    QVERIFY(!frame->CheckBoxUseBcc32()->isVisibleTo(frame.get()));
    QVERIFY(!frame->EditBcc32CompilerDir()->isVisibleTo(frame.get()));
    QVERIFY(frame->CheckBoxCodeParser()->isVisibleTo(frame.get()));

    o.SetValue(AvrKeys::UseBcc32, true);
    o.SetValue(AvrKeys::Bcc32Bin, QStringLiteral("$(AVR)/bcc"));
    o.SetValue(AvrKeys::CodeParser, true);
    // Rebuilt so the page loads the options set just above.
    frame = Frame();
    QVERIFY(frame->EditBcc32CompilerDir()->isVisibleTo(frame.get()));
    QCOMPARE(frame->EditBcc32CompilerDir()->text(), QStringLiteral("$(AVR)/bcc"));
    QVERIFY(frame->CheckBoxCodeParser()->isChecked());
    frame->CheckBoxUseBcc32()->setChecked(false);
    // The folder is hidden once PageShown runs after the check box is cleared.
    frame->PageShown();
    QVERIFY(!frame->EditBcc32CompilerDir()->isVisibleTo(frame.get()));
    frame->CheckBoxCodeParser()->setChecked(false);
    frame->CheckBoxAlwaysSetFUSE()->setChecked(true);
    frame->SaveOptions();
    QCOMPARE(o.ReadBool(AvrKeys::UseBcc32, true), false);
    // The bcc32 folder is still saved while hidden and unused.
    QCOMPARE(o.ReadString(AvrKeys::Bcc32Bin, ""), QStringLiteral("$(AVR)/bcc"));
    QCOMPARE(o.ReadBool(AvrKeys::CodeParser, true), false);
    QCOMPARE(o.ReadBool(AvrKeys::AlwaysSetFUSE, false), true);
}

// ------------------------------------------------------------ project options

void TestAvrForms::projectOptions()
{
    IntfRef<IProject> project = m_group->NewProject(m_personality.get());
    TOptionList& o = project->Options();
    o.SetValue(AvrKeys::Magnet, true);
    o.SetValue(AvrKeys::IncludeDirectories, QStringLiteral("$(PROJECT)/inc"));
    o.SetValue(AvrKeys::BinOutDir, QStringLiteral("bin"));
    o.SetValue(AvrKeys::ObjOutDir, QStringLiteral("obj"));
    o.SetValue(AvrKeys::Controller, QStringLiteral("atmega644"));
    // The project starts unmodified.
    project->SetModified(false);

    {
        TFormAvrProjectOptions d(project.get(), QStringLiteral("Gb Board"));
        QCOMPARE(d.windowTitle(), QStringLiteral("Projektoptionen"));
        QTabWidget* pages = d.PageControl();
        QCOMPARE(pages->count(), 3);
        QCOMPARE(pages->tabText(0), QStringLiteral("Verzeichnisse"));
        // The second tab takes its title from the text passed to the dialog.
        QCOMPARE(pages->tabText(1), QStringLiteral("Gb Board"));
        QCOMPARE(pages->tabText(2), QStringLiteral("Controller"));
        // For these options only the folders tab is visible.
        QVERIFY(pages->isTabVisible(0));
        QVERIFY(!pages->isTabVisible(1));
        QVERIFY(!pages->isTabVisible(2));
        QVERIFY(d.CheckBoxMagnet()->isChecked());
        QVERIFY(!d.CheckBoxLCD()->isChecked());
        QVERIFY(!d.CheckBoxMasterSlave()->isChecked());
        QCOMPARE(d.EditIncludeDirs()->text(), QStringLiteral("$(PROJECT)/inc"));
        QCOMPARE(d.EditOutDir()->text(), QStringLiteral("bin"));
        QCOMPARE(d.EditController()->text(), QStringLiteral("atmega644"));
    }

    // Closed with OK unchanged: options the project lacks are not added.
    TFormAvrProjectOptions::Exec = [](TFormAvrProjectOptions* d) {
        // Replaces the modal run: clicks OK and returns the dialog's result, which
        // ShowProjectOptions passes on.
        d->findChild<QPushButton*>(QStringLiteral("BtnOk"))->click();
        return d->result();
    };
    QVERIFY(TFormAvrProjectOptions::ShowProjectOptions(project.get(), QStringLiteral("Gb Board")));
    QVERIFY(!o.Find(AvrKeys::LCD));
    // ObjOutDir was "obj" and now reads "bin": the dialog has one output field and writes it to
    // both keys.
    QCOMPARE(o.ReadString(AvrKeys::ObjOutDir, ""), QStringLiteral("bin"));

    // Changed: one output folder for objects and programs.
    TFormAvrProjectOptions dialog(project.get(), QStringLiteral("vizo Board"));
    // The output folder is stored trimmed, as "build".
    dialog.EditOutDir()->setText(QStringLiteral(" build "));
    dialog.CheckBoxMagnet()->setChecked(false);
    dialog.CheckBoxLCD()->setChecked(true);
    dialog.EditController()->setText(QStringLiteral("atmega128"));
    // Accept stores the edits without a modal run.
    dialog.Accept();
    QCOMPARE(o.ReadString(AvrKeys::BinOutDir, ""), QStringLiteral("build"));
    QCOMPARE(o.ReadString(AvrKeys::ObjOutDir, ""), QStringLiteral("build"));
    QCOMPARE(o.ReadBool(AvrKeys::Magnet, true), false);
    QCOMPARE(o.ReadBool(AvrKeys::LCD, false), true);
    // MasterSlave was never set and is still not added.
    QVERIFY(!o.Find(AvrKeys::MasterSlave));
    QCOMPARE(o.ReadString(AvrKeys::Controller, ""), QStringLiteral("atmega128"));
    // The include folders were not edited and stay as they were.
    QCOMPARE(o.ReadString(AvrKeys::IncludeDirectories, ""), QStringLiteral("$(PROJECT)/inc"));
}

void TestAvrForms::projectOptionsEscapeCancels()
{
    IntfRef<IProject> project = m_group->NewProject(m_personality.get());
    project->Options().SetValue(AvrKeys::BinOutDir, QStringLiteral("bin"));
    TFormAvrProjectOptions::Exec = [](TFormAvrProjectOptions* d) {
        // Shown and focused, so Escape takes the dialog's real key path.
        d->show();
        d->EditOutDir()->setFocus();
        d->EditOutDir()->setText(QStringLiteral("elsewhere"));
        QTest::keyClick(d->EditOutDir(), Qt::Key_Escape);
        return d->result();
    };
    // Escape rejects the dialog: ShowProjectOptions returns false and nothing is stored.
    QVERIFY(!TFormAvrProjectOptions::ShowProjectOptions(project.get(), QStringLiteral("vizo Board")));
    QCOMPARE(project->Options().ReadString(AvrKeys::BinOutDir, ""), QStringLiteral("bin"));
    QVERIFY(!project->Options().Find(AvrKeys::ObjOutDir));
}

void TestAvrForms::projectOutputFolderBrowse_data()
{
    QTest::addColumn<QString>("chosen"); // "$P" stands for the project folder, "$R" for the root
    QTest::addColumn<QString>("stored");
    QTest::newRow("inside the project: relative") << "$P/out/bin" << "out/bin";
    QTest::newRow("the project folder itself") << "$P" << "$(PROJECT)";
    QTest::newRow("under a macro") << "$R/avr/out" << "$(AVR)/out";
    QTest::newRow("elsewhere") << "/var/tmp/robot" << "/var/tmp/robot";
}

void TestAvrForms::projectOutputFolderBrowse()
{
    QFETCH(QString, chosen);
    QFETCH(QString, stored);
    // The project folder follows from the group file name set below.
    const QString projectDir = m_dir->path() + QStringLiteral("/robot");
    chosen.replace(QStringLiteral("$P"), projectDir).replace(QStringLiteral("$R"), Root());
    // The project's relative folders are resolved against this folder.
    m_group->SetFileName(projectDir + QStringLiteral("/robot.tpr"));
    IntfRef<IProject> project = m_group->NewProject(m_personality.get());
    project->Options().SetValue(AvrKeys::BinOutDir, QStringLiteral("bin"));

    TFormAvrProjectOptions dialog(project.get(), QStringLiteral("vizo Board"));
    QString started;
    TFormAvrProjectOptions::BrowseDirectory = [&](QWidget*, const QString& start) {
        started = start;
        return chosen;
    };
    dialog.BtnOutDir()->click();
    // The stored "bin" is resolved against the project folder to give the starting point.
    QCOMPARE(started, projectDir + QStringLiteral("/bin"));
    // Inside the project a folder is stored relative, the project folder itself as $(PROJECT), a
    // folder under a macro through that macro, and any other folder as it is.
    QCOMPARE(dialog.EditOutDir()->text(), stored);
}

// ------------------------------------------------------------ small dialogs

void TestAvrForms::slaveId_data()
{
    QTest::addColumn<bool>("withProject");
    QTest::addColumn<QVariant>("stored"); // invalid: no option
    QTest::addColumn<int>("preset");
    QTest::addColumn<int>("typed"); // 0: left as it is
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("result");
    QTest::addColumn<QVariant>("storedAfter");

    // Without a stored ID the dialog offers 5; typing 7 returns and stores 7.
    QTest::newRow("first time") << true << QVariant() << 5 << 7 << true << 7 << QVariant(7);
    QTest::newRow("last ID offered") << true << QVariant(12) << 12 << 0 << true << 12 << QVariant(12);
    // A stored 300 is offered as 200, and 200 is returned and stored.
    QTest::newRow("stored out of range") << true << QVariant(300) << 200 << 0 << true << 200 << QVariant(200);
    // Cancel returns 0 and leaves the stored ID unchanged.
    QTest::newRow("cancelled") << true << QVariant(12) << 12 << 9 << false << 0 << QVariant(12);
    // Without a project 5 is offered and returned, and nothing is stored.
    QTest::newRow("no project") << false << QVariant() << 5 << 0 << true << 5 << QVariant();
}

void TestAvrForms::slaveId()
{
    QFETCH(bool, withProject);
    QFETCH(QVariant, stored);
    QFETCH(int, preset);
    QFETCH(int, typed);
    QFETCH(bool, ok);
    QFETCH(int, result);
    QFETCH(QVariant, storedAfter);
    IntfRef<IProject> project = m_group->NewProject(m_personality.get());
    if (stored.isValid())
        project->Options().SetValue(AvrKeys::SlaveBoardId, stored);

    int shown = -1;
    // Replaces the modal run: records the offered value, types unless `typed` is 0, then clicks OK
    // or Cancel.
    TFormAvrSlaveBoardDownload::Exec = [&](TFormAvrSlaveBoardDownload* d) {
        shown = d->EditSlaveID()->value();
        if (typed)
            d->EditSlaveID()->setValue(typed);
        d->findChild<QPushButton*>(ok ? QStringLiteral("BtnOk") : QStringLiteral("BtnCancel"))->click();
        return d->result();
    };
    // A null project is passed when withProject is false.
    QCOMPARE(TFormAvrSlaveBoardDownload::AskSlaveId(withProject ? project.get() : nullptr), result);
    QCOMPARE(shown, preset);
    TOption* option = project->Options().Find(AvrKeys::SlaveBoardId);
    // -1 stands for no option on both sides.
    QCOMPARE(option ? option->Value().toInt() : -1, storedAfter.isValid() ? storedAfter.toInt() : -1);
}

void TestAvrForms::lcdWarning()
{
    TFormAvrLcdDownload dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("LCD-Firmware"));
    auto* text = dialog.findChild<QLabel*>(QStringLiteral("LblWarning"));
    QVERIFY(text->font().bold());
    QCOMPARE(text->text(), QStringLiteral("WARNUNG: Durch das Überschreiben der LCD-Firmware kann es zu "
                                          "Fehlfunktionen oder sogar zum Zerstören des LCDs kommen."));

    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("BtnOk"))->text(), QStringLiteral("&Übertragen"));
    for (bool confirm : {true, false}) {
        // Replaces the modal run for each outcome; ConfirmLcdDownload must return true exactly for
        // OK.
        TFormAvrLcdDownload::Exec = [confirm](TFormAvrLcdDownload* d) {
            d->findChild<QPushButton*>(confirm ? QStringLiteral("BtnOk") : QStringLiteral("BtnCancel"))->click();
            return d->result();
        };
        QCOMPARE(TFormAvrLcdDownload::ConfirmLcdDownload(), confirm);
    }
    // Return does not confirm.
    TFormAvrLcdDownload::Exec = nullptr;
    OnNextDialog([](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); });
    QVERIFY(!TFormAvrLcdDownload::ConfirmLcdDownload());
}

void TestAvrForms::progressWindow()
{
    TFormAvrDownload form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Kompilieren und Übertragen"));
    // The progress window has no close button.
    QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
    // Equal minimum and maximum sizes make the window fixed in size.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.ProgressBarData()->minimum(), 0);
    QCOMPARE(form.ProgressBarData()->maximum(), 100);

    // Set before showing, to check that showing resets both labels.
    form.LblStatus()->setText(QStringLiteral("alt"));
    form.LblDataStatus()->setText(QStringLiteral("alt"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.LblStatus()->text(), QStringLiteral("Initialisieren..."));
    QCOMPARE(form.LblDataStatus()->text(), QString());
    // When shown the window is centred on its screen's available area.
    QCOMPARE(form.frameGeometry().center(), form.screen()->availableGeometry().center());

    // Closing is refused and the window stays visible.
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());
    int cancels = 0;
    form.BtnCancel()->click(); // without a handler: nothing
    form.OnCancel = [&] { ++cancels; };
    // With a handler set, one click calls it once.
    QTest::mouseClick(form.BtnCancel(), Qt::LeftButton);
    QCOMPARE(cancels, 1);
    QCOMPARE(form.BtnCancel()->text(), QStringLiteral("&Abbrechen"));
}

// Full QApplication main, needed for the widgets.
QTEST_MAIN(TestAvrForms)
#include "tst_avrforms.moc"
