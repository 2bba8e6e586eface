// The personality base class, the registry, the active personality, the
// settings files and the start-up steps, headless with test personalities.

#include "../common/FakeMainWindow.h"
#include "../common/ScriptedPrompt.h"
#include "../common/TestHelpers.h"
#include "../common/TestPersonality.h"

#include "Utils/Exceptions.h"
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/PageIntf.h"
#include "Core/Personalities.h"
#include "Core/ProjectFiles.h"
#include "Core/ProjectMan.h"
#include "Core/Startup.h"
#include "Utils/Utils.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test fixture whose private slots are the test cases. QtTest calls initTestCase once, then
// init before and cleanup after every slot. Each test therefore starts with an empty registry,
// fresh options and services, and its own temporary directory.
class TestPersonalities : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void registryKeepsOrderAndRefusesDuplicates();
    void noActivePersonality();
    void switchingActivePersonality();
    void failuresWhileSwitchingAreShown();
    void destroyingActivePersonalityClearsIt();
    void fileFilter_data();
    void fileFilter();
    void adoptedOptionList();
    void ownerComponentReportsChildren();
    void registeringAfterUIInstalled();
    void registerPersonalities_data();
    void registerPersonalities();
    void installUIGuardsEachPersonality();
    void servicesWithoutUserInterface();
    void settingsWrittenOnlyWhenModified();
    void settingsReadBack();
    void settingsWithOtherRootAreRead();
    void brokenSettingsFileIsKept();
    void unreadableSettingsAreKeptAside_data();
    void unreadableSettingsAreKeptAside();
    void failedSettingsWriteIsShown();
    void newProjectThroughServices();
    void openProjectReadsIntoGroup();

private:
    // Registers a test personality through CreatePersonality and hands it m_log. Its hooks then
    // append entries of the form "name.Hook", which the tests compare in call order.
    TTestPersonality* Create(const QString& name, const QString& id);

    // Errors reported during a test collect in its errors list, and the tests assert on those
    // texts.
    TScriptedPrompt* m_prompt = nullptr;
    QTemporaryDir* m_dir = nullptr;
    // Path of the per-test temporary directory; every file a test writes lives below it.
    QString m_root;
    // Settings folder inside the temporary root, so settings written by one test cannot reach the
    // next.
    QString m_settings;
    QStringList m_log;
    TIDEOptions* m_options = nullptr;
    TIDEServices* m_services = nullptr;
};

void TestPersonalities::initTestCase()
{
    // Static so the directory outlives every test. The environment variable is set once, before
    // any test runs.
    static QTemporaryDir settings;
    qputenv("VELTORA_SETTINGS_DIR", settings.path().toUtf8());
}

void TestPersonalities::init()
{
    m_prompt = new TScriptedPrompt;
    m_dir = new QTemporaryDir;
    m_root = m_dir->path();
    m_settings = m_root + QStringLiteral("/settings/Veltora");
    m_log.clear();
    m_options = new TIDEOptions;
    // Services get a bin folder under the temporary root plus the settings path. SetIDEServices
    // makes them the global instance that IDEServices() returns.
    m_services = new TIDEServices(m_root + QStringLiteral("/root/bin"), m_options, m_settings);
    SetIDEServices(m_services);
}

void TestPersonalities::cleanup()
{
    // Personalities are freed and the UI flag reset before the services go, so the next test's
    // registrations start from a state with no UI installed.
    FreePersonalities();
    SetPersonalityUIInstalled(false);
    delete m_services;
    delete m_options;
    // Deleting the services must also clear the global pointer; otherwise the next test would see
    // a dangling instance.
    QCOMPARE(IDEServices(), nullptr);
    delete m_prompt;
    delete m_dir;
}

TTestPersonality* TestPersonalities::Create(const QString& name, const QString& id)
{
    // The registry keeps the returned pointer. Deleting it directly removes it from the registry,
    // as destroyingActivePersonalityClearsIt shows.
    return CreatePersonality<TTestPersonality>(name, id, &m_log);
}

void TestPersonalities::registryKeepsOrderAndRefusesDuplicates()
{
    TTestPersonality* a = Create(QStringLiteral("vizo"), TestIdA);
    TTestPersonality* b = Create(QStringLiteral("Nqc"), TestIdB);
    // A second personality with an already registered id is refused. The message names the
    // newcomer, not the personality already installed.
    QCOMPARE(ErrorOf<EPersonalityError>([&] { Create(QStringLiteral("Doppelt"), TestIdB); }),
             QStringLiteral("Die Personality \"Doppelt\" ist bereits installiert"));
    // The refused personality leaves no trace: still two entries, in creation order.
    QCOMPARE(PersonalityCount(), 2);
    QCOMPARE(PersonalityAt(0), a);
    QCOMPARE(PersonalityAt(1), b);
    QCOMPARE(FindPersonality(TestIdB), b);
    // Lookup by id is case-sensitive: the lower-cased id finds nothing.
    QCOMPARE(FindPersonality(TestIdB.toLower()), nullptr);
    QCOMPARE(m_services->FindPersonalityByProjectExt(QStringLiteral("nqc")).get(), nullptr);
    // Project extensions are mapped only once registered. The lookup below finds "nqc" by "NQC",
    // so the extension match ignores case.
    m_services->RegisterProjectFileExt(QStringLiteral("NQC Quelldatei"), QStringLiteral("nqc"), b);
    QCOMPARE(m_services->FindPersonalityByProjectExt(QStringLiteral("NQC")).get(), static_cast<IPersonality*>(b));
    // Defaults reported by a test personality: "tpr" project extension, no implicit group file,
    // ".cc" opens as a project, and no reserved query.
    QCOMPARE(a->GetProjectFileExt(), QStringLiteral("tpr"));
    QString implicit;
    QVERIFY(!a->GetImplicitGroupFile(implicit));
    QVERIFY(a->OpensAsProject(QStringLiteral("x.cc")));
    QCOMPARE(a->ReservedQuery(), nullptr);
}

void TestPersonalities::noActivePersonality()
{
    Create(QStringLiteral("vizo"), TestIdA);
    QVERIFY(!HasActivePersonality());
    // ActivePersonality throws instead of returning null when none is active. HasActivePersonality
    // is the check that does not throw.
    QCOMPARE(ErrorOf<EPersonalityError>([] { ActivePersonality(); }), QStringLiteral("Es ist keine Personality aktiv"));
}

void TestPersonalities::switchingActivePersonality()
{
    TTestPersonality* a = Create(QStringLiteral("vizo"), TestIdA);
    TTestPersonality* b = Create(QStringLiteral("Nqc"), TestIdB);
    QSignalSpy status(m_services, &TIDEServices::PersonalityStatusTextChanged);

    SetActivePersonality(a);
    // Setting the same personality again is a no-op. The log shows a single vizo.Activate, and no
    // extra status signal is emitted.
    SetActivePersonality(a);
    QVERIFY(a->Active());
    SetActivePersonality(b);
    QVERIFY(!a->Active());
    QVERIFY(b->Active());
    QCOMPARE(ActivePersonality(), b);
    SetActivePersonality(nullptr);
    QVERIFY(!HasActivePersonality());

    QCOMPARE(m_log, QStringList({QStringLiteral("vizo.Activate"), QStringLiteral("vizo.Deactivate"),
                                 QStringLiteral("Nqc.Activate"), QStringLiteral("Nqc.Deactivate")}));
    QCOMPARE(status.count(), 3);
    // The status text is the personality name followed by four spaces.
    QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("vizo    "));
    QCOMPARE(status.at(1).at(0).toString(), QStringLiteral("Nqc    "));
    QCOMPARE(status.at(2).at(0).toString(), QString());
}

void TestPersonalities::failuresWhileSwitchingAreShown()
{
    TTestPersonality* a = Create(QStringLiteral("vizo"), TestIdA);
    TTestPersonality* b = Create(QStringLiteral("Nqc"), TestIdB);
    SetActivePersonality(a);
    a->failDeactivate = true;
    b->failActivate = true;
    // Both the old personality's Deactivate and the new one's Activate throw. The switch still
    // completes, with b active and the status showing Nqc.
    SetActivePersonality(b);
    QCOMPARE(ActivePersonality(), b);
    QCOMPARE(m_services->PersonalityStatusText(), QStringLiteral("Nqc    "));
    // Each failure is shown separately, in the order deactivate then activate, prefixed by the
    // exception class name.
    QCOMPARE(m_prompt->errors, QStringList({QStringLiteral("EPersonalityError: Deactivate von vizo schlug fehl"),
                                            QStringLiteral("EPersonalityError: Activate von Nqc schlug fehl")}));
    // The failure flag is cleared before cleanup runs.
    b->failActivate = false;
}

void TestPersonalities::destroyingActivePersonalityClearsIt()
{
    TTestPersonality* a = Create(QStringLiteral("vizo"), TestIdA);
    Create(QStringLiteral("Nqc"), TestIdB);
    SetActivePersonality(a);
    // Destroying the active personality clears the active slot and the status text, and shrinks
    // the registry to one.
    delete a;
    QVERIFY(!HasActivePersonality());
    QCOMPARE(PersonalityCount(), 1);
    QCOMPARE(m_services->PersonalityStatusText(), QString());
}

void TestPersonalities::fileFilter_data()
{
    // Flat pairs: entry i is a description and entry i + 1 its extension.
    QTest::addColumn<QStringList>("types"); // description, extension, ...
    QTest::addColumn<QString>("masks");
    QTest::addColumn<QString>("defaultExt");
    QTest::addColumn<QString>("filter");

    // With no supported types, the masks fall back to sources and headers, with "cc" as default.
    // The filter lists a "Description (masks)|masks" pair for sources and another for headers.
    QTest::newRow("no types: sources and headers")
        << QStringList() << "*.cc;*.c;*.cpp;*.h;*.hpp;*.inc" << "cc"
        << "Quelldateien (*.cc;*.c;*.cpp)|*.cc;*.c;*.cpp|Header-Dateien (*.h;*.hpp;*.inc)|*.h;*.hpp;*.inc";
    QTest::newRow("one type") << QStringList({"NQC Quelldatei", "nqc"}) << "*.nqc" << "nqc"
                              << "NQC Quelldatei (*.nqc)|*.nqc";
    // With two types, the masks are joined by ';', the pairs by '|', and the first type's
    // extension becomes the default.
    QTest::newRow("two types") << QStringList({"NXC Quelldatei", "nxc", "NXC Header", "nxh"}) << "*.nxc;*.nxh"
                               << "nxc" << "NXC Quelldatei (*.nxc)|*.nxc|NXC Header (*.nxh)|*.nxh";
}

void TestPersonalities::fileFilter()
{
    QFETCH(QStringList, types);
    QFETCH(QString, masks);
    QFETCH(QString, defaultExt);
    QFETCH(QString, filter);
    TTestPersonality* p = Create(QStringLiteral("NXC"), TestIdA);
    // The loop takes whole pairs only; an odd trailing entry would be ignored.
    for (int i = 0; i + 1 < types.size(); i += 2)
        p->AddSupportedFileExt(types.at(i), types.at(i + 1));
    QString m, d, f;
    p->GetFileFilter(m, d, f);
    QCOMPARE(m, masks);
    QCOMPARE(d, defaultExt);
    QCOMPARE(f, filter);
    // GetDefaultSourceExt must agree with the default extension that GetFileFilter returns.
    QCOMPARE(p->GetDefaultSourceExt(), defaultExt);
}

void TestPersonalities::adoptedOptionList()
{
    TTestPersonality* first = Create(QStringLiteral("DuriVedov"), TestIdA);
    TTestPersonality* second = Create(QStringLiteral("DuriVedov2"), TestIdB);
    // Adopting a null option list fails an assertion instead of throwing a personality error.
    QVERIFY(ErrorOf<EAssertionFailed>([&] { second->SetOptionList(nullptr); }).startsWith(QLatin1String("Assertion fehlgeschlagen")));
    second->SetOptionList(&first->Options());
    // After adoption, writes through the second personality land in the first one's list. So the
    // first reports Modified and the second does not.
    second->Options().SetValue(QStringLiteral("Port"), QStringLiteral("/dev/ttyUSB0"));
    QVERIFY(first->Modified());
    QVERIFY(!second->Modified());
    // Deleting the adopter leaves the adopted list and its value intact, so adoption does not take
    // ownership.
    delete second;
    QCOMPARE(first->Options().ReadString(QStringLiteral("Port"), QString()), QStringLiteral("/dev/ttyUSB0"));
}

void TestPersonalities::ownerComponentReportsChildren()
{
    TTestPersonality* p = Create(QStringLiteral("vizo"), TestIdA);
    auto* action = new QObject;
    action->setObjectName(QStringLiteral("ActionDownload"));
    // Parenting an object to the owner component logs "Insert" with the object's name; deleting it
    // logs "Remove".
    action->setParent(p->OwnerComponent());
    QCOMPARE(m_log, QStringList({QStringLiteral("vizo.Insert ActionDownload")}));
    delete action;
    QCOMPARE(m_log.last(), QStringLiteral("vizo.Remove ActionDownload"));
    // Components still owned when the personality goes are destroyed with it.
    QPointer<QObject> kept = new QObject(p->OwnerComponent());
    // Deleting the personality deletes objects still parented to its owner component, so the
    // QPointer becomes null.
    delete p;
    QVERIFY(kept.isNull());
}

void TestPersonalities::registeringAfterUIInstalled()
{
    // Once the UI counts as installed, registering runs InstallServices and then InstallUI at
    // once, and leaves the personality Modified.
    SetPersonalityUIInstalled(true);
    TTestPersonality* a = Create(QStringLiteral("vizo"), TestIdA);
    QCOMPARE(m_log, QStringList({QStringLiteral("vizo.InstallServices"), QStringLiteral("vizo.InstallUI")}));
    QVERIFY(a->Modified());

    // A personality whose user interface fails is not registered.
    QString message;
    try {
        // Built by hand, not through Create, so the test can set the failure flag before
        // registration.
        auto* b = new TTestPersonality(QStringLiteral("Nqc"), TestIdB, &m_log);
        b->failInstallUI = true;
        // The guard deletes b if RegisterPersonality throws; release on success leaves b to the
        // registry.
        std::unique_ptr<TTestPersonality> guard(b);
        RegisterPersonality(b);
        guard.release();
    } catch (const EPersonalityError& e) {
        message = e.Message();
    }
    QCOMPARE(message, QStringLiteral("InstallUI von Nqc schlug fehl"));
    // The personality whose UI failed is not in the registry; only vizo counts.
    QCOMPARE(PersonalityCount(), 1);
}

void TestPersonalities::registerPersonalities_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("expected");

    // The folder names under the root choose which personalities get registered.
    QTest::newRow("no folder: empty registry") << QStringList() << QStringList();
    // The unknown folder is ignored. Registration follows the fixed slot order, not the folder
    // order: vizo before NXC.
    QTest::newRow("two folders, fixed order") << QStringList({"nxc", "vizo", "unbekannt"})
                                              << QStringList({"vizo", "NXC"});
    QTest::newRow("all six") << QStringList({"DuriVedov3", "DuriVedov2", "DuriVedov", "nxc", "nqc", "vizo"})
                             << QStringList({"vizo", "Nqc", "NXC", "DuriVedov", "DuriVedov2", "DuriVedov3"});
    // The ":file" suffix creates a plain file, not a folder. A file with a personality's name
    // registers nothing.
    QTest::newRow("a file is no folder") << QStringList({"nqc:file"}) << QStringList();
}

void TestPersonalities::registerPersonalities()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, expected);
    const QString root = m_root + QStringLiteral("/root");
    for (const QString& f : folders) {
        if (f.endsWith(QLatin1String(":file")))
            WriteText(root + QLatin1Char('/') + f.section(QLatin1Char(':'), 0, 0), "x");
        else
            QVERIFY(QDir().mkpath(root + QLatin1Char('/') + f));
    }
    // Factories in reverse order: the registration order is fixed.
    QList<QPair<QString, TPersonalityFactory>> factories;
    int n = 0;
    // Slots are walked backwards, so the factory list is reversed and the ids count up from the
    // last slot. The result must still follow slot order.
    for (auto it = PersonalitySlots().crbegin(); it != PersonalitySlots().crend(); ++it) {
        const QString name = it->Name;
        const QString id = QStringLiteral("{ID-%1}").arg(++n);
        // The lambda captures name and id by value, since both loop locals are gone when the
        // factory runs.
        factories.append({name, [this, name, id] { return Create(name, id); }});
    }
    RegisterPersonalities(root, factories);

    QStringList registered;
    for (int i = 0; i < PersonalityCount(); ++i)
        registered << PersonalityAt(i)->Name();
    QCOMPARE(registered, expected);
    // Registration at start-up, before any UI is installed, runs none of the personality hooks.
    QVERIFY(m_log.isEmpty());
    if (expected.isEmpty()) {
        auto* group = new TProjectGroup;
        QCOMPARE(ErrorOf<EPersonalityError>([&] { group->NewProject(); }), QStringLiteral("Es ist keine Personality aktiv"));
        // Groups are released rather than deleted; they are reference counted.
        group->Release();
    }
}

void TestPersonalities::installUIGuardsEachPersonality()
{
    // vizo's InstallUI fails, yet Nqc after it still gets its services and UI. The error is shown,
    // and the UI flag is set anyway.
    Create(QStringLiteral("vizo"), TestIdA)->failInstallUI = true;
    TTestPersonality* b = Create(QStringLiteral("Nqc"), TestIdB);
    InstallPersonalityUIs();
    QCOMPARE(m_log, QStringList({QStringLiteral("vizo.InstallServices"), QStringLiteral("vizo.InstallUI"),
                                 QStringLiteral("Nqc.InstallServices"), QStringLiteral("Nqc.InstallUI")}));
    QCOMPARE(m_prompt->errors, QStringList({QStringLiteral("EPersonalityError: InstallUI von vizo schlug fehl")}));
    // Nqc's option "Default" holds 7 after installation, even though vizo failed before it.
    QCOMPARE(b->Options().ReadInteger(QStringLiteral("Default"), 0), 7);
    QVERIFY(PersonalityUIInstalled());
}

// A run without a window: only the services, each personality guarded on
// its own; one whose services failed gets no user interface later either.
void TestPersonalities::servicesWithoutUserInterface()
{
    Create(QStringLiteral("vizo"), TestIdA)->failInstallServices = true;
    Create(QStringLiteral("Nqc"), TestIdB);
    InstallPersonalityServices();
    QCOMPARE(m_log, QStringList({QStringLiteral("vizo.InstallServices"), QStringLiteral("Nqc.InstallServices")}));
    QCOMPARE(m_prompt->errors,
             QStringList({QStringLiteral("EPersonalityError: InstallServices von vizo schlug fehl")}));
    QVERIFY(!PersonalityUIInstalled());

    m_log.clear();
    // Installing the UI calls InstallServices again for each personality. vizo still fails and
    // gets no InstallUI; Nqc gets both.
    InstallPersonalityUIs();
    QCOMPARE(m_log, QStringList({QStringLiteral("vizo.InstallServices"), QStringLiteral("Nqc.InstallServices"),
                                 QStringLiteral("Nqc.InstallUI")}));
}

void TestPersonalities::settingsWrittenOnlyWhenModified()
{
    TTestPersonality* a = Create(QStringLiteral("vizo"), TestIdA);
    TTestPersonality* b = Create(QStringLiteral("Nqc"), TestIdB);
    InstallPersonalityUIs();
    // Installation leaves both personalities Modified; clearing b means only vizo has something to
    // save.
    b->SetModified(false);
    // Nothing touches the disk before an explicit save.
    QVERIFY(!QFileInfo::exists(m_settings));

    DeactivatePersonalities();
    SavePersonalitySettings(m_settings);
    // One file per modified personality, named "Personality.<name>.xml"; b's unmodified settings
    // are not written.
    QCOMPARE(QDir(m_settings).entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("Personality.vizo.xml")}));
    // A successful write clears the Modified flag.
    QVERIFY(!a->Modified());
    // Exact output: UTF-8 declaration, a Personality root carrying the name, and one Option
    // element per value, indented by two spaces.
    QCOMPARE(ReadFileBytes(PersonalitySettingsFile(m_settings, QStringLiteral("vizo"))),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<Personality xmlns=\"http://www.tamberlo.de/Veltora/Personality\" Name=\"vizo\">\n"
                        "  <Options>\n"
                        "    <Option Name=\"Default\">7</Option>\n"
                        "  </Options>\n"
                        "</Personality>\n"));

    // Unchanged since: nothing is written again.
    QFile::remove(PersonalitySettingsFile(m_settings, QStringLiteral("vizo")));
    // With vizo unmodified since the last save, even a deleted file is not recreated.
    SavePersonalitySettings(m_settings);
    QVERIFY(QDir(m_settings).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestPersonalities::settingsReadBack()
{
    TTestPersonality* a = Create(QStringLiteral("vizo"), TestIdA);
    InstallPersonalityUIs();
    a->Options().SetValue(QStringLiteral("Port"), QStringLiteral("usb"));
    SavePersonalitySettings(m_settings);
    // Freeing the registry and resetting the UI flag restarts from nothing, so the next Create is
    // a new instance.
    FreePersonalities();
    SetPersonalityUIInstalled(false);

    m_log.clear();
    a = Create(QStringLiteral("vizo"), TestIdA);
    InstallPersonalityUIs();
    // This in-memory change is overwritten by the loaded 7. The saved "usb" comes back too, so
    // loading replaces values rather than merging older ones.
    a->Options().SetValue(QStringLiteral("Default"), 1);
    LoadPersonalitySettings(m_settings);
    // SettingsLoaded runs after the values are read, following both install hooks.
    QCOMPARE(m_log, QStringList({QStringLiteral("vizo.InstallServices"), QStringLiteral("vizo.InstallUI"),
                                 QStringLiteral("vizo.SettingsLoaded")}));
    QCOMPARE(a->Options().ReadInteger(QStringLiteral("Default"), 0), 7);
    QCOMPARE(a->Options().ReadString(QStringLiteral("Port"), QString()), QStringLiteral("usb"));
    // Loading clears Modified, so the values just read are not written back.
    QVERIFY(!a->Modified());
}

void TestPersonalities::settingsWithOtherRootAreRead()
{
    TTestPersonality* b = Create(QStringLiteral("Nqc"), TestIdB);
    // Neither the root element name nor its Name attribute is checked here. The Options inside are
    // read even under a foreign root, unlike the html case further down.
    WriteText(PersonalitySettingsFile(m_settings, QStringLiteral("Nqc")),
              "<Einstellungen Name=\"egal\"><Options><Option Name=\"Tower\">USB</Option></Options></Einstellungen>");
    LoadPersonalitySettings(m_settings);
    QCOMPARE(b->Options().ReadString(QStringLiteral("Tower"), QString()), QStringLiteral("USB"));
}

void TestPersonalities::brokenSettingsFileIsKept()
{
    TTestPersonality* a = Create(QStringLiteral("vizo"), TestIdA);
    TTestPersonality* b = Create(QStringLiteral("Nqc"), TestIdB);
    InstallPersonalityUIs();
    const QString broken = PersonalitySettingsFile(m_settings, QStringLiteral("vizo"));
    WriteText(broken, "<Personality><Options><Option Name=\"Port\">lpt1");
    WriteText(PersonalitySettingsFile(m_settings, QStringLiteral("Nqc")),
              "<Personality><Options><Option Name=\"Tower\">USB</Option></Options></Personality>");

    // One broken file is reported once and does not stop the others: Nqc still reads "Tower".
    LoadPersonalitySettings(m_settings);
    QCOMPARE(m_prompt->errors.size(), 1);
    QVERIFY2(m_prompt->errors.first().startsWith(
                 QStringLiteral("EFileFormatError: Die Datei \"%1\" ist kein gültiges XML").arg(broken)),
             qPrintable(m_prompt->errors.first()));
    // vizo keeps its defaults after the failed read.
    QCOMPARE(a->Options().ReadInteger(QStringLiteral("Default"), 0), 7);
    QCOMPARE(b->Options().ReadString(QStringLiteral("Tower"), QString()), QStringLiteral("USB"));

    SavePersonalitySettings(m_settings);
    // vizo is not Modified after the failed load, so saving leaves the broken file byte for byte.
    QCOMPARE(ReadFileBytes(broken), QByteArray("<Personality><Options><Option Name=\"Port\">lpt1"));
}

// Like Config.xml: reported, defaults kept, not rewritten unless a setting
// changes, and then kept as ".bak".
void TestPersonalities::unreadableSettingsAreKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    // The expected text is a prefix; "%1" is replaced by the file's path before comparing.
    QTest::addColumn<QString>("error"); // "%1": the file
    QTest::newRow("broken") << QByteArray("<Personality><Options><Option Name=\"Port\">lpt1")
                            << "EFileFormatError: Die Datei \"%1\" ist kein gültiges XML";
    QTest::newRow("foreign root") << QByteArray("<html><body><p>Options</p></body></html>")
                                  << "EFileFormatError: Die Datei \"%1\" enthält keine Einstellungen der "
                                     "Personality \"vizo\" (Wurzelelement \"html\"); es gelten die Voreinstellungen.";
    QTest::newRow("too deep") << "<Personality><Options>" + QByteArray("<b>").repeated(100000)
                                     + QByteArray("</b>").repeated(100000) + "</Options></Personality>"
                              << "EFileFormatError: Die Datei \"%1\" wird nicht gelesen (Zeile 1): Ihre Elemente "
                                 "sind tiefer als 256 Ebenen verschachtelt.";
}

void TestPersonalities::unreadableSettingsAreKeptAside()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    TTestPersonality* a = Create(QStringLiteral("vizo"), TestIdA);
    InstallPersonalityUIs();
    const QString file = PersonalitySettingsFile(m_settings, QStringLiteral("vizo"));
    WriteText(file, content);

    LoadPersonalitySettings(m_settings);
    QCOMPARE(m_prompt->errors.size(), 1);
    QVERIFY2(m_prompt->errors.first().startsWith(error.arg(file)), qPrintable(m_prompt->errors.first()));
    QCOMPARE(a->Options().ReadInteger(QStringLiteral("Default"), 0), 7);
    // A rejected file leaves the defaults in force, and the personality not Modified.
    QVERIFY(!a->Modified());
    SavePersonalitySettings(m_settings);
    QCOMPARE(ReadFileBytes(file), content);
    // No backup yet: nothing was written.
    QVERIFY(!QFileInfo::exists(file + QStringLiteral(".bak")));

    a->Options().SetValue(QStringLiteral("Port"), QStringLiteral("usb"));
    // The first save after a change copies the unreadable content to ".bak" and writes the new
    // settings. No further error is shown.
    SavePersonalitySettings(m_settings);
    QCOMPARE(ReadFileBytes(file + QStringLiteral(".bak")), content);
    QCOMPARE(m_prompt->errors.size(), 1);

    // Read back; a later save leaves the copy alone.
    a->Options().SetValue(QStringLiteral("Port"), QStringLiteral("lpt1"));
    // The file written above now loads, replacing the in-memory "lpt1" with the saved "usb"
    // without a new error.
    LoadPersonalitySettings(m_settings);
    QCOMPARE(m_prompt->errors.size(), 1);
    QCOMPARE(a->Options().ReadString(QStringLiteral("Port"), {}), QStringLiteral("usb"));
    a->Options().SetValue(QStringLiteral("Port"), QStringLiteral("com1"));
    WriteText(file + QStringLiteral(".bak"), "alt");
    // After that successful load, saving does not touch ".bak", so the text written there stays.
    SavePersonalitySettings(m_settings);
    QCOMPARE(ReadFileBytes(file + QStringLiteral(".bak")), QByteArray("alt"));
}

void TestPersonalities::failedSettingsWriteIsShown()
{
    TTestPersonality* a = Create(QStringLiteral("vizo"), TestIdA);
    TTestPersonality* b = Create(QStringLiteral("Nqc"), TestIdB);
    InstallPersonalityUIs();
    // The settings folder cannot be created: a file is in the way.
    WriteText(m_root + QStringLiteral("/blockiert"), "x");
    const QString settings = m_root + QStringLiteral("/blockiert/Veltora");
    SavePersonalitySettings(settings);
    // One error per modified personality; both vizo and Nqc try and fail. The first is reported as
    // an OS error about the folder.
    QCOMPARE(m_prompt->errors.size(), 2);
    QVERIFY2(m_prompt->errors.at(0).startsWith(QStringLiteral("EOSError: Der Ordner")), qPrintable(m_prompt->errors.at(0)));
    // A failed write leaves the Modified flags set, so a later save tries again.
    QVERIFY(a->Modified());
    QVERIFY(b->Modified());
}

void TestPersonalities::newProjectThroughServices()
{
    TTestPersonality* a = Create(QStringLiteral("vizo"), TestIdA);
    TProjectGroup* group = new TProjectGroup;
    SetProjectGroup(group);
    TFakeMainWindow window;
    m_services->SetMainWindow(&window);

    // The fake window refuses the new-project dialog. NewProject then returns null and adds
    // nothing to the group.
    window.accept = false;
    QVERIFY(!m_services->NewProject(a));
    QCOMPARE(group->ProjectCount(), 0);

    window.accept = true;
    window.name = QStringLiteral("Fahrwerk");
    // On acceptance the project takes the entered name. The empty group takes the same name, the
    // project becomes active, and the personality is activated, as the status text shows.
    IntfRef<IProject> p = m_services->NewProject(a);
    QVERIFY(p);
    QCOMPARE(p->DisplayName(), QStringLiteral("Fahrwerk"));
    QCOMPARE(group->Name(), QStringLiteral("Fahrwerk"));
    QCOMPARE(m_services->GetActiveProject(), p);
    QCOMPARE(m_services->PersonalityStatusText(), QStringLiteral("vizo    "));

    window.name = QStringLiteral("Greifer");
    // A second project does not rename the group but does become the active project.
    IntfRef<IProject> q = m_services->NewProject(a);
    QCOMPARE(group->Name(), QStringLiteral("Fahrwerk"));
    QCOMPARE(m_services->GetActiveProject(), q);

    // The window is detached and all project references dropped before the group is released.
    // Afterwards the services report no active project.
    m_services->SetMainWindow(nullptr);
    p = q = nullptr;
    group->Release();
    QCOMPARE(m_services->GetActiveProject().get(), nullptr);
}

void TestPersonalities::openProjectReadsIntoGroup()
{
    TTestPersonality* a = Create(QStringLiteral("vizo"), TestIdA);
    TProjectGroup* group = new TProjectGroup;
    SetProjectGroup(group);
    const QString tpr = m_root + QStringLiteral("/g.tpr");
    // A minimal group file whose ActiveProject attribute names its only project.
    WriteText(tpr, "<ProjectGroup ActiveProject=\"Eins\"><Projects><Project Name=\"Eins\"/></Projects></ProjectGroup>");
    // OpenProject reads the file into the current group and records its file name. It takes the
    // active project from the attribute and activates the personality that opened it.
    a->OpenProject(tpr);
    QCOMPARE(group->FileName(), tpr);
    QCOMPARE(group->ActiveProject()->DisplayName(), QStringLiteral("Eins"));
    QCOMPARE(ActivePersonality(), a);
    group->Release();
}

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestPersonalities)
#include "tst_personalities.moc"
