// The welcome page and web pages in the real main window: the start page
// with the version filled in, its action and help links, where other links
// go, the navigation bar, and the page area when no page is open.

#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/ProjectMan.h"
#include "DockTools/FrmProjectMan.h"
#include "Editor/FrmeEditor.h"
#include "Main/FormMain.h"
#include "Main/Core/ProgramWiring.h"
#include "Main/MenuServices.h"
#include "Pages/FrmeWeb.h"
#include "Pages/PageMan.h"
#include "Pages/WebLinks.h"
#include "Pages/WebPage.h"
#include "../common/ScriptedPrompt.h"
#include "../common/TestHelpers.h"
#include "UrlRecorder.h"

#include <QAction>
#include <QDockWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolBar>
#include <QtTest>

namespace {

// Written as bin/web/index.html by every fixture. It spells the version placeholder in two letter
// cases, so the tests can check that both are replaced. It also carries one action link and one
// image reference.
const QByteArray StartPage = "<html><body><h1>Willkommen</h1>"
                             "<p>Version $(IDEVERSION), noch einmal $(ideversion).</p>"
                             "<p><a href=\"veltora://actions/ActionFileOpen\">Öffnen</a></p>"
                             "<img src=\"bild.png\"></body></html>";

// A shown main window on an installation in a temporary folder, with a
// start page in bin/web.
struct TFixture {
    // Declared first because members are built in declaration order, and the wiring's constructor
    // already reads paths below this folder. The folder is removed with its contents when the
    // fixture ends, so each test starts from an empty installation.
    QTemporaryDir dir;
    // Its asked list is what Errors reads. The tests expect it to stay empty unless a link is
    // refused or a file is missing.
    TScriptedPrompt prompt;
    // Its opened list receives every URL handed to the outside. Tests expect it empty whenever a
    // link is handled inside the program.
    TUrlRecorder urls;
    // Built from the bin and settings paths below dir. It must precede options, group and
    // services, which the constructor's initializer list takes from it.
    TProgramWiring wiring;
    // Refers into the wiring, so it is valid only while wiring lives; FormCreate and FormDestroy
    // both receive it.
    TIDEOptions& options;
    TProjectGroup* group;
    TIDEServices* services;
    // Owned by the fixture and deleted in the destructor after it has been detached from the
    // wiring.
    TFormMain* window;

    // The start page is written before the window exists. The window is attached to the wiring
    // before FormCreate, then shown, activated and waited on. That way the visibility and geometry
    // checks in the tests see a laid-out window.
    TFixture()
        : wiring(dir.filePath(QStringLiteral("root/bin")), dir.filePath(QStringLiteral("settings"))),
          options(wiring.Options()), group(wiring.Group()), services(&wiring.Services())
    {
        WriteText(Web(QStringLiteral("index.html")), StartPage);
        window = new TFormMain;
        wiring.AttachWindow(window, window->MenuServices());
        window->FormCreate(&options);
        // A fixed size gives pageAreaKeepsItsPlace a known width: with 1000 pixels, half the
        // window is 500 pixels for the dock and page-area comparisons.
        window->resize(1000, 700);
        window->show();
        // The result of the exposure wait is discarded, so the constructor itself never fails.
        // Later isVisible checks are what would reveal a window that did not appear.
        QApplication::setActiveWindow(window);
        (void)QTest::qWaitForWindowExposed(window);
    }

    // Undoes the constructor in reverse order, so the wiring no longer refers to the window when
    // it is deleted.
    ~TFixture()
    {
        window->FormDestroy(&options);
        wiring.DetachWindow();
        delete window;
    }

    // Builds a path inside the installation's web folder. With an empty name it ends in a slash,
    // which otherLinksLeaveOnlyWhenSafe turns into the folder itself through absolutePath.
    QString Web(const QString& name) const { return dir.filePath(QStringLiteral("root/bin/web/") + name); }
    TPageManager* Pages() const { return window->PageManager(); }
    // Returns the first open page that is a welcome page, or null when none is open. Tests use the
    // null result to tell whether a welcome page exists at that moment.
    TWelcomePage* Welcome() const
    {
        for (int i = 0; i < Pages()->GetPageCount(); ++i)
            if (auto* page = dynamic_cast<TWelcomePage*>(Pages()->GetPage(i)))
                return page;
        return nullptr;
    }
    // Starts the program's first showing and lets the posted work run.
    TWelcomePage* Start()
    {
        // The list stands for the command line: the program name first and no file. Only the
        // welcome page is expected to open.
        window->FormShow({QStringLiteral("veltora")});
        QCoreApplication::processEvents();
        return Welcome();
    }
    // Collects just the message texts, in the order they were asked, so tests can compare them
    // with one expected string or an empty list.
    QStringList Errors() const
    {
        QStringList texts;
        for (const TRecordedPrompt& p : prompt.asked)
            texts << p.text;
        return texts;
    }
};

} // namespace

// Each test builds its own fixture, so pages, actions and recorded prompts or URLs never carry
// over from one test to the next.
class TestWelcome : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Set once for the whole run, before any fixture exists, to a folder below the system
        // temporary path.
        qputenv("VELTORA_SETTINGS_DIR", QDir::tempPath().toUtf8() + "/veltora-tst-welcome");
    }

    // Checks that the first start shows exactly one active welcome page without a navigation bar.
    // It also checks that refreshing rereads the file, and that the show command is enabled only
    // when no welcome page is open.
    void startPageWithVersionOnceAndByCommand()
    {
        TFixture f;
        TWelcomePage* page = f.Start();
        QVERIFY(page);
        QCOMPARE(f.Pages()->GetPageCount(), 1);
        QCOMPARE(page->GetCaption(), QStringLiteral("Willkommenseite"));
        QCOMPARE(f.Pages()->GetActivePage(), static_cast<ITabPage*>(page));
        QTextBrowser* browser = page->Frame()->WebBrowser();
        QVERIFY(browser->isVisible());
        QVERIFY(page->Frame()->ToolBarNavigate()->isHidden());
        const QString text = browser->toPlainText();
        // Both spellings must become the version. If VeltoraVersion were 3.0, the line would read
        // "Version 3.0, noch einmal 3.0."
        QVERIFY2(text.contains(QStringLiteral("Version %1, noch einmal %1.").arg(QLatin1String(VeltoraVersion))),
                 qPrintable(text));
        // Case-insensitive, so neither the upper- nor the lower-case placeholder may survive.
        QVERIFY(!text.contains(QLatin1String("IDEVERSION"), Qt::CaseInsensitive));

        // Refreshing reads the file again and fills the version in again.
        WriteText(f.Web(QStringLiteral("index.html")), "<p>Neu: $(IDEVERSION)</p>");
        page->Frame()->ActionRefresh()->trigger();
        QCOMPARE(browser->toPlainText(), QStringLiteral("Neu: %1").arg(QLatin1String(VeltoraVersion)));

        // The command is there only while no welcome page is.
        QAction* command = f.window->Action(QStringLiteral("ActionViewShowWelcomePage"));
        // UpdateActions runs before each enabled check, so the state reflects the pages open at
        // that moment.
        f.window->UpdateActions();
        QVERIFY(!command->isEnabled());
        QVERIFY(page->Close());
        QCOMPARE(f.Pages()->GetPageCount(), 0);
        f.window->UpdateActions();
        QVERIFY(command->isEnabled());
        // The page count of 1 afterwards shows that the command opens a single welcome page again,
        // with the version filled in.
        command->trigger();
        QVERIFY(f.Welcome());
        QCOMPARE(f.Pages()->GetPageCount(), 1);
        QVERIFY(f.Welcome()->Frame()->WebBrowser()->toPlainText().contains(QLatin1String(VeltoraVersion)));
    }

    // A file named on the command line opens beside the welcome page (two pages). The file, not
    // the welcome page, ends up active.
    void fileNamedAtStartStaysInFront()
    {
        TFixture f;
        const QString file = f.dir.filePath(QStringLiteral("motor.cc"));
        WriteText(file, "int motor;\n");
        f.window->FormShow({QStringLiteral("veltora"), file});
        QCoreApplication::processEvents();
        QVERIFY(f.Welcome());
        QCOMPARE(f.Pages()->GetPageCount(), 2);
        QCOMPARE(f.Pages()->GetActivePage()->GetCaption(), QStringLiteral("motor.cc"));
    }

    // Without index.html the welcome page still opens, visible but empty, and no message is asked.
    void missingStartPageIsEmpty()
    {
        TFixture f;
        QFile::remove(f.Web(QStringLiteral("index.html")));
        TWelcomePage* page = f.Start();
        QVERIFY(page);
        QVERIFY(page->Frame()->WebBrowser()->isVisible());
        QCOMPARE(page->Frame()->WebBrowser()->toPlainText(), QString());
        QVERIFY(f.prompt.asked.isEmpty());
    }

    // Scheme, host and action name are matched regardless of case. Percent-encoded blanks around
    // the name are trimmed, and an action added to the list at run time is found. Unknown names,
    // objects that are not actions and empty names all give the same message.
    void actionLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("action"); // empty: none runs
        QTest::addColumn<QString>("error");
        const QString none = QStringLiteral("Die Funktion ist nicht verfügbar.");
        QTest::newRow("as written") << "veltora://actions/ActionFileOpen" << "ActionFileOpen" << "";
        QTest::newRow("capitals") << "VELTORA://ACTIONS/ACTIONFILEOPEN" << "ActionFileOpen" << "";
        QTest::newRow("lower case") << "veltora://actions/actionfileopen" << "ActionFileOpen" << "";
        QTest::newRow("blanks around") << "veltora://actions/%20ActionFileOpenProject%20" << "ActionFileOpenProject"
                                       << "";
        QTest::newRow("added by a personality") << "veltora://actions/ActionFileNewTestProject"
                                                << "ActionFileNewTestProject" << "";
        QTest::newRow("unknown name") << "veltora://actions/ActionGibtEsNicht" << "" << none;
        // PanelPageClient names a widget of the window, not an action, so the link is refused like
        // an unknown name.
        QTest::newRow("not an action") << "veltora://actions/PanelPageClient" << "" << none;
        // Not a link of the page: it goes outside, which refuses the scheme.
        QTest::newRow("no name") << "veltora://actions/" << "" << none;
        // A name made only of blanks is treated like no name once the blanks are trimmed.
        QTest::newRow("only blanks") << "veltora://actions/%20%20" << "" << none;
    }

    void actionLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, action);
        QFETCH(QString, error);
        TFixture f;
        // Parented to the window so the window deletes it. It is added to the action list before
        // the start, so the list already holds it when links are resolved.
        auto* own = new QAction(f.window);
        own->setObjectName(QStringLiteral("ActionFileNewTestProject"));
        f.window->ActionList()->Add(own);
        TWelcomePage* page = f.Start();
        QVERIFY(page);
        QStringList ran;
        // Every action in the list records its own name when triggered. Using the action as
        // context object ends each connection with that action.
        for (QAction* a : f.window->ActionList()->Actions())
            QObject::connect(a, &QAction::triggered, a, [a, &ran] { ran << a->objectName(); });
        const QString before = page->Frame()->WebBrowser()->toPlainText();
        // Called directly, as the browser would call it before following a clicked link.
        page->Frame()->WebBrowserBeforeNavigate2(QUrl(link));
        // Run later, from the main window's queue.
        QVERIFY(ran.isEmpty());
        // Waits for the queued work. The next processEvents and the repeated comparison then prove
        // that the action ran exactly once, not again later.
        QTRY_COMPARE(ran, action.isEmpty() ? QStringList() : QStringList{action});
        QCoreApplication::processEvents();
        QCOMPARE(ran, action.isEmpty() ? QStringList() : QStringList{action});
        QCOMPARE(f.Errors(), error.isEmpty() ? QStringList() : QStringList{error});
        // Action links never reach the outside, and the welcome page keeps its text, so the link
        // was not followed inside either.
        QVERIFY(f.urls.opened.isEmpty());
        QCOMPARE(page->Frame()->WebBrowser()->toPlainText(), before);
    }

    // Web schemes and mailto go outside unchanged. Local files go outside only when they exist,
    // are regular files and carry a document extension in any case. Other hosts and other schemes
    // are refused.
    void otherLinksLeaveOnlyWhenSafe_data()
    {
        QTest::addColumn<QString>("link"); // "@" stands for the web folder
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("error");
        const QString none = QStringLiteral("Die Funktion ist nicht verfügbar.");
        QTest::newRow("https") << "https://example.org/robot?x=1" << "https://example.org/robot?x=1" << "";
        QTest::newRow("http") << "http://example.org/" << "http://example.org/" << "";
        QTest::newRow("mailto") << "mailto:lehrer@example.org" << "mailto:lehrer@example.org" << "";
        // Resolved against the folder the start page came from, so "anleitung.html" becomes a file
        // URL in the web folder.
        QTest::newRow("relative html") << "anleitung.html" << "file://@/anleitung.html" << "";
        QTest::newRow("pdf") << "file://@/handbuch.pdf" << "file://@/handbuch.pdf" << "";
        QTest::newRow("txt upper case") << "file://@/LIESMICH.TXT" << "file://@/LIESMICH.TXT" << "";
        QTest::newRow("script") << "file://@/start.sh" << "" << none;
        QTest::newRow("program") << "file://@/werkzeug" << "" << none;
        QTest::newRow("html named link to a script") << "file://@/falsch.html" << "" << none;
        QTest::newRow("folder named like a document") << "file://@/ordner.html" << "" << none;
        QTest::newRow("missing document") << "file://@/fehlt.pdf" << ""
                                          << "Die Datei \"@/fehlt.pdf\" wurde nicht gefunden.";
        QTest::newRow("other machine") << "file://server/freigabe/a.txt" << "" << none;
        QTest::newRow("javascript") << "javascript:alert(1)" << "" << none;
        QTest::newRow("ftp") << "ftp://example.org/a.txt" << "" << none;
        QTest::newRow("unknown scheme") << "smb://server/a.html" << "" << none;
        QTest::newRow("https without host") << "https:///a" << "" << none;
    }

    void otherLinksLeaveOnlyWhenSafe()
    {
        QFETCH(QString, link);
        QFETCH(QString, opened);
        QFETCH(QString, error);
        TFixture f;
        const QString web = QFileInfo(f.Web(QString())).absolutePath();
        // Every file gets the same shell script text, and the html, pdf and txt files are still
        // opened. So the decision does not rest on content alone.
        for (const char* name : {"anleitung.html", "handbuch.pdf", "LIESMICH.TXT", "start.sh", "werkzeug"})
            WriteText(f.Web(QLatin1String(name)), "#!/bin/sh\nexit 0\n");
        // Only start.sh is made executable. The extensionless werkzeug is refused without that
        // permission.
        QFile::setPermissions(f.Web(QStringLiteral("start.sh")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // falsch.html is a link to the script. Its refusal shows that the link's target, not its
        // html name, decides.
        QVERIFY(QFile::link(f.Web(QStringLiteral("start.sh")), f.Web(QStringLiteral("falsch.html"))));
        // A folder with a document name is refused like a program.
        QVERIFY(QDir().mkpath(f.Web(QStringLiteral("ordner.html"))));
        TWelcomePage* page = f.Start();
        QVERIFY(page);
        // Saved so the end can prove that the welcome page neither navigated nor changed its text.
        const QUrl source = page->Frame()->WebBrowser()->source();
        const QString before = page->Frame()->WebBrowser()->toPlainText();

        page->Frame()->WebBrowserBeforeNavigate2(QUrl(QString(link).replace(QLatin1Char('@'), web)));
        QCoreApplication::processEvents();
        // At most one URL may be handed outside per link, and only when a target is expected.
        QCOMPARE(f.urls.opened.size(), opened.isEmpty() ? 0 : 1);
        if (!opened.isEmpty())
            QCOMPARE(f.urls.opened.first(), QUrl(QString(opened).replace(QLatin1Char('@'), web)));
        QCOMPARE(f.Errors(), error.isEmpty() ? QStringList() : QStringList{QString(error).replace(QLatin1Char('@'), web)});
        // The welcome page stays as it was.
        QCOMPARE(page->Frame()->WebBrowser()->source(), source);
        QCOMPARE(page->Frame()->WebBrowser()->toPlainText(), before);
    }

    // A keyword is looked up in the help folder's index.hhk, and its Local value is opened. A
    // keyword missing from the index falls back to annotated.html.
    void helpLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("page"); // in the help folder
        QTest::newRow("keyword of the index") << "veltora://help/NQC-Befehle" << "nqc-befehle.html#oben";
        QTest::newRow("capitals") << "VELTORA://HELP/NQC-Befehle" << "nqc-befehle.html#oben";
        QTest::newRow("unknown keyword: the contents") << "veltora://help/Gibt%20es%20nicht" << "annotated.html";
    }
    void helpLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, page);
        TFixture f;
        // The help folder sits beside bin in the installation root, not inside the web folder.
        const QString help = f.dir.filePath(QStringLiteral("root/help"));
        WriteText(help + QStringLiteral("/index.hhk"),
                  "<UL><LI><OBJECT><param name=\"Name\" value=\"NQC-Befehle\">"
                  "<param name=\"Local\" value=\"nqc-befehle.html#oben\"></OBJECT></UL>");
        WriteText(help + QStringLiteral("/nqc-befehle.html"), "<html><body><a name=\"oben\"></a>NQC</body></html>");
        WriteText(help + QStringLiteral("/annotated.html"), "<html><body>Inhalt</body></html>");
        TWelcomePage* welcome = f.Start();
        QVERIFY(welcome);
        const QString before = welcome->Frame()->WebBrowser()->toPlainText();
        welcome->Frame()->WebBrowserBeforeNavigate2(QUrl(link));
        // Opened from the main window's queue, in a web page of its own.
        QTRY_COMPARE(f.Pages()->GetPageCount(), 2);
        auto* web = dynamic_cast<TWebPage*>(f.Pages()->GetActivePage());
        QVERIFY(web && web != welcome);
        // "nqc-befehle.html#oben" gives the local file help/nqc-befehle.html with fragment "oben".
        // "annotated.html" has no '#' and gets no fragment.
        QUrl expected = QUrl::fromLocalFile(help + QLatin1Char('/') + page.section(QLatin1Char('#'), 0, 0));
        if (page.contains(QLatin1Char('#')))
            expected.setFragment(page.section(QLatin1Char('#'), 1));
        QCOMPARE(web->Frame()->WebBrowser()->source(), expected);
        QCOMPARE(welcome->Frame()->WebBrowser()->toPlainText(), before);
        QVERIFY(f.Errors().isEmpty());
        QVERIFY(f.urls.opened.isEmpty());
    }

    // A web page opened by name shows its navigation bar, unlike the welcome page. By default it
    // follows links itself and keeps a history for Back and Forward. After SetHandleLinks(true),
    // clicked links go outside instead of being followed.
    void webPageNavigatesInside()
    {
        TFixture f;
        WriteText(f.Web(QStringLiteral("a.html")), "<p>Seite A <a href=\"b.html\">weiter</a></p>");
        WriteText(f.Web(QStringLiteral("b.html")),
                  "<p>Seite B <a href=\"https://example.org/\">Netz</a> <a href=\"#unten\">unten</a></p>"
                  "<p><a name=\"unten\">Ende</a></p>");
        const QString a = f.Web(QStringLiteral("a.html"));
        // The third argument is false here. openWebPageReuse shows that true returns an open page
        // with the same caption.
        const IntfRef<IWebPage> page = f.Pages()->OpenWebPage(QStringLiteral("Hilfe"), a, false);
        QVERIFY(page);
        auto* web = dynamic_cast<TWebPage*>(page.get());
        TFrameWeb* frame = web->Frame();
        QCOMPARE(f.Pages()->GetActivePage(), static_cast<ITabPage*>(web));
        QVERIFY(frame->ToolBarNavigate()->isVisible());
        QVERIFY(frame->WebBrowser()->toPlainText().startsWith(QLatin1String("Seite A")));
        QVERIFY(!frame->ActionBack()->isEnabled());
        QVERIFY(!frame->ActionForward()->isEnabled());
        QVERIFY(frame->ActionRefresh()->isEnabled());
        QVERIFY(!frame->ActionStop()->isEnabled());

        // A page that does not handle links follows them.
        emit frame->WebBrowser()->anchorClicked(QUrl(QStringLiteral("b.html")));
        QVERIFY(frame->WebBrowser()->toPlainText().startsWith(QLatin1String("Seite B")));
        QVERIFY(frame->ActionBack()->isEnabled());
        QVERIFY(!frame->ActionForward()->isEnabled());
        // A link to an anchor keeps page B and its text.
        emit frame->WebBrowser()->anchorClicked(QUrl(QStringLiteral("#unten")));
        QVERIFY(frame->WebBrowser()->toPlainText().startsWith(QLatin1String("Seite B")));
        frame->ActionBack()->trigger();
        QVERIFY(frame->WebBrowser()->toPlainText().startsWith(QLatin1String("Seite A")));
        QVERIFY(frame->ActionForward()->isEnabled());
        frame->ActionForward()->trigger();
        QVERIFY(frame->WebBrowser()->toPlainText().startsWith(QLatin1String("Seite B")));

        // What the browser cannot show goes outside.
        emit frame->WebBrowser()->anchorClicked(QUrl(QStringLiteral("https://example.org/")));
        QCOMPARE(f.urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/"))});
        QVERIFY(frame->WebBrowser()->toPlainText().startsWith(QLatin1String("Seite B")));

        // Handling links: the page sees them and none is followed inside.
        web->SetHandleLinks(true);
        emit frame->WebBrowser()->anchorClicked(QUrl::fromLocalFile(a));
        QVERIFY(frame->WebBrowser()->toPlainText().startsWith(QLatin1String("Seite B")));
        QCOMPARE(f.urls.opened.size(), 2);
        QCOMPARE(f.urls.opened.last(), QUrl::fromLocalFile(a));
        // Its own navigation still shows the page.
        web->Navigate(a);
        QVERIFY(frame->WebBrowser()->toPlainText().startsWith(QLatin1String("Seite A")));
        QCOMPARE(frame->BrowserTag(), 0);
    }

    // OpenWebPage with reuse true returns the open page of the same caption, activates it and
    // leaves its content unchanged. With false, a new page opens even though that caption is
    // already taken.
    void openWebPageReuse()
    {
        TFixture f;
        WriteText(f.Web(QStringLiteral("a.html")), "<p>A</p>");
        WriteText(f.Web(QStringLiteral("b.html")), "<p>B</p>");
        const IntfRef<IWebPage> first = f.Pages()->OpenWebPage(QStringLiteral("Hilfe"), f.Web(QStringLiteral("a.html")), false);
        // Opening a second page makes it active, so the following activation of the web page can
        // be observed.
        f.Pages()->OpenFile(f.dir.filePath(QStringLiteral("x.cc")));
        // Reused: activated, not navigated again.
        const IntfRef<IWebPage> again = f.Pages()->OpenWebPage(QStringLiteral("Hilfe"), f.Web(QStringLiteral("b.html")), true);
        QCOMPARE(again.get(), first.get());
        QCOMPARE(f.Pages()->GetActivePage(), static_cast<ITabPage*>(first.get()));
        QCOMPARE(dynamic_cast<TWebPage*>(first.get())->Frame()->WebBrowser()->toPlainText(), QStringLiteral("A"));
        QCOMPARE(f.Pages()->GetPageCount(), 2);
        const IntfRef<IWebPage> second = f.Pages()->OpenWebPage(QStringLiteral("Hilfe"), f.Web(QStringLiteral("b.html")), false);
        QVERIFY(second.get() != first.get());
        QCOMPARE(f.Pages()->GetPageCount(), 3);
        QCOMPARE(dynamic_cast<TWebPage*>(second.get())->Frame()->WebBrowser()->toPlainText(), QStringLiteral("B"));
    }

    // The project manager dock must stay to the right of the page area and narrower than half the
    // window, with its width unchanged. This holds at the first start, with a page open and after
    // every page is closed.
    void pageAreaKeepsItsPlace()
    {
        TFixture f;
        QDockWidget* dock = qobject_cast<QDockWidget*>(f.window->ProjectManager()->parentWidget());
        QVERIFY(dock);
        const auto check = [&](const char* when) {
            QCoreApplication::processEvents();
            QVERIFY2(f.window->PanelPageClient()->isVisible(), when);
            QVERIFY2(dock->width() < f.window->width() / 2, when);
            QVERIFY2(f.window->PanelPageClient()->width() > f.window->width() / 2, when);
            // The dock's left edge lies beyond the page area's right edge, so the dock is on the
            // right.
            QVERIFY2(dock->geometry().left() > f.window->PanelPageClient()->geometry().right(), when);
        };
        check("first start");
        const int width = dock->width();
        WriteText(f.dir.filePath(QStringLiteral("a.cc")), "int a;\n");
        f.Pages()->OpenFile(f.dir.filePath(QStringLiteral("a.cc")));
        check("a page open");
        QCOMPARE(dock->width(), width);
        QVERIFY(f.window->CloseAll());
        QCOMPARE(f.Pages()->GetPageCount(), 0);
        // With no page open the page manager reports itself hidden, yet the check below still
        // expects the page area to be visible and wide.
        QVERIFY(!f.Pages()->GetVisible());
        check("every page closed");
        QCOMPARE(dock->width(), width);
    }
};

// Creates the application object and runs the slots in order. The moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestWelcome)
#include "tst_welcome.moc"
