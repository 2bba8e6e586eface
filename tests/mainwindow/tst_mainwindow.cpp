/*
 * Runs the main window end to end. Each test builds a TFixture, which sets up the program's global
 * objects on temporary folders, registers a personality that only records compile requests, and
 * shows a TFormMain. The tests then open files and groups, trigger actions or press keys. They
 * check the pages, the group's state, the files on disk and what the scripted prompt recorded,
 * which answers from queues the test fills beforehand. The prompt tests use the real TQtPrompt
 * instead, with a timer that acts on whatever modal widget is active. Expected messages and
 * captions are the German texts the window shows.
 */
#include "Core/EditorIntf.h"
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/MessageLists.h"
#include "Core/ProjectMan.h"
#include "DockTools/FrmMessages.h"
#include "DockTools/FrmProjectMan.h"
#include "DockTools/NewProjectDlg.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"
#include "Diagnostics/ExceptionDialog.h"
#include "Main/FormMain.h"
#include "Serial/FrmSerialMonitor.h"
#include "Main/Core/ProgramWiring.h"
#include "Main/QtPrompt.h"
#include "Main/Core/QtTranslation.h"
#include "Pages/PageMan.h"
#include "Utils/Utils.h"
#include "../common/ScriptedPrompt.h"
#include "../common/TestHelpers.h"
#include "../common/TestPersonality.h"

#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QDropEvent>
#include <QMimeData>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Compile only appends "<display name> compile" or "<display name> build" to compiles. A test can
// then see which project was asked for and how, for example "Robo compile", without any compiler
// running.
class TCompilingPersonality : public TTestPersonality {
public:
    using TTestPersonality::TTestPersonality;
    QStringList compiles;
    void Compile(IProject* project, bool build) override
    {
        compiles << QStringLiteral("%1 %2").arg(project->DisplayName()).arg(build ? "build" : "compile");
    }
};

// The program's global objects and a shown main window, on temporary folders.
struct TFixture {
    // Declared first, so it exists when the wiring's constructor is given paths inside it. It is
    // removed only after the window and the wiring are gone.
    QTemporaryDir dir;
    TScriptedPrompt prompt;
    TProgramWiring wiring;
    // A reference into the wiring, initialised from wiring.Options(). This works because wiring is
    // declared, and so built, before it.
    TIDEOptions& options;
    TProjectGroup* group;
    TIDEServices* services;
    TFormMain* window;
    TCompilingPersonality* personality;

    // settingsDir: where Config.xml lives (default: inside the fixture's folder).
    explicit TFixture(const QString& settingsDir = QString())
        : wiring(dir.filePath(QStringLiteral("root/bin")),
                 settingsDir.isEmpty() ? dir.filePath(QStringLiteral("settings")) : settingsDir),
          options(wiring.Options()), group(wiring.Group()), services(&wiring.Services())
    {
        // Creates the bin folder whose path the wiring already holds, before the personality and
        // the window exist.
        QDir().mkpath(dir.filePath(QStringLiteral("root/bin")));
        // Registered under the name "Nqc", which statusBarShowsPersonality looks for in the status
        // bar.
        personality = CreatePersonality<TCompilingPersonality>(QStringLiteral("Nqc"), TestIdA);
        window = new TFormMain;
        // The window is attached to the wiring before FormCreate. The destructor undoes both steps
        // in the opposite order and then deletes the window.
        wiring.AttachWindow(window, window->MenuServices());
        window->FormCreate(&options);
        window->show();
        // The window is made active and the fixture waits until it is exposed, so focus checks and
        // key presses in the tests reach a window that is on screen.
        QApplication::setActiveWindow(window);
        QTest::qWaitForWindowExposed(window);
    }

    ~TFixture()
    {
        window->FormDestroy(&options);
        wiring.DetachWindow();
        delete window;
    }

    // Writes text into a file under the fixture's folder, creating missing parent folders such as
    // "sub" for "sub/b&c.cc", and returns the full path. The default "int x;\n" is the content
    // several tests compare pages against.
    QString File(const QString& name, const QByteArray& text = "int x;\n")
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        WriteText(path, text);
        return path;
    }

    TPageManager* Pages() const { return window->PageManager(); }
    // The captions of all pages, in GetPage index order.
    QStringList Captions() const
    {
        QStringList c;
        for (int i = 0; i < Pages()->GetPageCount(); ++i)
            c << Pages()->GetPage(i)->GetCaption();
        return c;
    }
    // Returns null for a page that is not a TFilePage.
    TFilePage* Page(int i) const { return dynamic_cast<TFilePage*>(Pages()->GetPage(i)); }
    // Inserting at the caret marks the page modified. The new first line is what
    // compileAfterSaving finds at the start of the saved file.
    static void Modify(TFilePage* page) { page->Frame()->Editor()->insert(QStringLiteral("// changed\n")); }
    // A group file with one project holding files.
    QString GroupFile(const QStringList& files)
    {
        // A separate group, not the fixture's, used only to write group.tpr. The file name is why
        // tests see "group" in the tree and "group.tpr" in the recent list.
        TProjectGroup g;
        IntfRef<IProject> p = g.NewProject(personality);
        for (const QString& f : files)
            p->AddFile(f);
        const QString name = dir.filePath(QStringLiteral("group.tpr"));
        g.SaveToFile(name);
        // The project reference is dropped before g is destroyed at the end of the function.
        p = nullptr;
        return name;
    }
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Points the settings variable at one shared folder under the system temp path. Each
        // TFixture still gives its wiring its own settings folder.
        qputenv("VELTORA_SETTINGS_DIR", QDir::tempPath().toUtf8() + "/veltora-tst-mainwindow");
    }

    void commandLine()
    {
        TFixture f;
        const QString a = f.File(QStringLiteral("a.cc"));
        const QString b = f.File(QStringLiteral("b.cc"));
        const QString member = f.File(QStringLiteral("m.cc"));
        const QString tpr = f.GroupFile({member});
        // The list is read like a command line. The first entry is the program name, source files
        // open as pages in their order, the .tpr opens as the group rather than as a page, and the
        // missing file produces a message.
        f.window->FormShow({QStringLiteral("veltora"), a, tpr, b, f.dir.filePath(QStringLiteral("missing.cc"))});
        QCOMPARE(f.Captions(), QStringList({"a.cc", "b.cc"}));
        QVERIFY(f.group->Opened());
        QCOMPARE(f.group->ProjectCount(), 1);
        // What could not be opened is named, once.
        QCOMPARE(f.prompt.asked.size(), 1);
        QCOMPARE(f.prompt.asked.first().text,
                 QStringLiteral("Die Datei \"%1\" wurde nicht gefunden.").arg(f.dir.filePath(QStringLiteral("missing.cc"))));
        f.prompt.asked.clear();
        // The project tree shows the group that was opened.
        QTreeWidget* tree = f.window->ProjectManager()->TreeView();
        // The tree's top item carries the group file's name without ".tpr".
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("group"));
        // A second showing does nothing.
        f.window->FormShow({QStringLiteral("veltora"), f.File(QStringLiteral("c.cc"))});
        QCOMPARE(f.Pages()->GetPageCount(), 2);
    }

    void commandLineProblems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // The test replaces "@" with the path. Content "/" makes a folder instead of a file, and
        // empty content creates nothing, so the path is missing. The broken group is only checked
        // to name its file.
        QTest::newRow("missing group") << "fehlt.tpr" << QByteArray() << "Die Datei \"@\" wurde nicht gefunden.";
        QTest::newRow("folder") << "ordner" << QByteArray("/") << "\"@\" ist ein Ordner, keine Datei.";
        QTest::newRow("broken group") << "kaputt.tpr" << QByteArray("<ProjectGroup><Projects>") << "kaputt.tpr";
    }

    void commandLineProblems()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        TFixture f;
        const QString path = f.dir.filePath(name);
        if (content == "/")
            QDir().mkpath(path);
        else if (!content.isEmpty())
            f.File(name, content);
        f.window->FormShow({QStringLiteral("veltora"), path});
        // Errors and questions are pooled, so the test does not fix which channel a problem takes,
        // only that exactly one message is given.
        QStringList said = f.prompt.errors;
        for (const TRecordedPrompt& p : std::as_const(f.prompt.asked))
            said << p.text;
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(message.replace(QLatin1Char('@'), path)), qPrintable(said.first()));
        // None of the failed command lines leaves a group open.
        QVERIFY(!f.group->Opened());
    }

    // The real save dialog appends the default extension before its
    // overwrite question, so the question is asked for the name written.
    void saveDialogAsksForTheFinalName()
    {
        // "robot.cc" exists beforehand, so the overwrite question comes up once the dialog adds
        // ".cc" to the typed "robot".
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("robot.cc"));
        WriteText(existing, "int x;\n");
        TQtPrompt prompt;
        QString question;
        // Plays the user: types a bare name, answers the question with No,
        // then cancels the dialog.
        int step = 0;
        // Every 20 ms the timer acts on the active modal widget. step goes 0 → 1 when the name is
        // accepted, 1 → 2 when the question is answered, and 2 → 3 when the file dialog, still
        // open after No, is rejected.
        QTimer user;
        user.setInterval(20);
        QObject::connect(&user, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                if (step == 0) {
                    step = 1;
                    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("robot"));
                    // Queued, so the timer slot has returned before accept runs and opens the
                    // question; the next tick then finds the message box.
                    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                } else if (step == 2) {
                    step = 3;
                    QMetaObject::invokeMethod(dialog, "reject");
                }
            } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && step == 1) {
                step = 2;
                question = box->text();
                box->button(QMessageBox::No)->click();
            }
        });
        user.start();
        // The filter puts "|" between description and pattern. ".cc" is the default extension the
        // dialog appends to the bare name.
        const QString chosen = prompt.SaveFileName(QStringLiteral("Datei speichern unter"),
                                                   QStringLiteral("C++ (*.cc)|*.cc"), dir.path(), QString(),
                                                   QStringLiteral(".cc"));
        // The question must name "robot.cc", the name that would be written, and not the typed
        // "robot".
        QVERIFY2(question.contains(QStringLiteral("robot.cc")), qPrintable(question));
        // Cancelling after No gives an empty name and leaves the existing file's bytes untouched.
        QVERIFY(chosen.isEmpty());
        QCOMPARE(ReadFileBytes(existing), QByteArray("int x;\n"));
    }

    // A file name that looks like markup is shown as it is.
    void promptTextsArePlain()
    {
        TQtPrompt prompt;
        // The text holds "<b>" tags and an entity. Shown as rich text it would lose them, so only
        // an exact match proves it was shown as plain text.
        const QString text = QStringLiteral("Die Datei \"<b>robot</b>&lt;.nqc\" kann nicht gelesen werden");
        QStringList shown;
        QTimer user;
        user.setInterval(20);
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                // The label is found by its Qt object name. If it is missing or not plain text,
                // "<rich>" is recorded and the final comparison fails.
                shown << (label && label->textFormat() == Qt::PlainText ? label->text() : QStringLiteral("<rich>"));
                box->button(QMessageBox::Ok)->click();
            } else if (auto* dialog = qobject_cast<TExceptionDialog*>(QApplication::activeModalWidget())) {
                // The exception dialog's label is read back as plain text before the dialog is
                // accepted.
                shown << dialog->TextLabel->toPlainText();
                dialog->accept();
            }
        });
        user.start();
        // Ask opens a QMessageBox, which the timer answers with Ok.
        prompt.Ask(TPromptKind::Error, QString(), text, pbOK);
        // Errors go to the error dialog, which ends the sentence.
        prompt.ShowError(QStringLiteral("EOSError"), text);
        QCOMPARE(shown, (QStringList{text, text + QLatin1Char('.')}));
    }

    // A button with a caption of our own shows it and answers as its button.
    void promptCaptions()
    {
        TQtPrompt prompt;
        QStringList captions;
        QTimer user;
        user.setInterval(20);
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (QAbstractButton* b : box->buttons())
                captions << b->text();
            // Yes is clicked through its standard button even though its text was replaced, and
            // the answer must still be Yes.
            box->button(QMessageBox::Yes)->click();
        });
        user.start();
        // Only Yes gets a caption of its own; Cancel keeps the stock one.
        const TPromptAnswer answer =
            prompt.AskWithCaptions(TPromptKind::Error, QString(), QStringLiteral("Falsches Board"), pbYes | pbCancel,
                                   {{pbYes, QStringLiteral("Board-Set wechseln und neu übertragen")}});
        QCOMPARE(answer, TPromptAnswer::Yes);
        // Sorted, so the check does not depend on the order in which the box lays out its buttons.
        captions.sort();
        QCOMPARE(captions, (QStringList{"Abbrechen", "Board-Set wechseln und neu übertragen"}));
    }

    void closeAllPrompts_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("offersAll");
        // With four changed pages the question offers Yes to all and No to all; with two pages it
        // does not.
        QTest::newRow("four pages") << 4 << true;
        QTest::newRow("two pages") << 2 << false;
    }

    void closeAllPrompts()
    {
        QFETCH(int, pages);
        QFETCH(bool, offersAll);
        TFixture f;
        for (int i = 0; i < pages; ++i) {
            f.Pages()->OpenFile(f.File(QStringLiteral("f%1.cc").arg(i)));
            TFixture::Modify(f.Page(i));
        }
        // With four pages, the one NoToAll answers every page, so there is one question. With two
        // pages, the queued No answers the first and defaultAnswer No answers the second, so there
        // are two questions.
        f.prompt.answers.enqueue(offersAll ? TPromptAnswer::NoToAll : TPromptAnswer::No);
        f.prompt.defaultAnswer = TPromptAnswer::No;
        QVERIFY(f.window->CloseAll());
        QCOMPARE(f.Pages()->GetPageCount(), 0);
        QCOMPARE(f.prompt.asked.size(), offersAll ? 1 : pages);
        const unsigned buttons = f.prompt.asked.first().buttons;
        QCOMPARE(bool(buttons & pbYesToAll), offersAll);
        QCOMPARE(bool(buttons & pbNoToAll), offersAll);
        QVERIFY(buttons & pbCancel);
        // The first question is about the last page: f3.cc with four pages, f1.cc with two.
        QCOMPARE(f.prompt.asked.first().text,
                 QStringLiteral("Die Datei f%1.cc wurde verändert. Jetzt speichern?").arg(pages - 1));
        // Nothing was saved.
        QCOMPARE(ReadFileBytes(f.dir.filePath(QStringLiteral("f0.cc"))), QByteArray("int x;\n"));
    }

    void cancelKeepsEverything()
    {
        TFixture f;
        // The project gives the group unsaved content, so closing everything also raises the group
        // question.
        IntfRef<IProject> p = f.group->NewProject(f.personality);
        p->AddFile(f.File(QStringLiteral("x.cc")));
        for (int i = 0; i < 3; ++i) {
            f.Pages()->OpenFile(f.File(QStringLiteral("f%1.cc").arg(i)));
            TFixture::Modify(f.Page(i));
        }
        // Pages are asked about from the last one. No closes f2.cc unsaved, and Cancel on f1.cc
        // stops CloseAll, so f0.cc and f1.cc remain and the group stays open.
        f.prompt.answers << TPromptAnswer::No << TPromptAnswer::Cancel;
        QVERIFY(!f.window->CloseAll());
        QCOMPARE(f.Captions(), QStringList({"f0.cc", "f1.cc"}));
        QVERIFY(f.group->Opened());
        // The group prompt: Cancel keeps it open too.
        f.prompt.asked.clear();
        // NoToAll closes both remaining pages without saving, and then Cancel answers the group
        // question.
        f.prompt.answers << TPromptAnswer::NoToAll << TPromptAnswer::Cancel;
        QVERIFY(!f.window->CloseAll());
        QCOMPARE(f.prompt.asked.last().text,
                 QStringLiteral("Die Projektgruppe wurde noch nicht gespeichert. Jetzt speichern?"));
        QVERIFY(f.group->Opened());
        QCOMPARE(f.Pages()->GetPageCount(), 0);
    }

    void groupWithoutFilesClosesSilently()
    {
        TFixture f;
        f.group->NewProject(f.personality);
        // A new project marks the group modified, yet closing it asks nothing.
        QVERIFY(f.group->Modified());
        QVERIFY(f.window->CloseProjectGroup());
        QVERIFY(f.prompt.asked.isEmpty());
        QVERIFY(!f.group->Opened());
    }

    void saveAsOntoOpenFile()
    {
        TFixture f;
        const QString a = f.File(QStringLiteral("a.cc"), "a\n");
        const QString b = f.File(QStringLiteral("b.cc"), "b\n");
        f.Pages()->OpenFile(a);
        f.Pages()->OpenFile(b);
        TFixture::Modify(f.Page(0));
        // The save-as target is b.cc, which is already open in the second page.
        f.prompt.saveAnswers.enqueue(b);
        f.prompt.answers.enqueue(TPromptAnswer::Cancel);
        // Cancel on the question makes SaveFilePage return false. Neither file is written, and
        // page 0 keeps the name a.cc.
        QVERIFY(!f.window->SaveFilePage(f.Page(0), true));
        QCOMPARE(f.prompt.asked.size(), 1);
        QVERIFY(f.prompt.asked.first().text.startsWith(QStringLiteral("Die zu überschreibende Datei ist bereits im Editor geöffnet.")));
        // The question offers only Yes and Cancel.
        QCOMPARE(f.prompt.asked.first().buttons, unsigned(pbYes | pbCancel));
        QCOMPARE(ReadFileBytes(b), QByteArray("b\n"));
        QCOMPARE(ReadFileBytes(a), QByteArray("a\n"));
        QCOMPARE(f.Captions(), QStringList({"a.cc", "b.cc"}));
        QCOMPARE(f.Page(0)->GetFileName(), a);
    }

    void saveAllStopsAtCancelledDialog()
    {
        TFixture f;
        IntfRef<IProject> p = f.group->NewProject(f.personality);
        f.group->SetActiveProject(p.get());
        p->AddFile(f.File(QStringLiteral("x.cc")));
        f.window->Action(QStringLiteral("ActionFileNewCppFile"))->trigger(); // a project file, not on disk yet
        f.Pages()->OpenFile(f.File(QStringLiteral("later.cc"), "old\n"));
        // later.cc is the second page, behind the unsaved new project file.
        TFixture::Modify(f.Page(1));
        QVERIFY(!f.window->SaveAll()); // the save dialog of the first page is cancelled
        QCOMPARE(f.prompt.dialogs, QStringList({"Datei speichern unter"}));
        // The later page is not written and the group is not stored: SaveAll stops at the first
        // page that fails.
        QCOMPARE(ReadFileBytes(f.dir.filePath(QStringLiteral("later.cc"))), QByteArray("old\n"));
        QVERIFY(!f.group->IsStored());
    }

    // The title names the group and the page; Strg+W closes the page.
    void titleAndCloseKey()
    {
        TFixture f;
        f.window->UpdateActions();
        // With no group and no page the title is the program name alone.
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Veltora"));
        IntfRef<IProject> p = f.group->NewProject(f.personality);
        f.group->SetActiveProject(p.get());
        const QString x = f.File(QStringLiteral("roboter.nqc"));
        p->AddFile(x);
        f.group->SaveToFile(f.dir.filePath(QStringLiteral("Klasse7b.tpr")));
        f.Pages()->OpenProjectFile(p->GetFile(0).get());
        f.window->UpdateActions();
        // The parts are joined by en dashes: the group name from "Klasse7b.tpr" without its
        // extension, then the page caption, then the program name.
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Klasse7b \u2013 roboter.nqc \u2013 Veltora"));
        // Ctrl+W is among the close action's shortcuts. Triggering the action closes the only
        // page, and the title drops the page part.
        QVERIFY(f.window->Action(QStringLiteral("ActionFileClose"))->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_W)));
        f.window->Action(QStringLiteral("ActionFileClose"))->trigger();
        QCOMPARE(f.Pages()->GetPageCount(), 0);
        f.window->UpdateActions();
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Klasse7b \u2013 Veltora"));
    }

    // F8 / Umschalt+F8 go through the messages that name a line, around
    // the end, and show each line in its page.
    void nextAndPreviousMessage()
    {
        TFixture f;
        const QString x = f.File(QStringLiteral("x.cc"), "a\nb\nc\nd\ne\n");
        IMessageServices* ms = MessageServices();
        QVERIFY(ms);
        const IntfRef<IMessageList> list = ms->NewList(QStringLiteral("CompilerMessages"));
        list->AddText(QStringLiteral("avr-c++ ..."));
        list->AddError(x, 2, QStringLiteral("error: eins"));
        list->AddText(QStringLiteral("compilation terminated."));
        list->AddError(x, 4, QStringLiteral("error: zwei"));
        list->ShowWindow();
        f.window->UpdateActions();
        QAction* next = f.window->Action(QStringLiteral("ActionViewNextMessage"));
        QAction* previous = f.window->Action(QStringLiteral("ActionViewPreviousMessage"));
        QVERIFY(next->isEnabled());
        QCOMPARE(next->shortcut(), QKeySequence(Qt::Key_F8));
        QCOMPARE(previous->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F8));
        const auto caretLine = [&f] {
            auto* page = dynamic_cast<TFilePage*>(f.Pages()->GetActivePage());
            return page ? page->GetEditor()->GetCaretY() : -1;
        };
        for (const auto& [action, line] : {std::pair{next, 1}, {next, 3}, {next, 1}, {previous, 3}, {previous, 1}}) {
            action->trigger();
            QCOMPARE(caretLine(), line);
        }
        // Every jump reused the one page for x.cc.
        QCOMPARE(f.Captions(), QStringList{"x.cc"});
    }

    void compileAfterSaving()
    {
        TFixture f;
        IntfRef<IProject> p = f.group->NewProject(f.personality);
        f.group->SetActiveProject(p.get());
        p->SetDisplayName(QStringLiteral("Robo"));
        const QString x = f.File(QStringLiteral("x.cc"));
        p->AddFile(x);
        f.group->SaveToFile(f.dir.filePath(QStringLiteral("robo.tpr")));
        f.Pages()->OpenProjectFile(p->GetFile(0).get());
        TFixture::Modify(f.Page(0));
        f.window->UpdateActions();
        QAction* compile = f.window->Action(QStringLiteral("ActionProjectCompileProject"));
        QVERIFY(compile->isEnabled());
        compile->trigger();
        // One request, for the project's display name, as a compile and not a build.
        QCOMPARE(f.personality->compiles, QStringList({"Robo compile"}));
        QVERIFY(!f.Page(0)->GetModified()); // saved first
        QVERIFY(ReadFileBytes(x).startsWith("// changed"));

        // A new project file without a name: its dialog is cancelled, so no compile.
        f.window->Action(QStringLiteral("ActionFileNewCppFile"))->trigger();
        TFixture::Modify(f.Page(1));
        f.window->Action(QStringLiteral("ActionProjectBuildProject"))->trigger();
        // The only dialog is the save dialog for the unnamed page, and compiles still holds just
        // "Robo compile", so no build request was added.
        QCOMPARE(f.prompt.dialogs, QStringList({"Datei speichern unter"}));
        QCOMPARE(f.personality->compiles.size(), 1);
    }

    void newFilesCountUp()
    {
        TFixture f;
        QAction* newCpp = f.window->Action(QStringLiteral("ActionFileNewCppFile"));
        newCpp->trigger();
        newCpp->trigger();
        const QStringList c = f.Captions();
        QCOMPARE(c.size(), 2);
        // Names look like "File<n>.cc". The second must be numbered one above the first, whatever
        // number the counter starts at.
        QRegularExpression re(QStringLiteral("^File(\\d+)\\.cc$"));
        const int first = re.match(c.at(0)).captured(1).toInt();
        QVERIFY(first > 0);
        QCOMPARE(c.at(1), QStringLiteral("File%1.cc").arg(first + 1));
        // Such a page asks where to go on its first save, not into the current folder.
        QCOMPARE(f.Page(1)->GetFileName(), c.at(1));
        // The save goes through the dialog to "neu.cc", and no file with the bare name appears in
        // the current folder.
        const QString target = f.dir.filePath(QStringLiteral("neu.cc"));
        f.prompt.saveAnswers.enqueue(target);
        QVERIFY(f.window->SaveActiveFile(false));
        QCOMPARE(f.prompt.dialogs, QStringList({"Datei speichern unter"}));
        QCOMPARE(f.Page(1)->GetFileName(), target);
        QVERIFY(QFileInfo(target).isFile());
        QVERIFY(!QFileInfo::exists(QDir::current().filePath(c.at(1))));

        // With a project, a name the project holds already is skipped.
        IntfRef<IProject> p = f.group->NewProject(f.personality);
        f.group->SetActiveProject(p.get());
        // Example: with first = 1 the pages were File1.cc and File2.cc. The project already holds
        // File3.h, so the new header becomes File4.h.
        p->AddFile(QStringLiteral("File%1.h").arg(first + 2));
        f.window->Action(QStringLiteral("ActionFileNewHeaderFile"))->trigger();
        QVERIFY(p->FindFile(QStringLiteral("File%1.h").arg(first + 3)));
    }

    void hiddenActionsAndMenus()
    {
        TFixture f;
        QAction* open = f.window->Action(QStringLiteral("ActionFileOpen"));
        f.window->MenuServices()->SetActionHidden(QStringLiteral("ActionFileOpen"), true);
        f.window->UpdateActions();
        QVERIFY(!open->isVisible());
        // Triggering the hidden action directly still opens no dialog.
        open->trigger();
        QVERIFY(f.prompt.dialogs.isEmpty()); // refused
        f.window->MenuServices()->SetActionHidden(QStringLiteral("ActionFileOpen"), false);
        f.window->UpdateActions();
        QVERIFY(open->isVisible());
        open->trigger();
        QCOMPARE(f.prompt.dialogs, QStringList({"Datei öffnen"}));

        // A personality's entry right after the anchor of the new-project entry.
        auto* action = new QAction(QStringLiteral("NQC Projekt"), f.personality->OwnerComponent());
        action->setObjectName(QStringLiteral("ActionNqcNewProject"));
        // The new item must land between MenuFileNewProject and the entry named "Unit1".
        f.window->MenuServices()->AddMenuItemForAction(QStringLiteral("MenuFileNewProject"), action, false, true,
                                                       QStringLiteral("MenuNqcNewProject"));
        TMenuItem* fileNew = f.window->MainMenu()->FindItem(QStringLiteral("MenuFileNew"));
        QStringList names;
        for (TMenuItem* i : fileNew->Items())
            names << i->objectName();
        QCOMPARE(names.mid(0, 3), QStringList({"MenuFileNewProject", "MenuNqcNewProject", "Unit1"}));

        // Tool bars as wide as their visible buttons.
        QToolBar* bar = f.window->MenuServices()->FindToolBar(QStringLiteral("ToolBarFile"));
        QVERIFY(bar && bar->isVisible());
        // VisibleButtonsWidth counts only visible buttons, so hiding the save action must make the
        // bar narrower.
        const int before = TMenuServices::VisibleButtonsWidth(bar);
        f.window->MenuServices()->SetActionHidden(QStringLiteral("ActionFileSave"), true);
        QVERIFY(TMenuServices::VisibleButtonsWidth(bar) < before);
    }

    // Search and go-to need an active page with text; a lone line break counts.
    void searchCommandsNeedText()
    {
        TFixture f;
        const QStringList names = {"ActionEditSearch", "ActionEditSearchNext", "ActionEditReplace", "ActionEditGoto"};
        auto enabled = [&] {
            f.window->UpdateActions();
            QList<bool> e;
            for (const QString& n : names)
                e << f.window->Action(n)->isEnabled();
            return e;
        };
        // No page: all four are off. An empty file: still off. A file holding only "\r\n": all
        // four are on.
        QCOMPARE(enabled(), QList<bool>(4, false));
        f.Pages()->OpenFile(f.File(QStringLiteral("empty.cc"), QByteArray()));
        QCOMPARE(enabled(), QList<bool>(4, false));
        f.Pages()->OpenFile(f.File(QStringLiteral("break.cc"), "\r\n"));
        QCOMPARE(enabled(), QList<bool>(4, true));
    }

    void openDialogPrefersGroup()
    {
        TFixture f;
        const QString src = f.File(QStringLiteral("s.cc"));
        const QString tpr = f.GroupFile({src});
        // Choosing a source file together with a group opens only the group, and the source file
        // gets no page even though the group holds it.
        f.prompt.openAnswers.enqueue({src, tpr});
        f.window->OpenFiles();
        QVERIFY(f.group->Opened());
        QCOMPARE(f.Pages()->GetPageCount(), 0);
        // Two source files alone open two pages, in the chosen order.
        f.prompt.openAnswers.enqueue({f.File(QStringLiteral("1.cc")), f.File(QStringLiteral("2.cc"))});
        f.window->OpenFiles();
        QCOMPARE(f.Captions(), QStringList({"1.cc", "2.cc"}));
    }

    void messagesLeadToSourceLines()
    {
        TFixture f;
        QString text;
        for (int i = 1; i <= 20; ++i)
            text += QStringLiteral("line %1\n").arg(i);
        const QString src = f.File(QStringLiteral("prog.cc"), text.toUtf8());
        const QString other = f.File(QStringLiteral("other.cc"));
        QAction* show = f.window->Action(QStringLiteral("ActionViewCompilerMessages"));
        f.window->UpdateActions();
        // No messages exist yet, so the action that shows them is disabled.
        QVERIFY(!show->isEnabled());

        IntfRef<IMessageList> list = MessageServices()->NewList(QStringLiteral("CompilerMessages"));
        list->AddError(src, 12, QStringLiteral("Fehler in Zeile 12"));
        list->AddText(QStringLiteral("ohne Datei"));
        list->AddWarning(src, 0, QStringLiteral("ohne Zeile"));
        f.window->UpdateActions();
        QVERIFY(show->isEnabled());
        auto* messages = f.window->findChild<TFormMessages*>();
        QVERIFY(messages);
        QVERIFY(messages->isVisible()); // shown with the first message, docked at the bottom
        QTreeWidget* tree = messages->MsgTreeView();
        QCOMPARE(tree->topLevelItemCount(), 3);

        f.Pages()->OpenFile(other);
        // An error line marked beforehand in the other page must be cleared by the click on a
        // message about a different file.
        f.Page(0)->GetEditor()->SetErrorLine(3);
        // A click: the file opens, line 12 is marked, the caret goes to its start, focus stays.
        tree->setFocus();
        tree->setCurrentItem(tree->topLevelItem(0));
        QCOMPARE(f.Pages()->GetActivePage()->GetCaption(), QStringLiteral("prog.cc"));
        ITextEditor* editor = f.Page(1)->GetEditor();
        QCOMPARE(editor->GetCaretY(), 11);
        QCOMPARE(editor->GetCaretX(), 0);
        TEditorControl* control = f.Page(1)->Frame()->Editor();
        QVERIFY(control->markersAtLine(11) != 0);
        QVERIFY(control->markersAtLine(3) == 0);
        // The caret line lets the red error line show through.
        QVERIFY(control->SendScintilla(QsciScintillaBase::SCI_GETCARETLINEBACKALPHA) != QsciScintillaBase::SC_ALPHA_NOALPHA);
        QCOMPARE(f.Page(0)->Frame()->Editor()->markersAtLine(3), 0u); // earlier marks cleared everywhere
        QVERIFY(tree->hasFocus());

        // A message without a file clears the marks only.
        tree->setCurrentItem(tree->topLevelItem(1));
        QCOMPARE(control->markersAtLine(11), 0u);
        // A double click moves the focus into the editor.
        tree->setCurrentItem(tree->topLevelItem(0));
        // Passing true plays the double click.
        messages->MsgTreeViewSelectionChange(true);
        QVERIFY(control->hasFocus());

        // Each line is "file name(line): text", with the name shown without its folder and lines
        // joined with CR LF. A line of 0 is still printed.
        QCOMPARE(messages->CopyText(),
                 QStringLiteral("prog.cc(12): Fehler in Zeile 12\r\nohne Datei\r\nprog.cc(0): ohne Zeile\r\n"));

        // Clearing (every compile does) runs no selection handler: the page,
        // the caret and the marks of the last run's message stay away.
        tree->setCurrentItem(tree->topLevelItem(0));
        QVERIFY(control->markersAtLine(11) != 0);
        f.Pages()->SetActivePage(f.Page(0));
        editor->SetCaret(0, 2);
        list->Clear();
        QCOMPARE(tree->topLevelItemCount(), 0);
        QCOMPARE(f.Pages()->GetActivePage()->GetCaption(), QStringLiteral("other.cc"));
        QCOMPARE(editor->GetCaretY(), 2);
        QCOMPARE(control->markersAtLine(11), 0u);
    }

    void projectTreeOpensFiles()
    {
        TFixture f;
        // The project manager is docked on the right.
        QCOMPARE(f.window->dockWidgetArea(qobject_cast<QDockWidget*>(f.window->ProjectManager()->parentWidget())),
                 Qt::RightDockWidgetArea);
        // defaultAnswer OK answers any other prompt that comes up meanwhile.
        f.prompt.defaultAnswer = TPromptAnswer::OK;
        // The new-project dialog is modal, so NewProject below blocks in it. The zero-delay timer
        // fills in the name and an empty location and clicks OK from inside that dialog's event
        // loop.
        QTimer::singleShot(0, [] {
            auto* dlg = QApplication::activeModalWidget();
            QVERIFY(dlg);
            dlg->findChild<QLineEdit*>(QStringLiteral("edtProjectName"))->setText(QStringLiteral("Greifer"));
            dlg->findChild<QLineEdit*>(QStringLiteral("edtLocation"))->clear(); // not saved yet
            dlg->findChild<QPushButton*>(QStringLiteral("BtnOk"))->click();
        });
        IntfRef<IProject> p = IDEServices()->NewProject(f.personality);
        QVERIFY(p);
        QCOMPARE(p->DisplayName(), QStringLiteral("Greifer"));
        QCOMPARE(f.group->ActiveProject().get(), p.get());
        QCOMPARE(f.group->Name(), QStringLiteral("Greifer")); // the group's only project names it
        const QString src = f.File(QStringLiteral("motor.cc"));
        p->AddFile(src);
        TFormProjectMan* pm = f.window->ProjectManager();
        QTreeWidgetItem* node = pm->NodeOf(p->GetFile(0).get());
        QVERIFY(node);
        // Double-clicking the file's node opens a page bound to the same project file object, not
        // merely to its path.
        pm->NodeDoubleClicked(node);
        QCOMPARE(f.Captions(), QStringList({"motor.cc"}));
        QCOMPARE(f.Page(0)->GetFile(), p->GetFile(0).get());
    }

    void postedWorkRunsAfterTheCurrentEvent()
    {
        TFixture f;
        auto* action = new QAction(f.window);
        int runs = 0;
        connect(action, &QAction::triggered, [&] { ++runs; });
        f.window->PostExecuteAction(action);
        // Posting runs nothing at once; QTRY_COMPARE spins the event loop until the action has
        // run.
        QCOMPARE(runs, 0);
        QTRY_COMPARE(runs, 1);
        QPointer<QObject> object(new QObject);
        // Freeing works the same way: the object still exists right after the call and is deleted
        // later, which turns the QPointer null.
        f.window->PostFreeObject(object);
        QVERIFY(object);
        QTRY_VERIFY(!object);
    }

    void statusBarShowsPersonality()
    {
        TFixture f;
        IntfRef<IProject> p = f.group->NewProject(f.personality);
        f.group->SetActiveProject(p.get());
        // Status panel 2 names the active project's personality, which the fixture registered as
        // "Nqc".
        QVERIFY(f.window->StatusPanel(2)->text().contains(QStringLiteral("Nqc")));
    }

    // ---------------------------------------------------------- keys

    void pageSwitchingKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        // from and to are tab indices, not page indices.
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << ctrl << 0 << 1;
        QTest::newRow("Ctrl+Tab at the last page") << int(Qt::Key_Tab) << ctrl << 2 << 0;
        // Ctrl+Shift+Tab arrives as Key_Backtab, so these rows send that key.
        QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab) << ctrlShift << 1 << 0;
        QTest::newRow("Ctrl+Shift+Tab at the first page") << int(Qt::Key_Backtab) << ctrlShift << 0 << 2;
        QTest::newRow("Ctrl+PgDn") << int(Qt::Key_PageDown) << ctrl << 1 << 2;
        // Ctrl+PgUp on the first tab wraps to the last.
        QTest::newRow("Ctrl+PgUp at the first page") << int(Qt::Key_PageUp) << ctrl << 0 << 2;
    }

    void pageSwitchingKeys()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, from);
        QFETCH(int, to);
        TFixture f;
        for (const char* name : {"a.cc", "b.cc", "c.cc"})
            f.Pages()->OpenFile(f.File(QLatin1String(name)));
        // The tabs' order counts, not the order of opening.
        f.Pages()->TabBar()->moveTab(2, 0);
        // After the third tab moves to the front, the tab order is c.cc, a.cc, b.cc.
        QCOMPARE(f.Pages()->PageOfTab(0)->GetCaption(), QStringLiteral("c.cc"));
        f.Pages()->SetActivePage(f.Pages()->PageOfTab(from));
        auto* page = dynamic_cast<TFilePage*>(f.Pages()->GetActivePage());
        TEditorControl* editor = page->Frame()->Editor();
        // Waits for the editor to have focus, since the key is sent to it.
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClick(editor, Qt::Key(key), modifiers);
        QCOMPARE(f.Pages()->GetActivePage(), f.Pages()->PageOfTab(to));
        QCOMPARE(editor->text(), QStringLiteral("int x;\n")); // the key reached no editor
        auto* now = dynamic_cast<TFilePage*>(f.Pages()->GetActivePage());
        // The newly active page's editor takes the focus, and its text is also untouched.
        QVERIFY(now->Frame()->Editor()->hasFocus());
        QCOMPARE(now->Frame()->Editor()->text(), QStringLiteral("int x;\n"));
    }

    void usualShortcuts()
    {
        TFixture f;
        // Ctrl+O: the open dialog, also from inside an editor.
        f.Pages()->OpenFile(f.File(QStringLiteral("a.cc"), ""));
        TEditorControl* editor = f.Page(0)->Frame()->Editor();
        QTRY_VERIFY(editor->hasFocus());
        // Ctrl+O pressed in the focused editor still reaches the window's open command, and the
        // editor's text stays empty.
        QTest::keyClick(editor, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(f.prompt.dialogs, QStringList({"Datei öffnen"}));
        QVERIFY(editor->text().isEmpty());

        // Redo: Ctrl+Y and Ctrl+Shift+Z, and an entry under "Bearbeiten" after undo.
        QTest::keyClicks(editor, QStringLiteral("abc"));
        QCOMPARE(editor->text(), QStringLiteral("abc"));
        // Each redo key follows a Ctrl+Z that removes all of "abc", and it must bring the whole of
        // it back.
        for (const QKeyCombination redo : {QKeyCombination(Qt::ControlModifier, Qt::Key_Y),
                                           QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z)}) {
            QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(editor->text(), QString());
            QTest::keyClick(editor, redo.key(), redo.keyboardModifiers());
            QCOMPARE(editor->text(), QStringLiteral("abc"));
        }
        f.window->UpdateActions();
        f.window->Action(QStringLiteral("ActionEditUndo"))->trigger();
        QCOMPARE(editor->text(), QString());
        f.window->UpdateActions();
        QAction* redo = f.window->Action(QStringLiteral("ActionEditRedo"));
        QVERIFY(redo->isEnabled());
        redo->trigger();
        QCOMPARE(editor->text(), QStringLiteral("abc"));
        TMenuItem* edit = f.window->MainMenu()->FindItem(QStringLiteral("MenuEdit"));
        // Redo is the second entry of the edit menu, right after undo.
        QCOMPARE(edit->Items().at(1)->objectName(), QStringLiteral("MenuEditRedo"));
        QCOMPARE(edit->Items().at(1)->text(), QStringLiteral("&Wiederherstellen"));
    }

    // The keys of the window's commands, pressed in the editor as a user
    // does; each row names the command that carries the key and what the
    // key must have done.
    void keyboardCommands_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("effect");
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        // The editor starts at zoom 2.
        QTest::newRow("Strg++") << int(Qt::Key_Plus) << ctrl << "ActionViewZoomIn" << "zoom 3";
        // Ctrl with the keypad modifier must zoom too. These rows skip the shortcut lookup in
        // keyboardCommands.
        QTest::newRow("Strg++ on the keypad") << int(Qt::Key_Plus) << (ctrl | Qt::KeypadModifier) << "ActionViewZoomIn"
                                              << "zoom 3";
        QTest::newRow("Strg+Umschalt+= (US keyboard)") << int(Qt::Key_Plus) << ctrlShift << "ActionViewZoomIn"
                                                       << "zoom 3";
        QTest::newRow("Strg+=") << int(Qt::Key_Equal) << ctrl << "ActionViewZoomIn" << "zoom 3";
        QTest::newRow("Strg+-") << int(Qt::Key_Minus) << ctrl << "ActionViewZoomOut" << "zoom 1";
        QTest::newRow("Strg+- on the keypad") << int(Qt::Key_Minus) << (ctrl | Qt::KeypadModifier)
                                              << "ActionViewZoomOut" << "zoom 1";
        QTest::newRow("Strg+0") << int(Qt::Key_0) << ctrl << "ActionViewZoomReset" << "zoom 0";
        // For "text" rows, everything after the first space is the whole expected editor text,
        // line breaks included.
        QTest::newRow("Strg+Umschalt+F") << int(Qt::Key_F) << ctrlShift << "ActionEditReindent"
                                         << "text {\n  x;\n}\n";
        QTest::newRow("Strg+/") << int(Qt::Key_Slash) << ctrl << "ActionEditToggleComment" << "text //{\nx;\n}\n";
        QTest::newRow("Strg+Umschalt+P") << int(Qt::Key_P) << ctrlShift << "ActionViewProjectManager"
                                         << "focus FormProjectMan";
        QTest::newRow("Strg+Umschalt+E") << int(Qt::Key_E) << ctrlShift << "ActionViewMessages"
                                         << "focus FormMessages";
        QTest::newRow("Strg+Umschalt+M") << int(Qt::Key_M) << ctrlShift << "ActionViewSerialMonitor"
                                         << "focus FormSerialMonitor";
    }

    void keyboardCommands()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, action);
        QFETCH(QString, effect);
        TFixture f;
        // Zoom 2 is stored in the options before the file opens, so the new editor starts at it,
        // as checked below.
        f.options.Options().SetValue(QStringLiteral("Editor.Zoom"), 2);
        const QString x = f.File(QStringLiteral("x.cc"), "{\nx;\n}\n");
        // The message list of a run, its window closed meanwhile.
        const IntfRef<IMessageList> list = MessageServices()->NewList(QStringLiteral("CompilerMessages"));
        // The list is shown once and then its dock is hidden. That gives Ctrl+Shift+E a window to
        // bring back and a tree that has an item.
        list->AddError(x, 2, QStringLiteral("error: eins"));
        list->ShowWindow();
        auto* messages = f.window->findChild<TFormMessages*>();
        QVERIFY(messages);
        qobject_cast<QDockWidget*>(messages->parentWidget())->hide();
        f.Pages()->OpenFile(x);
        TEditorControl* editor = f.Page(0)->Frame()->Editor();
        QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_GETZOOM), 2L);
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        f.window->UpdateActions();

        // Shown with the key in its menu, also when the editor's own rules
        // take the key first.
        QAction* command = f.window->Action(action);
        QVERIFY(command);
        // The shortcut is looked up without the keypad modifier; rows with that modifier pass this
        // check anyway.
        QVERIFY(command->shortcuts().contains(QKeySequence(QKeyCombination(modifiers & ~Qt::KeypadModifier,
                                                                           Qt::Key(key))))
                || modifiers.testFlag(Qt::KeypadModifier));
        QVERIFY(command->isEnabled());

        QTest::keyClick(editor, Qt::Key(key), modifiers);
        QTest::qWait(1); // queued editing commands
        // Splits "zoom 3" into "zoom" and "3". section(' ', 1) keeps everything after the first
        // space, so a "text" value keeps its own spaces.
        const QString kind = effect.section(QLatin1Char(' '), 0, 0);
        const QString value = effect.section(QLatin1Char(' '), 1);
        if (kind == QLatin1String("zoom")) {
            QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_GETZOOM), value.toLong());
            QCOMPARE(editor->text(), QStringLiteral("{\nx;\n}\n")); // the key typed nothing
            // Every editor has the size, also one made later, and it is kept.
            f.Pages()->OpenFile(f.File(QStringLiteral("y.cc")));
            // A page opened later gets the same zoom, and the value is written back to the
            // options; -99 would show that nothing was stored.
            QCOMPARE(f.Page(1)->Frame()->Editor()->SendScintilla(QsciScintillaBase::SCI_GETZOOM), value.toLong());
            QCOMPARE(f.options.Options().ReadInteger(QStringLiteral("Editor.Zoom"), -99), value.toInt());
        } else if (kind == QLatin1String("text")) {
            QTRY_COMPARE(editor->text(), value);
        } else {
            // In focus rows the focus must lie inside the named window, and that window must be
            // visible.
            QWidget* focus = QApplication::focusWidget();
            QWidget* target = value == QLatin1String("FormProjectMan")      ? static_cast<QWidget*>(f.window->ProjectManager())
                              : value == QLatin1String("FormSerialMonitor") ? static_cast<QWidget*>(f.window->SerialMonitor())
                                                                            : messages;
            QVERIFY(focus);
            QVERIFY(target);
            QVERIFY2(target->isAncestorOf(focus), qPrintable(focus->objectName()));
            QVERIFY(target->isVisible());
            // The serial monitor puts the focus on its send line. The other two windows must have
            // a current item in their tree, so keys can move from there.
            if (value == QLatin1String("FormSerialMonitor")) {
                QCOMPARE(focus, f.window->SerialMonitor()->SendLine());
                return;
            }
            // A key moves through the list from there.
            QVERIFY(qobject_cast<QTreeWidget*>(focus)->currentItem());
        }
    }

    // Re-indenting and the line comment are entries of "Bearbeiten" that
    // work on the active page, wherever the focus is.
    void editMenuOffersReindentAndComment()
    {
        TFixture f;
        f.Pages()->OpenFile(f.File(QStringLiteral("x.cc"), "{\nx;\n}\n"));
        TEditorControl* editor = f.Page(0)->Frame()->Editor();
        QStringList entries;
        for (TMenuItem* item : f.window->MainMenu()->FindItem(QStringLiteral("MenuEdit"))->Items())
            entries << item->objectName();
        // What follows the go-to entry: a separator with an empty object name, then the two
        // entries.
        QCOMPARE(entries.mid(entries.indexOf(QStringLiteral("MenuEditGoto")) + 1),
                 QStringList({"", "MenuEditReindent", "MenuEditToggleComment"}));
        // The focus is in the project tree, not in the editor; the actions still work on the
        // active page.
        f.window->ProjectManager()->TreeView()->setFocus();
        f.window->UpdateActions();
        QAction* reindent = f.window->Action(QStringLiteral("ActionEditReindent"));
        QAction* comment = f.window->Action(QStringLiteral("ActionEditToggleComment"));
        QCOMPARE(reindent->text(), QStringLiteral("Code &neu einrücken"));
        reindent->trigger();
        QCOMPARE(editor->text(), QStringLiteral("{\n  x;\n}\n"));
        editor->SetCaretXY(0, 1);
        comment->trigger();
        // The comment goes at column 0, in front of the existing two spaces.
        QCOMPARE(editor->text(), QStringLiteral("{\n//  x;\n}\n"));
        QCOMPARE(editor->CaretY(), 2); // on to the next line, as Strg+/
        editor->SetCaretXY(0, 1);
        // A second toggle on the same line takes the "//" off again.
        comment->trigger();
        QCOMPARE(editor->text(), QStringLiteral("{\n  x;\n}\n"));
        // One undo step each.
        editor->undo();
        // The undo brings back the commented text, not the unindented original.
        QCOMPARE(editor->text(), QStringLiteral("{\n//  x;\n}\n"));
    }

    // A dialog is wide enough for its title ("Neues Pr… t anlegen").
    void dialogTitlesFit()
    {
        TFixture f;
        TNewProjectDlgForm dialog(f.window);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The title is measured in the dialog's font made bold. Both the width and the minimum
        // width must exceed it by at least 100 pixels.
        QFont bold = dialog.font();
        bold.setBold(true);
        const int title = QFontMetrics(bold).horizontalAdvance(dialog.windowTitle());
        QVERIFY2(dialog.width() >= title + 100, qPrintable(QStringLiteral("%1 < %2").arg(dialog.width()).arg(title + 100)));
        QVERIFY(dialog.minimumWidth() >= title + 100);
    }

    void qtDialogsSpeakGerman()
    {
        QTranslator* translator = InstallQtTranslation();
        // A null translator means the catalogue could not be loaded, and the test fails with that
        // message.
        QVERIFY2(translator, "Qt's German catalogue (Debian package qt6-translations-l10n) is missing");
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
        // With the catalogue installed, Qt's native key text says "Strg".
        QCOMPARE(QKeySequence(Qt::CTRL | Qt::Key_O).toString(QKeySequence::NativeText), QStringLiteral("Strg+O"));
        // The translator is removed and deleted, so later tests in the same run see untranslated
        // texts again.
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }

    // ---------------------------------------------------------- recent files

    void recentFilesFromEveryRoute()
    {
        TFixture f;
        const QString a = f.File(QStringLiteral("a.cc"));
        // The "&" in this name must come out escaped in the menu text further down.
        const QString b = f.File(QStringLiteral("sub/b&c.cc"));
        const QString dropped = f.File(QStringLiteral("dropped.cc"));
        const QString tpr = f.GroupFile({a});
        // The open dialog, the command line, a drop, the group dialog.
        f.prompt.openAnswers.enqueue({a});
        // The first route is the open dialog.
        f.window->OpenFiles();
        // The second route is the command line, with a missing file that must stay out of the
        // list.
        f.window->FormShow({QStringLiteral("veltora"), b, f.dir.filePath(QStringLiteral("missing.cc"))});
        QMimeData data;
        // The third route is a drop on the page area, with one file that does not exist.
        data.setUrls({QUrl::fromLocalFile(dropped), QUrl::fromLocalFile(f.dir.filePath(QStringLiteral("gone.cc")))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.window->PanelPageClient(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.window->PanelPageClient(), &drop);
        QCOMPARE(f.Captions(), QStringList({"a.cc", "b&c.cc", "dropped.cc"}));
        f.prompt.openAnswers.enqueue({tpr});
        // The fourth route is the group dialog, reached through an empty name.
        QVERIFY(f.window->OpenProjectGroup(QString()));
        // Opened again: moved to the top.
        f.window->OpenFilePage(a);
        // Newest first: opening a.cc again moves it from the bottom to the top, and missing.cc and
        // gone.cc are absent.
        QCOMPARE(f.window->RecentFiles(), QStringList({a, tpr, dropped, b}));

        TMenuItem* menu = f.window->RecentMenu();
        QCOMPARE(menu->objectName(), QStringLiteral("MenuFileReopen"));
        QVERIFY(menu->isEnabled());
        QStringList texts;
        for (TMenuItem* item : menu->Items())
            texts << item->text();
        const QString dir = QDir::toNativeSeparators(f.dir.path());
        // Each entry reads "&<number> <name> (<folder>)" with native separators. The "&" in
        // "b&c.cc" is doubled so it shows as a character instead of marking an accelerator.
        QCOMPARE(texts, QStringList({"&1 a.cc (" + dir + ")", "&2 group.tpr (" + dir + ")",
                                     "&3 dropped.cc (" + dir + ")",
                                     "&4 b&&c.cc (" + QDir::toNativeSeparators(f.dir.filePath("sub")) + ")"}));

        // At most ten, the oldest goes; the tenth has its own accelerator.
        for (int i = 0; i < 9; ++i)
            f.window->OpenFilePage(f.File(QStringLiteral("n%1.cc").arg(i)));
        // Nine more files: four entries plus nine make 13. The limit of ten drops tpr, dropped and
        // b, which leaves n8.cc on top and a.cc at the bottom.
        const QStringList recent = f.window->RecentFiles();
        QCOMPARE(recent.size(), 10);
        QCOMPARE(recent.first(), f.dir.filePath(QStringLiteral("n8.cc")));
        QCOMPARE(recent.last(), a);
        QCOMPARE(menu->Items().size(), 10);
        // The tenth item's label is "1&0", which makes 0 its accelerator.
        QCOMPARE(menu->Items().last()->text(), "1&0 a.cc (" + dir + ")");
    }

    void recentEntryChosen()
    {
        TFixture f;
        const QString a = f.File(QStringLiteral("a.cc"));
        const QString gone = f.File(QStringLiteral("gone.cc"));
        const QString tpr = f.GroupFile({a});
        f.window->OpenFilePage(gone);
        f.window->OpenFilePage(a);
        QVERIFY(f.window->OpenProjectGroup(tpr));
        // Opened in the order gone, a, group, and listed newest first.
        QCOMPARE(f.window->RecentFiles(), QStringList({tpr, a, gone}));
        // CloseAll also closes the group.
        f.window->CloseAll();
        QVERIFY(!f.group->Opened());

        // A group entry opens the group, a file entry a page.
        f.window->RecentMenu()->Items().at(0)->trigger();
        QVERIFY(f.group->Opened());
        QCOMPARE(f.group->FileName(), tpr);
        f.window->RecentMenu()->Items().at(1)->trigger();
        QCOMPARE(f.Captions(), QStringList({"a.cc"}));
        // Neither entry raised a question.
        QVERIFY(f.prompt.asked.isEmpty());

        // A file that is gone leaves the list, with a message, and nothing opens.
        QVERIFY(QFile::remove(gone));
        // Index 2 is still gone.cc: reopening the group kept it on top, and reopening a.cc put
        // a.cc above it.
        f.window->RecentMenu()->Items().at(2)->trigger();
        QCOMPARE(f.prompt.asked.size(), 1);
        QCOMPARE(f.prompt.asked.first().text,
                 QStringLiteral("Die Datei \"%1\" existiert nicht mehr und wurde aus der Liste entfernt.")
                     .arg(QDir::toNativeSeparators(gone)));
        QCOMPARE(f.Captions(), QStringList({"a.cc"}));
        // Only gone.cc leaves, and a.cc, opened last, is on top.
        QCOMPARE(f.window->RecentFiles(), QStringList({a, tpr}));
        // The menu catches up with the list later, so the count is awaited.
        QTRY_COMPARE(f.window->RecentMenu()->Items().size(), 2);
    }

    void recentFilesKeptInConfig()
    {
        QTemporaryDir settings;
        const QString config = settings.filePath(QStringLiteral("Config.xml"));
        const QString a = settings.filePath(QStringLiteral("a.cc"));
        const QString b = settings.filePath(QStringLiteral("b.cc"));
        WriteText(a, "a\n");
        WriteText(b, "b\n");
        {
            // In the first run the menu starts disabled with no entries, and then two files are
            // opened. By the time the second fixture starts, the list is in Config.xml.
            TFixture f(settings.path());
            QVERIFY(!f.window->RecentMenu()->isEnabled());
            f.window->OpenFilePage(a);
            f.window->OpenFilePage(b);
        }
        {
            // The second run on the same folder shows b then a, newest first, and the menu is
            // enabled.
            TFixture f(settings.path());
            QCOMPARE(f.window->RecentFiles(), QStringList({b, a}));
            QCOMPARE(f.window->RecentMenu()->Items().size(), 2);
            QVERIFY(f.window->RecentMenu()->isEnabled());
        }

        // Broken entries are skipped, the good ones stay.
        QByteArray xml = ReadFileBytes(config);
        QVERIFY(xml.contains(a.toUtf8()));
        // Four extra entries: a relative name, only blanks, b a second time, and an absolute name
        // under index 17. All four must be dropped.
        xml.replace("</Options>", "<Option Name=\"RecentFiles.3\">relativ.cc</Option>"
                                  "<Option Name=\"RecentFiles.4\">   </Option>"
                                  "<Option Name=\"RecentFiles.5\">" + b.toUtf8() + "</Option>"
                                  "<Option Name=\"RecentFiles.17\">/x.cc</Option></Options>");
        WriteText(config, xml);
        TFixture f(settings.path());
        QCOMPARE(f.window->RecentFiles(), QStringList({b, a}));
        // Dropping them shows no error and asks nothing.
        QVERIFY(f.prompt.errors.isEmpty());
        QVERIFY(f.prompt.asked.isEmpty());
    }

    // The settings are written shortly after a change, not only at the end:
    // a crash loses no entry of the recent list.
    void settingsWrittenSoonAfterAChange()
    {
        QTemporaryDir settings;
        const QString config = settings.filePath(QStringLiteral("Config.xml"));
        const QString a = settings.filePath(QStringLiteral("a.cc"));
        const QString c = settings.filePath(QStringLiteral("c.cc"));
        WriteText(a, "a\n");
        WriteText(c, "c\n");
        TFixture f(settings.path());
        f.window->OpenFilePage(c);
        // Waits up to ten seconds for the file to contain c.cc while the window is still open.
        QTRY_VERIFY_WITH_TIMEOUT(ReadFileBytes(config).contains(c.toUtf8()), 10000);
        f.window->AddRecentFile(a);
        QTRY_VERIFY_WITH_TIMEOUT(ReadFileBytes(config).contains(a.toUtf8()), 10000);
        // a.cc, added later, is written before c.cc, because the stored list is newest first.
        QVERIFY(ReadFileBytes(config).indexOf(a.toUtf8()) < ReadFileBytes(config).indexOf(c.toUtf8()));
    }
};

// QTEST_MAIN builds the application and runs each private slot in turn; every test makes its own
// TFixture.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
