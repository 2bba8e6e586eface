/*
 * Checks the IDE services object and the reading and writing of the options file. The areas
 * covered are folders derived from the application folder and a settings environment variable,
 * expanding and contracting $(NAME) macros, mapping project file extensions to personalities, and
 * finding numbered history backups. It also checks that forwarding calls without a main window
 * return false or null. Errors while reading or writing the options are captured by a scripted
 * prompt, so each test can count how many were reported. Tests share only the temporary root and
 * the environment variable set in initTestCase.
 */
#include "Utils/Exceptions.h"
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/PageIntf.h"
#include "Core/ProjectMan.h"
#include "../common/TestPersonality.h"
#include "Utils/Utils.h"
#include "../common/ScriptedPrompt.h"
#include "../common/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// A project whose group file lies in dir.
struct TProjectIn {
    // The group is created here and freed through Release in the destructor, not with delete.
    TProjectGroup* group = new TProjectGroup;
    IntfRef<IProject> project;
    explicit TProjectIn(const QString& dir, TPersonality* personality)
    {
        // The group file decides the project folder, so $(PROJECT) stands for dir.
        group->SetFileName(dir + QStringLiteral("/group.tpr"));
        project = group->NewProject(personality);
    }
    ~TProjectIn()
    {
        // The project reference is dropped before the group is released, so it is not held past
        // the group that made it.
        project = nullptr;
        group->Release();
    }
};

struct THistory : IHistoryFileTarget {
    QMap<int, QString> found;
    // Keyed by backup number, so results come out sorted by number, and a repeated number keeps
    // the last file name.
    void AddHistoryFile(const QString& fileName, int number) override { found.insert(number, fileName); }
};

} // namespace

class TestServices : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_root;
    // The application folder is bin below the root, so the root folder is its parent.
    QString AppDir() const { return m_root.path() + QStringLiteral("/bin"); }

private slots:
    void initTestCase()
    {
        // Set before any services object is created, so each one takes root/settings as its
        // settings folder.
        qputenv("VELTORA_SETTINGS_DIR", m_root.filePath(QStringLiteral("settings")).toUtf8());
    }

    void folders()
    {
        TIDEOptions options;
        // The trailing slash is dropped: GetAppDir returns the folder without it.
        TIDEServices s(AppDir() + QLatin1Char('/'), &options);
        QCOMPARE(s.GetAppDir(), AppDir());
        QCOMPARE(s.GetRootDir(), m_root.path());
        QCOMPARE(s.GetSettingsDir(), m_root.filePath(QStringLiteral("settings")));
        QCOMPARE(s.GetRegistryKey(), QStringLiteral("\\Software\\Tamberlo\\Veltora\\1.0"));
        QCOMPARE(s.GetMaxHistoryBackups(), 15);
        TIDEServices explicitDir(AppDir(), &options, QStringLiteral("/x/y/"));
        // An explicit settings folder takes precedence over the environment variable, and its
        // trailing slash is dropped as well.
        QCOMPARE(explicitDir.GetSettingsDir(), QStringLiteral("/x/y"));
        const QByteArray saved = qgetenv("VELTORA_SETTINGS_DIR");
        qunsetenv("VELTORA_SETTINGS_DIR");
        QVERIFY(TIDEServices::DefaultSettingsDir(AppDir()).endsWith(QStringLiteral("/Veltora")));
        // The variable is restored so that later tests keep writing into the temporary settings
        // folder.
        qputenv("VELTORA_SETTINGS_DIR", saved);
    }

    void expandMacros_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // ROOT stands for the test's root folder, PROJ for /proj.
        QTest::newRow("first root only") << "$(root)/a;$(Root)/b" << "ROOT/a;$(Root)/b";
        QTest::newRow("undefined") << "$(NOPE)/x" << "$(NOPE)/x";
        // VIZO is defined with backslashes and a trailing backslash; the expansion uses forward
        // slashes and drops that trailing separator.
        QTest::newRow("nested in root") << "$(VIZO)/vizolib/include" << "ROOT/vizo/vizolib/include";
        QTest::newRow("name ignores case") << "$(nqc)/inc" << "ROOT/nqc/inc";
        QTest::newRow("project") << "$(PROJECT)/src/a.cc" << "PROJ/src/a.cc";
        // "nqc" was set after "NQC", and both rows expand to ROOT/nqc, so the later value is the
        // one used.
        QTest::newRow("each macro once") << "$(NQC);$(NQC)" << "ROOT/nqc;$(NQC)";
    }

    void expandMacros()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        TIDEOptions options;
        TIDEServices s(AppDir(), &options);
        s.SetMacro(QStringLiteral("VIZO"), QStringLiteral("$(ROOT)\\vizo\\"));
        s.SetMacro(QStringLiteral("NQC"), QStringLiteral("$(ROOT)/old"));
        s.SetMacro(QStringLiteral("nqc"), QStringLiteral("$(ROOT)/nqc"));
        QCOMPARE(s.Macros().size(), 4);
        TTestPersonality personality(QStringLiteral("Test"), TestIdA);
        TProjectIn p(QStringLiteral("/proj"), &personality);
        // Replaces the placeholders with the real folders before comparing.
        expected.replace(QStringLiteral("ROOT"), m_root.path()).replace(QStringLiteral("PROJ"), QStringLiteral("/proj"));
        QCOMPARE(s.ExpandMacros(text, p.project.get()), expected);
    }

    void contractMacros()
    {
        TIDEOptions options;
        TIDEServices s(AppDir(), &options);
        s.SetMacro(QStringLiteral("VIZO"), QStringLiteral("$(ROOT)/vizo"));
        const QString root = m_root.path();
        // The more specific macro wins: VIZO is used rather than ROOT.
        QCOMPARE(s.ContractMacros(root + QStringLiteral("/vizo/lib"), nullptr), QStringLiteral("$(VIZO)/lib"));
        QCOMPARE(s.ContractMacros(root + QStringLiteral("/avr/bin"), nullptr), QStringLiteral("$(ROOT)/avr/bin"));
        TTestPersonality personality(QStringLiteral("Test"), TestIdA);
        TProjectIn p(QStringLiteral("/home/p"), &personality);
        QCOMPARE(s.ContractMacros(QStringLiteral("/home/p/inc"), p.project.get()), QStringLiteral("$(PROJECT)/inc"));
        // $(PROJECT) is used only at a folder boundary; /home/px merely shares its first
        // characters with /home/p and stays as it is.
        QCOMPARE(s.ContractMacros(QStringLiteral("/home/px/inc"), p.project.get()), QStringLiteral("/home/px/inc"));
        // What is contracted expands back.
        QCOMPARE(s.ExpandMacros(s.ContractMacros(root + QStringLiteral("/vizo/lib"), nullptr), nullptr),
                 root + QStringLiteral("/vizo/lib"));
        s.RemoveMacro(QStringLiteral("vizo"));
        // Removal ignores case, and removing a macro that is already gone does nothing.
        s.RemoveMacro(QStringLiteral("vizo"));
        QVERIFY(s.Macros().isEmpty());
    }

    void projectFileExts()
    {
        TIDEOptions options;
        TIDEServices s(AppDir(), &options);
        QCOMPARE(s.GetProjectFileFilter(),
                 QStringLiteral("Alle Projekte|*.tpr|Veltora-Projektgruppe (*.tpr)|*.tpr"));
        auto* nqc = CreatePersonality<TTestPersonality>(QStringLiteral("Nqc"), TestIdA);
        auto* nxc = CreatePersonality<TTestPersonality>(QStringLiteral("NXC"), TestIdB);
        s.RegisterProjectFileExt(QStringLiteral("NQC Quelltext"), QStringLiteral("nqc"), nqc);
        s.RegisterProjectFileExt(QStringLiteral("NXC Quelltext"), QStringLiteral("nxc"), nxc);
        // Entries are description|pattern pairs. "Alle Projekte" lists every extension, in the
        // order they were registered.
        QCOMPARE(s.GetProjectFileFilter(),
                 QStringLiteral("Alle Projekte|*.tpr;*.nqc;*.nxc|Veltora-Projektgruppe (*.tpr)|*.tpr"
                                "|NQC Quelltext (*.nqc)|*.nqc|NXC Quelltext (*.nxc)|*.nxc"));
        // Looking up an extension ignores case.
        QCOMPARE(s.FindPersonalityByProjectExt(QStringLiteral("NXC")).get(), static_cast<IPersonality*>(nxc));
        QCOMPARE(s.FindPersonalityByProjectExt(QStringLiteral("Nqc")).get(), static_cast<IPersonality*>(nqc));
        delete nqc;
        // Deleting a personality removes its extension from the registry, so the lookup finds
        // nothing.
        QVERIFY(!s.FindPersonalityByProjectExt(QStringLiteral("nqc"))); // no longer registered
        QVERIFY(!s.FindPersonalityByProjectExt(QStringLiteral("cc")));
        FreePersonalities();
    }

    void historyFiles()
    {
        TIDEOptions options;
        TIDEServices s(AppDir(), &options);
        const QString file = m_root.filePath(QStringLiteral("src/a.cc"));
        // Backups lie in a .history folder beside the file, under the file's own name.
        QCOMPARE(s.GetHistoryBase(file), m_root.filePath(QStringLiteral("src/.history/a.cc")));
        const QString base = s.GetHistoryBase(file);
        // Only .~N~ with a positive integer N counts. Zero, negative or non-numeric numbers, an
        // empty number and a missing closing ~ are skipped.
        for (const char* ext : {".~1~", ".~12~", ".~0~", ".~x~", ".~~", ".~-3~", ".~2"})
            WriteText(base + QLatin1String(ext), "x");
        WriteText(m_root.filePath(QStringLiteral("src/.history/b.cc.~4~")), "x");
        // A folder whose name looks like a backup is skipped, and so is b.cc.~4~, which belongs to
        // another file.
        QDir().mkpath(base + QStringLiteral(".~3~"));
        THistory h;
        s.EnumHistoryFiles(file, &h);
        QCOMPARE(h.found.keys(), QList<int>({1, 12}));
        QCOMPARE(h.found.value(12), base + QStringLiteral(".~12~"));
    }

    void forwardingWithoutMainWindow()
    {
        TIDEOptions options;
        TIDEServices s(AppDir(), &options);
        // Without a main window, each forwarding call returns false or null; UpdateEditorOptions
        // only has to return.
        QVERIFY(!s.OpenProjectGroup(QString()));
        QVERIFY(!s.SaveAll());
        QVERIFY(!s.CloseAll());
        QVERIFY(!s.NewProjectFile(QStringLiteral(".cc")));
        QVERIFY(!s.GetPageManager());
        QVERIFY(!s.GetActiveProject());
        QString name;
        QVERIFY(!s.ShowNewProjectDialog(name));
        s.UpdateEditorOptions();
    }

    void configRoundTrip()
    {
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("new/folder"));
        TIDEOptions a;
        a.Options().SetValue(QStringLiteral("Editor.ErrorInsight"), true);
        a.Options().SetValue(QStringLiteral("Editor.TabWidth"), 4);
        a.Options().SetValue(QStringLiteral("Editor.FontName"), QStringLiteral("Courier New"));
        // Setting values marks the options as modified, and writing them clears the flag.
        QVERIFY(a.Modified());
        WriteIDEOptions(a, settings); // creates the folder
        QVERIFY(!a.Modified());
        const QByteArray bytes = ReadFileBytes(ConfigFileName(settings));
        QVERIFY(bytes.startsWith("<?xml version=\"1.0\""));
        QVERIFY(bytes.contains("<IDEOptions xmlns=\"http://www.tamberlo.de/Veltora/IDEOptions\">\n"));
        QVERIFY2(bytes.contains("<Option Name=\"Editor.TabWidth\">4</Option>"), bytes.constData());

        TScriptedPrompt prompt;
        TIDEOptions b;
        ReadIDEOptions(b, settings);
        QVERIFY(prompt.errors.isEmpty());
        QVERIFY(!b.Modified());
        QCOMPARE(b.Options().ReadBool(QStringLiteral("Editor.ErrorInsight"), false), true);
        QCOMPARE(b.Options().ReadInteger(QStringLiteral("Editor.TabWidth"), 0), 4);
        // Options read back serialize to exactly the bytes that were written.
        QCOMPARE(b.ToXml(), bytes);

        // Unchanged options are not written again: the time stamp stays.
        const QDateTime stamp = QFileInfo(ConfigFileName(settings)).lastModified();
        // The pause makes a rewrite change the modification time, so the equal time stamp below
        // shows that no write happened.
        QThread::msleep(20);
        // The string "4" counts as the same value as the integer 4, so the options stay
        // unmodified.
        b.Options().SetValue(QStringLiteral("Editor.TabWidth"), QStringLiteral("4"));
        WriteIDEOptions(b, settings);
        QCOMPARE(QFileInfo(ConfigFileName(settings)).lastModified(), stamp);
    }

    void configRootForms_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("value");
        QTest::newRow("root") << QByteArray("<IDEOptions><Options><Option Name=\"K\">v</Option></Options></IDEOptions>") << "v";
        // Element names are matched regardless of case.
        QTest::newRow("root any case") << QByteArray("<ideoptions><options><option Name=\"K\">w</option></options></ideoptions>") << "w";
        // The root element may also sit one level below another element.
        QTest::newRow("child root") << QByteArray("<Settings><IDEOptions><Options><Option Name=\"K\">c</Option></Options></IDEOptions></Settings>") << "c";
        // Namespace prefixes are ignored when matching element names.
        QTest::newRow("namespaced") << QByteArray("<x:IDEOptions xmlns:x=\"urn:a\"><x:Options><x:Option Name=\"K\">n</x:Option></x:Options></x:IDEOptions>") << "n";
    }

    void configRootForms()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, value);
        QTemporaryDir dir;
        WriteText(ConfigFileName(dir.path()), xml);
        TScriptedPrompt prompt;
        TIDEOptions o;
        ReadIDEOptions(o, dir.path());
        QVERIFY2(prompt.errors.isEmpty(), qPrintable(prompt.errors.join('\n')));
        QCOMPARE(o.Options().ReadString(QStringLiteral("K"), {}), value);
    }

    void badConfig_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not xml") << QByteArray("this is not xml");
        QTest::newRow("truncated") << QByteArray("<IDEOptions><Options><Option Name=\"K\">v</Opt");
        QTest::newRow("foreign root") << QByteArray("<html><body/></html>");
        // Each of these delayed every start by more than half a minute.
        QTest::newRow("100000 nested elements") << "<IDEOptions><Options>" + QByteArray("<b>").repeated(100000)
                                                       + QByteArray("</b>").repeated(100000) + "</Options></IDEOptions>";
        QByteArray attributes = "<IDEOptions><Options><Option";
        for (int i = 0; i < 200000; ++i)
            attributes += " a" + QByteArray::number(i) + "=\"\"";
        QTest::newRow("200000 attributes") << attributes + "/></Options></IDEOptions>";
    }

    void badConfig()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString file = ConfigFileName(dir.path());
        WriteText(file, content);
        TScriptedPrompt prompt;
        TIDEOptions o;
        ReadIDEOptions(o, dir.path());
        // A bad file is reported once, names Config.xml, and leaves the options empty and
        // unmodified.
        QCOMPARE(prompt.errors.size(), 1);
        QVERIFY(prompt.errors.first().contains(QStringLiteral("Config.xml")));
        QCOMPARE(o.Options().Count(), 0);
        QVERIFY(!o.Modified());

        WriteIDEOptions(o, dir.path()); // nothing changed: the file stays
        QCOMPARE(ReadFileBytes(file), content);

        o.Options().SetValue(QStringLiteral("K"), 1);
        WriteIDEOptions(o, dir.path()); // changed: written, the unreadable one kept aside
        // The unreadable original is kept as Config.xml.bak before the new file replaces it.
        QCOMPARE(ReadFileBytes(file + QStringLiteral(".bak")), content);
        TIDEOptions again;
        ReadIDEOptions(again, dir.path());
        QCOMPARE(again.Options().ReadInteger(QStringLiteral("K"), 0), 1);
        // Reading the newly written file reports no further error, so the count stays at 1.
        QCOMPARE(prompt.errors.size(), 1);
    }

    void unwritableConfigIsReported()
    {
        QTemporaryDir dir;
        const QString blocker = dir.filePath(QStringLiteral("file"));
        WriteText(blocker, "x");
        TScriptedPrompt prompt;
        TIDEOptions o;
        o.Options().SetValue(QStringLiteral("K"), 1);
        // A folder cannot be created below a regular file, so the write fails.
        WriteIDEOptions(o, blocker + QStringLiteral("/sub")); // a folder below a file
        QCOMPARE(prompt.errors.size(), 1);
        // The failure is reported once and the options stay modified, so a later write will try
        // again.
        QVERIFY(o.Modified());
    }
};

// Runs the tests without creating a GUI application object.
QTEST_GUILESS_MAIN(TestServices)
#include "tst_services.moc"
