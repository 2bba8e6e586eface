// The vizo and DuriVedov personalities as the user meets them: the real main
// window, the sample installation's libraries, the real avr-gcc and avrdude,
// and the simulated programmer in place of a board.

#include "../common/BrickTestEnv.h"
#include "../common/FakeSerialDevices.h"
#include "Serial/FrmSerialMonitor.h"
#include "Simulator/FrmVirtualBoard.h"
#include "../common/FlowWait.h"
#include "ProgSim.h"

#include "Completion/CompletionController.h"
#include "Core/MenuIntf.h"
#include "DockTools/FrmCodeExplorer.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"
#include "Personalities/Avr/AvrView.h"
#include "Personalities/Avr/Core/AvrCompileAndDownload.h"
#include "Personalities/Avr/Core/AvrCompiler.h"
#include "Personalities/Avr/Core/AvrOptionKeys.h"
#include "Personalities/Avr/Core/AvrPorts.h"
#include "Personalities/Avr/FrmAvrDownload.h"
#include "Personalities/Avr/FrmAvrLcdDownload.h"
#include "Personalities/Avr/FrmAvrSlaveBoardDownload.h"
#include "Personalities/Avr/FrmeAvrEnvironmentOptions.h"
#include "Process/AsyncToolRun.h"
#include "Personalities/DuriVedov/Core/GbPersonality.h"
#include "Personalities/vizo/Core/VizoPersonality.h"
#include "Utils/Utils.h"

#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTreeWidget>
#include <QTest>
#include <pty.h>
#include <unistd.h>
#include <QToolBar>

#include <sys/stat.h>

namespace {

// Drives the AVR personalities end to end through the real main window built by TBrickTestEnv.
// Each slot calls Start, which links the chosen sample library folders into a fresh root and can
// let a prepare hook write files before the environment is built. Most slots then make a saved
// project with NewSavedProject, point the personality at a TProgSim with UseSimulator, and fire a
// window action through Trigger, which returns only after all flows have ended. The slot then
// checks the prompts recorded in m_env->prompt, the simulator's flash, the files on disk and the
// status bar. init and cleanup surround every slot: they set up empty fake serial devices, clear
// the dialog hooks, and wait until no child process of the slot is left running. AllLibraries is
// the default set of library folders that Start links.
const QStringList AllLibraries = {QStringLiteral("vizo"), QStringLiteral("DuriVedov"), QStringLiteral("DuriVedov2"),
                                  QStringLiteral("DuriVedov3")};

// The path is glued at compile time, so VELTORA_ROOT must expand to a string literal. Example:
// folder "vizo" gives "<root>/vizo".
QString Installed(const QString& folder)
{
    return QStringLiteral(VELTORA_ROOT "/") + folder;
}

// A file that cannot be opened yields an empty array. FlashHolds treats an empty image as a
// failure, so an unbuilt binary can never pass as written.
QByteArray ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The parent folders are created first, so prepare hooks can write below folders that do not exist
// yet. A failed open records a test failure but returns only from this helper.
void WriteText(const QString& file, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// The flash holds the image, the rest is erased.
bool FlashHolds(const QByteArray& flash, const QByteArray& image)
{
    // Example: a flash of 8 bytes and an image of 3 bytes. The flash must start with those 3
    // bytes, and the other 5 must all be 0xff, so the count of 0xff in the rest must equal 8 - 3 =
    // 5.
    return !image.isEmpty() && flash.startsWith(image)
        && flash.mid(image.size()).count(char(0xff)) == flash.size() - image.size();
}

// The highest value seen on each progress bar of the download window: compile for ProgressBar,
// data for ProgressBarData. Both start at 0, so a bar that never moves stays at 0.
struct TBars {
    int compile = 0;
    int data = 0;
};

} // namespace

// One private slot per scenario, and Qt Test calls each *_data slot to fill the rows of its test.
// init runs before every row and cleanup after every row, so each row gets its own environment,
// devices and dialog hooks.
class TestAvrPersonality : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void installsCommandsAndBoardSets_data();
    void installsCommandsAndBoardSets();
    void newProjectDownloads_data();
    void newProjectDownloads();
    void noBoardAnswers();
    void boardMismatch_data();
    void boardMismatch();
    void cancelStopsAHangingProgrammer();
    void cancelStopsAMessageFlood();
    void serialMonitorDuringDownload_data();
    void virtualBoardFromTheWindow_data();
    void virtualBoardFromTheWindow();
    void serialMonitorDuringDownload();
    void completionInTheWindow_data();
    void completionInTheWindow();
    void slaveProgram();
    void slaveProgramIgnoringTheCheck();
    void lcdFirmware_data();
    void lcdFirmware();
    void syntaxCheckMarks_data();
    void syntaxCheckMarks();
    void projectWithoutBoardSetIsRefused();
    void outsideOutputFolderIsAskedOnce();
    void setsFileThatIsNoFile_data();
    void setsFileThatIsNoFile();
    void unreadSetsFileIsNamedOnCompile();
    void unsavedProjectBuildsInPrivateFolder();
    void optionCorrectionsBeforeBoardSets();
    void freshConfigurationUsesSerialAdapter_data();
    void freshConfigurationUsesSerialAdapter();
    void onlyDuriVedov3Installed();
    void macroFollowsTheActiveGeneration();
    void checkUsesThePagesOwnGeneration();
    void implicitGroupFile();
    void implicitGroupFileNeverOverwrites();
    void newProjectIsOnDiskAtOnce();

private:
    void Start(const QStringList& libraries = AllLibraries,
               const std::function<void(const QString&, const QString&)>& prepare = {});
    // Returns null when no personality has that id or when it is not an AVR personality. This
    // happens, for example, when its library folder was not linked in Start, so callers check the
    // result before using it.
    TAvrPersonality* Personality(const QString& id) const
    {
        return dynamic_cast<TAvrPersonality*>(FindPersonality(id));
    }
    // Datei > Neu > <kind> Projekt, saved into the test folder.
    IntfRef<IProject> NewSavedProject(TAvrPersonality* p, const QString& name);
    // Only the personality's options change, not the project's. The simulator must already be
    // started, because its Port() is read here.
    void UseSimulator(TAvrPersonality* p, const TProgSim& sim);
    // Triggers an action of the window as the user does.
    void Trigger(const QString& action);
    // Samples the progress window's bars while a flow runs.
    void WatchBars(TBars& bars);
    // One folder per simulator below the environment folder. mkpath also succeeds when the folder
    // is already there.
    QString SimDir(const QString& name) const;

    // Created by Start and reset in cleanup before the serial roots and device folder go away.
    // Some slots reset it earlier to make the environment write its settings.
    std::unique_ptr<TBrickTestEnv> m_env;
    // The child processes that existed before the slot began. cleanup waits until the list is the
    // same again, so a tool a slot started and left running fails that slot.
    QList<int> m_children;
    // The serial devices the personalities see: none unless a test makes some.
    std::unique_ptr<QTemporaryDir> m_devices;
    // The fake /dev folder inside m_devices. Expected port paths such as "<dev>/ttyUSB0" are built
    // from it.
    QString Dev() const { return m_devices->path() + QStringLiteral("/dev"); }
};

// Taken first, before anything in the slot can start a process.
void TestAvrPersonality::init()
{
    m_children = ChildPids();
    // A new temporary folder for each row, first filled with no devices. SerialRoots then makes
    // the personalities look in its sys and dev folders instead of the host's.
    m_devices = std::make_unique<QTemporaryDir>();
    MakeSerialDevices(m_devices->path(), {});
    SerialRoots() = {m_devices->path() + QStringLiteral("/sys"), Dev()};
    // A dialog replacement set by an earlier slot would otherwise answer this slot's slave or LCD
    // dialogs.
    TFormAvrSlaveBoardDownload::Exec = {};
    TFormAvrLcdDownload::Exec = {};
}

// The environment goes first, while the fake devices it may still reference exist. The serial
// roots and the device folder are dropped only after that.
void TestAvrPersonality::cleanup()
{
    m_env.reset();
    SerialRoots() = {};
    m_devices.reset();
    TFormAvrSlaveBoardDownload::Exec = {};
    TFormAvrLcdDownload::Exec = {};
    // Polls for up to 5000 ms until the child processes match the list taken in init.
    QTRY_COMPARE_WITH_TIMEOUT(ChildPids(), m_children, 5000);
}

// Both folders are linked, not copied, so every slot uses the real installed libraries. A failed
// link records a failure only inside the lambda.
void TestAvrPersonality::Start(const QStringList& libraries,
                               const std::function<void(const QString&, const QString&)>& prepare)
{
    // The lambda gets the new root folder and the settings folder. It links each listed library
    // folder into root and then lets prepare change root or settings. Because it runs inside the
    // constructor, what it writes is in place when the environment starts up.
    m_env = std::make_unique<TBrickTestEnv>(QStringList(), [&](const QString& root, const QString& settings) {
        for (const QString& folder : libraries)
            QVERIFY(QFile::link(Installed(folder), root + QLatin1Char('/') + folder));
        if (prepare)
            prepare(root, settings);
    });
}

QString TestAvrPersonality::SimDir(const QString& name) const
{
    // Example: name "ok" gives "<envdir>/sim-ok", so two simulators in one slot can keep their
    // files apart.
    const QString dir = m_env->Dir() + QStringLiteral("/sim-") + name;
    QDir().mkpath(dir);
    return dir;
}

// Answers the new-project dialog with the name and triggers the kind's
// "ActionFileNew<Tag>Project".
IntfRef<IProject> TestAvrPersonality::NewSavedProject(TAvrPersonality* p, const QString& name)
{
    TBrickTestEnv::AnswerNewProjectDialog(name);
    m_env->Action(QStringLiteral("ActionFileNew%1Project").arg(p->Traits().Tag))->trigger();
    // With no active project the action did not create one, and null is returned at once.
    const IntfRef<IProject> project = m_env->services->GetActiveProject();
    if (!project)
        return {};
    const QString dir = m_env->Dir() + QLatin1Char('/') + name;
    QDir().mkpath(dir);
    // The save answers are queued in the order SaveAll asks: first the main source, then the group
    // file. Example: name "Robot" gives "<envdir>/Robot/Robot.cc" and then
    // "<envdir>/Robot/Robot.tpr".
    m_env->prompt.saveAnswers.enqueue(dir + QLatin1Char('/') + name + QStringLiteral(".cc"));
    m_env->prompt.saveAnswers.enqueue(dir + QLatin1Char('/') + name + QStringLiteral(".tpr"));
    // Returns null when saving fails, so callers' QVERIFY on the result also covers the save.
    if (!m_env->services->SaveAll())
        return {};
    return project;
}

void TestAvrPersonality::UseSimulator(TAvrPersonality* p, const TProgSim& sim)
{
    p->Options().SetValue(AvrKeys::Programmer, QStringLiteral("avr910"));
    p->Options().SetValue(AvrKeys::Port, sim.Port());
}

// UpdateActions first, so that enabled and visible reflect the currently active project before the
// action is checked.
void TestAvrPersonality::Trigger(const QString& action)
{
    m_env->window->UpdateActions();
    QAction* a = m_env->Action(action);
    QVERIFY2(a, qPrintable(action));
    // A disabled action fails the slot here, rather than silently doing nothing when triggered.
    QVERIFY2(a->isEnabled(), qPrintable(action));
    a->trigger();
    // Returns only after every flow the action started has ended, so the checks that follow see
    // the final state.
    QVERIFY(WaitForFlows());
}

void TestAvrPersonality::WatchBars(TBars& bars)
{
    // The progress window exists only once the flow runs, so a 1 ms timer polls for it. The timer
    // is parented to the window and is deleted with it.
    auto* timer = new QTimer(m_env->window.get());
    timer->setInterval(1);
    // On the first tick that finds the window, the timer stops so the bars are connected once
    // only. Each bar's valueChanged then keeps the highest value seen. The lambdas hold bars by
    // reference, so the caller's TBars must live until the flow has ended.
    QObject::connect(timer, &QTimer::timeout, [&bars, timer] {
        TFormAvrDownload* w = TAvrView::ProgressWindow();
        if (!w)
            return;
        timer->stop();
        QObject::connect(w->ProgressBar(), &QProgressBar::valueChanged,
                         [&bars](int value) { bars.compile = qMax(bars.compile, value); });
        QObject::connect(w->ProgressBarData(), &QProgressBar::valueChanged,
                         [&bars](int value) { bars.data = qMax(bars.data, value); });
    });
    timer->start();
}

// ------------------------------------------------------------ installation

void TestAvrPersonality::installsCommandsAndBoardSets_data()
{
    // One row per kind: the personality id, the tag used in action names, the caption of the
    // new-project command, and whether LCD and help actions exist.
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("lcdAndHelp");
    // Only the vizo row expects the LCD and help actions.
    QTest::newRow("vizo") << TPersonalityvizo::Id() << "vizo" << "vizo-Projekt" << true;
    QTest::newRow("DuriVedov") << TPersonalityGb::Id() << "Gb" << "DuriVedov-Projekt" << false;
    QTest::newRow("DuriVedov2") << TPersonalityGb2::Id() << "Gb2" << "DuriVedov-2-Projekt" << false;
    QTest::newRow("DuriVedov3") << TPersonalityGb3::Id() << "Gb3" << "DuriVedov-3-Projekt" << false;
}

// A first start (no settings files) reads every installation's board sets;
// the commands of a kind exist while one of its projects is active.
void TestAvrPersonality::installsCommandsAndBoardSets()
{
    QFETCH(QString, id);
    QFETCH(QString, tag);
    QFETCH(QString, caption);
    QFETCH(bool, lcdAndHelp);
    // No settings files exist on this start, so the board sets come from the installation itself.
    Start();
    TAvrPersonality* p = Personality(id);
    QVERIFY(p);
    QVERIFY(p->BoardSets().SetCount() > 0);
    QVERIFY(p->BoardSets().DefaultSet());
    QCOMPARE(m_env->Action("ActionFileNew" + tag + "Project")->text(), caption);
    QCOMPARE(bool(m_env->Action("ActionHelp" + tag)), lcdAndHelp);
    // Before any project of the kind is active, its download action does not exist.
    QVERIFY(!m_env->Action("ActionProjectDownload" + tag + "Project"));

    const IntfRef<IProject> project = NewSavedProject(p, QStringLiteral("Robot"));
    QVERIFY(project);
    // A new project takes the default set's name as its controller.
    QCOMPARE(project->Options().ReadString(AvrKeys::Controller, QString()), p->BoardSets().DefaultSet()->Name());
    // The editor's lines carry no final line break, so one is added before comparing with the
    // template text.
    QCOMPARE(m_env->ActivePage()->GetLines().join('\n') + "\n", p->MainFileTemplate());
    // The first file of the project carries the comment "Hauptprogramm".
    QCOMPARE(project->GetFile(0)->Comments(), QStringList{QStringLiteral("Hauptprogramm")});
    QCOMPARE(m_env->Action("ActionProjectDownload" + tag + "Project")->shortcut(), QKeySequence(Qt::Key_F9));
    QVERIFY(m_env->Action("ActionProjectDownload" + tag + "SlaveProgram"));
    QCOMPARE(bool(m_env->Action("ActionProjectDownload" + tag + "LCD")), lcdAndHelp);
    QToolBar* bar = m_env->window->MenuServices()->FindToolBar("ToolBar" + tag);
    QVERIFY(bar);
    // The selector belongs to the personality's view, and the label found below in the tool bar
    // must name it as its buddy.
    QComboBox* selector = TAvrView::Of(p)->BoardSetSelector();
    QVERIFY(selector);
    // Each set shows its controller.
    const TBoardSet* def = p->BoardSets().DefaultSet();
    // The entry reads "<set name> (<board name>)". Example: a set named A on board atmega32 shows
    // "A (atmega32)".
    QCOMPARE(selector->currentText(), QStringLiteral("%1 (%2)").arg(def->Name(), def->Board()->Name));
    auto* label = bar->findChild<QLabel*>(QStringLiteral("BoardSetLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Board-Set:"));
    QCOMPARE(label->buddy(), selector);

    // Another set chosen in the tool bar becomes the project's.
    if (selector->count() > 1) {
        // Picks the entry at index 1 when the current one is 0, and otherwise the entry at index
        // 0.
        const int other = selector->currentIndex() == 0 ? 1 : 0;
        selector->setCurrentIndex(other);
        // setCurrentIndex does not emit activated, so the signal a user's click would send is
        // emitted by hand.
        emit selector->activated(other);
        // The item data is the set's index into Sets(), and that set's caption must be the entry's
        // text.
        const TBoardSet* chosen = p->BoardSets().Sets(selector->itemData(other).toInt());
        QCOMPARE(selector->itemText(other), chosen->Caption());
        QCOMPARE(project->Options().ReadString(AvrKeys::Controller, QString()), chosen->Name());
    }
}

// ------------------------------------------------------------ downloads

void TestAvrPersonality::newProjectDownloads_data()
{
    // The download is run once with each of the four libraries.
    QTest::addColumn<QString>("id");
    QTest::newRow("vizo") << TPersonalityvizo::Id();
    QTest::newRow("DuriVedov") << TPersonalityGb::Id();
    QTest::newRow("DuriVedov2") << TPersonalityGb2::Id();
    QTest::newRow("DuriVedov3") << TPersonalityGb3::Id();
}

// "Projekt übertragen" of a new project: compiled with the library, linked,
// converted and written into the board's flash, both bars moving.
void TestAvrPersonality::newProjectDownloads()
{
    QFETCH(QString, id);
    Start();
    TAvrPersonality* p = Personality(id);
    const IntfRef<IProject> project = NewSavedProject(p, QStringLiteral("Robot"));
    QVERIFY(project);
    TBoard* board = p->BoardSets().DefaultSet()->Board();
    // The simulator answers as the default set's board, so no mismatch box appears.
    TProgSim::TOptions o;
    o.device = board->Name;
    TProgSim sim(o, SimDir("ok"));
    QVERIFY(sim.Start());
    UseSimulator(p, sim);
    TBars bars;
    WatchBars(bars);
    Trigger("ActionProjectDownload" + p->Traits().Tag + "Project");
    // A clean transfer asks nothing and reports no error.
    QCOMPARE(m_env->prompt.asked.size(), 0);
    QVERIFY(m_env->prompt.errors.isEmpty());
    const QString bin = m_env->Dir() + "/Robot/bin/Robot.bin";
    // The flash must start with exactly the built Robot.bin, with the rest left erased.
    QVERIFY(FlashHolds(sim.Flash(), ReadAll(bin)));
    QCOMPARE(m_env->window->statusBar()->currentMessage(), QStringLiteral("Übertragung beendet"));
    // The compile bar only has to have moved; the data bar must have reached 100.
    QVERIFY(bars.compile > 0);
    QCOMPARE(bars.data, 100);
    // The progress window is gone after the flow, and the window is usable again.
    QVERIFY(!TAvrView::ProgressWindow());
    QVERIFY(m_env->window->isEnabled());
}

// A programmer without a board behind it: the transfer is refused with a
// reason and the board stays untouched.
void TestAvrPersonality::noBoardAnswers()
{
    // Only the vizo library is linked, which keeps the start short.
    Start({QStringLiteral("vizo")});
    TAvrPersonality* p = Personality(TPersonalityvizo::Id());
    QVERIFY(NewSavedProject(p, QStringLiteral("Robot")));
    TProgSim::TOptions o;
    o.device = QStringLiteral("atmega32");
    // silent makes the simulator give no answer, as with a programmer that has no board behind it.
    o.silent = true;
    TProgSim sim(o, SimDir("refused"));
    QVERIFY(sim.Start());
    UseSimulator(p, sim);
    Trigger("ActionProjectDownloadvizoProject");
    // Exactly one box, and it must give some reason; its wording is not checked.
    QCOMPARE(m_env->prompt.asked.size(), 1);
    QVERIFY(!m_env->prompt.asked.first().text.isEmpty());
    // The binary is built before the transfer is refused, yet the flash must remain fully erased.
    QVERIFY(QFile::exists(m_env->Dir() + "/Robot/bin/Robot.bin"));
    QCOMPARE(sim.Flash().count(char(0xff)), sim.Flash().size());
    QVERIFY(m_env->window->isEnabled());
}

void TestAvrPersonality::boardMismatch_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("device");  // what answers the programmer
    QTest::addColumn<QString>("message"); // the first line of the box
    QTest::addColumn<QString>("fitting"); // the set offered ("" for none)
    QTest::addColumn<bool>("accept");     // "Board-Set wechseln und neu übertragen" pressed

    // %1 is the chip that answered, %2 the chip the project was compiled for.
    const QString wrong =
        QStringLiteral("Es ist ein %1 Board angeschlossen, aber das Programm wurde für ein %2 kompiliert.");
    // The first two rows answer with a chip that another vizo set fits. In the first row the
    // switch is accepted; in the second the box is closed.
    QTest::newRow("vizo: another set fits, switched and transferred")
        << TPersonalityvizo::Id() << "atmega644" << wrong.arg("atmega644", "atmega32") << "RazuzIvoze644" << true;
    QTest::newRow("vizo: another set fits, box closed")
        << TPersonalityvizo::Id() << "atmega128" << wrong.arg("atmega128", "atmega32") << "RazuzIvoze128" << false;
    QTest::newRow("DuriVedov 2: the early board's set")
        << TPersonalityGb2::Id() << "atmega32" << wrong.arg("atmega32", "atmega644") << "DuriVedov2 ATmega32"
        << true;
    // The last two rows answer with chips none of the DuriVedov 3 sets has. Their box names the
    // chip's signature and offers only OK.
    QTest::newRow("DuriVedov 3: a chip none of its sets has")
        << TPersonalityGb3::Id() << "atmega644"
        << "Es ist ein atmega644 Board angeschlossen (Signatur 0x1e9609), für das es kein Board-Set gibt." << ""
        << false;
    QTest::newRow("DuriVedov 3: the LCD controller")
        << TPersonalityGb3::Id() << "atmega8"
        << "Es ist ein atmega8 Board angeschlossen (Signatur 0x1e9307), für das es kein Board-Set gibt." << ""
        << false;
}

// A board other than the project's answers: the box says so, names the set
// that fits and offers to switch to it, build again and transfer.
void TestAvrPersonality::boardMismatch()
{
    // Start links all four libraries, so every row's personality exists.
    QFETCH(QString, id);
    QFETCH(QString, device);
    QFETCH(QString, message);
    QFETCH(QString, fitting);
    QFETCH(bool, accept);
    Start();
    TAvrPersonality* p = Personality(id);
    const IntfRef<IProject> project = NewSavedProject(p, QStringLiteral("Robot"));
    QVERIFY(project);
    // The controller before the attempt, used to show that a refused switch leaves the project
    // unchanged.
    const QString before = project->Options().ReadString(AvrKeys::Controller, QString());
    TProgSim::TOptions o;
    o.device = device;
    TProgSim sim(o, SimDir("mismatch"));
    QVERIFY(sim.Start());
    UseSimulator(p, sim);
    // A Yes is queued only in the accepting rows. Otherwise no answer is queued for the box.
    if (accept)
        m_env->prompt.answers.enqueue(TPromptAnswer::Yes);
    Trigger("ActionProjectDownload" + p->Traits().Tag + "Project");

    // In every row there is exactly one box, and it is an error box.
    QCOMPARE(m_env->prompt.asked.size(), 1);
    const TRecordedPrompt box = m_env->prompt.asked.first();
    QCOMPARE(int(box.kind), int(TPromptKind::Error));
    const QString bin = m_env->Dir() + "/Robot/bin/Robot.bin";
    // When no set fits, the box shows the message alone, with only OK and no custom button
    // captions.
    if (fitting.isEmpty()) {
        QCOMPARE(box.text, message);
        QCOMPARE(box.buttons, unsigned(pbOK));
        QVERIFY(box.captions.isEmpty());
    } else {
        const TBoardSet* set = p->BoardSets().FindSet(fitting);
        QVERIFY(set);
        // When a set fits, a paragraph is appended naming it as "<set> (<device>)". Example for
        // the first row: "RazuzIvoze644 (atmega644)".
        QCOMPARE(box.text, message + QStringLiteral("\n\nZu diesem Board passt das Board-Set \"%1 (%2)\".")
                                         .arg(set->Name(), device));
        // Yes carries the caption "Board-Set wechseln und neu übertragen", and Cancel closes the
        // box.
        QCOMPARE(box.buttons, unsigned(pbYes | pbCancel));
        QCOMPARE(box.captions.value(0), (TPromptCaption{pbYes, QStringLiteral("Board-Set wechseln und neu übertragen")}));
    }
    // When not accepted, the controller is the one from before and no byte of the flash is
    // written.
    if (!accept) {
        QCOMPARE(project->Options().ReadString(AvrKeys::Controller, QString()), before);
        QCOMPARE(sim.Flash().count(char(0xff)), sim.Flash().size());
        return;
    }
    // Built again for the board that answered, and written into it.
    QCOMPARE(project->Options().ReadString(AvrKeys::Controller, QString()), fitting);
    QCOMPARE(TAvrView::Of(p)->BoardSetSelector()->currentText(), p->BoardSets().FindSet(fitting)->Caption());
    // Robot.bin was rebuilt for the new set before the transfer, so the flash holds the new build.
    QVERIFY(FlashHolds(sim.Flash(), ReadAll(bin)));
    QCOMPARE(m_env->window->statusBar()->currentMessage(), QStringLiteral("Übertragung beendet"));
    // The help page tells of the button by its caption.
    QVERIFY(QString::fromUtf8(ReadAll(Installed("help/vizo.html")))
                .contains(QStringLiteral("„Board-Set wechseln und neu übertragen“")));
}

// A programmer that hangs (made up: the real avrdude gives up by itself)
// is stopped by "Abbrechen"; nothing is reported and nothing is left running.
void TestAvrPersonality::cancelStopsAHangingProgrammer()
{
    // Replaces avrdude in the linked root with a shell script that prints one line and then sleeps
    // for 120 seconds. exec puts sleep in place of the shell, so ending that one process ends the
    // tool.
    Start({QStringLiteral("vizo")}, [](const QString& root, const QString&) {
        const QString tool = root + "/avr/bin/avrdude";
        WriteText(tool, "#!/bin/sh\necho avrdude: waiting\nexec sleep 120\n");
        // Only the owner may read, write and run the script, and the run permission is what lets
        // it start.
        QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    TAvrPersonality* p = Personality(TPersonalityvizo::Id());
    QVERIFY(NewSavedProject(p, QStringLiteral("Robot")));
    p->Options().SetValue(AvrKeys::Programmer, QStringLiteral("avr910"));
    // The port is /dev/null; the script never opens it, so no simulator is needed.
    p->Options().SetValue(AvrKeys::Port, QStringLiteral("/dev/null"));
    bool clicked = false;
    int barMaximum = -1;
    auto* timer = new QTimer(m_env->window.get());
    // Every 200 ms the status is looked at. Once it reads "Board wird erkannt...", Cancel is
    // clicked a single time, and the bar's maximum is recorded at that moment.
    QObject::connect(timer, &QTimer::timeout, [&] {
        TFormAvrDownload* w = TAvrView::ProgressWindow();
        const QString status = w ? w->LblStatus()->text() : QString();
        if (!w || clicked || status != QStringLiteral("Board wird erkannt..."))
            return;
        clicked = true;
        barMaximum = w->ProgressBar()->maximum();
        QTest::mouseClick(w->BtnCancel(), Qt::LeftButton);
    });
    timer->start(200);
    Trigger("ActionProjectDownloadvizoProject");
    QVERIFY(clicked);
    // While the board is identified the bar only says that something goes on.
    QCOMPARE(barMaximum, 0);
    // Stopped by the button, not by the identification's time limit: nothing to
    // explain, but the status bar says so.
    QCOMPARE(m_env->prompt.asked.size(), 0);
    // cleanup then also proves that the sleeping script was ended, through its check of the child
    // processes.
    QCOMPARE(m_env->window->statusBar()->currentMessage(), QStringLiteral("Übertragung abgebrochen."));
    QVERIFY(m_env->window->isEnabled());
}

// A compiler that floods the message list without end (made up: a real
// one ends) is stopped by "Abbrechen" while the list fills: the flow ends,
// the compiler is gone, and no message comes after the end.
void TestAvrPersonality::cancelStopsAMessageFlood()
{
    // The fake avr-c++ answers "-dumpversion" with 5.4.0. Called any other way, it writes endless
    // lines to stderr. Example: the third line is "Robot.cc:3:1: error: Fehler 3".
    Start({QStringLiteral("vizo")}, [](const QString& root, const QString&) {
        const QString tool = root + "/avr/bin/avr-c++";
        WriteText(tool, "#!/bin/sh\n[ \"$1\" = -dumpversion ] && { echo 5.4.0; exit 0; }\n"
                        "i=0\nwhile :; do i=$((i+1)); echo \"Robot.cc:$i:1: error: Fehler $i\"; done >&2\n");
        QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    TAvrPersonality* p = Personality(TPersonalityvizo::Id());
    QVERIFY(NewSavedProject(p, QStringLiteral("Robot")));
    // The count of the CompilerMessages list, or 0 while that list does not exist yet.
    auto messages = [this] {
        IntfRef<IMessageList> list = m_env->services->GetMessageServices()->FindList(QStringLiteral("CompilerMessages"));
        return list ? list->Count() : 0;
    };
    int atClick = -1;
    auto* timer = new QTimer(m_env->window.get());
    // Every 10 ms the count is checked. Once it reaches at least 2000, Cancel is clicked once and
    // the count at the click is kept in atClick.
    QObject::connect(timer, &QTimer::timeout, [&] {
        TFormAvrDownload* w = TAvrView::ProgressWindow();
        if (atClick >= 0 || !w || messages() < 2000)
            return;
        atClick = messages();
        QTest::mouseClick(w->BtnCancel(), Qt::LeftButton);
    });
    timer->start(10);
    Trigger("ActionProjectCompileProject");
    // Stopped so that no further tick runs after the flow has ended.
    timer->stop();
    QVERIFY(atClick >= 2000);
    QCOMPARE(m_env->window->statusBar()->currentMessage(), QStringLiteral("Kompilierung abgebrochen."));
    // Messages already read before the end may still be added, so the final count may be larger
    // than atClick. After a further 300 ms it must not have grown at all.
    const int atEnd = messages();
    QVERIFY(atEnd >= atClick);
    QTest::qWait(300);
    QCOMPARE(messages(), atEnd);
    QCOMPARE(m_env->prompt.asked.size(), 0);
}

void TestAvrPersonality::serialMonitorDuringDownload_data()
{
    // One row has the monitor on the simulator's port, the other on an unrelated pseudo terminal.
    QTest::addColumn<bool>("samePort");
    QTest::newRow("monitor on the programmer's port") << true;
    QTest::newRow("monitor on another port") << false;
}

// The serial monitor open on the programmer's port lets go of it while the
// program is transferred and connects again afterwards; one open on another
// port stays connected.
void TestAvrPersonality::serialMonitorDuringDownload()
{
    QFETCH(bool, samePort);
    Start({QStringLiteral("vizo")});
    TAvrPersonality* p = Personality(TPersonalityvizo::Id());
    QVERIFY(NewSavedProject(p, QStringLiteral("Robot")));
    TProgSim::TOptions o;
    o.device = p->BoardSets().DefaultSet()->Board()->Name;
    TProgSim sim(o, SimDir("monitor"));
    QVERIFY(sim.Start());
    UseSimulator(p, sim);
    // openpty writes the name of the new pseudo terminal into other. The 256-byte buffer is zeroed
    // first, so it is a terminated string.
    int master = -1, slave = -1;
    char other[256] = {};
    QVERIFY(openpty(&master, &slave, other, nullptr, nullptr) == 0);

    m_env->window->ShowSerialMonitor();
    TFormSerialMonitor* monitor = m_env->window->SerialMonitor();
    QVERIFY(monitor && monitor->isVisible());
    // Also a button of the personality's tool bar.
    QVERIFY(TAvrView::Of(p)->ToolBar()->findChild<QWidget*>(QStringLiteral("ToolButtonSerialMonitorvizo")));
    // The rate chosen is the personality's from now on.
    monitor->BaudBox()->setCurrentIndex(TFormSerialMonitor::BaudRates().indexOf(115200));
    emit monitor->BaudBox()->activated(monitor->BaudBox()->currentIndex());
    QCOMPARE(p->Options().ReadInteger(QStringLiteral("SerialMonitorBaud"), 0), 115200);
    // The box is moved away to index 0, and Refresh must bring back 115200 from that option.
    monitor->BaudBox()->setCurrentIndex(0);
    monitor->Refresh();
    QCOMPARE(monitor->BaudBox()->currentText(), QStringLiteral("115200"));
    // The port is typed into the box's text field, just as a user would enter it.
    monitor->PortBox()->setEditText(samePort ? sim.Port() : QString::fromLocal8Bit(other));
    QVERIFY(monitor->Connect());
    // At every step of the data bar: is the monitor connected?
    bool transferSeen = false, connectedDuringTransfer = false;
    auto* timer = new QTimer(m_env->window.get());
    // Once the progress window exists, every positive value of the data bar records that the
    // transfer is running. It also records whether the monitor was connected at any of those
    // steps.
    QObject::connect(timer, &QTimer::timeout, [&] {
        TFormAvrDownload* w = TAvrView::ProgressWindow();
        if (!w)
            return;
        timer->stop();
        QObject::connect(w->ProgressBarData(), &QProgressBar::valueChanged, [&](int value) {
            if (value <= 0)
                return;
            transferSeen = true;
            connectedDuringTransfer = connectedDuringTransfer || monitor->IsConnected();
        });
    });
    timer->start(1);
    Trigger("ActionProjectDownloadvizoProject");
    timer->stop();
    ::close(master);
    ::close(slave);
    QCOMPARE(m_env->prompt.asked.size(), 0);
    QVERIFY(FlashHolds(sim.Flash(), ReadAll(m_env->Dir() + "/Robot/bin/Robot.bin")));
    QVERIFY(transferSeen);
    // The monitor may stay connected during the transfer only when it is on another port.
    QCOMPARE(connectedDuringTransfer, !samePort);
    // After the transfer the monitor is connected again in both rows.
    QVERIFY(monitor->IsConnected());
}

// "Im virtuellen Board starten" compiles the new project and runs it in the
// dock at the right, its serial line in the serial monitor.
void TestAvrPersonality::virtualBoardFromTheWindow_data()
{
    // The code replaces the template's placeholder line. The two rows use the calls of their own
    // library.
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("code"); // in place of the template's "insert here"
    QTest::newRow("vizo") << "vizo" << TPersonalityvizo::Id()
                          << "    bobby.ToggleLed(1);\n    if (bobby.ButtonPressed(1))\n      bobby.SetMotor(1, 80);\n"
                             "    bobby.SerialPrintln(\"Hallo\");\n    Wait(100);";
    // This row sets speed 204 where the vizo row sets 80, yet both rows expect the same "80 %"
    // motor label.
    QTest::newRow("DuriVedov 3") << "DuriVedov3" << TPersonalityGb3::Id()
                                 << "    board.LedToggle(1);\n    if (board.Button(1))\n      board.Motor(1, 204);\n"
                                    "    board.PrintLine(\"Hallo\");\n    gbWait(100);";
}

// A user with no board: a project from the template, a blinking LED, a
// button that starts a motor and a line of serial text; Strg+F10 shows it
// all in the dock and the serial console.
void TestAvrPersonality::virtualBoardFromTheWindow()
{
    QFETCH(QString, library);
    QFETCH(QString, id);
    QFETCH(QString, code);
    Start({library});
    TAvrPersonality* p = Personality(id);
    QVERIFY(NewSavedProject(p, QStringLiteral("Robot")));
    TFilePage* page = m_env->ActivePage();
    QVERIFY(page);
    QStringList lines = page->GetLines();
    // The template's placeholder line, found by its exact text including the indentation.
    const qsizetype here = lines.indexOf(QStringLiteral("    /* Hier den Code einfügen */"));
    QVERIFY(here >= 0);
    // One list element receives several lines of code. Joining and splitting again turns them into
    // separate lines before the editor gets them.
    lines.replace(here, code);
    page->GetEditor()->SetLines(lines.join(QLatin1Char('\n')).split(QLatin1Char('\n')));

    const QString tag = p->Traits().Tag;
    QAction* simulate = m_env->Action(QStringLiteral("ActionProjectSimulate%1Project").arg(tag));
    QVERIFY(simulate);
    // The mnemonic ampersand is removed before comparing the action's text.
    QCOMPARE(simulate->text().remove(QLatin1Char('&')), QStringLiteral("Im virtuellen Board starten"));
    QCOMPARE(simulate->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F10));
    QVERIFY(TAvrView::Of(p)->ToolBar()->findChild<QWidget*>(QStringLiteral("ToolButtonProjectSimulate%1Project").arg(tag)));
    // The key click needs an active window with focus, so the window is activated before the
    // shortcut is sent.
    m_env->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_env->window.get()));
    m_env->window->UpdateActions();
    // Ctrl+F10 goes to the focused widget, or to the window when nothing has focus.
    QTest::keyClick(m_env->window->focusWidget() ? m_env->window->focusWidget() : m_env->window.get(), Qt::Key_F10,
                    Qt::ControlModifier);
    QVERIFY(WaitForFlows());
    QCOMPARE(m_env->prompt.asked.size(), 0);
    TFormVirtualBoard* board = TFormVirtualBoard::Instance();
    QVERIFY(board && board->isVisible());
    QCOMPARE(m_env->window->dockWidgetArea(qobject_cast<QDockWidget*>(board->parentWidget())), Qt::RightDockWidgetArea);
    // Four LEDs are expected on the board; the first is the one the code toggles.
    QCOMPARE(board->Leds().size(), 4);
    // The run starts in the background, so the state label is polled until it reads "Läuft".
    QTRY_COMPARE(board->StateLabel()->text(), QStringLiteral("Läuft"));
    TFormSerialMonitor* monitor = m_env->window->SerialMonitor();
    QVERIFY(monitor && monitor->IsConnected());
    QCOMPARE(monitor->StatusLabel()->text(), QStringLiteral("Verbunden mit Virtuelles Board."));
    QCOMPARE(monitor->PortBox()->currentText(), QStringLiteral("Virtuelles Board"));

    // The LED blinks (on and off in turn, in real time), the text arrives,
    // the motor waits for the button.
    for (int i = 0; i < 2; ++i) {
        QTRY_VERIFY(board->Leds().at(0)->Level() > 0.9);
        QTRY_VERIFY(board->Leds().at(0)->Level() < 0.1);
    }
    QTRY_VERIFY(monitor->TextView()->toPlainText().contains(QStringLiteral("Hallo")));
    // The motor stays off until the button is pressed; it is held down until the label shows the
    // speed.
    QCOMPARE(board->MotorLabels().at(0)->text(), QStringLiteral("Motor 1: aus"));
    QTest::mousePress(board->Buttons().at(0), Qt::LeftButton);
    QTRY_COMPARE(board->MotorLabels().at(0)->text(), QStringLiteral("Motor 1: 80 % vorwärts"));
    QTest::mouseRelease(board->Buttons().at(0), Qt::LeftButton);
    // Screenshots are saved only when this environment variable names a folder.
    const QString screenshots = qEnvironmentVariable("VELTORA_TEST_SCREENSHOTS");
    if (!screenshots.isEmpty())
        m_env->window->grab().save(QStringLiteral("%1/virtual-board-%2.png").arg(screenshots, tag));

    // Disconnected, the field offers a port again.
    monitor->Disconnect();
    // After disconnecting, the port box no longer shows the virtual board.
    QVERIFY(monitor->PortBox()->currentText() != QStringLiteral("Virtuelles Board"));
    // The runner is stopped before cleanup, so nothing keeps running into the next row.
    board->Runner().Stop();
}

// A pupil types "bobby." in a new vizo project, picks SetMotor from the
// list with its parameters shown, gets the parameter hint and presses F12
// on it: the library's header opens at the declaration. The outline lists
// the file's names.
void TestAvrPersonality::completionInTheWindow_data()
{
    // One row uses the clangd found on the path; the other gives a clangd path that does not
    // exist.
    QTest::addColumn<bool>("clangd");
    QTest::newRow("clangd") << true;
    // A clangd path that leads nowhere: the names of the headers only.
    QTest::newRow("without clangd") << false;
}

void TestAvrPersonality::completionInTheWindow()
{
    QFETCH(bool, clangd);
    // Without a clangd on the path, the clangd row is skipped, not failed.
    if (clangd && QStandardPaths::findExecutable(QStringLiteral("clangd")).isEmpty())
        QSKIP("clangd is not installed");
    Start({QStringLiteral("vizo")});
    // The option is set after Start, and points at a file that is never created.
    if (!clangd)
        m_env->options.Options().SetValue(QStringLiteral("ClangdPath"), m_env->Dir() + QStringLiteral("/no-clangd"));
    TAvrPersonality* p = Personality(TPersonalityvizo::Id());
    QVERIFY(NewSavedProject(p, QStringLiteral("Robot")));
    TFilePage* page = m_env->ActivePage();
    QVERIFY(page && page->HasFrame());
    TEditorControl* editor = page->Frame()->Editor();
    TCompletionController* completion = TCompletionController::Of(page->Frame());
    QVERIFY(completion);
    m_env->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_env->window.get()));
    editor->setFocus();
    const int line = page->GetLines().indexOf(QStringLiteral("    /* Hier den Code einfügen */"));
    QVERIFY(line >= 0);
    // Column 4 lies just after the four spaces of indentation. The text from there to the line's
    // end is selected and deleted, which leaves only the indentation.
    page->Frame()->SetCaret(4, line);
    editor->SendScintilla(QsciScintillaBase::SCI_LINEENDEXTEND);
    editor->SendScintilla(QsciScintillaBase::SCI_DELETEBACK);
    QTest::keyClicks(editor, QStringLiteral("bobby."));
    // The completion list may need clangd to start, so the wait is up to 30 s.
    QTRY_VERIFY_WITH_TIMEOUT(editor->SendScintilla(QsciScintillaBase::SCI_AUTOCACTIVE) != 0, 30000);
    // On failure the message shows the full list as it was displayed.
    QVERIFY2(completion->ListShown().contains(QStringLiteral("SetMotor(uint8_t motor, int speed)  : void")),
             qPrintable(completion->ListShown().join('\n')));
    // Without clangd nothing was started for it.
    if (!clangd)
        for (int pid : ChildPids())
            QVERIFY(!ReadAll(QStringLiteral("/proc/%1/comm").arg(pid)).startsWith("clangd"));
    // Typing on narrows the list; Return takes the name with its parentheses.
    QTest::keyClicks(editor, QStringLiteral("SetM"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(page->GetLines().at(line), QStringLiteral("    bobby.SetMotor()"));
    QCOMPARE(page->Frame()->GetCaretX(), 19);
    // The parameter hint opens after the name is inserted.
    QTRY_VERIFY_WITH_TIMEOUT(editor->SendScintilla(QsciScintillaBase::SCI_CALLTIPACTIVE) != 0, 30000);
    // The result has one closing parenthesis only. Typing ")" right before the inserted one must
    // step over it, not add a second.
    QTest::keyClicks(editor, QStringLiteral("1, 50);"));
    QCOMPARE(page->GetLines().at(line), QStringLiteral("    bobby.SetMotor(1, 50);"));
    // A name ending in a digit is no number: its members are listed too.
    QTest::keyClick(editor, Qt::Key_Escape);
    // board2 ends in a digit; the dot after it must still list the members of its type.
    QTest::keyClicks(editor, QStringLiteral(" RazuzIvoze board2; board2."));
    QTRY_VERIFY_WITH_TIMEOUT(editor->SendScintilla(QsciScintillaBase::SCI_AUTOCACTIVE) != 0, 30000);
    QVERIFY(completion->ListShown().contains(QStringLiteral("LedOn(uint8_t led)  : void")));
    QTest::keyClick(editor, Qt::Key_Escape);
    QTest::keyClicks(editor, QStringLiteral("LedOn(1);"));
    // In a number, "." lists nothing.
    QTest::keyClicks(editor, QStringLiteral(" float f = 3."));
    QTest::qWait(300);
    QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_AUTOCACTIVE), 0L);
    QTest::keyClicks(editor, QStringLiteral("5;"));

    // The outline after a pause in typing.
    TFormCodeExplorer* outline = m_env->window->CodeExplorer();
    // The outline is filled after a pause in typing, so "main" is polled for up to 30 s before
    // "bobby" is checked.
    QTRY_VERIFY_WITH_TIMEOUT(!outline->TreeView()->findItems(QStringLiteral("main"), Qt::MatchExactly).isEmpty(), 30000);
    QVERIFY(!outline->TreeView()->findItems(QStringLiteral("bobby"), Qt::MatchExactly).isEmpty());

    // F12 on SetMotor: the library's header at the declaration.
    QTest::keyClick(editor, Qt::Key_Escape);
    // Column 12 lies inside "SetMotor", which starts at column 10 of the line.
    page->Frame()->SetCaret(12, line);
    QTest::keyClick(editor, Qt::Key_F12);
    // F12 opens another page; the wait ends when the active page changes.
    QTRY_VERIFY_WITH_TIMEOUT(m_env->ActivePage() != page, 30000);
    TFilePage* header = m_env->ActivePage();
    QCOMPARE(ExtractFileName(header->GetFileName()), QStringLiteral("vizoRazuzIvoze.h"));
    const QPoint caret(header->Frame()->GetCaretX(), header->Frame()->GetCaretY());
    // The caret must sit at the start of the declaration's name in the header line.
    QVERIFY2(header->GetLines().at(caret.y()).mid(caret.x()).startsWith(QLatin1String("SetMotor(")),
             qPrintable(header->GetLines().at(caret.y())));
}

void TestAvrPersonality::slaveProgram()
{
    // Only vizo is linked here, and the simulator answers as an atmega32.
    Start({QStringLiteral("vizo")});
    TAvrPersonality* p = Personality(TPersonalityvizo::Id());
    const IntfRef<IProject> project = NewSavedProject(p, QStringLiteral("Robot"));
    QVERIFY(project);
    TProgSim::TOptions o;
    o.device = QStringLiteral("atmega32");
    TProgSim sim(o, SimDir("slave"));
    QVERIFY(sim.Start());
    UseSimulator(p, sim);
    // Replaces the dialog's exec: the slot ID must show 5 when the dialog opens, and it is then
    // changed to 7 and accepted.
    TFormAvrSlaveBoardDownload::Exec = [](TFormAvrSlaveBoardDownload* d) {
        if (d->EditSlaveID()->value() != 5)
            return int(QDialog::Rejected);
        d->EditSlaveID()->setValue(7);
        return int(QDialog::Accepted);
    };
    Trigger("ActionProjectDownloadvizoSlaveProgram");
    QCOMPARE(m_env->prompt.asked.size(), 0);
    // The ID chosen in the dialog is stored in the project.
    QCOMPARE(project->Options().ReadInteger(AvrKeys::SlaveBoardId, 0), 7);
    const QByteArray bin = ReadAll(m_env->Dir() + "/Robot/bin/vizoi2cSlave.bin");
    QVERIFY(FlashHolds(sim.Flash(), bin));
    // Built with SLAVE_ID=7 in an object folder of its own.
    QVERIFY(bin.contains(QByteArray("SLAVE-ID=7")));
    QVERIFY(QDir(m_env->Dir() + "/Robot/obj/vizoi2cSlave").exists());
    QVERIFY(!QFile::exists(m_env->Dir() + "/Robot/bin/Robot.bin"));
}

// Without an answer from the board the user may go on; the program is built
// and the transfer itself then reports the missing board.
void TestAvrPersonality::slaveProgramIgnoringTheCheck()
{
    Start({QStringLiteral("vizo")});
    TAvrPersonality* p = Personality(TPersonalityvizo::Id());
    QVERIFY(NewSavedProject(p, QStringLiteral("Robot")));
    TProgSim::TOptions o;
    o.device = QStringLiteral("atmega32");
    // silent: the board check before the build gets no answer.
    o.silent = true;
    TProgSim sim(o, SimDir("ignore"));
    QVERIFY(sim.Start());
    UseSimulator(p, sim);
    p->Options().SetValue(AvrKeys::Port, sim.Port());
    // The slave dialog is accepted unchanged.
    TFormAvrSlaveBoardDownload::Exec = [](TFormAvrSlaveBoardDownload*) { return int(QDialog::Accepted); };
    // The Ignore answer goes to the first box, which offers only OK and Ignore.
    m_env->prompt.answers.enqueue(TPromptAnswer::Ignore);
    Trigger("ActionProjectDownloadvizoSlaveProgram");
    // Two boxes: the ignored check, and then the transfer's own report of the missing board.
    QCOMPARE(m_env->prompt.asked.size(), 2);
    QCOMPARE(m_env->prompt.asked.at(0).buttons, unsigned(pbOK | pbIgnore));
    QVERIFY(QFile::exists(m_env->Dir() + "/Robot/bin/vizoi2cSlave.bin"));
}

void TestAvrPersonality::lcdFirmware_data()
{
    // The last row makes the simulator stop after 256 bytes; the other rows pass -1.
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("stopAfter");
    QTest::addColumn<QString>("message"); // "": written; "*": any reason
    // Only the first row expects the firmware to be written. The others each expect one box.
    QTest::newRow("LCD controller") << "atmega8" << false << -1 << "";
    QTest::newRow("another board") << "atmega32" << false << -1
                                   << "Es ist ein atmega32 Board angeschlossen, aber es wird ein atmega8 erwartet.";
    QTest::newRow("nothing answers") << "atmega8" << true << -1 << "Es ist kein LCD angeschlossen.";
    QTest::newRow("transfer breaks off") << "atmega8" << false << 256 << "*";
}

void TestAvrPersonality::lcdFirmware()
{
    QFETCH(QString, device);
    QFETCH(bool, silent);
    QFETCH(int, stopAfter);
    QFETCH(QString, message);
    Start({QStringLiteral("vizo")});
    TAvrPersonality* p = Personality(TPersonalityvizo::Id());
    QVERIFY(NewSavedProject(p, QStringLiteral("Robot")));
    TProgSim::TOptions o;
    o.device = device;
    o.silent = silent;
    o.stopAfterBytes = stopAfter;
    TProgSim sim(o, SimDir("lcd"));
    QVERIFY(sim.Start());
    UseSimulator(p, sim);
    int confirmations = 0;
    // Counts how often the confirmation dialog opens, and accepts each time.
    TFormAvrLcdDownload::Exec = [&](TFormAvrLcdDownload*) {
        ++confirmations;
        return int(QDialog::Accepted);
    };
    Trigger("ActionProjectDownloadvizoLCD");
    // The confirmation must open exactly once, whatever happens afterwards.
    QCOMPARE(confirmations, 1);
    // The firmware file the personality uses must exist and must not be empty.
    const QByteArray firmware = ReadAll(AvrFlows::LcdFirmwareFile(p));
    QVERIFY(!firmware.isEmpty());
    if (message.isEmpty()) {
        QCOMPARE(m_env->prompt.asked.size(), 0);
        QVERIFY(FlashHolds(sim.Flash(), firmware));
        return;
    }
    QCOMPARE(m_env->prompt.asked.size(), 1);
    // For "*" only the opening of the text is checked, because the reason after it comes from the
    // broken transfer.
    if (message == QLatin1String("*"))
        QVERIFY(m_env->prompt.asked.first().text.startsWith(
            QStringLiteral("Die LCD-Firmware konnte aus folgendem Grund nicht übertragen werden:\n\n")));
    else
        QCOMPARE(m_env->prompt.asked.first().text, message);
}

// ------------------------------------------------------------ syntax check

void TestAvrPersonality::syntaxCheckMarks_data()
{
    // The columns are the include before main, the code put into the loop, and the one line
    // expected to carry marks.
    QTest::addColumn<QString>("include"); // put before main ("" for none)
    QTest::addColumn<QString>("code");    // put into the loop ("" for none)
    QTest::addColumn<QString>("marked");  // the one line with marks
    QTest::newRow("undeclared name") << "" << "    undeclaredThing = 3;" << "    undeclaredThing = 3;";
    QTest::newRow("missing local header") << "#include \"fehlt.h\"" << "" << "#include \"fehlt.h\"";
    // beside.h lies next to the source and defines BESIDE, so only undeclaredThing leaves a mark
    // on that line.
    QTest::newRow("header beside the file") << "#include \"beside.h\"" << "    int y = BESIDE + undeclaredThing;"
                                            << "    int y = BESIDE + undeclaredThing;";
}

// The page's text is compiled in the background; errors become marks.
void TestAvrPersonality::syntaxCheckMarks()
{
    QFETCH(QString, include);
    QFETCH(QString, code);
    QFETCH(QString, marked);
    Start({QStringLiteral("vizo")});
    TAvrPersonality* p = Personality(TPersonalityvizo::Id());
    QVERIFY(NewSavedProject(p, QStringLiteral("Robot")));
    // Written into the project's folder, next to Robot.cc.
    WriteText(m_env->Dir() + "/Robot/beside.h", "#define BESIDE 4\n");
    TFilePage* page = m_env->ActivePage();
    QVERIFY(page);
    TFrameEditor* frame = page->Frame();
    // The check of the page as created must finish before the mark count is taken.
    QTRY_VERIFY_WITH_TIMEOUT(!p->SyntaxCheckRun().Running(), 20000);
    QCOMPARE(frame->ErrorMarkCount(), 0); // the template compiles

    QStringList lines = page->GetLines();
    // The placeholder's index is taken before any insert.
    const int at = lines.indexOf(QStringLiteral("    /* Hier den Code einfügen */"));
    QVERIFY(at > 0);
    // The code goes in after the placeholder first. The include is inserted second, at index 2,
    // because inserting it first would shift the placeholder's index.
    if (!code.isEmpty())
        lines.insert(at + 1, code);
    if (!include.isEmpty())
        lines.insert(2, include);
    frame->SetLines(lines);
    // Starts the background check of the changed page.
    m_env->Parser()->CheckPage(page, false);
    QTRY_VERIFY_WITH_TIMEOUT(!p->SyntaxCheckRun().Running(), 20000);
    // The marks may follow the end of the run a little later, so they are polled for up to 2 s.
    QTRY_VERIFY_WITH_TIMEOUT(frame->ErrorMarkCount() > 0, 2000);
    QStringList markedLines;
    // Every character position of every line is asked for an error text. A line is recorded at its
    // first marked column, and break keeps each line from being recorded twice.
    for (int line = 0; line < lines.size(); ++line)
        for (int column = 0; column < lines.at(line).size(); ++column)
            if (!frame->ErrorTextAt(frame->Editor()->positionFromLineIndex(line, column)).isEmpty()) {
                markedLines << lines.at(line);
                break;
            }
    QCOMPARE(markedLines, QStringList{marked});
    // The temporary file of the check must be removed again.
    QVERIFY(!QFile::exists(AvrFlows::SyntaxCheckFile()));
}

void TestAvrPersonality::projectWithoutBoardSetIsRefused()
{
    // No library is linked. The sets file names board atmega32 and a single set A, and it leaves
    // the personality with no default set.
    Start({}, [](const QString& root, const QString&) {
        QDir().mkpath(root + "/vizo/vizolib");
        WriteText(root + "/vizo/vizolib/sets.xml",
                  "<sets><boards><board name=\"atmega32\" id=\"0x1e9502\"/></boards>"
                  "<set name=\"A\" board=\"atmega32\"/></sets>");
    });
    TAvrPersonality* p = Personality(TPersonalityvizo::Id());
    QVERIFY(p);
    QVERIFY(!p->BoardSets().DefaultSet());
    const IntfRef<IProject> project = NewSavedProject(p, QStringLiteral("Robot"));
    QVERIFY(project);
    // The new project has no current set either.
    QVERIFY(!p->BoardSets().CurrentSet());
    // The compile is refused with exactly one error naming "Robot" in quotes, and no object folder
    // is created.
    Trigger("ActionProjectCompileProject");
    QCOMPARE(m_env->prompt.errors.size(), 1);
    QVERIFY(m_env->prompt.errors.first().contains(QStringLiteral("\"Robot\"")));
    QVERIFY(!QDir(m_env->Dir() + "/Robot/obj").exists());
}

// A project never saved builds (also its slave program) below the program's
// private temporary folder, never in the shared one.
// An output folder outside the project is asked for once in the window: no
// leaves the folder alone, yes builds there without asking again.
void TestAvrPersonality::outsideOutputFolderIsAskedOnce()
{
    Start({QStringLiteral("vizo")});
    TAvrPersonality* p = Personality(TPersonalityvizo::Id());
    const IntfRef<IProject> project = NewSavedProject(p, QStringLiteral("Robot"));
    QVERIFY(project);
    // An output folder beside the project folder, which does not exist yet.
    const QString outside = m_env->Dir() + QStringLiteral("/ausserhalb");
    project->Options().SetValue(AvrKeys::BinOutDir, outside);

    // No leaves the folder alone: one question, one error, and the folder is not created.
    m_env->prompt.answers.enqueue(TPromptAnswer::No);
    Trigger("ActionProjectCompileProject");
    QCOMPARE(m_env->prompt.asked.size(), 1);
    QVERIFY(m_env->prompt.asked.first().text.contains(QStringLiteral("außerhalb seines Projektordners")));
    QCOMPARE(m_env->prompt.errors.size(), 1);
    QVERIFY(!QFileInfo::exists(outside));

    // Yes builds there, and Robot.bin is written into the outside folder.
    m_env->prompt.answers.enqueue(TPromptAnswer::Yes);
    Trigger("ActionProjectCompileProject");
    QCOMPARE(m_env->prompt.asked.size(), 2);
    QVERIFY(QFileInfo(outside + QStringLiteral("/Robot.bin")).size() > 0);
    // A third compile asks nothing, so the yes is kept for this project.
    Trigger("ActionProjectCompileProject");
    QCOMPARE(m_env->prompt.asked.size(), 2);
}

void TestAvrPersonality::unsavedProjectBuildsInPrivateFolder()
{
    Start({QStringLiteral("vizo")});
    TAvrPersonality* p = Personality(TPersonalityvizo::Id());
    // The project is created but never saved, so its ProjectDir stays empty.
    TBrickTestEnv::AnswerNewProjectDialog(QStringLiteral("Robot"));
    m_env->Action(QStringLiteral("ActionFileNew%1Project").arg(p->Traits().Tag))->trigger();
    const IntfRef<IProject> project = m_env->services->GetActiveProject();
    QVERIFY(project);
    QVERIFY(project->ProjectDir().isEmpty());
    // Only the compiler's setup is checked; nothing is built.
    const std::unique_ptr<TAvrCompiler> compiler = AvrFlows::SetUpCompiler(p, project.get());
    // The trailing delimiter makes the prefix check exact. Example: "/tmp/x/" is not a prefix of
    // "/tmp/x2/obj", while "/tmp/x" would be.
    const QString own = IncludeTrailingPathDelimiter(PrivateTempDir());
    QVERIFY2(compiler->ObjOutDir.startsWith(own), qPrintable(compiler->ObjOutDir));
    QVERIFY2(compiler->BinOutDir.startsWith(own), qPrintable(compiler->BinOutDir));
    // WorkDir may be the private folder itself, so it is compared without the delimiter.
    QVERIFY(compiler->WorkDir.startsWith(ExcludeTrailingPathDelimiter(own)));
}

// A settings file with an empty port and the old compiler folder is
// corrected even when sets.xml cannot be read; the error is shown once.
// A sets.xml that is a FIFO or a link to a device: the start neither blocks
// nor reads for ever, and says what is wrong.
void TestAvrPersonality::setsFileThatIsNoFile_data()
{
    // One row makes sets.xml a FIFO, the other a link to /dev/zero.
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to /dev/zero") << "zero";
}

void TestAvrPersonality::setsFileThatIsNoFile()
{
    QFETCH(QString, kind);
    // No library is linked; only the vizo folder with the odd sets.xml exists.
    Start({}, [&kind](const QString& root, const QString&) {
        QDir().mkpath(root + "/vizo/vizolib");
        const QString sets = root + "/vizo/vizolib/sets.xml";
        // mkfifo returns 0 on success. The FIFO gets read and write rights for the owner.
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(sets).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), sets));
    });
    TAvrPersonality* p = Personality(TPersonalityvizo::Id());
    QVERIFY(p);
    // No sets are loaded, and exactly one error says the file is not an ordinary file.
    QCOMPARE(p->BoardSets().SetCount(), 0);
    QCOMPARE(m_env->prompt.errors.size(), 1);
    QVERIFY2(m_env->prompt.errors.first().contains(QStringLiteral("Sie ist keine gewöhnliche Datei.")),
             qPrintable(m_env->prompt.errors.first()));
}

// After sets.xml could not be read, compiling names that cause again, not a
// board set the user forgot to choose.
void TestAvrPersonality::unreadSetsFileIsNamedOnCompile()
{
    // The set names a board "nix" that the file never defines, so reading fails at start with
    // exactly one error.
    Start({}, [](const QString& root, const QString&) {
        WriteText(root + "/vizo/vizolib/sets.xml", "<sets><set name=\"A\" board=\"nix\"/></sets>");
    });
    TAvrPersonality* p = Personality(TPersonalityvizo::Id());
    QVERIFY(p);
    QCOMPARE(m_env->prompt.errors.size(), 1);
    const IntfRef<IProject> project = NewSavedProject(p, QStringLiteral("Robot"));
    QVERIFY(project);
    // The compile adds a second error, which names the unread sets file instead of asking for a
    // board set.
    Trigger("ActionProjectCompileProject");
    QCOMPARE(m_env->prompt.errors.size(), 2);
    QCOMPARE(m_env->prompt.errors.at(1), QStringLiteral("EVeltoraError: Das Projekt \"Robot\" kann nicht kompiliert werden, weil die "
                                                        "Datei \"%1\" nicht gelesen werden konnte.")
                                             .arg(p->SetsFileName()));
}

void TestAvrPersonality::optionCorrectionsBeforeBoardSets()
{
    // An old settings file with an empty port and a compiler folder written with a backslash and
    // $(VIZO).
    Start({}, [](const QString& root, const QString& settings) {
        QDir().mkpath(root + "/vizo/vizolib");
        WriteText(root + "/vizo/vizolib/sets.xml", "<sets><set name=\"A\" board=\"nix\"/></sets>");
        WriteText(settings + "/Personality.vizo.xml",
                  "<Personality Name=\"vizo\"><Options>"
                  "<Option Name=\"Port\" Type=\"String\"></Option>"
                  "<Option Name=\"CompilerDirectory\" Type=\"String\">$(VIZO)\\avr\\bin</Option>"
                  "</Options></Personality>");
    });
    TAvrPersonality* p = Personality(TPersonalityvizo::Id());
    QVERIFY(p);
    // The serial programmer of a fresh configuration needs a serial port.
    QCOMPARE(p->Options().ReadString(AvrKeys::Port, QString()), Dev() + QStringLiteral("/ttyUSB0"));
    // The old compiler folder is rewritten to "$(AVR)/bin".
    QCOMPARE(p->Options().ReadString(AvrKeys::CompilerDirectory, QString()), QStringLiteral("$(AVR)/bin"));
    QCOMPARE(m_env->prompt.errors.size(), 1);
    // The sets error is still shown once, after the option corrections.
    QVERIFY(m_env->prompt.errors.first().contains(QStringLiteral("Unbekanntes board \"nix\"")));
}

void TestAvrPersonality::freshConfigurationUsesSerialAdapter_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QStringList>("devices"); // MakeSerialDevices
    QTest::addColumn<bool>("settingsFile");   // one of an older version with stk200 on lpt1
    QTest::addColumn<QString>("programmer");
    QTest::addColumn<QString>("port"); // "$DEV" stands for the device folder

    // Descriptions for MakeSerialDevices: a plain serial port and a USB adapter on ttyUSB1.
    const QStringList adapter{"ttyS0 port", "ttyUSB1 usb FTDI|FT232R USB UART"};
    // With the adapter, the fresh configuration picks ttyUSB1; without it, ttyUSB0; with only a
    // modem device, ttyACM0.
    QTest::newRow("vizo, adapter plugged in") << "vizo" << adapter << false << "avr910" << "$DEV/ttyUSB1";
    QTest::newRow("vizo, no adapter") << "vizo" << QStringList{"ttyS0 port"} << false << "avr910" << "$DEV/ttyUSB0";
    // With an older settings file, stk200 on lpt1 is read as it is.
    QTest::newRow("vizo, older settings kept") << "vizo" << adapter << true << "stk200" << "lpt1";
    QTest::newRow("DuriVedov, modem device") << "DuriVedov" << QStringList{"ttyACM0 acm"} << false << "avr910"
                                             << "$DEV/ttyACM0";
    QTest::newRow("DuriVedov, older settings kept") << "DuriVedov" << adapter << true << "stk200" << "lpt1";
}

// A parallel port is not to be had here: a fresh configuration talks to an
// avr910 on the first USB serial adapter (or where the first one appears);
// settings of an older version are read as they are.
void TestAvrPersonality::freshConfigurationUsesSerialAdapter()
{
    QFETCH(QString, library);
    QFETCH(QStringList, devices);
    QFETCH(bool, settingsFile);
    QFETCH(QString, programmer);
    QFETCH(QString, port);
    // Example: "$DEV/ttyUSB1" becomes "<dev>/ttyUSB1".
    port.replace(QStringLiteral("$DEV"), Dev());
    // The row's devices replace the empty set made by init, before Start reads them.
    MakeSerialDevices(m_devices->path(), devices);
    Start({library}, [&](const QString&, const QString& settings) {
        if (settingsFile)
            WriteText(settings + "/Personality." + library + ".xml",
                      "<Personality Name=\"" + library.toUtf8() + "\"><Options>"
                      "<Option Name=\"Port\" Type=\"String\">lpt1</Option>"
                      "<Option Name=\"Programmer\" Type=\"String\">stk200</Option>"
                      "</Options></Personality>");
    });
    // The vizo row uses the vizo personality; every other row uses the first DuriVedov
    // personality.
    TAvrPersonality* p =
        Personality(library == QLatin1String("vizo") ? TPersonalityvizo::Id() : TPersonalityGb::Id());
    QVERIFY(p);
    QCOMPARE(p->Options().ReadString(AvrKeys::Programmer, QString()), programmer);
    QCOMPARE(p->Options().ReadString(AvrKeys::Port, QString()), port);
}

// ------------------------------------------------------------ DuriVedov

void TestAvrPersonality::onlyDuriVedov3Installed()
{
    Start({QStringLiteral("DuriVedov3")});
    // Only DuriVedov3 is linked, and the first DuriVedov personality does not exist.
    QVERIFY(!Personality(TPersonalityGb::Id()));
    TAvrPersonality* p = Personality(TPersonalityGb3::Id());
    QVERIFY(p);
    QCOMPARE(p->Options().ReadString(AvrKeys::Programmer, QString()), QStringLiteral("avr910"));
    QCOMPARE(p->Options().ReadString(AvrKeys::Port, QString()), Dev() + QStringLiteral("/ttyUSB0"));
    QCOMPARE(p->Options().ReadString(AvrKeys::IncludeDirectories, QString()),
             QStringLiteral("$(DuriVedov)/lib/include"));
    // This personality offers no environment options page.
    QVERIFY(!p->CreateEnvironmentPage());
    // A changed option, and yet no settings file for DuriVedov3 may appear once the environment is
    // destroyed.
    p->Options().SetValue(AvrKeys::Port, QStringLiteral("/dev/ttyUSB3"));
    const QString settings = m_env->services->GetSettingsDir();
    m_env.reset();
    QVERIFY(!QFile::exists(settings + "/Personality.DuriVedov3.xml"));
}

void TestAvrPersonality::macroFollowsTheActiveGeneration()
{
    Start();
    auto* gb2 = Personality(TPersonalityGb2::Id());
    auto* gb3 = Personality(TPersonalityGb3::Id());
    // The later generations edit the first one's options.
    QCOMPARE(&gb2->Options(), &Personality(TPersonalityGb::Id())->Options());
    QCOMPARE(&gb3->Options(), &gb2->Options());
    // Expands $(DuriVedov) with no further context; the folder depends on the active project.
    const auto includeFolder = [this] {
        return ToForwardSlashes(m_env->services->ExpandMacros(QStringLiteral("$(DuriVedov)/lib/include"), nullptr));
    };
    QVERIFY(NewSavedProject(gb2, QStringLiteral("Zwei")));
    // With a DuriVedov2 project active the macro leads to the DuriVedov2 folder, and after the
    // DuriVedov3 project to that one's.
    QCOMPARE(includeFolder(), m_env->Root() + "/DuriVedov2/lib/include");
    QVERIFY(QFileInfo::exists(includeFolder() + "/DuriVedov.h"));
    QVERIFY(NewSavedProject(gb3, QStringLiteral("Drei")));
    QCOMPARE(includeFolder(), m_env->Root() + "/DuriVedov3/lib/include");
    QVERIFY(QFileInfo::exists(includeFolder() + "/DuriVedov3.h"));
}

// A DuriVedov2 page is checked with the DuriVedov2 headers while a
// DuriVedov3 project is active.
void TestAvrPersonality::checkUsesThePagesOwnGeneration()
{
    Start();
    auto* gb2 = Personality(TPersonalityGb2::Id());
    auto* gb3 = Personality(TPersonalityGb3::Id());
    QVERIFY(NewSavedProject(gb2, QStringLiteral("Zwei")));
    TFilePage* page = m_env->ActivePage();
    QVERIFY(page);
    // The second project becomes the active one; the first project's page stays open.
    QVERIFY(NewSavedProject(gb3, QStringLiteral("Drei")));
    QCOMPARE(m_env->services->GetActiveProject()->DisplayName(), QStringLiteral("Drei"));
    m_env->Parser()->CheckPage(page, false);
    // Both generations' checks must have finished before the marks are counted.
    QTRY_VERIFY_WITH_TIMEOUT(!gb2->SyntaxCheckRun().Running() && !gb3->SyntaxCheckRun().Running(), 20000);
    QCOMPARE(page->Frame()->ErrorMarkCount(), 0);
}

void TestAvrPersonality::implicitGroupFile()
{
    Start({QStringLiteral("DuriVedov")});
    TAvrPersonality* p = Personality(TPersonalityGb::Id());
    QVERIFY(NewSavedProject(p, QStringLiteral("Robot")));
    QString name;
    // Returns true and gives the Robot.tpr that the save wrote.
    QVERIFY(p->GetImplicitGroupFile(name));
    QCOMPARE(name, m_env->Dir() + "/Robot/Robot.tpr");
    QVERIFY(QFile::exists(name));
    // Only the source's extension was asked for; the second queued answer is never used.
    QCOMPARE(m_env->prompt.saveDefaultExts, QStringList{QStringLiteral("cc")}); // only the source was asked for
    // With a second file in the project, no implicit group file is given.
    m_env->services->GetActiveProject()->AddFile(m_env->Dir() + "/Robot/zwei.cc");
    QVERIFY(!p->GetImplicitGroupFile(name));
}

// A group file of that name already there is not overwritten unasked.
void TestAvrPersonality::implicitGroupFileNeverOverwrites()
{
    Start({QStringLiteral("DuriVedov")});
    QVERIFY(Personality(TPersonalityGb::Id()));
    const QString other = m_env->Dir() + "/Robot/Robot.tpr";
    // The group file exists before the project is made.
    WriteText(other, "<ProjectGroup/>");
    TBrickTestEnv::AnswerNewProjectDialog(QStringLiteral("Robot"));
    m_env->Action(QStringLiteral("ActionFileNewGbProject"))->trigger();
    m_env->prompt.saveAnswers.enqueue(m_env->Dir() + "/Robot/Robot.cc");
    // An empty answer cancels the group file's save dialog, so SaveAll fails.
    m_env->prompt.saveAnswers.enqueue(QString()); // the group dialog: cancelled
    QVERIFY(!m_env->services->SaveAll());
    QCOMPARE(m_env->prompt.saveDefaultExts, (QStringList{QStringLiteral("cc"), QStringLiteral("tpr")}));
    // The earlier file keeps its content byte for byte.
    QCOMPARE(ReadAll(other), QByteArray("<ProjectGroup/>"));
}

// Name, folder and board set in one dialog: the project's folder, main
// file and group exist at once, the first compile asks nothing, the folder
// is remembered, and a new file's save dialog starts in the project's
// folder with the filter of the file's own kind.
void TestAvrPersonality::newProjectIsOnDiskAtOnce()
{
    Start({QStringLiteral("vizo")});
    TAvrPersonality* p = Personality(TPersonalityvizo::Id());
    QVERIFY(p && p->BoardSets().SetCount() > 1);
    const QString location = m_env->Dir() + "/Klasse 7b";
    QString chosen;
    // Fills the new-project dialog: the name, a location with a space in it, and the last board
    // set, then OK.
    TBrickTestEnv::OnNextDialog([&](QDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("edtProjectName"))->setText(QStringLiteral("Blinker"));
        d->findChild<QLineEdit*>(QStringLiteral("edtLocation"))->setText(location);
        auto* sets = d->findChild<QComboBox*>(QStringLiteral("cbBoardSet"));
        QVERIFY(sets && sets->isVisible() && sets->count() > 1);
        sets->setCurrentIndex(sets->count() - 1);
        chosen = sets->currentText();
        d->findChild<QPushButton*>(QStringLiteral("BtnOk"))->click();
    });
    Trigger(QStringLiteral("ActionFileNewvizoProject"));
    const IntfRef<IProject> project = m_env->services->GetActiveProject();
    QVERIFY(project);
    const QString folder = location + "/Blinker";
    // The folder is location plus name, and the main file is on disk with content at once.
    QVERIFY(QFileInfo(folder + "/Blinker.cc").size() > 0);
    QCOMPARE(project->GetFile(0)->FileName(), folder + "/Blinker.cc");
    // The chosen entry reads "<controller> (<board>)", so it must start with the project's
    // controller followed by " (".
    QVERIFY(chosen.startsWith(project->Options().ReadString(AvrKeys::Controller, QString()) + " ("));
    // The page is not marked as modified, since it was written on creation.
    QVERIFY(!m_env->ActivePage()->GetModified());
    // The location is remembered for the next new project.
    QCOMPARE(m_env->options.Options().ReadString(QStringLiteral("NewProjectLocation"), QString()), location);

    Trigger(QStringLiteral("ActionProjectCompileProject"));
    QVERIFY(WaitForFlows());
    // The first compile opens no dialog and reports no error, and the hex file is written.
    QVERIFY(m_env->prompt.dialogs.isEmpty());
    QVERIFY2(m_env->prompt.errors.isEmpty(), qPrintable(m_env->prompt.errors.join('\n')));
    QVERIFY(QFileInfo(folder + "/bin/Blinker.hex").size() > 0);

    // Datei > Neu of an NQC file while the AVR project is active.
    const IntfRef<IFilePage> note = m_env->Pages()->NewFile(QStringLiteral("licht.nqc"));
    m_env->prompt.saveAnswers.enqueue(folder + "/licht.nqc");
    QVERIFY(m_env->services->SaveActiveFile());
    // Its save dialog starts in the project's folder with the nqc extension.
    QCOMPARE(m_env->prompt.saveDirs.last(), folder);
    QCOMPARE(m_env->prompt.saveDefaultExts.last(), QStringLiteral("nqc"));
}

// QTEST_MAIN supplies main, which creates the application and runs every slot. The moc include is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestAvrPersonality)
#include "tst_avrpersonality.moc"
