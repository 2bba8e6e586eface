// The page manager with real files: one page per file, closing, saving with
// history backups, and the editor frame's ties to its page.
#include "../common/ScriptedPrompt.h"
#include "../common/TestPersonality.h"
#include "Core/EditorOptions.h"
#include "Utils/Exceptions.h"
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/MessageLists.h"
#include "Core/ParserServices.h"
#include "Core/ProjectMan.h"
#include "Core/TextFiles.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"
#include "Editor/FrmeFileChanged.h"
#include "Pages/PageMan.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A file that cannot be opened yields an empty array, so a missing file compares equal to empty
// content.
QByteArray ReadAll(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening with WriteOnly cuts any old content; the file is closed when f goes out of scope.
void WriteAll(const QString& name, const QByteArray& data)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Types text that QTest's ASCII key table cannot.
void TypeText(QWidget* w, const QString& text)
{
    // Each character goes out as a single key press with Key_unknown and the character as its
    // text; no release events are sent.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

// A null interface gives nullptr; otherwise the page is cast to TFilePage for HasFrame and Frame.
TFilePage* FilePage(const IntfRef<IFilePage>& p)
{
    return p ? dynamic_cast<TFilePage*>(p->GetInstance()) : nullptr;
}

// A personality whose syntax check records the page (or fails).
class TCheckPersonality : public TTestPersonality {
public:
    using TTestPersonality::TTestPersonality;
    // Pages passed to CheckSyntax, in call order.
    QList<IFilePage*> checked;
    // When not empty, CheckSyntax throws with this message.
    QString error;
    // Counts ReservedQuery calls; helpAndIncludeFoldersComeFromThePersonality uses it to see
    // whether F1 asked this personality.
    int queries = 0;
    // Folders handed out by GetIncludeDirs; they may contain macros.
    QStringList includeDirs;
    TNonIntfObject* ReservedQuery() override
    {
        ++queries;
        return nullptr;
    }
    void GetIncludeDirs(QStringList& list, IProject*) override { list << includeDirs; }
    // The page is recorded before the throw, so a failing check still counts as a call.
    void CheckSyntax(IFilePage* page) override
    {
        checked.append(page);
        if (!error.isEmpty())
            throw EPersonalityError(error);
    }
};

// A page without controls that counts what the manager asks of it.
class TCountingPage : public TTabPage {
public:
    using TTabPage::TTabPage;
    // Counters for the manager's calls; the page has no controls of its own.
    int shows = 0, hides = 0, activates = 0;
    void Show() override { ++shows; }
    void Hide() override { ++hides; }
    void Activate() override { ++activates; }
};

} // namespace

class TestPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The path is made absolute so the settings variable does not depend on the working
        // directory.
        qputenv("VELTORA_SETTINGS_DIR", QDir(m_settings.path()).absolutePath().toUtf8());
        // Services, parser and message lists are made once for the whole test case and registered
        // globally.
        m_services = std::make_unique<TIDEServices>(m_settings.path(), &m_options, m_settings.path());
        m_services->SetParserServices(&m_parser);
        m_services->SetMessageServices(&m_messages);
        SetIDEServices(m_services.get());
    }

    void init()
    {
        // Options are cleared for each test, so a setting such as backups off or ErrorInsight off
        // does not leak into the next one.
        m_options.Options().Clear();
        m_dir = std::make_unique<QTemporaryDir>();
        m_base = QDir(m_dir->path()).absolutePath() + QLatin1Char('/');
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        m_host = new QWidget(m_window.get());
        m_host->setObjectName(QStringLiteral("PanelPageClient"));
        layout->addWidget(m_host);
        // The window is shown, so the isVisible checks on frames mean something.
        m_window->resize(800, 600);
        m_window->show();
        m_pm = new TPageManager(m_host);
        m_prompt = std::make_unique<TScriptedPrompt>();
        // Two personalities with different ids; m_pb is the one given to projects that should do
        // the check.
        m_pa = CreatePersonality<TCheckPersonality>(QStringLiteral("vizo"), TestIdA);
        m_pb = CreatePersonality<TCheckPersonality>(QStringLiteral("Nqc"), TestIdB);
        // A new project group for each test, so projects from one test never reach another.
        m_group = new TProjectGroup;
        SetProjectGroup(m_group);
    }

    void cleanup()
    {
        // The manager is released before the group and the personalities; posted deferred
        // deletions run before the window goes, so frames deleted later are gone before their
        // host.
        m_pm->Release();
        m_pm = nullptr;
        m_group->Release();
        FreePersonalities();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_window.reset();
        m_prompt.reset();
        m_dir.reset();
    }

    void onePagePerFile()
    {
        const QString name = m_base + QStringLiteral("robot.c");
        WriteAll(name, "int x;\n");
        // A symbolic link to the same file, to check that it opens the existing page.
        QVERIFY(QFile::link(name, m_base + QStringLiteral("alias.c")));
        QVERIFY(!m_pm->GetVisible());
        IntfRef<IFilePage> first = m_pm->OpenFile(name);
        // The manager becomes visible with its first page.
        QVERIFY(m_pm->GetVisible());
        QCOMPARE(first->GetCaption(), QStringLiteral("robot.c"));
        QCOMPARE(first->GetFileName(), name);
        QCOMPARE(first->GetLines(), QStringList{QStringLiteral("int x;")});
        QVERIFY(!first->GetModified());
        // Four spellings of the one file (the full path, the bare name, a "./" path and the link)
        // all return the page opened first.
        for (const QString& other : {name, QStringLiteral("robot.c"), m_base + QStringLiteral("./robot.c"),
                                     m_base + QStringLiteral("alias.c")}) {
            IntfRef<IFilePage> again = m_pm->OpenFile(other);
            QVERIFY2(again == first, qPrintable(other));
        }
        QCOMPARE(m_pm->GetPageCount(), 1);
        // A file never opened gives an empty reference, not a new page.
        QCOMPARE(m_pm->FindFile(QStringLiteral("other.c")), IntfRef<IFilePage>());
    }

    // A background check can still hold a page when the window goes: the
    // page outlives its manager and lets go of it without touching it.
    void pageOutlivesItsManager()
    {
        const QString name = m_base + QStringLiteral("held.nqc");
        WriteAll(name, "task main() {}\n");
        // The reference held here keeps the page alive after its manager is released.
        IntfRef<IFilePage> held = m_pm->OpenFile(name);
        QVERIFY(held && held->GetEditor());
        m_pm->Release();
        m_pm = new TPageManager(m_host);
        // Once its manager is gone, the page has no editor and no manager but still knows its file
        // name.
        QVERIFY(!held->GetEditor());
        QVERIFY(!dynamic_cast<TTabPage*>(held.get())->Manager());
        QCOMPARE(held->GetFileName(), name);
        held.reset();
        // Runs the page's deferred deletion now, before cleanup releases the new manager.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Many pages opened in a row get their tabs at once and their editors
    // only when shown: the one left in front once the event loop turns,
    // the others when the user brings them forward or something needs the
    // text. A page not shown yet follows its file silently and saves as it is.
    void pagesAreMadeWhenShown()
    {
        // Five pages opened in a row without the event loop running between them.
        QList<TFilePage*> pages;
        for (int i = 0; i < 5; ++i) {
            const QString name = m_base + QStringLiteral("modul%1.c").arg(i);
            WriteAll(name, QByteArray("int v") + QByteArray::number(i) + ";\n");
            pages << FilePage(m_pm->OpenFile(name));
        }
        QCOMPARE(m_pm->TabBar()->count(), 5);
        // The last page opened is the active one, yet no page has a frame yet.
        QCOMPARE(m_pm->GetActivePage(), static_cast<ITabPage*>(pages.last()));
        for (TFilePage* page : pages)
            QVERIFY(!page->HasFrame());
        // When the posted events run, only the page in front (index 4) gets its frame.
        QCoreApplication::sendPostedEvents();
        for (int i = 0; i < 5; ++i)
            QCOMPARE(pages.at(i)->HasFrame(), i == 4);
        QVERIFY(pages.last()->Frame()->isVisible());
        QVERIFY(!m_pm->AnyModified());
        // FindFile returns the page made for that file even though it has no frame.
        QCOMPARE(m_pm->FindFile(m_base + QStringLiteral("modul1.c")).get(), static_cast<IFilePage*>(pages.at(1)));

        // A caret set before the editor exists is where it starts.
        pages.at(0)->SetCaretPosition(QPoint(3, 0));
        QCOMPARE(pages.at(0)->GetCaretPosition(), QPoint(3, 0));
        QVERIFY(!pages.at(0)->HasFrame());
        m_pm->SetActivePage(pages.at(0));
        QCoreApplication::sendPostedEvents();
        QVERIFY(pages.at(0)->HasFrame());
        QCOMPARE(pages.at(0)->Frame()->GetCaretX(), 3);
        // The text comes from the file as it was read when opened.
        QCOMPARE(pages.at(0)->GetLines(), QStringList{"int v0;"});

        // Changed outside before it was ever shown: the new text, no bar.
        WriteAll(m_base + QStringLiteral("modul2.c"), "int neu;\n");
        // A page never shown takes the new disk text and reports Same instead of a change.
        QCOMPARE(pages.at(2)->CheckDisk(), TDiskState::Same);
        QVERIFY(!pages.at(2)->HasFrame());
        QCOMPARE(pages.at(2)->GetLines(), QStringList{"int neu;"});
        // Frame() builds the editor here, and the file-changed bar stays hidden because the page
        // already holds the new text.
        QCOMPARE(pages.at(2)->Frame()->FileChangedBar()->Mode(), TFrameFileChanged::TMode::Hidden);
        QVERIFY(!pages.at(2)->GetModified());

        // Saved under another name unshown: its text goes there.
        pages.at(3)->SaveToFile(m_base + QStringLiteral("kopie.c"));
        // SaveToFile on a page with no frame writes the text as read from disk.
        QCOMPARE(ReadAll(m_base + QStringLiteral("kopie.c")), QByteArray("int v3;\n"));

        // Closed unshown: the tab goes at once.
        QVERIFY(pages.at(1)->Close());
        QCOMPARE(m_pm->TabBar()->count(), 4);
    }

    void missingAndNewFiles()
    {
        const QString missing = m_base + QStringLiteral("new.nqc");
        // A file that is not on disk yet opens as an empty page that counts as modified.
        IntfRef<IFilePage> page = m_pm->OpenFile(missing);
        QVERIFY(page->GetModified());
        QVERIFY(page->GetLines().isEmpty());
        // The highlighter is picked from the ".nqc" extension.
        QCOMPARE(FilePage(page)->Frame()->Editor()->Highlighter(), THighlighter::Nqc);
        QVERIFY(m_pm->AnyModified());
        QVERIFY(m_pm->HasFilePages());

        const QString existing = m_base + QStringLiteral("old.c");
        WriteAll(existing, "content\n");
        // NewFile ignores the existing file's content: the page starts empty and modified, and it
        // becomes the active page.
        IntfRef<IFilePage> fresh = m_pm->NewFile(existing);
        QVERIFY(fresh->GetLines().isEmpty());
        QVERIFY(fresh->GetModified());
        QCOMPARE(m_pm->GetActivePage(), static_cast<ITabPage*>(fresh.get()));
    }

    void closeSelectsNeighbour()
    {
        QStringList names;
        for (const char* n : {"a.c", "b.c", "c.c"}) {
            names << m_base + QLatin1String(n);
            WriteAll(names.last(), "x\n");
            m_pm->OpenFile(names.last());
        }
        QTabBar* bar = m_pm->TabBar();
        // With the middle page active, closing it makes the next page (c.c) active, in the tab bar
        // too.
        m_pm->SetActivePage(m_pm->FindFile(names.at(1)).get());
        QPointer<TFrameEditor> frameB = FilePage(m_pm->FindFile(names.at(1)))->Frame();
        emit bar->tabCloseRequested(1);
        QCOMPARE(m_pm->GetPageCount(), 2);
        QCOMPARE(m_pm->GetActivePage()->GetCaption(), QStringLiteral("c.c"));
        QCOMPARE(bar->tabText(bar->currentIndex()), QStringLiteral("c.c"));
        // The frame goes only once the event loop gets to it.
        QVERIFY(frameB);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!frameB);

        // Closing c.c, now the last tab, makes the page before it (a.c) active.
        emit bar->tabCloseRequested(bar->currentIndex());
        QCOMPARE(m_pm->GetActivePage()->GetCaption(), QStringLiteral("a.c"));
        emit bar->tabCloseRequested(0);
        QCOMPARE(m_pm->GetPageCount(), 0);
        // With no pages left there is no active page and the manager hides.
        QCOMPARE(m_pm->GetActivePage(), nullptr);
        QVERIFY(!m_pm->GetVisible());
        // Unmodified pages close without asking.
        QVERIFY(m_prompt->asked.isEmpty());
    }

    void closeModifiedAsks_data()
    {
        QTest::addColumn<TPromptAnswer>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QByteArray>("onDisk");
        // Cancel keeps the page and the disk file; No closes without saving; Yes writes the typed
        // "z" before "a".
        QTest::newRow("cancel") << TPromptAnswer::Cancel << false << QByteArray("a\n");
        QTest::newRow("no") << TPromptAnswer::No << true << QByteArray("a\n");
        QTest::newRow("yes") << TPromptAnswer::Yes << true << QByteArray("za\n");
    }

    void closeModifiedAsks()
    {
        QFETCH(TPromptAnswer, answer);
        QFETCH(bool, closed);
        QFETCH(QByteArray, onDisk);
        const QString name = m_base + QStringLiteral("m.c");
        WriteAll(name, "a\n");
        IntfRef<IFilePage> page = m_pm->OpenFile(name);
        // The caret starts at the beginning, so the typed "z" goes in front of "a".
        QTest::keyClicks(FilePage(page)->Frame()->Editor(), QStringLiteral("z"));
        QVERIFY(page->GetModified());
        m_prompt->answers.enqueue(answer);
        QCOMPARE(page->Close(), closed);
        QCOMPARE(m_prompt->asked.size(), 1);
        QCOMPARE(m_prompt->asked.first().text, QStringLiteral("Die Datei m.c wurde verändert. Jetzt speichern?"));
        // The question offers Yes, No and Cancel.
        QCOMPARE(m_prompt->asked.first().buttons, unsigned(pbYes | pbNo | pbCancel));
        QCOMPARE(m_pm->GetPageCount(), closed ? 0 : 1);
        QCOMPARE(ReadAll(name), onDisk);
    }

    void saveIsByteIdentical_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Each row is written, opened and saved unchanged; the row name says which encoding,
        // byte-order mark and line-break case it covers.
        QTest::newRow("utf8 bom crlf") << QByteArray("\xEF\xBB\xBFint \xC3\xA4;\r\nx\r\n");
        QTest::newRow("cp1252 lf, no final break") << QByteArray("// M\xFCller\n\tint x;");
        QTest::newRow("mixed breaks") << QByteArray("a\r\nb\nc\rd\r\n");
        QTest::newRow("utf16le") << QByteArray("\xFF\xFEx\0\r\0\n\0", 8);
        QTest::newRow("trailing blanks and tabs") << QByteArray("a  \t\r\n\t\tb \r\n");
        // A second mark is a character of the text.
        QTest::newRow("utf8 mark twice") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx\r\n");
        QTest::newRow("utf16le mark twice") << QByteArray("\xFF\xFE\xFF\xFEx\0", 6);
    }

    void saveIsByteIdentical()
    {
        QFETCH(QByteArray, bytes);
        const QString name = m_base + QStringLiteral("s.c");
        WriteAll(name, bytes);
        IntfRef<IFilePage> page = m_pm->OpenFile(name);
        page->SaveToFile(name);
        QCOMPARE(ReadAll(name), bytes);
        // The first history backup, ".history/s.c.~1~", holds the file as it was before the save.
        QCOMPARE(ReadAll(m_base + QStringLiteral(".history/s.c.~1~")), bytes);
        QVERIFY(!page->GetModified());
    }

    void editKeepsEncodingAndLineBreaks()
    {
        const QString name = m_base + QStringLiteral("e.c");
        WriteAll(name, "a\nb\n");
        // The file's time is set an hour back, so the test can see that the backup keeps the
        // original modification time.
        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        {
            QFile f(name);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        // A second file whose one-byte encoding and CRLF break must survive an edit.
        WriteAll(m_base + QStringLiteral("w.c"), "\xE4\r\n");
        IntfRef<IFilePage> page = m_pm->OpenFile(name);
        TEditorControl* ed = FilePage(page)->Frame()->Editor();
        ed->setCursorPosition(0, 1);
        QTest::keyClick(ed, Qt::Key_Return);
        TypeText(ed, QStringLiteral("ü"));
        page->SaveToFile(name);
        // The LF file stays LF and is saved as UTF-8, so the added character takes two bytes.
        QCOMPARE(ReadAll(name), QByteArray("a\n\xC3\xBC\nb\n"));
        const QString backup = m_base + QStringLiteral(".history/e.c.~1~");
        QCOMPARE(ReadAll(backup), QByteArray("a\nb\n"));
        // The backup keeps the old content and also its modification time, compared to the second.
        QCOMPARE(QFileInfo(backup).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());

        IntfRef<IFilePage> ansi = m_pm->OpenFile(m_base + QStringLiteral("w.c"));
        TEditorControl* ed2 = FilePage(ansi)->Frame()->Editor();
        // The typed character is written as one byte after the existing one, and the CRLF break
        // stays.
        ed2->setCursorPosition(0, 1);
        TypeText(ed2, QStringLiteral("€"));
        ansi->SaveToFile(m_base + QStringLiteral("w.c"));
        QCOMPARE(ReadAll(m_base + QStringLiteral("w.c")), QByteArray("\xE4\x80\r\n"));
    }

    void unwritableCharacterLosesNothing()
    {
        const QString name = m_base + QStringLiteral("w.c");
        WriteAll(name, "\xE4\r\n");
        IntfRef<IFilePage> page = m_pm->OpenFile(name);
        // The character is typed at the start of the line, and the file's encoding cannot hold it.
        TypeText(FilePage(page)->Frame()->Editor(), QString(QChar(0x4E2D)));
        // The failed save leaves the disk file as it was and makes no .history folder, so no
        // backup is written before encoding succeeds.
        QVERIFY_THROWS_EXCEPTION(EConvertError, page->SaveToFile(name));
        QCOMPARE(ReadAll(name), QByteArray("\xE4\r\n"));
        QVERIFY(!QFileInfo::exists(m_base + QStringLiteral(".history")));
        QVERIFY(page->GetModified());
        // The page stays modified and keeps the typed text in front of the old character.
        QCOMPARE(page->GetLines().first(), QString(QChar(0x4E2D)) + QChar(0xE4));
    }

    void noBackup_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("backups");
        // A new file has nothing to back up even with backups on; an existing one gets no backup
        // with them off.
        QTest::newRow("file not on disk yet") << false << true;
        QTest::newRow("backups off") << true << false;
    }

    void noBackup()
    {
        QFETCH(bool, exists);
        QFETCH(bool, backups);
        m_options.Options().SetValue(EditorKeys::HistoryBackups, backups);
        const QString name = m_base + QStringLiteral("n.c");
        if (exists)
            WriteAll(name, "old\n");
        IntfRef<IFilePage> page = m_pm->OpenFile(name);
        page->SaveToFile(name);
        QVERIFY(QFileInfo::exists(name));
        QVERIFY(!QFileInfo::exists(m_base + QStringLiteral(".history")));
    }

    // A page made with NewFile saves with CRLF breaks, UTF-8 without a mark, and no final break.
    void newFilePageWritesCrLfUtf8()
    {
        const QString name = m_base + QStringLiteral("fresh.c");
        IntfRef<IFilePage> page = m_pm->NewFile(name);
        TEditorControl* ed = FilePage(page)->Frame()->Editor();
        TypeText(ed, QStringLiteral("ä"));
        QTest::keyClick(ed, Qt::Key_Return);
        QTest::keyClicks(ed, QStringLiteral("b"));
        // Lets pending editor events finish before saving.
        QCoreApplication::processEvents();
        page->SaveToFile(name);
        QCOMPARE(ReadAll(name), QByteArray("\xC3\xA4\r\nb"));
    }

    void activePageAndAssertions()
    {
        // A page built directly, without a file, to count the manager's show, hide and activate
        // calls.
        auto* a = new TCountingPage(m_pm);
        a->CreateControls(QStringLiteral("A"));
        m_pm->AddPage(a);
        // Adding a page makes it active and shows it twice: once when it is activated and once in
        // AddPage.
        QCOMPARE(a->shows, 2); // SetActivePage, then AddPage's own Show
        QCOMPARE(a->activates, 1);
        // Selecting the page that is already active shows, hides and activates nothing.
        m_pm->SetActivePage(a);
        QCOMPARE(a->shows, 2);
        QCOMPARE(a->hides, 0);
        QCOMPARE(a->activates, 1);
        QVERIFY(m_pm->IsPageClassOpen<TCountingPage>());
        QVERIFY(!m_pm->IsPageClassOpen<TFilePage>());
        QVERIFY(!m_pm->HasFilePages());
        // A null page raises EAssertionFailed with a fixed message instead of being added.
        try {
            m_pm->AddPage(nullptr);
            QFAIL("no assertion");
        } catch (const EAssertionFailed& e) {
            QCOMPARE(e.Text(), QStringLiteral("Assertion fehlgeschlagen"));
        }
        // A null project file is refused the same way, and the page count stays at 1.
        QVERIFY_THROWS_EXCEPTION(EAssertionFailed, m_pm->OpenProjectFile(nullptr));
        QCOMPARE(m_pm->GetPageCount(), 1);
        // Releasing the page removes its tab and hides nothing else.
        m_pm->SetActivePage(nullptr);
        QCOMPARE(a->hides, 1);
        QVERIFY(!m_pm->GetVisible());
        a->Close();
        QCOMPARE(m_pm->TabBar()->count(), 0);
    }

    void tabShowsModifiedMarker()
    {
        const QString name = m_base + QStringLiteral("t.c");
        WriteAll(name, "x\n");
        IntfRef<IFilePage> page = m_pm->OpenFile(name);
        QVERIFY(m_pm->TabBar()->tabIcon(0).isNull());
        QTest::keyClicks(FilePage(page)->Frame()->Editor(), QStringLiteral("y"));
        // The modified marker appears only after pending events run.
        QCoreApplication::processEvents();
        QVERIFY(!m_pm->TabBar()->tabIcon(0).isNull());
        // A modified tab gets an icon and red text; saving removes the icon again.
        QCOMPARE(m_pm->TabBar()->tabTextColor(0), QColor(Qt::red));
        page->SaveToFile(name);
        QCoreApplication::processEvents();
        QVERIFY(m_pm->TabBar()->tabIcon(0).isNull());
    }

    // A "&" in a name is not a shortcut mark on the tab.
    void ampersandInNameIsShown()
    {
        // A name with "|", "&" and ">" is shown as it is, without shortcut handling.
        const QString name = m_base + QStringLiteral("a|b&c>d.nqc");
        WriteAll(name, "x\n");
        IntfRef<IFilePage> page = m_pm->OpenFile(name);
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(m_pm->TabBar());
        QVERIFY(bar && bar->child(0));
        // The accessible name is the text the tab shows, without marks.
        QCOMPARE(bar->child(0)->text(QAccessible::Name), QStringLiteral("a|b&c>d.nqc"));
        QCOMPARE(page->GetCaption(), QStringLiteral("a|b&c>d.nqc"));

        // Doubled and single "&" stay literal in the tab and in the save question.
        FilePage(page)->SetFileName(m_base + QStringLiteral("&&x&.nqc"));
        QCOMPARE(bar->child(0)->text(QAccessible::Name), QStringLiteral("&&x&.nqc"));
        QTest::keyClicks(FilePage(page)->Frame()->Editor(), QStringLiteral("z"));
        // Cancel keeps the page, so only the question text is checked.
        m_prompt->answers.enqueue(TPromptAnswer::Cancel);
        QVERIFY(!page->Close());
        QCOMPARE(m_prompt->asked.first().text, QStringLiteral("Die Datei &&x&.nqc wurde verändert. Jetzt speichern?"));
    }

    void undecodableFileWarnsAndStaysUntilSaved_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("saved");
        // Each row gives the raw bytes, the encoding named in the warning and the bytes a
        // deliberate save writes, with replacement characters for the bad bytes.
        QTest::newRow("utf16le odd last byte") << QByteArray("\xFF\xFE" "a\0b", 5) << "UTF-16 LE"
                                               << QByteArray("\xFF\xFE" "a\0\xFD\xFF", 6);
        QTest::newRow("utf8 mark, invalid byte") << QByteArray("\xEF\xBB\xBF" "a\xFFz") << "UTF-8"
                                                 << QByteArray("\xEF\xBB\xBF" "a\xEF\xBF\xBDz");
    }

    void undecodableFileWarnsAndStaysUntilSaved()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoding);
        QFETCH(QByteArray, saved);
        const QString name = m_base + QStringLiteral("odd.nqc");
        WriteAll(name, bytes);
        IntfRef<IFilePage> page = m_pm->OpenFile(name);
        QVERIFY(page);
        // Opening gives one warning with the file name and the encoding.
        QCOMPARE(m_prompt->asked.size(), 1);
        QCOMPARE(m_prompt->asked.first().kind, TPromptKind::Warning);
        QCOMPARE(m_prompt->asked.first().text,
                 QStringLiteral("Die Datei \"%1\" enthält Bytes, die in der Kodierung %2 nicht gültig sind. Beim "
                                "Speichern werden sie durch Ersatzzeichen ersetzt; solange Sie die Datei nicht "
                                "speichern, bleibt sie unverändert.")
                     .arg(name, encoding));
        // Nothing saves it behind the user's back.
        QVERIFY(!page->GetModified());
        QVERIFY(!m_pm->AnyModified());
        QVERIFY(page->Close());
        // Closing the unmodified page asks nothing and leaves the bytes untouched.
        QCOMPARE(ReadAll(name), bytes);

        // Saved on purpose, the replacement characters are written.
        page = m_pm->OpenFile(name);
        page->SaveToFile(name);
        QCOMPARE(ReadAll(name), saved);
        QCOMPARE(m_prompt->asked.size(), 2);
        // A clean file opens without a word.
        page->Close();
        // After the save the file decodes fully, so opening it adds no prompt.
        m_pm->OpenFile(name);
        QCOMPARE(m_prompt->asked.size(), 2);
    }

    void reParseAfterTyping_data()
    {
        QTest::addColumn<bool>("errorInsight");
        QTest::addColumn<bool>("inProject");
        QTest::addColumn<bool>("activeProject");
        // Expected checker: a project file uses its own project's personality, a loose file uses
        // the active project's, a loose file with no active project gets none, and with
        // ErrorInsight off nothing is checked.
        QTest::newRow("project file") << true << true << false;
        QTest::newRow("loose file, active project") << true << false << true;
        QTest::newRow("loose file, no project") << true << false << false;
        QTest::newRow("error insight off") << false << true << true;
    }

    void reParseAfterTyping()
    {
        QFETCH(bool, errorInsight);
        QFETCH(bool, inProject);
        QFETCH(bool, activeProject);
        m_options.Options().SetValue(EditorKeys::ErrorInsight, errorInsight);
        const QString name = m_base + QStringLiteral("p.nqc");
        WriteAll(name, "task main() {}\n");
        // The file's own project (personality B) is not the active one (A).
        IntfRef<IProject> own = m_group->NewProject(m_pb);
        IntfRef<IProject> other = m_group->NewProject(m_pa);
        m_group->SetActiveProject(activeProject ? other.get() : nullptr);
        IntfRef<IFilePage> page = inProject ? m_pm->OpenProjectFile(own->AddFile(name).get()) : m_pm->OpenFile(name);
        TCheckPersonality* expected = inProject ? m_pb : activeProject ? m_pa : nullptr;
        TFrameEditor* frame = FilePage(page)->Frame();
        // Waits until any timer armed while opening has fired, then clears the records, so only
        // checks caused by the typing count.
        QTRY_VERIFY_WITH_TIMEOUT(!frame->TimerReParse()->isActive(), 2000);
        m_pa->checked.clear();
        m_pb->checked.clear();
        // Typing removes error marks at once, before any new check runs.
        frame->AddErrorMark(0, 0, 4, QStringLiteral("x"));
        QTest::keyClicks(frame->Editor(), QStringLiteral("a"));
        QCOMPARE(frame->ErrorMarkCount(), 0);
        // Typing arms the timer; nothing is checked before it fires.
        QVERIFY(frame->TimerReParse()->isActive());
        QVERIFY(m_pa->checked.isEmpty() && m_pb->checked.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!frame->TimerReParse()->isActive(), 5000);
        // Example: the "loose file, active project" row expects one check, by A (m_pa), of this
        // page.
        const int checks = errorInsight && expected ? 1 : 0;
        QCOMPARE(m_pa->checked.size() + m_pb->checked.size(), checks);
        if (checks)
            QCOMPARE(expected->checked.first(), page.get());
    }

    void failedCheckIsReported()
    {
        const QString name = m_base + QStringLiteral("f.nqc");
        WriteAll(name, "task main() {}\n");
        IntfRef<IProject> project = m_group->NewProject(m_pb);
        IntfRef<IFilePage> page = m_pm->OpenProjectFile(project->AddFile(name).get());
        // B's check fails with this message.
        m_pb->error = QStringLiteral("nqc fehlt");
        // The failure is reported in the "CompilerMessages" list: one item naming the exception
        // class, with one child holding the message.
        m_parser.CheckPage(page.get(), false);
        IntfRef<IMessageList> list = m_messages.FindList(QStringLiteral("CompilerMessages"));
        QVERIFY(list);
        QCOMPARE(list->Count(), 1);
        IntfRef<IMessageItem> item = list->GetItem(0);
        QCOMPARE(item->Text(), QStringLiteral("Die Syntaxprüfung schlug fehl: EPersonalityError"));
        QCOMPARE(item->Count(), 1);
        QCOMPARE(item->GetItem(0)->Text(), QStringLiteral("nqc fehlt"));
    }

    void projectFilePages()
    {
        const QString name = m_base + QStringLiteral("robot.c");
        WriteAll(name, "int x;\n");
        IntfRef<IProject> project = m_group->NewProject(m_pa);
        IntfRef<IFile> file = project->AddFile(name);
        // A project file opens with its IFile set; opening it again, as a project file or by path,
        // gives the same page.
        IntfRef<IFilePage> page = m_pm->OpenProjectFile(file.get());
        QCOMPARE(page->GetFile(), file.get());
        QCOMPARE(page->GetFileName(), name);
        QCOMPARE(page->GetLines(), QStringList{QStringLiteral("int x;")});
        QCOMPARE(m_pm->OpenProjectFile(file.get()), page);
        QCOMPARE(m_pm->FindProjectFile(file.get()), page);
        QCOMPARE(m_pm->OpenFile(name), page);
        QCOMPARE(m_pm->GetPageCount(), 1);

        // The page follows a rename, highlighter included.
        const QString renamed = m_base + QStringLiteral("robot.nqc");
        // The file is renamed on disk first, then through the IFile; the page follows with its
        // name, caption and the highlighter for ".nqc".
        QVERIFY(QFile::rename(name, renamed));
        file->SetFileName(renamed);
        QCOMPARE(page->GetFileName(), renamed);
        QCOMPARE(page->GetCaption(), QStringLiteral("robot.nqc"));
        QCOMPARE(FilePage(page)->Frame()->Editor()->Highlighter(), THighlighter::Nqc);

        // Releasing the file closes its page without a question, modified or not.
        QTest::keyClicks(FilePage(page)->Frame()->Editor(), QStringLiteral("z"));
        QVERIFY(page->GetModified());
        // The local reference is dropped before the file leaves the project.
        page.reset();
        // Removing the file from the project closes its page without asking, although it is
        // modified.
        project->RemoveFile(file.get());
        QCOMPARE(m_pm->GetPageCount(), 0);
        QVERIFY(m_prompt->asked.isEmpty());
    }

    void projectFileNotOnDiskYet()
    {
        const QString planned = m_base + QStringLiteral("later.c");
        IntfRef<IProject> project = m_group->NewProject(m_pa);
        IntfRef<IFile> file = project->AddFile(planned);
        IntfRef<IFilePage> page = m_pm->OpenProjectFile(file.get());
        // A planned file not on disk gives an empty file name, yet the caption, the native tooltip
        // and the editor's file name use the planned path.
        QCOMPARE(page->GetFileName(), QString());
        QCOMPARE(page->GetCaption(), QStringLiteral("later.c"));
        QCOMPARE(m_pm->TabBar()->tabToolTip(0), QDir::toNativeSeparators(planned));
        QVERIFY(page->GetModified());
        QCOMPARE(page->GetEditor()->GetFileName(), planned);
        // Saving asks for a name; the file then exists and stays in the project.
        m_prompt->saveAnswers.enqueue(planned);
        QVERIFY(m_pm->SaveFilePage(FilePage(page)));
        QVERIFY(QFileInfo::exists(planned));
        // After the save the file exists and is still a project file.
        QVERIFY(file->Exists());
    }

    void closingPageOfMissingProjectFileRemovesIt_data()
    {
        QTest::addColumn<bool>("onDisk");
        // Closing the page of a project file that is not on disk removes it from the project; one
        // on disk stays.
        QTest::newRow("missing: removed") << false;
        QTest::newRow("on disk: kept") << true;
    }

    void closingPageOfMissingProjectFileRemovesIt()
    {
        QFETCH(bool, onDisk);
        const QString name = m_base + QStringLiteral("gone.c");
        if (onDisk)
            WriteAll(name, "x\n");
        IntfRef<IProject> project = m_group->NewProject(m_pa);
        IntfRef<IFilePage> page = m_pm->OpenProjectFile(project->AddFile(name).get());
        // The missing file's page is modified, so closing asks about saving and No is answered;
        // the page on disk is not modified and asks nothing.
        m_prompt->answers.enqueue(TPromptAnswer::No);
        page->Close();
        QCOMPARE(m_pm->GetPageCount(), 0);
        QCOMPARE(project->FileCount(), onDisk ? 1 : 0);
    }

    void openFileAtCursorAsks_data()
    {
        QTest::addColumn<TPromptAnswer>("answer");
        QTest::addColumn<int>("pages");
        QTest::newRow("create") << TPromptAnswer::Yes << 2;
        QTest::newRow("do not create") << TPromptAnswer::No << 1;
    }

    void openFileAtCursorAsks()
    {
        QFETCH(TPromptAnswer, answer);
        QFETCH(int, pages);
        const QString name = m_base + QStringLiteral("main.c");
        WriteAll(name, "#include \"motor.h\"\n");
        IntfRef<IFilePage> page = m_pm->OpenFile(name);
        ITextEditor* editor = page->GetEditor();
        // Column 12 lies inside `motor.h` in `#include "motor.h"`, whose quote is at index 9.
        editor->SetCaret(12, 0);
        QCOMPARE(editor->FileNameAtCursor(), QStringLiteral("motor.h"));
        m_prompt->openAnswers.enqueue({m_base + QStringLiteral("motor.h")});
        // The header does not exist, so the only question asks whether to create it.
        m_prompt->answers.enqueue(answer);
        editor->OpenFileAtCursor();
        QCOMPARE(m_prompt->asked.size(), 1);
        QCOMPARE(m_prompt->asked.first().text, QStringLiteral("Soll die Datei motor.h erstellt werden?"));
        QCOMPARE(m_pm->GetPageCount(), pages);
        if (pages == 2) {
            // Yes opens the new header as a second, modified page in front; No leaves only main.c.
            QCOMPARE(m_pm->GetActivePage()->GetCaption(), QStringLiteral("motor.h"));
            QVERIFY(m_pm->GetActivePage()->GetModified());
        }
    }

    void openFileAtCursorOpensExisting()
    {
        QDir().mkpath(m_base + QStringLiteral("lib"));
        WriteAll(m_base + QStringLiteral("lib/motor.h"), "void m();\n");
        WriteAll(m_base + QStringLiteral("main.c"), "#include \"lib/motor.h\"\n");
        IntfRef<IFilePage> page = m_pm->OpenFile(m_base + QStringLiteral("main.c"));
        // Column 15 lies inside "lib/motor.h", and the file is found next to main.c without any
        // question.
        page->GetEditor()->SetCaret(15, 0);
        page->GetEditor()->OpenFileAtCursor();
        QVERIFY(m_prompt->asked.isEmpty());
        QCOMPARE(m_pm->GetPageCount(), 2);
        IntfRef<IFilePage> header = m_pm->FindFile(m_base + QStringLiteral("lib/motor.h"));
        QVERIFY(header);
        QCOMPARE(header->GetLines(), QStringList{QStringLiteral("void m();")});
    }

    // The header is in the active project, so it opens as a project-file page.
    void openFileAtCursorPrefersProjectFile()
    {
        const QString header = m_base + QStringLiteral("motor.h");
        WriteAll(header, "void m();\n");
        WriteAll(m_base + QStringLiteral("main.c"), "#include \"motor.h\"\n");
        IntfRef<IProject> project = m_group->NewProject(m_pa);
        m_group->SetActiveProject(project.get());
        IntfRef<IFile> file = project->AddFile(header);
        IntfRef<IFilePage> page = m_pm->OpenFile(m_base + QStringLiteral("main.c"));
        page->GetEditor()->SetCaret(12, 0);
        page->GetEditor()->OpenFileAtCursor();
        QVERIFY(m_prompt->asked.isEmpty());
        QCOMPARE(m_pm->GetPageCount(), 2);
        QCOMPARE(m_pm->FindProjectFile(file.get())->GetFileName(), header);
    }

    void helpAndIncludeFoldersComeFromThePersonality()
    {
        QDir().mkpath(m_base + QStringLiteral("lib/include"));
        WriteAll(m_base + QStringLiteral("lib/include/board.h"), "");
        WriteAll(m_base + QStringLiteral("src.c"), "#include <board.h>\n");
        // B's include folder contains a macro that the services expand to <tmp>/lib.
        m_pb->includeDirs = {QStringLiteral("$(BOARDLIB)/include/")};
        m_services->SetMacro(QStringLiteral("BOARDLIB"), m_base + QStringLiteral("lib"));
        IntfRef<IProject> project = m_group->NewProject(m_pb);
        IntfRef<IFilePage> page = m_pm->OpenFile(m_base + QStringLiteral("src.c"));
        TEditorControl* ed = FilePage(page)->Frame()->Editor();
        // Column 11 lies inside "board.h" in the line `#include <board.h>`.
        page->GetEditor()->SetCaret(11, 0);
        // A loose file with no active project: no personality, no help.
        QTest::keyClick(ed, Qt::Key_F1);
        QCOMPARE(m_pb->queries, 0);
        QCOMPARE(page->GetEditor()->FileNameAtCursor(), QStringLiteral("board.h"));
        m_group->SetActiveProject(project.get());
        // With B's project active, F1 queries B once and the name resolves through B's include
        // folder to the full header path.
        QTest::keyClick(ed, Qt::Key_F1);
        QCOMPARE(m_pb->queries, 1);
        QCOMPARE(page->GetEditor()->FileNameAtCursor(), m_base + QStringLiteral("lib/include/board.h"));
        // Resolving the name leaves the text unchanged.
        QCOMPARE(page->GetLines(), QStringList{QStringLiteral("#include <board.h>")});
        // The services live for the whole test case, so the macro is removed again.
        m_services->RemoveMacro(QStringLiteral("BOARDLIB"));
    }

    void switchToSourceHeader()
    {
        WriteAll(m_base + QStringLiteral("robot.c"), "x\n");
        WriteAll(m_base + QStringLiteral("robot.h"), "y\n");
        IntfRef<IFilePage> source = m_pm->OpenFile(m_base + QStringLiteral("robot.c"));
        // robot.c switches to robot.h and back to the original page, without a third page.
        IntfRef<IFilePage> header = source->GetEditor()->SwitchToSourceHeader();
        QVERIFY(header);
        QCOMPARE(header->GetFileName(), m_base + QStringLiteral("robot.h"));
        QCOMPARE(header->GetEditor()->SwitchToSourceHeader(), source);
        QCOMPARE(m_pm->GetPageCount(), 2);
    }

    void unreadableFileLeavesNoPage()
    {
        // Reading this file fails with an I/O error, even for root.
        const QString name = QStringLiteral("/proc/self/mem");
        // Skipped where the file does not exist.
        if (!QFileInfo(name).isFile())
            QSKIP("no /proc/self/mem");
        // The read error propagates as EOSError, and no page or tab is left behind.
        QVERIFY_THROWS_EXCEPTION(EOSError, m_pm->OpenFile(name));
        QCOMPARE(m_pm->GetPageCount(), 0);
        QCOMPARE(m_pm->TabBar()->count(), 0);
        QVERIFY(!m_pm->GetVisible());
    }

    void openFilesSkipsMissing()
    {
        WriteAll(m_base + QStringLiteral("x.c"), "");
        // Of the three entries, only the existing file opens; the missing file and the folder are
        // skipped.
        m_pm->OpenFiles({m_base + QStringLiteral("x.c"), m_base + QStringLiteral("missing.c"), m_base});
        QCOMPARE(m_pm->GetPageCount(), 1);
    }

private:
    // m_settings, m_options, m_parser and m_messages live for the whole test case, since the
    // services made in initTestCase point at them.
    QTemporaryDir m_settings;
    TIDEOptions m_options;
    TParserServices m_parser;
    TMessageServices m_messages;
    // Personalities made in init() and freed in cleanup() through FreePersonalities.
    TCheckPersonality* m_pa = nullptr;
    TCheckPersonality* m_pb = nullptr;
    TProjectGroup* m_group = nullptr;
    std::unique_ptr<TIDEServices> m_services;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_base;
    std::unique_ptr<QWidget> m_window;
    QWidget* m_host = nullptr;
    // Created in init(), freed through Release() in cleanup() and not through delete.
    TPageManager* m_pm = nullptr;
    std::unique_ptr<TScriptedPrompt> m_prompt;
};

QTEST_MAIN(TestPages)
#include "tst_pages.moc"
