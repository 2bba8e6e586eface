// The NQC and NXC personalities in the real main window: what they add to
// menus and tool bars and take away again, the new-project command, opening
// ".nqc"/".nxc" files as projects, the syntax check, the transfer and
// firmware commands (against a fake tool: there is no brick), the options
// pages, the folder-list editor, and the code explorer that the parser
// services reset.

#include "../common/BrickTestEnv.h"
#include "../common/ChildProcesses.h"
#include "../common/FakeTool.h"
#include "../common/MessageDump.h"

#include "Completion/CompletionController.h"
#include "DockTools/FrmCodeExplorer.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"
#include "DockTools/FrmProjectMan.h"
#include "Personalities/Brick/BrickView.h"
#include "Personalities/Common/FrmDirectoryEditor.h"
#include "Personalities/Brick/Core/BrickLink.h"
#include "Personalities/nqc/FrmNqcFirmwareDownload.h"
#include "Personalities/nqc/FrmeNqcEnvironmentOptions.h"
#include "Personalities/nxc/Core/NxcCompiler.h"
#include "Personalities/nxc/FrmeNxcEnvironmentOptions.h"
#include "Utils/Utils.h"

#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QDomDocument>
#include <QListWidget>
#include <QMenu>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include "../common/FlowWait.h"
#include <QDockWidget>
#include <QtTest>

namespace {

// Object names of a menu item's children in menu order, skipping separators. Tests compare whole
// lists, so both order and count matter.
QStringList MenuNames(TMenuItem* parent)
{
    QStringList names;
    for (TMenuItem* item : parent->Items())
        if (!item->isSeparator())
            names << item->objectName();
    return names;
}

// Names of the bar's visible, non-separator actions. A null bar gives an empty list, and a hidden
// action is left out as if it had been removed.
QStringList ToolBarButtons(QToolBar* bar)
{
    QStringList names;
    if (bar)
        for (QAction* a : bar->actions())
            if (!a->isSeparator() && a->isVisible())
                names << a->objectName();
    return names;
}

// Delivers the pending deleteLater requests first, then the other events. Tool bars removed on
// deactivation are really gone only after this, which is what QPointer checks need.
void ProcessDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

// init builds a fresh TBrickTestEnv for each test, and cleanup drops it together with the fake
// tools and the static browse hooks. No test sees another test's window, options or dialog stubs.
class TestBrickUi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void registersByFolder();
    void installUI();
    void activationAddsAndDeactivationRemoves();
    void actionsFollowTheUpdateRules();
    void newProject_data();
    void newProject();
    void openingASourceFile();
    void openingAnotherProjectAsksForEdits_data();
    void openingAnotherProjectAsksForEdits();
    void frameGroupCanBeSaved();
    void frameGroupWithASecondProjectAsksToBeSaved();
    void compileDuringTheBackgroundCheck();
    void newerCheckSupersedesOlder();
    void compileNeedsASourcePage_data();
    void compileNeedsASourcePage();
    void addFileOffersOwnKindsFirst_data();
    void addFileOffersOwnKindsFirst();
    void syntaxCheck();
    void syntaxCheckFailureIsReported();
    void transferNqc();
    void transferNxc();
    void progressWindow();
    void messageWindowsShareTheBottom();
    void transferCancelSaysSo();
    void firmware();
    void settingsMigration_data();
    void settingsMigration();
    void environmentPages();
    void nxcPageKeepsForeignPort();
    void directoryEditor();
    void codeExplorer();
    void completionInTheWindow_data();
    void completionInTheWindow();

private:
    // A fake tool in the personality's compiler folder.
    TFakeTool* FakeTool(TBrickPersonality* p, const QString& name);
    // A project of p with one saved source file, active and open.
    IntfRef<IFilePage> OpenProject(TBrickPersonality* p, const QString& fileName, const QByteArray& text);

    // A settings folder for the whole run; initTestCase points VELTORA_SETTINGS_DIR at it.
    QTemporaryDir m_settings;
    // Recreated by init for every test function and every data row.
    std::unique_ptr<TBrickTestEnv> m_env;
    // Owned here, so the tools' folders stay until cleanup. unique_ptr keeps the pointers returned
    // by FakeTool valid when the vector grows.
    std::vector<std::unique_ptr<TFakeTool>> m_tools;
};

void TestBrickUi::initTestCase()
{
    // Set once, before init builds the first environment.
    qputenv("VELTORA_SETTINGS_DIR", m_settings.path().toUtf8());
}

void TestBrickUi::init()
{
    m_env = std::make_unique<TBrickTestEnv>();
}

void TestBrickUi::cleanup()
{
    // The environment goes before the tools, so the window is gone before the folders named in its
    // options disappear.
    m_env.reset();
    m_tools.clear();
    // Some tests replace these static hooks. Resetting them keeps a stubbed dialog from reaching a
    // later test.
    TFormDirectoryEditor::BrowseFolder = nullptr;
    TFrameBrickEnvironmentOptions::BrowseDirectory = nullptr;
    TFrameBrickEnvironmentOptions::BrowseFile = nullptr;
}

// Creates a fake tool under "<env folder>/tools/<name>" and points the personality's
// CompilerDirectory option at it, so later checks and compiles of p find that tool. The returned
// pointer stays owned by m_tools and is valid until cleanup.
TFakeTool* TestBrickUi::FakeTool(TBrickPersonality* p, const QString& name)
{
    m_tools.push_back(std::make_unique<TFakeTool>(m_env->Dir() + QStringLiteral("/tools/") + name, name));
    p->Options().SetValue(QStringLiteral("CompilerDirectory"), m_tools.back()->Dir());
    return m_tools.back().get();
}

// Writes the source into the environment's folder and opens it through OpenProjectGroup, as File >
// Open does. As openingASourceFile shows, this builds a group around the file and makes its page
// the active one.
IntfRef<IFilePage> TestBrickUi::OpenProject(TBrickPersonality* p, const QString& fileName, const QByteArray& text)
{
    const QString path = m_env->Dir() + QLatin1Char('/') + fileName;
    WriteText(path, text);
    m_env->window->OpenProjectGroup(path);
    return IntfRef<IFilePage>(m_env->ActivePage());
}

// ------------------------------------------------------------ registration and menus

void TestBrickUi::registersByFolder()
{
    // The default environment registers both personalities in the order Nqc, NXC. The names differ
    // in case and are compared exactly.
    QCOMPARE(PersonalityCount(), 2);
    QCOMPARE(PersonalityAt(0)->Name(), QStringLiteral("Nqc"));
    QCOMPARE(PersonalityAt(1)->Name(), QStringLiteral("NXC"));
    // The old window goes first, so its personalities are gone before the new environment with
    // only "nxc" is counted.
    m_env.reset();
    m_env = std::make_unique<TBrickTestEnv>(QStringList{QStringLiteral("nxc")});
    QCOMPARE(PersonalityCount(), 1);
    QCOMPARE(PersonalityAt(0)->GetId(), TPersonalityNxc::Id());
}

// Checks what installing adds before any project is active. The New submenu gains two entries
// right after the generic one, $(NQC) and $(NXC) expand to folders under the environment's root,
// and the project extension lookup ignores case ("NQC", "nxc"). Filter strings are
// "description|mask" pairs joined by "|". It also checks NQC's default options and that NXC has
// exactly three options.
void TestBrickUi::installUI()
{
    TMainMenu* menu = m_env->window->MainMenu();
    // Only the first three entries are pinned; later entries of the submenu are free.
    QCOMPARE(MenuNames(menu->FindItem(QStringLiteral("MenuFileNew"))).mid(0, 3),
             (QStringList{"MenuFileNewProject", "MenuFileNewNqcProject", "MenuFileNewNxcProject"}));
    QAction* nqcNew = m_env->Action(QStringLiteral("ActionFileNewNqcProject"));
    QVERIFY(nqcNew);
    QCOMPARE(nqcNew->text(), QStringLiteral("NQC-Projekt"));
    QCOMPARE(nqcNew->toolTip(), QStringLiteral("Neues NQC-Projekt erstellen"));
    QCOMPARE(m_env->Action(QStringLiteral("ActionFileNewNxcProject"))->toolTip(),
             QStringLiteral("Neues NXC-Projekt erstellen"));

    // No project is given: plain macro expansion.
    QCOMPARE(m_env->services->ExpandMacros(QStringLiteral("$(NQC)/x.nqh"), nullptr), m_env->Root() + "/nqc/x.nqh");
    QCOMPARE(m_env->services->ExpandMacros(QStringLiteral("$(NXC)"), nullptr), m_env->Root() + "/nxc");
    QCOMPARE(m_env->services->FindPersonalityByProjectExt(QStringLiteral("NQC")).get(),
             static_cast<IPersonality*>(m_env->Nqc()));
    QCOMPARE(m_env->services->FindPersonalityByProjectExt(QStringLiteral("nxc")).get(),
             static_cast<IPersonality*>(m_env->Nxc()));

    QString masks, ext, filter;
    m_env->Nqc()->GetFileFilter(masks, ext, filter);
    QCOMPARE(masks, QStringLiteral("*.nqc;*.nqh"));
    QCOMPARE(ext, QStringLiteral("nqc"));
    QCOMPARE(filter, QStringLiteral("NQC-Quelldatei (*.nqc)|*.nqc|NQC-Headerdatei (*.nqh)|*.nqh"));
    m_env->Nxc()->GetFileFilter(masks, ext, filter);
    QCOMPARE(filter, QStringLiteral("NXC-Quelldatei (*.nxc)|*.nxc"));

    const TOptionList& o = m_env->Nqc()->Options();
    QCOMPARE(o.ReadString("Port", ""), QStringLiteral("USB"));
    QCOMPARE(o.ReadString("IncludeDirectories", ""), QStringLiteral("$(NQC)"));
    QCOMPARE(o.ReadString("CompilerDirectory", ""), QStringLiteral("$(NQC)"));
    QCOMPARE(o.ReadString("Firmware", ""), QStringLiteral("$(NQC)/FIRM0328.LGO"));
    QCOMPARE(o.ReadString("RCX", ""), QStringLiteral("RCX2"));
    // Read with the default false, so a true result proves the stored value.
    QCOMPARE(o.ReadBool("FastFirm", false), true);
    // Read with the default true, so a false result proves that the option is stored as false
    // rather than missing.
    QCOMPARE(o.ReadBool("CodeParser", true), false);
    const TOptionList& x = m_env->Nxc()->Options();
    QCOMPARE(x.Count(), 3);
    QCOMPARE(x.ReadString("CompilerDirectory", ""), QStringLiteral("$(NXC)"));

    QStringList dirs;
    m_env->Nqc()->GetIncludeDirs(dirs, nullptr);
    // With no project, the entries stay unexpanded: the option's "$(NQC)" and a second entry,
    // "$(NQC)/nqc".
    QCOMPARE(dirs, (QStringList{"$(NQC)", "$(NQC)/nqc"}));
}

// Takes a snapshot of the Project menu and the compile tool bar with no project active, then
// activates an NQC project, then an NXC one, then none. Each switch takes away the previous
// personality's entries and adds its own, and the last state must equal the snapshot. The NQC bar
// is held in a QPointer, so its deletion becomes visible after ProcessDeletes.
void TestBrickUi::activationAddsAndDeactivationRemoves()
{
    TMainMenu* menu = m_env->window->MainMenu();
    TMenuItem* project = menu->FindItem(QStringLiteral("MenuProject"));
    TMenuServices* ms = m_env->window->MenuServices();
    const QStringList projectMenu = MenuNames(project);
    const QStringList compileButtons = ToolBarButtons(ms->FindToolBar("ToolBarCompile"));

    IntfRef<IProject> nqcProject = m_env->group->NewProject(m_env->Nqc());
    m_env->group->SetActiveProject(nqcProject.get());
    QCOMPARE(MenuNames(project),
             (QStringList{"MenuProjectCompileProject", "MenuProjectBuildProject", "MenuProjectDownloadNqcProject",
                          "MenuProjectDownloadNqcFirmware", "MenuProjectOptions"}));
    // While an NQC project is active, Build and Options stay in the menu list but their actions
    // are hidden.
    QVERIFY(ms->IsActionHidden("ActionProjectBuildProject"));
    QVERIFY(ms->IsActionHidden("ActionProjectOptions"));
    QAction* download = m_env->Action("ActionProjectDownloadvizoProject");
    QVERIFY(download);
    QCOMPARE(download->text(), QStringLiteral("Projekt ü&bertragen"));
    QCOMPARE(download->toolTip(), QStringLiteral("Projekt übertragen"));
    QCOMPARE(download->shortcut(), QKeySequence(Qt::Key_F9));
    // The download icon is the view's first image plus one.
    QCOMPARE(download->property("imageIndex").toInt(), TBrickView::Of(m_env->Nqc())->FirstImage() + 1);
    QCOMPARE(m_env->Action("ActionProjectDownloadFirmware")->text(), QStringLiteral("&Firmware übertragen"));
    QCOMPARE(ToolBarButtons(ms->FindToolBar("ToolBarCompile")),
             (QStringList{"ToolBarButtonCompileCompileProject", "ToolBarCompileNqcDownload"}));
    QPointer<QToolBar> nqcBar = ms->FindToolBar("ToolBarNqc");
    QVERIFY(nqcBar);
    QCOMPARE(nqcBar->windowTitle(), QStringLiteral("NQC"));
    QCOMPARE(ToolBarButtons(nqcBar), QStringList{"ToolButtonProjectOptionvizoMasterSlave"});

    // Another kind of project: the RCX's entries go, the NXT's come.
    IntfRef<IProject> nxcProject = m_env->group->NewProject(m_env->Nxc());
    m_env->group->SetActiveProject(nxcProject.get());
    // The removed bar is deleted through deleteLater, so pending deletes must run before the
    // QPointer reads null.
    ProcessDeletes();
    QVERIFY(!nqcBar);
    QVERIFY(!ms->FindToolBar("ToolBarNqc"));
    QCOMPARE(MenuNames(project),
             (QStringList{"MenuProjectCompileProject", "MenuProjectBuildProject", "MenuProjectDownloadNxcProject",
                          "MenuProjectOptions"}));
    QCOMPARE(ToolBarButtons(ms->FindToolBar("ToolBarCompile")),
             (QStringList{"ToolBarButtonCompileCompileProject", "ToolBarCompileNxcDownload"}));
    QToolBar* nxcBar = ms->FindToolBar("ToolBarNxc");
    QVERIFY(nxcBar);
    QCOMPARE(nxcBar->windowTitle(), QStringLiteral("NXC"));
    // NXC adds its own bar, but without buttons.
    QVERIFY(nxcBar->actions().isEmpty());
    // The firmware action exists only for NQC and goes with the switch.
    QVERIFY(!m_env->Action("ActionProjectDownloadFirmware"));

    // No active project: everything returns to the snapshot, and the hidden Build action becomes
    // visible again.
    m_env->group->SetActiveProject(nullptr);
    ProcessDeletes();
    QCOMPARE(MenuNames(project), projectMenu);
    QCOMPARE(ToolBarButtons(ms->FindToolBar("ToolBarCompile")), compileButtons);
    QVERIFY(!ms->FindToolBar("ToolBarNxc"));
    QVERIFY(!ms->IsActionHidden("ActionProjectBuildProject"));
    QVERIFY(m_env->Action("ActionProjectBuildProject")->isVisible());
    QVERIFY(!m_env->Action("ActionProjectDownloadvizoProject"));
}

// Download and firmware are enabled only while Port is set. UpdateActions applies the rules at
// once. After Port is set again, only user input makes the rules run, and they may run later,
// hence QTRY_VERIFY.
void TestBrickUi::actionsFollowTheUpdateRules()
{
    IntfRef<IProject> project = m_env->group->NewProject(m_env->Nqc());
    m_env->group->SetActiveProject(project.get());
    QAction* download = m_env->Action("ActionProjectDownloadvizoProject");
    QAction* firmware = m_env->Action("ActionProjectDownloadFirmware");
    QVERIFY(download->isEnabled());
    QVERIFY(firmware->isEnabled());
    m_env->Nqc()->Options().SetValue("Port", QString());
    m_env->Nqc()->UpdateActions();
    QVERIFY(!download->isEnabled());
    QVERIFY(!firmware->isEnabled());
    // User input lets the rules run again.
    m_env->Nqc()->Options().SetValue("Port", QStringLiteral("COM2"));
    // A Shift press changes no content and serves only as an input event.
    QTest::keyClick(m_env->window.get(), Qt::Key_Shift);
    QTRY_VERIFY(download->isEnabled());
    QVERIFY(firmware->isEnabled());
}

// ------------------------------------------------------------ projects

void TestBrickUi::newProject_data()
{
    QTest::addColumn<bool>("nxc");
    QTest::newRow("NQC") << false;
    QTest::newRow("NXC") << true;
}

// Answers the new-project dialog with "robot" and triggers the personality's New action. The
// result is an unsaved group "<NQC|NXC>-Projekt.tpr" with one project "robot", whose single file
// comes from the template and is modified. A syntax check of the page starts, and closing asks
// nothing because the group is not persistent.
void TestBrickUi::newProject()
{
    QFETCH(bool, nxc);
    TBrickPersonality* p = nxc ? static_cast<TBrickPersonality*>(m_env->Nxc()) : m_env->Nqc();
    const QString ext = nxc ? QStringLiteral("nxc") : QStringLiteral("nqc");
    TFakeTool* tool = FakeTool(p, nxc ? QStringLiteral("nbc") : QStringLiteral("nqc"));
    TParserServices* parser = m_env->Parser();
    const int checks = parser->CheckCount();

    // A static answer for the dialog that the action opens, so it must be set before the trigger.
    TBrickTestEnv::AnswerNewProjectDialog(QStringLiteral("robot"));
    m_env->Action(nxc ? "ActionFileNewNxcProject" : "ActionFileNewNqcProject")->trigger();

    TProjectGroup* group = m_env->group;
    QCOMPARE(group->FileName(), (nxc ? QStringLiteral("NXC") : QStringLiteral("NQC")) + "-Projekt.tpr");
    QVERIFY(!group->Modified());
    QVERIFY(!group->Persistent());
    QCOMPARE(group->ProjectCount(), 1);
    IntfRef<IProject> project = group->ActiveProject();
    QCOMPARE(project->Personality().get(), static_cast<IPersonality*>(p));
    QCOMPARE(project->DisplayName(), QStringLiteral("robot"));
    QVERIFY(!project->Persistent());
    QCOMPARE(project->Options().ReadString("Defines", ""), nxc ? QStringLiteral("NXC") : QStringLiteral("NQC"));
    QCOMPARE(project->FileCount(), 1);
    QCOMPARE(project->GetFile(0)->FileName(), "robot." + ext);
    QCOMPARE(project->GetFile(0)->Comments(), QStringList{"Hauptprogramm"});

    TFilePage* page = m_env->ActivePage();
    QVERIFY(page);
    QCOMPARE(page->GetFile(), project->GetFile(0).get());
    QVERIFY(page->GetModified());
    const QString text = page->Frame()->Editor()->text();
    // The template's length is pinned at 73 characters. The editor text is compared without \r, so
    // line ends do not matter.
    QCOMPARE(TBrickPersonality::ProgramTemplate().size(), 73);
    QCOMPARE(QString(text).remove(QLatin1Char('\r')), TBrickPersonality::ProgramTemplate());
    if (nxc)
        QCOMPARE(QPoint(page->Frame()->GetCaretX(), page->Frame()->GetCaretY()), QPoint(4, 4));
    // The project asked for a check of the page: its copy went to the tool.
    QCOMPARE(parser->CheckCount(), checks + 1);
    // The check runs on, so the test waits for its end before reading the tool's calls.
    QTRY_VERIFY(!p->CheckRunning());
    QCOMPARE(tool->Calls().size(), 1);
    // The first element of each recorded call is the folder the tool ran in, the last is the file
    // it was given: the temporary copy "rbtmp.<ext>".
    QCOMPARE(tool->Calls().first().last(), "rbtmp." + ext);
    // It lies in the program run's own folder, not in the shared one.
    QCOMPARE(tool->Calls().first().first(), PrivateTempDir());
    QCOMPARE(p->SyntaxCheckFile(), PrivateTempDir() + "/rbtmp." + ext);
    // The temporary copy is deleted after the check.
    QVERIFY(!QFile::exists(p->SyntaxCheckFile()));
    // Nothing to save for the group.
    QVERIFY(m_env->window->SaveProjectGroup(false));
    QVERIFY(m_env->prompt.asked.isEmpty());
}

// Opening a .nqc file builds an unsaved group "NQC-Projekt.tpr" in the same folder, with one
// project named after the file and one open page. While that NQC project is active, OpensAsProject
// is false for another .nqc file, and the call itself adds the file to the project (the file count
// goes to 2, still with one project).
void TestBrickUi::openingASourceFile()
{
    FakeTool(m_env->Nqc(), QStringLiteral("nqc"));
    const QString first = m_env->Dir() + QStringLiteral("/lights.nqc");
    WriteText(first, "task main() {}\n");
    QVERIFY(m_env->window->OpenProjectGroup(first));
    TProjectGroup* group = m_env->group;
    QCOMPARE(group->FileName(), m_env->Dir() + QStringLiteral("/NQC-Projekt.tpr"));
    QVERIFY(!group->Persistent());
    QVERIFY(!group->Modified());
    IntfRef<IProject> project = group->ActiveProject();
    QCOMPARE(project->DisplayName(), QStringLiteral("lights"));
    QVERIFY(!project->Persistent());
    QCOMPARE(project->FileCount(), 1);
    QCOMPARE(m_env->ActivePage()->GetFileName(), first);
    QCOMPARE(m_env->Pages()->GetPageCount(), 1);

    // Another .nqc file while this project is active joins it.
    const QString second = m_env->Dir() + QStringLiteral("/motors.nqc");
    WriteText(second, "task main() {}\n");
    QVERIFY(!m_env->Nqc()->OpensAsProject(second));
    QCOMPARE(project->FileCount(), 2);
    QCOMPARE(group->ProjectCount(), 1);
    // With an NXT project active a .nqc file opens a group of its own.
    IntfRef<IProject> nxc = group->NewProject(m_env->Nxc());
    group->SetActiveProject(nxc.get());
    // With an NXC project active, both personalities answer that the .nqc file opens as a project.
    QVERIFY(m_env->Nqc()->OpensAsProject(second));
    QVERIFY(m_env->Nxc()->OpensAsProject(second));
}

void TestBrickUi::openingAnotherProjectAsksForEdits_data()
{
    // The three answers to the "save changes?" prompt.
    QTest::addColumn<TPromptAnswer>("answer");
    QTest::newRow("save") << TPromptAnswer::Yes;
    QTest::newRow("discard") << TPromptAnswer::No;
    QTest::newRow("cancel") << TPromptAnswer::Cancel;
}

// The group file holds two projects: "licht" (NQC, active) and "motor" (NXC). After "licht.nqc" is
// edited, File > Open of "neu.nxc" replaces the group and asks once about the edit. Yes saves and
// opens, No discards and opens, and Cancel keeps the group, the page and its edit.
void TestBrickUi::openingAnotherProjectAsksForEdits()
{
    QFETCH(TPromptAnswer, answer);
    const QString dir = m_env->Dir();
    WriteText(dir + QStringLiteral("/licht.nqc"), "task main() {}\n");
    WriteText(dir + QStringLiteral("/motor.nxc"), "task main() {}\n");
    WriteText(dir + QStringLiteral("/neu.nxc"), "task main() {}\n");
    const QString tpr = dir + QStringLiteral("/klasse.tpr");
    // The Personality attributes take the ids, so each project is bound to its personality.
    WriteText(tpr, QStringLiteral("<ProjectGroup xmlns=\"http://www.tamberlo.de/xml/projectgroup\" ActiveProject=\"licht\">"
                                  "<Projects><Project Name=\"licht\" Personality=\"%1\"><Files><File Name=\"licht.nqc\"/>"
                                  "</Files></Project><Project Name=\"motor\" Personality=\"%2\"><Files>"
                                  "<File Name=\"motor.nxc\"/></Files></Project></Projects></ProjectGroup>")
                       .arg(TPersonalityNqc::Id(), TPersonalityNxc::Id())
                       .toUtf8());
    QVERIFY(m_env->window->OpenProjectGroup(tpr));
    QCOMPARE(m_env->Pages()->GetPageCount(), 2);
    auto* page = dynamic_cast<TFilePage*>(m_env->Pages()->FindFile(dir + QStringLiteral("/licht.nqc")).get());
    QVERIFY(page);
    page->Frame()->Editor()->insert(QStringLiteral("// Licht an\n"));
    QVERIFY(page->GetModified());

    // File > Open of an NXC file while the NQC project is active opens a new group.
    m_env->prompt.openAnswers.enqueue({dir + QStringLiteral("/neu.nxc")});
    m_env->prompt.answers.enqueue(answer);
    m_env->window->OpenFiles();
    QCOMPARE(m_env->prompt.asked.size(), 1);
    QCOMPARE(m_env->prompt.asked.first().text, QStringLiteral("Die Datei licht.nqc wurde verändert. Jetzt speichern?"));
    // Read back from disk: only Yes may have written the edit.
    const QByteArray onDisk = ReadFileBytes(dir + QStringLiteral("/licht.nqc"));
    if (answer == TPromptAnswer::Cancel) {
        QCOMPARE(m_env->group->FileName(), tpr);
        QCOMPARE(m_env->group->ProjectCount(), 2);
        QVERIFY(m_env->Pages()->FindFile(dir + QStringLiteral("/licht.nqc")));
        QVERIFY(page->GetModified());
        QCOMPARE(onDisk, QByteArray("task main() {}\n"));
        return;
    }
    QCOMPARE(m_env->group->ActiveProject()->DisplayName(), QStringLiteral("neu"));
    QCOMPARE(onDisk.contains("// Licht an"), answer == TPromptAnswer::Yes);
}

// The group built around an opened file is not persistent. Save Project As with a name typed
// without extension is given "tpr" as its default extension and saves "klasse.tpr", which makes
// the group and its project persistent. Save As of the file gets "nqc". After that, adding a file
// marks the group modified, and closing asks to save it.
void TestBrickUi::frameGroupCanBeSaved()
{
    OpenProject(m_env->Nqc(), QStringLiteral("licht.nqc"), "task main() {}\n");
    TProjectGroup* group = m_env->group;
    QVERIFY(!group->Persistent());
    // "Projekt speichern unter..." with a name typed without extension: the
    // dialog is told the extension, so it asks before overwriting that name.
    m_env->prompt.saveAnswers.enqueue(m_env->Dir() + QStringLiteral("/klasse"));
    // The rules run before each trigger, so that the action is enabled; QAction::trigger does
    // nothing on a disabled action.
    m_env->window->UpdateActions();
    m_env->Action(QStringLiteral("ActionFileSaveProjectAs"))->trigger();
    QCOMPARE(m_env->prompt.saveDefaultExts, QStringList{QStringLiteral("tpr")});
    m_env->prompt.saveAnswers.enqueue(m_env->Dir() + QStringLiteral("/kopie"));
    m_env->window->UpdateActions();
    m_env->Action(QStringLiteral("ActionFileSaveAs"))->trigger();
    QCOMPARE(m_env->prompt.saveDefaultExts.last(), QStringLiteral("nqc"));
    QVERIFY(QFile::exists(m_env->Dir() + QStringLiteral("/kopie.nqc")));
    const QString tpr = m_env->Dir() + QStringLiteral("/klasse.tpr");
    QVERIFY(QFile::exists(tpr));
    QCOMPARE(group->FileName(), tpr);
    QVERIFY(group->Persistent());
    QVERIFY(group->ActiveProject()->Persistent());
    // An ordinary group from now on: a new file asks to be saved.
    group->ActiveProject()->AddFile(m_env->Dir() + QStringLiteral("/mehr.nqc"));
    QVERIFY(group->Modified());
    m_env->prompt.answers.enqueue(TPromptAnswer::Yes);
    QVERIFY(m_env->window->CloseAll());
    QCOMPARE(m_env->prompt.asked.last().text,
             QStringLiteral("Die Projektgruppe wurde noch nicht gespeichert. Jetzt speichern?"));
    // Answering Yes wrote the group file, and it now lists the added file.
    QVERIFY(ReadFileBytes(tpr).contains("mehr.nqc"));
}

// A second project added to the group built around an opened file makes the group persistent and
// modified, while it keeps its name. At close, No answers the new project's page, and Cancel at
// the group prompt stops the close, so the group stays open with both projects.
void TestBrickUi::frameGroupWithASecondProjectAsksToBeSaved()
{
    OpenProject(m_env->Nqc(), QStringLiteral("licht.nqc"), "task main() {}\n");
    TProjectGroup* group = m_env->group;
    TBrickTestEnv::AnswerNewProjectDialog(QStringLiteral("motor"));
    m_env->Action(QStringLiteral("ActionFileNewNxcProject"))->trigger();
    QCOMPARE(group->ProjectCount(), 2);
    // The group keeps its name; both projects are saved with it.
    QCOMPARE(group->FileName(), m_env->Dir() + QStringLiteral("/NQC-Projekt.tpr"));
    QVERIFY(group->Persistent());
    QVERIFY(group->Modified());
    // The new project's page is asked for first, then the group.
    m_env->prompt.answers << TPromptAnswer::No << TPromptAnswer::Cancel;
    QVERIFY(!m_env->window->CloseAll());
    QCOMPARE(m_env->prompt.asked.last().text,
             QStringLiteral("Die Projektgruppe wurde noch nicht gespeichert. Jetzt speichern?"));
    QVERIFY(group->Opened());
    QCOMPARE(group->ProjectCount(), 2);
}

// Waits until the reparse timer and the first check are over. Then a slow check is started (error
// output, 20 s sleep), and a compile runs while it is still going. The compile must not wait for
// the check or show a prompt, and the old check's error must not appear in the compiler's message
// list.
void TestBrickUi::compileDuringTheBackgroundCheck()
{
    TFakeTool* tool = FakeTool(m_env->Nxc(), QStringLiteral("nbc"));
    IntfRef<IFilePage> page = OpenProject(m_env->Nxc(), QStringLiteral("main.nxc"), "task main() {}\n");
    auto* frame = dynamic_cast<TFilePage*>(page.get())->Frame();
    QTRY_VERIFY(!frame->TimerReParse()->isActive());
    QTRY_VERIFY(!m_env->Nxc()->CheckRunning());
    // A slow check with a complaint about the old text is still running when
    // the user compiles: the compile runs at once and shows its own run.
    tool->Configure(QStringLiteral("OUT='# Error: alter Fehler'\nCODE=1\nSLEEP=20"));
    m_env->Parser()->CheckPage(page.get(), false);
    QVERIFY(m_env->Nxc()->CheckRunning());
    // The check's tool has started once a call has been recorded.
    QTRY_VERIFY(!tool->Calls().isEmpty());
    // Configure also clears the recorded calls, as the counts after each Configure in this file
    // show, so the next first call is the compile's.
    tool->Configure(QString());
    m_env->window->UpdateActions();
    m_env->Action(QStringLiteral("ActionProjectCompileProject"))->trigger();
    QVERIFY(WaitForFlows());
    QTRY_VERIFY(!tool->Calls().isEmpty());
    QVERIFY(tool->Calls().first().join(QLatin1Char(' ')).contains(QStringLiteral("-O=main.nxt")));
    QVERIFY(!m_env->Nxc()->Driver().Running());
    QVERIFY2(m_env->prompt.asked.isEmpty(), qPrintable(m_env->prompt.asked.value(0).text));
    const IntfRef<IMessageList> list = m_env->services->GetMessageServices()->FindList(TNXCc::MessageListName());
    QVERIFY(list);
    for (int i = 0; list && i < list->Count(); ++i)
        QVERIFY2(!list->GetItem(i)->Text().contains(QStringLiteral("alter Fehler")), qPrintable(list->GetItem(i)->Text()));
    // The check goes on meanwhile; closing stops it.
    QVERIFY(m_env->Nxc()->CheckRunning());
}

// A check whose text changed meanwhile is superseded by the next one and
// marks nothing.
void TestBrickUi::newerCheckSupersedesOlder()
{
    // The first check reports an error after 1 s, and a second, successful check starts right
    // behind it. The first check's result must mark nothing. The test waits up to 10 s until every
    // child process has been reaped, so the late end of the first check has been handled before
    // the marks are counted.
    TFakeTool* tool = FakeTool(m_env->Nqc(), QStringLiteral("nqc"));
    IntfRef<IFilePage> page = OpenProject(m_env->Nqc(), QStringLiteral("prog.nqc"), "task main() {}\n");
    auto* frame = dynamic_cast<TFilePage*>(page.get())->Frame();
    QTRY_VERIFY(!frame->TimerReParse()->isActive());
    QTRY_VERIFY(!m_env->Nqc()->CheckRunning());
    tool->Configure(QStringLiteral(
        "OUT='# Error: syntax error\nFile \"rbtmp.nqc\" ; line 1\n# task main() {}\n#   ^^^^\n#------'\n"
        "CODE=1\nSLEEP=1"));
    m_env->Parser()->CheckPage(page.get(), false);
    QVERIFY(m_env->Nqc()->CheckRunning());
    tool->Configure(QStringLiteral("CODE=0"));
    m_env->Parser()->CheckPage(page.get(), false);
    QTRY_VERIFY(!m_env->Nqc()->CheckRunning());
    // Once the superseded tool is reaped, its end has been dealt with.
    QTRY_VERIFY_WITH_TIMEOUT(ChildPids().isEmpty(), 10000);
    QCOMPARE(frame->ErrorMarkCount(), 0);
    QVERIFY(!QFile::exists(m_env->Nqc()->SyntaxCheckFile()));
}

void TestBrickUi::compileNeedsASourcePage_data()
{
    QTest::addColumn<bool>("nxc");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    // A header and a C file are no sources to compile.
    QTest::newRow("NQC header") << false << "robot.nqh" << "Die aktive Datei ist keine NQC-Datei";
    QTest::newRow("NXC, C file") << true << "robot.c" << "Die aktive Datei ist keine NXC-Datei";
}

// With a project open, a header or C file becomes the active page. Compile and Download both
// refuse with the message, once each, and the tool never runs.
void TestBrickUi::compileNeedsASourcePage()
{
    QFETCH(bool, nxc);
    QFETCH(QString, file);
    QFETCH(QString, message);
    TBrickPersonality* p = nxc ? static_cast<TBrickPersonality*>(m_env->Nxc()) : m_env->Nqc();
    TFakeTool* tool = FakeTool(p, nxc ? QStringLiteral("nbc") : QStringLiteral("nqc"));
    OpenProject(p, nxc ? QStringLiteral("main.nxc") : QStringLiteral("main.nqc"), "task main() {}\n");
    QTRY_VERIFY(!dynamic_cast<TFilePage*>(m_env->ActivePage())->Frame()->TimerReParse()->isActive());
    QTRY_VERIFY(!p->CheckRunning());
    tool->Configure(QString());
    const QString path = m_env->Dir() + QLatin1Char('/') + file;
    WriteText(path, "int x;\n");
    m_env->Pages()->OpenFile(path);
    m_env->window->UpdateActions();
    m_env->Action("ActionProjectCompileProject")->trigger();
    QVERIFY(WaitForFlows());
    QCOMPARE(m_env->prompt.asked.size(), 1);
    QCOMPARE(m_env->prompt.asked.first().text, message);
    m_env->Action("ActionProjectDownloadvizoProject")->trigger();
    QVERIFY(WaitForFlows());
    QCOMPARE(m_env->prompt.asked.size(), 2);
    QCOMPARE(m_env->prompt.asked.last().text, message);
    QVERIFY(tool->Calls().isEmpty());
}

void TestBrickUi::addFileOffersOwnKindsFirst_data()
{
    QTest::addColumn<bool>("nxc");
    QTest::addColumn<QString>("own");
    QTest::newRow("NQC") << false
                         << "Alle unterstützten Dateien|*.nqc;*.nqh|NQC-Quelldatei (*.nqc)|*.nqc|"
                            "NQC-Headerdatei (*.nqh)|*.nqh|";
    QTest::newRow("NXC") << true << "Alle unterstützten Dateien|*.nxc|NXC-Quelldatei (*.nxc)|*.nxc|";
}

// "Datei hinzufügen" in the project manager offers the project's own file
// kinds first, then the others.
void TestBrickUi::addFileOffersOwnKindsFirst()
{
    // The project's own filter comes first ("Alle unterstützten Dateien" and then each own kind,
    // every part ending in "|"), followed by the general kinds.
    QFETCH(bool, nxc);
    QFETCH(QString, own);
    TBrickPersonality* p = nxc ? static_cast<TBrickPersonality*>(m_env->Nxc()) : m_env->Nqc();
    FakeTool(p, nxc ? QStringLiteral("nbc") : QStringLiteral("nqc"));
    OpenProject(p, nxc ? QStringLiteral("main.nxc") : QStringLiteral("main.nqc"), "task main() {}\n");
    const IntfRef<IProject> project = m_env->group->ActiveProject();
    const QString header = m_env->Dir() + (nxc ? QStringLiteral("/motors.nxh") : QStringLiteral("/motors.nqh"));
    WriteText(header, "#define SPEED 5\n");

    TFormProjectMan* form = m_env->window->ProjectManager();
    // The project's node must be selected, so that Add acts on that project. The header becomes
    // its second file, at index 1.
    form->TreeView()->setCurrentItem(form->NodeOf(project.get()));
    m_env->prompt.openAnswers.enqueue({header});
    form->ActionFileAdd()->trigger();
    QCOMPARE(m_env->prompt.dialogs.last(), QStringLiteral("Dateien hinzufügen"));
    QCOMPARE(m_env->prompt.filters.last(),
             own + "C++-Dateien (*.cpp;*.cc;*.c)|*.cpp;*.cc;*.c|Header-Dateien (*.h;*.hpp)|*.h;*.hpp|"
                   "Bibliotheken (*.a;*.lib)|*.a;*.lib|Alle Dateien (*.*)|*.*");
    QCOMPARE(project->FileCount(), 2);
    QCOMPARE(project->GetFile(1)->FileName(), header);
}

// ------------------------------------------------------------ syntax check

void TestBrickUi::syntaxCheck()
{
    TFakeTool* tool = FakeTool(m_env->Nqc(), QStringLiteral("nqc"));
    IntfRef<IFilePage> page = OpenProject(m_env->Nqc(), QStringLiteral("prog.nqc"), "");
    TFrameEditor* frame = dynamic_cast<TFilePage*>(page.get())->Frame();
    TParserServices* parser = m_env->Parser();

    // An empty page: no run, no file.
    tool->Configure(QString());
    parser->CheckPage(page.get(), false);
    QTRY_VERIFY(!m_env->Nqc()->CheckRunning());
    QVERIFY(tool->Calls().isEmpty());
    QVERIFY(!QFile::exists(m_env->Nqc()->SyntaxCheckFile()));

    frame->SetLines({"task main()", "{", "  x = 3", "  Wait(100);", "}"});
    tool->Configure(QStringLiteral(
        "OUT='# Error: syntax error\nFile \"rbtmp.nqc\" ; line 4\n#   Wait(100);\n#   ^^^^\n#------\n# 1 error'\n"
        "CODE=243\nRUN='cp rbtmp.nqc \"$here/seen.nqc\"; : > rbtmp.rcx'"));
    parser->CheckPage(page.get(), false);
    QTRY_VERIFY(!m_env->Nqc()->CheckRunning());
    QCOMPARE(tool->Calls().size(), 1);
    QCOMPARE(ReadLines(tool->Dir() + "/seen.nqc"), (QStringList{"task main()", "{", "  x = 3", "  Wait(100);", "}"}));
    QCOMPARE(frame->ErrorMarkCount(), 1);
    const long token = frame->Editor()->positionFromLineIndex(3, 2);
    QCOMPARE(frame->ErrorTextAt(token), QStringLiteral("syntax error"));
    QCOMPARE(frame->ErrorTextAt(token + 3), QStringLiteral("syntax error"));
    QVERIFY(frame->ErrorTextAt(token + 4).isEmpty());
    QVERIFY(!QFile::exists(m_env->Nqc()->SyntaxCheckFile()));
    QVERIFY(!QFile::exists(ChangeFileExt(m_env->Nqc()->SyntaxCheckFile(), ".rcx")));

    // Without the tool: no run and no box.
    m_env->Nqc()->Options().SetValue("CompilerDirectory", m_env->Dir() + "/none");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    parser->CheckPage(page.get(), false);
    QTRY_VERIFY(!m_env->Nqc()->CheckRunning());
    qputenv("PATH", path);
    QCOMPARE(frame->ErrorMarkCount(), 0);
    QVERIFY(m_env->prompt.asked.isEmpty());
    QCOMPARE(tool->Calls().size(), 1);
    // With the folder restored, the mark comes back, and the tool has one more call.
    m_env->Nqc()->Options().SetValue("CompilerDirectory", tool->Dir());
    parser->CheckPage(page.get(), false);
    QTRY_VERIFY(!m_env->Nqc()->CheckRunning());
    QCOMPARE(frame->ErrorMarkCount(), 1);
    QCOMPARE(tool->Calls().size(), 2);

    // Switched off: the marks go, no tool runs.
    m_env->options.Options().SetValue(QStringLiteral("Editor.ErrorInsight"), false);
    parser->CheckPage(page.get(), false);
    QTRY_VERIFY(!m_env->Nqc()->CheckRunning());
    QCOMPARE(frame->ErrorMarkCount(), 0);
    QCOMPARE(tool->Calls().size(), 2);
}

// "COM1" is no port for NXC, so the check throws EPersonalityError. The "CompilerMessages" list is
// created only then, with one item for the failure and one child item that gives the reason,
// naming the port in lower case.
void TestBrickUi::syntaxCheckFailureIsReported()
{
    FakeTool(m_env->Nxc(), QStringLiteral("nbc"));
    IntfRef<IFilePage> page = OpenProject(m_env->Nxc(), QStringLiteral("prog.nxc"), "task main() {}\n");
    QVERIFY(!m_env->services->GetMessageServices()->FindList(QStringLiteral("CompilerMessages")));
    m_env->Nxc()->Options().SetValue("Port", QStringLiteral("COM1"));
    m_env->Parser()->CheckPage(page.get(), false);
    IntfRef<IMessageList> list = m_env->services->GetMessageServices()->FindList(QStringLiteral("CompilerMessages"));
    QVERIFY(list);
    QCOMPARE(DumpItems(list.get()), QStringList{"0||-1|Die Syntaxprüfung schlug fehl: EPersonalityError"});
    QCOMPARE(list->GetItem(0)->GetItem(0)->Text(),
             QStringLiteral("Unbekannter Port \"com1\". Mögliche Werte sind \"USB\" und \"Bluetooth\""));
    QVERIFY(!QFile::exists(m_env->Nxc()->SyntaxCheckFile()));
}

// ------------------------------------------------------------ transfers

void TestBrickUi::transferNqc()
{
    TFakeTool* tool = FakeTool(m_env->Nqc(), QStringLiteral("nqc"));
    IntfRef<IFilePage> page = OpenProject(m_env->Nqc(), QStringLiteral("prog.nqc"), "task main() {}\n");
    // Typing makes the page modified, so that save-before-transfer can be seen.
    QTest::keyClicks(dynamic_cast<TFilePage*>(page.get())->Frame()->Editor(), QStringLiteral("//"));
    QVERIFY(page->GetModified());

    // RUN creates prog.rcx only on a call that has an argument starting with -O, which is the
    // compile run.
    tool->Configure(QStringLiteral("OUT='Downloading Program:......complete'\nSLEEP=0.3\n"
                                   "RUN='case \" $* \" in *\" -O\"*) : > prog.rcx;; esac'"));
    // A timer polls every 20 ms, because the progress form and the disabled main window exist only
    // while the transfer runs.
    bool sawProgress = false, mainDisabled = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("FormNqcDownload") && w->isVisible()) {
                sawProgress = true;
                mainDisabled = mainDisabled || !m_env->window->isEnabled();
            }
    });
    poll.start(20);
    m_env->Action("ActionProjectDownloadvizoProject")->trigger();
    QVERIFY(WaitForFlows());
    poll.stop();
    QVERIFY(sawProgress);
    QVERIFY(mainDisabled);
    QVERIFY(m_env->window->isEnabled());
    QVERIFY(!page->GetModified()); // saved first
    const QString dir = m_env->Dir();
    const QList<QStringList> calls = tool->Calls();
    QCOMPARE(calls.size(), 2);
    // Argument 4 is left out of the comparison; only the arguments before and after it are pinned.
    QCOMPARE(calls.at(0).mid(0, 4), (QStringList{dir, "-E", "-Susb", "-TRCX2"}));
    QCOMPARE(calls.at(0).mid(5), (QStringList{"-DNQC", "-Oprog.rcx", "prog.nqc"}));
    QCOMPARE(calls.at(1), (QStringList{dir, "-E", "-Susb", "-TRCX2", "-d", "prog.rcx"}));
    IntfRef<IMessageList> list = m_env->services->GetMessageServices()->FindList(QStringLiteral("NQC Compiler"));
    QCOMPARE(DumpItems(list.get()), (QStringList{"0||-1|Downloading Program:......complete",
                                                 "0||-1|Programm: 0 Bytes (prog.rcx)",
                                                 "0||-1|Downloading Program:......complete"}));
    QVERIFY(m_env->prompt.asked.isEmpty());
    QCOMPARE(m_env->window->statusBar()->currentMessage(), QStringLiteral("Übertragung beendet"));

    // Without a tower: the output, the failure and its reason (what this
    // machine's devices say).
    const QString reason = NqcTransferReason(QStringLiteral("usb"), {"Could not open serial port or USB device"});
    QVERIFY(!reason.isEmpty());
    tool->Configure(QStringLiteral("ERR='Could not open serial port or USB device'\nCODE=255"));
    m_env->Action("ActionProjectDownloadvizoProject")->trigger();
    QVERIFY(WaitForFlows());
    QCOMPARE(tool->Calls().size(), 1); // prog.rcx is up to date: only the transfer ran
    QCOMPARE(DumpItems(list.get()), (QStringList{"0||-1|Programm: 0 Bytes (prog.rcx)",
                                                 "0||-1|Could not open serial port or USB device",
                                                 "0||-1|*** Es traten Fehler auf. (prog.nqc)", "1||-1|" + reason}));
    QCOMPARE(m_env->prompt.asked.size(), 1);
    QCOMPARE(m_env->prompt.asked.first().text, "Die Übertragung schlug fehl:\n\n" + reason);
    QVERIFY(m_env->window->statusBar()->currentMessage().isEmpty()); // the earlier success is gone
}

// A failed compile transfers nothing: one call, one prompt. A prog.nxt dated 60 s in the future
// counts as newer than the source, so there is no compile run, and the single call is the
// transfer, which is given the source itself. CODE=2 makes it fail with a prompt and the reason,
// and a later success changes the status bar.
void TestBrickUi::transferNxc()
{
    TFakeTool* tool = FakeTool(m_env->Nxc(), QStringLiteral("nbc"));
    IntfRef<IFilePage> page = OpenProject(m_env->Nxc(), QStringLiteral("prog.nxc"), "task main() {}\n");
    const QString dir = m_env->Dir();

    // Compile errors: nothing is transferred.
    tool->Configure(QStringLiteral("ERR='# Error: x'\nCODE=1"));
    m_env->Action("ActionProjectDownloadvizoProject")->trigger();
    QVERIFY(WaitForFlows());
    QCOMPARE(tool->Calls().size(), 1);
    QCOMPARE(m_env->prompt.asked.size(), 1);
    QCOMPARE(m_env->prompt.asked.last().text, QStringLiteral("Die Kompilierung schlug fehl."));
    QVERIFY(m_env->window->statusBar()->currentMessage().isEmpty());

    // Compiled, but no brick.
    WriteText(dir + "/prog.nxt", "x");
    QFile nxt(dir + "/prog.nxt");
    QVERIFY(nxt.open(QIODevice::ReadWrite));
    // A timestamp 60 s ahead keeps prog.nxt newer than prog.nxc even on coarse file times.
    QVERIFY(nxt.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    nxt.close();
    tool->Configure(QStringLiteral("CODE=2"));
    m_env->Action("ActionProjectDownloadvizoProject")->trigger();
    QVERIFY(WaitForFlows());
    // The .nxt is up to date: no compile run, and the transfer compiles itself.
    QCOMPARE(tool->Calls(), (QList<QStringList>{{dir, "-ve", "-sm-", "-S=usb", "-I=" + m_env->Root() + "/nxc",
                                                 "-D=NXC", "-d", "prog.nxc"}}));
    const QString reason = NxcTransferReason(QStringLiteral("usb"), {});
    QCOMPARE(m_env->prompt.asked.size(), 2);
    QCOMPARE(m_env->prompt.asked.last().text, "Das Programm konnte nicht übertragen werden:\n\n" + reason);
    IntfRef<IMessageList> list = m_env->services->GetMessageServices()->FindList(QStringLiteral("NXC Compiler"));
    // "1 Bytes", because prog.nxt holds the single character "x".
    QCOMPARE(DumpItems(list.get()), (QStringList{"0||-1|Programm: 1 Bytes (prog.nxt)",
                                                 "0||-1|*** Es traten Fehler auf. (prog.nxc)", "1||-1|" + reason}));

    QVERIFY(m_env->window->statusBar()->currentMessage().isEmpty());

    tool->Configure(QString());
    m_env->Action("ActionProjectDownloadvizoProject")->trigger();
    QVERIFY(WaitForFlows());
    QCOMPARE(m_env->prompt.asked.size(), 2);
    QCOMPARE(m_env->window->statusBar()->currentMessage(), QStringLiteral("Übertragung beendet"));
}

// A run's list and the syntax-check list are one panel at full width, as
// tabs, the one shown last in front; also when one comes back after closing.
void TestBrickUi::messageWindowsShareTheBottom()
{
    // dockOf finds the QDockWidget around a list's window through parentWidget, or null. Both
    // lists must be tabbed together, and an empty visibleRegion marks the tab that lies behind.
    // After both windows are closed and reopened (nqc, then check), check is still in front;
    // showing nqc again brings it forward.
    IMessageServices* ms = m_env->services->GetMessageServices();
    const auto dockOf = [](const IntfRef<IMessageList>& list) {
        auto* form = dynamic_cast<QWidget*>(dynamic_cast<TMessageList*>(list.get())->Window());
        return form ? qobject_cast<QDockWidget*>(form->parentWidget()) : nullptr;
    };
    const IntfRef<IMessageList> nqc = ms->NewList(QStringLiteral("NQC Compiler"));
    nqc->AddText(QStringLiteral("Could not open serial port or USB device"));
    nqc->ShowWindow();
    const IntfRef<IMessageList> check = ms->NewList(QStringLiteral("CompilerMessages"));
    check->AddText(QStringLiteral("Die Syntaxprüfung schlug fehl: x"));
    check->ShowWindow();
    QDockWidget* a = dockOf(nqc);
    QDockWidget* b = dockOf(check);
    QVERIFY(a && b);
    QVERIFY(m_env->window->tabifiedDockWidgets(a).contains(b));
    QTRY_VERIFY(!b->visibleRegion().isEmpty());
    QVERIFY(a->visibleRegion().isEmpty());

    check->CloseWindow();
    nqc->CloseWindow();
    nqc->ShowWindow();
    check->ShowWindow();
    QVERIFY(m_env->window->tabifiedDockWidgets(a).contains(b));
    QTRY_VERIFY(!b->visibleRegion().isEmpty());
    QVERIFY(a->visibleRegion().isEmpty());
    nqc->ShowWindow();
    QTRY_VERIFY(!a->visibleRegion().isEmpty());
    QVERIFY(b->visibleRegion().isEmpty());
}

// A quick compile never shows the form, because it appears only after ShowDelayMs. A 20 s run does
// show it. At ShowDelayMs + 300 ms the lambda reads the form, tries to close it and presses
// Cancel. Keys typed at 100 ms, before the form appears, must not reach the editor, and typing
// works again after the run.
void TestBrickUi::progressWindow()
{
    TFakeTool* tool = FakeTool(m_env->Nqc(), QStringLiteral("nqc"));
    IntfRef<IFilePage> page = OpenProject(m_env->Nqc(), QStringLiteral("prog.nqc"), "task main() {}\n");
    TEditorControl* editor = dynamic_cast<TFilePage*>(page.get())->Frame()->Editor();
    const auto progressForm = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("FormNqcDownload") && w->isVisible())
                return qobject_cast<TFormBrickDownload*>(w);
        return static_cast<TFormBrickDownload*>(nullptr);
    };

    // A quick compile shows no window.
    bool seen = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] { seen = seen || progressForm(); });
    poll.start(10);
    m_env->Nqc()->Compile(m_env->group->ActiveProject().get(), true);
    QVERIFY(WaitForFlows());
    QVERIFY(!seen);

    // A long one: the window comes, typing does not reach the editor, and
    // the cancel button stops the tool.
    tool->Configure(QStringLiteral("OUT=started\nSLEEP=20"));
    QString label, title;
    bool enabledWhileShown = true, plainLabel = false;
    QTimer::singleShot(100, this, [&] { QTest::keyClicks(editor, QStringLiteral("xyz")); });
    QTimer::singleShot(TBrickProgressWindow::ShowDelayMs + 300, this, [&] {
        TFormBrickDownload* form = progressForm();
        QVERIFY(form);
        label = form->LblStatus()->text();
        plainLabel = form->LblStatus()->textFormat() == Qt::PlainText; // file names are no markup
        title = form->windowTitle();
        enabledWhileShown = m_env->window->isEnabled();
        // The form refuses to close, so Cancel is the only way out of a run.
        form->close(); // refused
        QVERIFY(form->isVisible());
        form->BtnCancel()->click();
    });
    m_env->Nqc()->Compile(m_env->group->ActiveProject().get(), true);
    QVERIFY(WaitForFlows());
    // Stopped by the button, not run to its end.
    QVERIFY(m_env->Nqc()->Driver().OutputLines().contains(QStringLiteral("*** nqc wurde abgebrochen.")));
    poll.stop();
    QCOMPARE(title, QStringLiteral("Kompilieren..."));
    QCOMPARE(label, QStringLiteral("Kompilieren: prog.nqc"));
    QVERIFY(plainLabel);
    QVERIFY(!enabledWhileShown);
    QVERIFY(m_env->window->isEnabled());
    QVERIFY(!progressForm());
    QVERIFY(!editor->text().contains(QStringLiteral("xyz")));
    IntfRef<IMessageList> list = m_env->services->GetMessageServices()->FindList(QStringLiteral("NQC Compiler"));
    QCOMPARE(DumpItems(list.get()), (QStringList{"0||-1|started", "0||-1|*** nqc wurde abgebrochen.",
                                                 "0||-1|*** Es traten Fehler auf. (prog.nqc)"}));
    QCOMPARE(m_env->prompt.asked.last().text, QStringLiteral("Es traten Fehler beim Kompilieren auf."));
    // Typing works again.
    QTest::keyClicks(editor, QStringLiteral("q"));
    QVERIFY(editor->text().contains(QLatin1Char('q')));
}

// Cancelling a transfer is no failure to explain: the status bar says it.
void TestBrickUi::transferCancelSaysSo()
{
    TFakeTool* tool = FakeTool(m_env->Nqc(), QStringLiteral("nqc"));
    OpenProject(m_env->Nqc(), QStringLiteral("prog.nqc"), "task main() {}\n");
    tool->Configure(QStringLiteral("OUT=started\nSLEEP=20"));
    QTimer::singleShot(TBrickProgressWindow::ShowDelayMs + 300, this, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TFormBrickDownload*>(w); form && form->isVisible())
                form->BtnCancel()->click();
    });
    m_env->Action("ActionProjectDownloadvizoProject")->trigger();
    QVERIFY(WaitForFlows());
    QVERIFY(m_env->Nqc()->Driver().Cancelled());
    QVERIFY(m_env->prompt.asked.isEmpty());
    QCOMPARE(m_env->window->statusBar()->currentMessage(), QStringLiteral("Übertragung abgebrochen."));
}

// A missing firmware file is reported with one prompt before any dialog opens; a guard rejects any
// modal dialog within 500 ms and records it. Once the file exists, a rejected dialog does nothing.
// Unchecking fast transfer and pressing OK stores FastFirm false and runs the tool in "<root>/nqc"
// with "-firmware FIRM0328.LGO". A failing run then gives a warning.
void TestBrickUi::firmware()
{
    TFakeTool* tool = FakeTool(m_env->Nqc(), QStringLiteral("nqc"));
    OpenProject(m_env->Nqc(), QStringLiteral("prog.nqc"), "task main() {}\n");
    QAction* action = m_env->Action("ActionProjectDownloadFirmware");

    // The firmware file is missing: told before the dialog asks to align
    // the tower, not a failure.
    bool dialogShown = false;
    QTimer guard; // closes a dialog that should not have come
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, this, [&dialogShown] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialogShown = true;
            d->reject();
        }
    });
    // The guard can only fire if trigger opens a modal dialog with its own event loop; once
    // trigger has returned, it is stopped.
    guard.start(500);
    action->trigger();
    guard.stop();
    QVERIFY(WaitForFlows());
    QVERIFY(!dialogShown);
    QCOMPARE(m_env->prompt.asked.size(), 1);
    QCOMPARE(m_env->prompt.asked.first().text,
             QStringLiteral("Firmware Datei \"%1/nqc/FIRM0328.LGO\" ist nicht vorhanden.").arg(m_env->Root()));
    QVERIFY(tool->Calls().isEmpty());

    // Cancelled: nothing.
    WriteText(m_env->Root() + "/nqc/FIRM0328.LGO", "S0");
    // The handler is applied to the next dialog shown.
    TBrickTestEnv::OnNextDialog([](QDialog* d) { d->reject(); });
    action->trigger();
    QVERIFY(WaitForFlows());
    QVERIFY(tool->Calls().isEmpty());
    QCOMPARE(m_env->prompt.asked.size(), 1);

    // Slow transfer chosen; the tower fails.
    tool->Configure(QStringLiteral("OUT=error\nCODE=243"));
    TBrickTestEnv::OnNextDialog([](QDialog* d) {
        auto* fast = d->findChild<QCheckBox*>(QStringLiteral("cbxFastFirm"));
        QVERIFY(fast->isChecked());
        fast->setChecked(false);
        d->findChild<QPushButton*>(QStringLiteral("BtnOk"))->click();
    });
    action->trigger();
    QVERIFY(WaitForFlows());
    QCOMPARE(m_env->Nqc()->Options().ReadBool("FastFirm", true), false);
    QCOMPARE(tool->Calls(),
             (QList<QStringList>{{m_env->Root() + "/nqc", "-E", "-Susb", "-TRCX2", "-firmware", "FIRM0328.LGO"}}));
    IntfRef<IMessageList> list = m_env->services->GetMessageServices()->FindList(QStringLiteral("NQC Compiler"));
    QCOMPARE(DumpItems(list.get()), (QStringList{"0||-1|error", "0||-1|*** Es traten Fehler auf. (Initialisation)"}));
    QCOMPARE(m_env->prompt.asked.size(), 2);
    QCOMPARE(m_env->prompt.asked.last().kind, TPromptKind::Warning);
    QCOMPARE(m_env->prompt.asked.last().text, QStringLiteral("RCX-Initialisation wurde abgebrochen."));
}

// ------------------------------------------------------------ settings and pages

void TestBrickUi::settingsMigration_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<bool>("fast");
    QTest::newRow("old firmware") << "$(NQC)\\FIRM0309.LGO" << "$(NQC)/FIRM0328.LGO" << true;
    QTest::newRow("another firmware kept") << "/home/x/FIRM0309.LGO" << "/home/x/FIRM0309.LGO" << false;
}

void TestBrickUi::settingsMigration()
{
    QFETCH(QString, stored);
    QFETCH(QString, firmware);
    QFETCH(bool, fast);
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral("<Personality Name=\"Nqc\"><Options>"
                                          "<Option Name=\"Firmware\">%1</Option>"
                                          "<Option Name=\"FastFirm\">false</Option></Options></Personality>")
                               .arg(stored)));
    TPersonalityNqc* nqc = m_env->Nqc();
    nqc->LoadSettings(doc.documentElement());
    QCOMPARE(nqc->Options().ReadString("Firmware", ""), firmware);
    // Read with the default !fast, so the result must come from the options.
    QCOMPARE(nqc->Options().ReadBool("FastFirm", !fast), fast);
}

// The page is built from the personality and its frame from the page class. The port list has 5
// entries with COM3 selected, and the CodeParser box is hidden. Browsing starts at the expanded
// folder and stores a choice under the root as "$(NQC)...", while a firmware file is stored as
// chosen. The folder-list dialog appends to the include folders with ";". SaveOptions trims the
// spaces around the compiler folder.
void TestBrickUi::environmentPages()
{
    TPersonalityNqc* nqc = m_env->Nqc();
    std::unique_ptr<TTreePage> page(nqc->CreateEnvironmentPage());
    QCOMPARE(page->Caption(), QStringLiteral("NQC"));
    QWidget host;
    std::unique_ptr<QObject> object(page->PageClass().Create(&host));
    auto* frame = dynamic_cast<TFrameNqcEnvironmentOptions*>(object.get());
    QVERIFY(frame);
    frame->SetUserData(page->Data());
    nqc->Options().SetValue("Port", QStringLiteral("COM3"));
    frame->LoadOptions();
    QCOMPARE(frame->ComboBoxDownloadCom()->count(), 5);
    QCOMPARE(frame->ComboBoxDownloadCom()->currentText(), QStringLiteral("COM3"));
    QCOMPARE(frame->EditCompilerDir()->text(), QStringLiteral("$(NQC)"));
    QCOMPARE(frame->EditFirmware()->text(), QStringLiteral("$(NQC)/FIRM0328.LGO"));
    QVERIFY(frame->CheckBoxFastFirm()->isChecked());
    QVERIFY(!frame->CheckBoxCodeParser()->isVisibleTo(frame));

    // Browsing starts at the real folder and stores the choice with macros.
    QString started, chosen = m_env->Root() + QStringLiteral("/nqc");
    TFrameBrickEnvironmentOptions::BrowseDirectory = [&](QWidget*, const QString& start) {
        started = start;
        return chosen;
    };
    // Browsing works from an empty field too.
    frame->EditCompilerDir()->clear();
    frame->BtnCompilerDir()->click();
    QCOMPARE(frame->EditCompilerDir()->text(), QStringLiteral("$(NQC)"));
    chosen += QStringLiteral("/bin");
    frame->BtnCompilerDir()->click();
    // The second click starts at "$(NQC)", the text the first click stored, expanded to the real
    // folder.
    QCOMPARE(started, m_env->Root() + QStringLiteral("/nqc"));
    QCOMPARE(frame->EditCompilerDir()->text(), QStringLiteral("$(NQC)/bin"));
    TFrameBrickEnvironmentOptions::BrowseFile = [&](QWidget*, const QString&) { return QStringLiteral("/fw/F.LGO"); };
    frame->BtnFirmware()->click();
    QCOMPARE(frame->EditFirmware()->text(), QStringLiteral("/fw/F.LGO"));

    // The ellipsis opens the folder list.
    TBrickTestEnv::OnNextDialog([](QDialog* d) {
        auto* editor = qobject_cast<TFormDirectoryEditor*>(d);
        QCOMPARE(editor->ListBox()->count(), 1);
        editor->EditDirectory()->setText(QStringLiteral("/usr/include/nqc"));
        editor->ActionAdd()->trigger();
        d->accept();
    });
    frame->BtnIncludeDirs()->click();
    QCOMPARE(frame->EditIncludeDirs()->text(), QStringLiteral("$(NQC);/usr/include/nqc"));

    frame->ComboBoxDownloadCom()->setCurrentText(QStringLiteral("USB"));
    frame->CheckBoxFastFirm()->setChecked(false);
    frame->EditCompilerDir()->setText(QStringLiteral("  $(NQC)/bin  "));
    frame->SaveOptions();
    const TOptionList& o = nqc->Options();
    QCOMPARE(o.ReadString("Port", ""), QStringLiteral("USB"));
    QCOMPARE(o.ReadString("CompilerDirectory", ""), QStringLiteral("$(NQC)/bin"));
    QCOMPARE(o.ReadString("IncludeDirectories", ""), QStringLiteral("$(NQC);/usr/include/nqc"));
    QCOMPARE(o.ReadString("Firmware", ""), QStringLiteral("/fw/F.LGO"));
    QCOMPARE(o.ReadBool("FastFirm", true), false);
    QCOMPARE(o.ReadBool("CodeParser", true), false);
}

// NXC offers two ports. "COM1" is not one of them, so the index is -1, and saving with no
// selection keeps "COM1". Selecting index 1 saves "Bluetooth".
void TestBrickUi::nxcPageKeepsForeignPort()
{
    TPersonalityNxc* nxc = m_env->Nxc();
    std::unique_ptr<TTreePage> page(nxc->CreateEnvironmentPage());
    QCOMPARE(page->Caption(), QStringLiteral("NXC"));
    QWidget host;
    std::unique_ptr<QObject> object(page->PageClass().Create(&host));
    auto* frame = dynamic_cast<TFrameNxcEnvironmentOptions*>(object.get());
    QVERIFY(frame);
    frame->SetUserData(nxc);
    nxc->Options().SetValue("Port", QStringLiteral("COM1"));
    frame->LoadOptions();
    QCOMPARE(frame->ComboBoxDownloadCom()->count(), 2);
    QCOMPARE(frame->ComboBoxDownloadCom()->currentIndex(), -1);
    frame->SaveOptions();
    QCOMPARE(nxc->Options().ReadString("Port", ""), QStringLiteral("COM1"));
    frame->ComboBoxDownloadCom()->setCurrentIndex(1);
    frame->SaveOptions();
    QCOMPARE(nxc->Options().ReadString("Port", ""), QStringLiteral("Bluetooth"));
}

// SetText splits at ";" and drops empty parts, so ";;" gives 2 entries. EntryExists tests the
// expanded path on disk, and a missing folder is drawn grey. A click shows the entry expanded. Add
// stays disabled for a folder already in the list, Replace for the same text, and Up for the top
// row. A folder chosen under the project's folder is stored as "$(PROJECT)/...". Escape in the
// field cancels: EditDirectoryList returns false and leaves the text as it was.
void TestBrickUi::directoryEditor()
{
    const QString nqcDir = m_env->Root() + QStringLiteral("/nqc");
    IntfRef<IProject> project = m_env->group->NewProject(m_env->Nqc());
    // The group file in Dir makes "$(PROJECT)" stand for Dir, as the stored "$(PROJECT)/lib"
    // shows.
    m_env->group->SetFileName(m_env->Dir() + QStringLiteral("/g.tpr"));
    // Created so that the folder chosen below exists on disk.
    QDir().mkpath(m_env->Dir() + QStringLiteral("/lib"));

    TFormDirectoryEditor editor(project.get());
    QCOMPARE(editor.windowTitle(), QStringLiteral("Verzeichnisse"));
    editor.SetText(QStringLiteral("$(NQC);;/does/not/exist"));
    QListWidget* list = editor.ListBox();
    QCOMPARE(list->count(), 2);
    QVERIFY(editor.EntryExists(list->item(0)->text()));
    QVERIFY(!editor.EntryExists(list->item(1)->text())); // drawn grey
    QVERIFY(!editor.ActionAdd()->isEnabled());
    QVERIFY(!editor.ActionRemove()->isEnabled());

    // A click shows the entry expanded; the same folder cannot be added twice.
    editor.show();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QCOMPARE(editor.EditDirectory()->text(), nqcDir);
    QVERIFY(!editor.ActionAdd()->isEnabled());
    QVERIFY(!editor.ActionReplace()->isEnabled());
    QVERIFY(editor.ActionRemove()->isEnabled());
    QVERIFY(!editor.ActionUp()->isEnabled());
    QVERIFY(editor.ActionDown()->isEnabled());

    // A folder chosen in the project's folder is stored relative to it.
    TFormDirectoryEditor::BrowseFolder = [&](QWidget*, const QString& start) {
        return m_env->Dir() + QStringLiteral("/lib");
    };
    editor.findChild<QToolButton*>(QStringLiteral("BtnBrowse"))->click();
    QVERIFY(editor.ActionAdd()->isEnabled());
    QVERIFY(editor.ActionReplace()->isEnabled());
    editor.ActionAdd()->trigger();
    QCOMPARE(editor.Text(), QStringLiteral("$(NQC);/does/not/exist;$(PROJECT)/lib"));
    QVERIFY(!editor.ActionAdd()->isEnabled());

    list->setCurrentRow(2);
    QVERIFY(!editor.ActionDown()->isEnabled());
    editor.ActionUp()->trigger();
    // Up moved the current row from 2 to 1, and the selection followed it.
    QCOMPARE(editor.Text(), QStringLiteral("$(NQC);$(PROJECT)/lib;/does/not/exist"));
    QCOMPARE(list->currentRow(), 1);
    editor.EditDirectory()->setText(QStringLiteral("/opt/x"));
    editor.ActionReplace()->trigger();
    QCOMPARE(editor.Text(), QStringLiteral("$(NQC);/opt/x;/does/not/exist"));
    list->setCurrentRow(2);
    editor.ActionRemove()->trigger();
    QCOMPARE(editor.Text(), QStringLiteral("$(NQC);/opt/x"));

    // Escape in the edit field cancels the dialog.
    QString text = QStringLiteral("$(NQC)");
    TBrickTestEnv::OnNextDialog([](QDialog* d) {
        auto* e = qobject_cast<TFormDirectoryEditor*>(d);
        e->EditDirectory()->setText(QStringLiteral("/x"));
        e->ActionAdd()->trigger();
        QTest::keyClick(e->EditDirectory(), Qt::Key_Escape);
    });
    // The Add inside the dialog does not count, because Escape cancelled it.
    QVERIFY(!TFormDirectoryEditor::EditDirectoryList(text, nullptr));
    QCOMPARE(text, QStringLiteral("$(NQC)"));
}

// The outline window lies in a dock on the right, and the global ::CodeExplorer() returns it. A
// parser Reset empties its tree. After the window is deleted, the global returns null, and Reset
// must still work without it.
void TestBrickUi::codeExplorer()
{
    // "Gliederung": a dock beside the project manager, emptied by a reset.
    TFormCodeExplorer* explorer = m_env->window->CodeExplorer();
    QVERIFY(explorer);
    QCOMPARE(explorer->windowTitle(), QStringLiteral("Gliederung"));
    auto* dock = qobject_cast<QDockWidget*>(explorer->parentWidget());
    QVERIFY(dock);
    QCOMPARE(m_env->window->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    QVERIFY(m_env->Action(QStringLiteral("ActionViewOutline")));
    QCOMPARE(::CodeExplorer(), static_cast<ICodeExplorerTree*>(explorer));
    explorer->SetSymbols(QStringLiteral("/p/a.nqc"), {{QStringLiteral("main"), QString(), TOutlineSymbol::Task, 3, {}}});
    QCOMPARE(explorer->TreeView()->topLevelItemCount(), 1);
    m_env->Parser()->Reset();
    QCOMPARE(explorer->TreeView()->topLevelItemCount(), 0);
    QVERIFY(m_env->Parser()->Errors().isEmpty());
    delete explorer;
    QVERIFY(!::CodeExplorer());
    m_env->Parser()->Reset(); // without the window
}

void TestBrickUi::completionInTheWindow_data()
{
    QTest::addColumn<bool>("nxc");
    QTest::addColumn<QString>("shown");     // the line of OnFwd in the list
    QTest::addColumn<QString>("signature"); // the hint
    QTest::addColumn<QString>("header");    // where F12 leads
    // The NQC header is matched only by the start of its name.
    QTest::newRow("NQC") << false << "OnFwd(const int o)  : void" << "void OnFwd(const int o)" << "nqc-api-";
    QTest::newRow("NXC") << true << "OnFwd(byte outputs, char pwr)  : void" << "void OnFwd(byte outputs, char pwr)"
                         << "nxc-api.nxh";
}

// In a new NQC or NXC project: Strg+Leertaste after "OnF" lists the
// compiler's API, the choice comes with its parentheses and the parameter
// hint, F12 opens the API's header at the function, and the outline shows
// the task.
void TestBrickUi::completionInTheWindow()
{
    QFETCH(bool, nxc);
    QFETCH(QString, shown);
    QFETCH(QString, signature);
    QFETCH(QString, header);
    if (QStandardPaths::findExecutable(QStringLiteral("nqc")).isEmpty())
        QSKIP("nqc is not installed");
    m_env.reset(); // one window at a time
    // The setup callback copies nxc-api.nxh from the source tree into the new root.
    m_env = std::make_unique<TBrickTestEnv>(QStringList{QStringLiteral("nqc"), QStringLiteral("nxc")},
                                            [](const QString& root, const QString&) {
                                                QFile::copy(QStringLiteral(VELTORA_ROOT "/nxc/nxc-api.nxh"),
                                                            root + QStringLiteral("/nxc/nxc-api.nxh"));
                                            });
    TBrickTestEnv::AnswerNewProjectDialog(QStringLiteral("robot"));
    m_env->Action(nxc ? "ActionFileNewNxcProject" : "ActionFileNewNqcProject")->trigger();
    TFilePage* page = m_env->ActivePage();
    QVERIFY(page && page->HasFrame());
    TEditorControl* editor = page->Frame()->Editor();
    TCompletionController* completion = TCompletionController::Of(page->Frame());
    QVERIFY(completion);
    m_env->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_env->window.get()));
    editor->setFocus();
    page->Frame()->SetCaret(4, 4);
    editor->SendScintilla(QsciScintillaBase::SCI_LINEENDEXTEND);
    editor->SendScintilla(QsciScintillaBase::SCI_DELETEBACK);
    QTest::keyClicks(editor, QStringLiteral("OnF"));
    // NQC's API comes from the compiler the first time: asked again until it is there.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QTest::keyClick(editor, Qt::Key_Space, Qt::ControlModifier);
            return completion->ListShown().contains(shown);
        }(),
        10000);
    QVERIFY(editor->SendScintilla(QsciScintillaBase::SCI_AUTOCACTIVE) != 0);
    QVERIFY2(completion->ListShown().first().startsWith(QLatin1String("OnF")), qPrintable(completion->ListShown().join('|')));
    // Narrowed to OnFwd, Return takes it.
    QTest::keyClicks(editor, QStringLiteral("wd"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The indent is kept, and the choice arrives with its parentheses.
    QCOMPARE(page->GetLines().at(4), QStringLiteral("    OnFwd()"));
    QVERIFY(editor->SendScintilla(QsciScintillaBase::SCI_CALLTIPACTIVE) != 0);
    QTest::keyClicks(editor, QStringLiteral("OUT_A);"));
    QCOMPARE(page->GetLines().at(4), QStringLiteral("    OnFwd(OUT_A);"));
    // The hint of the call the caret is in.
    page->Frame()->SetCaret(10, 4);
    QTest::keyClick(editor, Qt::Key_Comma);
    QTRY_VERIFY(editor->SendScintilla(QsciScintillaBase::SCI_CALLTIPACTIVE) != 0);
    QCOMPARE(completion->SignatureShown(), signature);
    QTest::keyClick(editor, Qt::Key_Backspace);

    TFormCodeExplorer* outline = m_env->window->CodeExplorer();
    QTRY_VERIFY(!outline->TreeView()->findItems(QStringLiteral("main"), Qt::MatchExactly).isEmpty());

    // Column 6 is the "F" inside "OnFwd", so F12 acts on that name.
    page->Frame()->SetCaret(6, 4);
    QTest::keyClick(editor, Qt::Key_F12);
    QTRY_VERIFY(m_env->ActivePage() != page);
    TFilePage* api = m_env->ActivePage();
    QVERIFY2(ExtractFileName(api->GetFileName()).startsWith(header), qPrintable(api->GetFileName()));
    const QString line = api->GetLines().at(api->Frame()->GetCaretY());
    QVERIFY2(line.contains(QLatin1String("OnFwd(")), qPrintable(line));
}

// A full application is needed here, because the tests create widgets and windows.
QTEST_MAIN(TestBrickUi)
#include "tst_brickui.moc"
