// The help commands of the running program: the help menu, F1 in the window
// and in the editor (on a library's command: its entry for the library of
// the active project), the vizo help command, all landing on the pages of
// the installation's help set.

#include "../common/BrickTestEnv.h"
#include "Core/PageIntf.h"
#include "Help/Core/HhkReader.h"
#include "Pages/FrmeWeb.h"
#include "Pages/WebPage.h"

#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QTextBrowser>
#include <QtTest>

namespace {

// The installation tree next to the test data. Start links its personality folders, and by default
// its help folder, into each environment's root, so the tests run against the installed help set
// without copying it.
const QString SourceRoot = QStringLiteral(VELTORA_TEST_DATA "/../../dist/root");

// Stands in for the system's browser.
class TBrowser : public QObject {
    Q_OBJECT
public:
    QStringList pages; // relative to the help folder, with "#anchor"
    // Set by Start to the environment's help folder, with no trailing slash; Open and
    // HelpPagesShown both add the '/' when they strip this prefix.
    QString helpDir;
public slots:
    // initTestCase registers this slot by name as the handler for "file" URLs. Pages that the
    // program would give to the system browser therefore end up in pages. The slot declaration is
    // needed because QDesktopServices invokes the handler through the meta-object system.
    void Open(const QUrl& url)
    {
        QString page = url.toLocalFile();
        // The check includes the '/' so that a sibling folder whose name merely begins with the
        // help folder's name is not cut down as though it were inside it.
        if (page.startsWith(helpDir + QLatin1Char('/')))
            page = page.mid(helpDir.size() + 1);
        if (url.hasFragment())
            page += QLatin1Char('#') + url.fragment();
        pages << page;
    }
};

} // namespace

// Each test function calls Start to build a fresh program environment, and cleanup drops it after
// every test and data row. The pages a command opened are then read back through HelpPagesShown,
// whether they were shown inside the program or handed to the system.
class TestHelpCommands : public QObject {
    Q_OBJECT

    QTemporaryDir m_settings;
    // Outlives every environment, because the URL handler registered in initTestCase points at it;
    // Start clears its list for each test.
    TBrowser m_browser;
    // Null until Start runs; cleanup resets it after each test function and data row.
    std::unique_ptr<TBrickTestEnv> m_env;

    // The program with the personalities of the installation's folders;
    // help: the installation's help set, or what prepare puts in the help
    // folder.
    void Start(const std::function<void(const QString& help)>& prepare = {},
               const QStringList& folders = {QStringLiteral("vizo")})
    {
        m_env = std::make_unique<TBrickTestEnv>(QStringList(), [&](const QString& root, const QString&) {
            // Only the listed personality folders are linked, so f1OnLibraryCommands can run the
            // program with a single personality.
            for (const QString& folder : folders)
                QVERIFY(QFile::link(SourceRoot + QLatin1Char('/') + folder, root + QLatin1Char('/') + folder));
            // With prepare, the help folder is a new empty directory that prepare fills, as
            // brokenHelpSets does with its own index.hhk. Without prepare, the installation's help
            // set is linked in.
            if (prepare) {
                QDir().mkpath(root + QStringLiteral("/help"));
                prepare(root + QStringLiteral("/help"));
            } else {
                QVERIFY(QFile::link(SourceRoot + QStringLiteral("/help"), root + QStringLiteral("/help")));
            }
        });
        // Taken from the finished environment, so the pages recorded by the URL handler and those
        // read from web pages are cut to the same relative form.
        m_browser.helpDir = m_env->Root() + QStringLiteral("/help");
        m_browser.pages.clear();
        // The window is made active and the test waits for it, so that a key click of F1 on the
        // window reaches the window's actions.
        QApplication::setActiveWindow(m_env->window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_env->window.get()));
    }

    // The help pages shown: inside the program's web pages, or by the system.
    QStringList HelpPagesShown() const
    {
        // The list starts with what the system-browser handler received and adds each web page of
        // the program that shows a file inside the help folder.
        QStringList shown = m_browser.pages;
        for (int i = 0; i < m_env->Pages()->GetPageCount(); ++i) {
            // Pages that are not web pages, or have no frame, are skipped; so are web pages
            // showing anything outside the help folder.
            auto* web = dynamic_cast<TWebPage*>(m_env->Pages()->GetPage(i));
            if (!web || !web->Frame())
                continue;
            const QUrl url = web->Frame()->WebBrowser()->source();
            QString page = url.toLocalFile();
            if (!page.startsWith(m_browser.helpDir + QLatin1Char('/')))
                continue;
            page = page.mid(m_browser.helpDir.size() + 1);
            if (url.hasFragment())
                page += QLatin1Char('#') + url.fragment();
            shown << page;
        }
        return shown;
    }

    // An editor page holding text, the caret on its first line at column.
    TEditorControl* Editor(const QString& text, int column)
    {
        // The file is written or overwritten in the environment's folder. nullptr is returned when
        // writing fails, so the caller's QVERIFY reports the failure.
        const QString file = m_env->Dir() + QStringLiteral("/robot.cc");
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0)
            return nullptr;
        f.close();
        IntfRef<IFilePage> page = m_env->Pages()->OpenFile(file);
        page->GetEditor()->SetCaret(column, 0);
        TEditorControl* editor = dynamic_cast<TFilePage*>(page.get())->Frame()->Editor();
        // Focus goes to the editor so that the F1 key click is handled there, as help on the word,
        // and not by the window.
        editor->setFocus();
        return editor;
    }

private slots:
    void initTestCase()
    {
        // Set before any environment exists, so every program started by the tests uses this
        // temporary folder, which lives as long as the test object.
        qputenv("VELTORA_SETTINGS_DIR", m_settings.path().toUtf8());
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_browser, "Open");
    }
    // The handler is removed before the test object, and m_browser with it, is destroyed.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    void cleanup() { m_env.reset(); }

    // command is one of three things: an action's object name to trigger, "F1" for the key on the
    // window, or "F1 editor" for the key in an editor on word. page is the expected path relative
    // to the help folder, with its anchor.
    void commandsOpenTheirPage_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("page");
        QTest::newRow("help menu") << "ActionHelpContents" << "" << "annotated.html";
        QTest::newRow("F1 in the window") << "F1" << "" << "annotated.html";
        QTest::newRow("F1 on a keyword") << "F1 editor" << "Firmware" << "rcx.html#firmware";
        // A word in other case still finds its page ("nxt" finds nxt.html). A word with no entry,
        // as in the next row, falls back to annotated.html.
        QTest::newRow("F1 on a keyword, other case") << "F1 editor" << "nxt" << "nxt.html";
        QTest::newRow("F1 on an unknown word") << "F1 editor" << "xyzzy" << "annotated.html";
        QTest::newRow("vizo help") << "ActionHelpvizo" << "" << "vizo.html";
    }
    void commandsOpenTheirPage()
    {
        QFETCH(QString, command);
        QFETCH(QString, word);
        QFETCH(QString, page);
        Start();
        if (command == QLatin1String("F1 editor")) {
            TEditorControl* editor = Editor(QStringLiteral("int ") + word + QStringLiteral(";\n"), 5);
            QVERIFY(editor);
            QTest::keyClick(editor, Qt::Key_F1);
        } else if (command == QLatin1String("F1")) {
            QTest::keyClick(m_env->window.get(), Qt::Key_F1);
        } else {
            QAction* action = m_env->Action(command);
            QVERIFY2(action, qPrintable(command));
            action->trigger();
        }
        // One page only: F1 in the editor is help on the word, not the contents as well.
        QCOMPARE(HelpPagesShown(), QStringList{page});
        // No error may be reported and no question asked; on failure the recorded errors are
        // printed.
        QVERIFY2(m_env->prompt.errors.isEmpty() && m_env->prompt.asked.isEmpty(),
                 qPrintable(m_env->prompt.errors.join('\n')));
    }

    void f1OnLibraryCommands_data()
    {
        // The help set's folder stays linked as in commandsOpenTheirPage; only the personalities
        // differ. The action name is built from kind, e.g. "Gb3" gives "ActionFileNewGb3Project".
        QTest::addColumn<QString>("folder"); // of the personality whose new project is active
        QTest::addColumn<QString>("kind");   // that of its new-project command
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("page");
        QTest::newRow("vizo LedOn") << "vizo" << "vizo" << "LedOn" << "vizo-befehle.html#LedOn";
        // The same word in two libraries must lead to the page of the library whose project is
        // active. A word that no library lists, as in the last row, is still found among the
        // program's own entries.
        QTest::newRow("vizo Print, not DuriVedov's") << "vizo" << "vizo" << "Print" << "vizo-befehle.html#Print";
        QTest::newRow("DuriVedov Print, not vizo's") << "DuriVedov" << "Gb" << "Print" << "durivedov-befehle.html#Print";
        QTest::newRow("DuriVedov 3 Beep") << "DuriVedov3" << "Gb3" << "Beep" << "durivedov-befehle.html#Beep";
        QTest::newRow("NQC OnFwd") << "nqc" << "Nqc" << "OnFwd" << "nqc-befehle.html#OnFwd";
        QTest::newRow("NQC SetSensor") << "nqc" << "Nqc" << "SetSensor" << "nqc-befehle.html#SetSensor";
        QTest::newRow("NXC OnFwd, not NQC's") << "nxc" << "Nxc" << "OnFwd" << "nxc-befehle.html#OnFwd";
        QTest::newRow("NXC SetSensor") << "nxc" << "Nxc" << "SetSensor" << "nxc-befehle.html#SetSensor";
        QTest::newRow("NXC strcat, not StrCat") << "nxc" << "Nxc" << "strcat" << "nxc-weitere.html#strcat";
        QTest::newRow("NXC, enhanced firmware only") << "nxc" << "Nxc" << "printf" << "nxc-weitere.html#erweitert";
        QTest::newRow("NXC, a word of the program's help") << "nxc" << "Nxc" << "Firmware" << "rcx.html#firmware";
    }
    void f1OnLibraryCommands()
    {
        QFETCH(QString, folder);
        QFETCH(QString, kind);
        QFETCH(QString, word);
        QFETCH(QString, page);
        Start({}, {folder});
        // Arranged before the trigger, so that "projekt" is the answer when the new-project
        // command asks for a name.
        TBrickTestEnv::AnswerNewProjectDialog(QStringLiteral("projekt"));
        QAction* newProject = m_env->Action(QStringLiteral("ActionFileNew%1Project").arg(kind));
        QVERIFY(newProject);
        newProject->trigger();
        // F1 in the editor depends on an active project, since its library decides which section
        // of the index is searched.
        QVERIFY(m_env->services->GetActiveProject());
        // The caret right after the word, as when it has just been typed.
        TEditorControl* editor = Editor(QStringLiteral("    ") + word + QStringLiteral("(1);\n"), 4 + word.size());
        QVERIFY(editor);
        // For "LedOn" the editor holds "    LedOn(1);" and the column is 4 + 5 = 9, just past the
        // word's last letter.
        QTest::keyClick(editor, Qt::Key_F1);
        QCOMPARE(HelpPagesShown(), QStringList{page});
        QVERIFY2(m_env->prompt.errors.isEmpty(), qPrintable(m_env->prompt.errors.join('\n')));
    }

    void helpMenuLeadsTheWay()
    {
        Start();
        QAction* help = m_env->Action(QStringLiteral("ActionHelpContents"));
        // The expected text is in German because the program's interface is.
        QCOMPARE(help->text(), QStringLiteral("Veltora &Hilfe"));
        QCOMPARE(help->shortcut(), QKeySequence(Qt::Key_F1));
        // The personality's entry first, then ours, then the about box.
        QStringList entries;
        // Relies on the help menu being the last menu of the menu bar; separators are recorded as
        // "-" so the expected list can show where they sit.
        for (QAction* a : m_env->window->menuBar()->actions().constLast()->menu()->actions())
            entries << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        QCOMPARE(entries, (QStringList{QStringLiteral("MenuHelpvizo"), QStringLiteral("MenuHelpContents"),
                                       QStringLiteral("-"), QStringLiteral("MenuHelpAbout")}));
    }

    // index is written as the help folder's index.hhk. error is the expected recorded error, and
    // message the expected question with '@' standing for the help folder.
    void brokenHelpSets_data()
    {
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        // An entry with a Local but no Name is a format error: it is reported as an error and
        // nothing is asked. In the next row the entry is well formed but its page does not exist,
        // so a question names the missing file and no error is recorded.
        QTest::newRow("malformed index")
            << QByteArray("<UL><LI><OBJECT><param name=Local value=a.html></OBJECT></UL>")
            << QStringLiteral("EFileFormatError: ") + QString::fromUtf8(InvalidHhkText) << "";
        QTest::newRow("page missing")
            << QByteArray("<UL><LI><OBJECT><param name=Name value=Motor><param name=Local value=motor.html></OBJECT></UL>")
            << "" << "Die Hilfeseite \"@/motor.html\" fehlt.";
    }
    void brokenHelpSets()
    {
        QFETCH(QByteArray, index);
        QFETCH(QString, error);
        QFETCH(QString, message);
        Start([&](const QString& help) {
            QFile f(help + QStringLiteral("/index.hhk"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(index);
        });
        // The caret, at column 1 of "Motor", lies on the word that both indexes list.
        TEditorControl* editor = Editor(QStringLiteral("Motor m;\n"), 1);
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_F1);
        // In both rows no page is shown, neither inside the program nor by the system.
        QVERIFY(HelpPagesShown().isEmpty());
        QCOMPARE(m_env->prompt.errors, error.isEmpty() ? QStringList() : QStringList{error});
        QStringList asked;
        for (const TRecordedPrompt& p : std::as_const(m_env->prompt.asked))
            asked << p.text;
        // The help folder's path is only known after Start, so it is substituted into the expected
        // message here.
        message.replace(QLatin1Char('@'), m_browser.helpDir);
        QCOMPARE(asked, message.isEmpty() ? QStringList() : QStringList{message});
    }
};

QTEST_MAIN(TestHelpCommands)
#include "tst_helpcommands.moc"
