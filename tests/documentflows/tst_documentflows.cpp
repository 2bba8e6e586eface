// The document flows without the main window: real pages in a bare widget,
// the program's global objects on temporary folders, and a scripted prompt
// that plays the user. What is checked is what could lose work: the close
// prompts and their remembered answers, save-as, failed saves, the group's
// pages, and the recent list.
#include "Core/IDEServices.h"
#include "Core/ProjectMan.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"
#include "Main/Core/DocumentFlows.h"
#include "Main/Core/ProgramWiring.h"
#include "Pages/PageMan.h"
#include "Utils/Utils.h"
#include "ScriptedPrompt.h"
#include "TestHelpers.h"
#include "TestPersonality.h"

#include <QHash>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using TCloseAnswer = TDocumentFlows::TCloseAnswer;

// The text every test file starts with; comparing a file on disk against it shows whether any save
// reached that file.
const QByteArray Original = "int x;\n";
// Modify inserts this into the editor, and the tests expect it at the start of the text, so a
// saved file holds Edit followed by Original and a page that kept its edits starts with "//
// changed".
const QString Edit = QStringLiteral("// changed\n");

// The answers of a table row by the buttons' German captions.
QQueue<TPromptAnswer> Answers(const QStringList& captions)
{
    // A caption that is not in the table maps to TPromptAnswer::None; the row "?" uses this to
    // stand for a box closed without any button.
    static const QHash<QString, TPromptAnswer> byCaption = {
        {QStringLiteral("Ja"), TPromptAnswer::Yes},
        {QStringLiteral("Nein"), TPromptAnswer::No},
        {QStringLiteral("Abbrechen"), TPromptAnswer::Cancel},
        {QStringLiteral("Ja, alle"), TPromptAnswer::YesToAll},
        {QStringLiteral("Nein, alle"), TPromptAnswer::NoToAll},
    };
    QQueue<TPromptAnswer> answers;
    for (const QString& c : captions)
        answers.enqueue(byCaption.value(c, TPromptAnswer::None));
    return answers;
}

// The flows on a page manager of their own, with the program's global
// objects (group, services, one personality) and the prompt.
struct TFixture {
    // Members are built in declaration order, so the temporary folder exists before the wiring
    // takes paths inside it, and it is removed only after everything else is gone.
    QTemporaryDir dir;
    TScriptedPrompt prompt;
    // The wiring's program root and settings both lie under the temporary folder, so no test
    // touches real files.
    TProgramWiring wiring;
    TProjectGroup* group;
    TTestPersonality* personality;
    // A real, shown widget hosts the page manager, so the pages are real editor widgets rather
    // than stand-alone objects.
    QWidget host;
    TPageManager* pages;
    TDocumentFlows flows;
    // Counts calls of OnRecentFilesChanged; recentList and openRecentEntry check it.
    int recentChanges = 0;

    TFixture() : wiring(dir.filePath(QStringLiteral("root/bin")), dir.filePath(QStringLiteral("settings")))
    {
        group = wiring.Group();
        personality = CreatePersonality<TTestPersonality>(QStringLiteral("Nqc"), TestIdA);
        host.resize(600, 400);
        host.show();
        pages = new TPageManager(&host);
        // This reference is paired with the Release and Unref in the destructor.
        pages->AddRef();
        // As in the window: closing a tab runs the flows' close prompt.
        pages->QueryCloseFilePage = [this](TFilePage* page) {
            TCloseAnswer answer = TCloseAnswer::None;
            return flows.QueryCloseFilePage(page, answer);
        };
        flows.SetPageManager(pages);
        flows.OnRecentFilesChanged = [this] { ++recentChanges; };
    }

    // The steps run in reverse order of setup: the flows let go of the page manager before it is
    // released. Posting DeferredDelete then deletes objects queued with deleteLater while the host
    // and the folder still exist.
    ~TFixture()
    {
        flows.SetPageManager(nullptr);
        pages->Release();
        pages->Unref();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString Path(const QString& name) const { return dir.filePath(name); }
    // Writes the given text to the file and returns its full path, so a single call can both
    // create a file and open it.
    QString File(const QString& name, const QByteArray& text = Original)
    {
        WriteText(Path(name), text);
        return Path(name);
    }
    QByteArray Disk(const QString& name) const { return ReadFileBytes(Path(name)); }

    // The dynamic_cast returns null for a page that is not a file page.
    IFilePage* Page(int i) const { return dynamic_cast<IFilePage*>(pages->GetPage(i)); }
    QStringList Captions() const
    {
        QStringList c;
        for (int i = 0; i < pages->GetPageCount(); ++i)
            c << pages->GetPage(i)->GetCaption();
        return c;
    }
    // A page of a file on disk, changed in the editor.
    IFilePage* ModifiedPage(const QString& name)
    {
        IntfRef<IFilePage> page = pages->OpenFile(File(name));
        Modify(page.get());
        return page.get();
    }
    // The page must be a TFilePage, because the cast result is used without a check.
    static void Modify(IFilePage* page) { dynamic_cast<TFilePage*>(page)->Frame()->Editor()->insert(Edit); }
    // The lines are joined with '\n', so the first line of the text can be checked with
    // startsWith.
    static QString Text(IFilePage* page) { return page->GetLines().join(QLatin1Char('\n')); }

    // A stored, unchanged group of one project with these files.
    IntfRef<IProject> StoredGroup(const QStringList& names)
    {
        // The project becomes the active one and is written to robot.tpr. The group then counts as
        // stored, so prompts about an unsaved group cannot get mixed into the ones under test.
        IntfRef<IProject> project = group->NewProject(personality);
        group->SetActiveProject(project.get());
        for (const QString& name : names)
            project->AddFile(File(name));
        group->SaveToFile(Path(QStringLiteral("robot.tpr")));
        return project;
    }
    // The texts of all questions asked so far, in order, so a whole sequence of prompts can be
    // compared at once.
    QStringList Asked() const
    {
        QStringList texts;
        for (const TRecordedPrompt& p : prompt.asked)
            texts << p.text;
        return texts;
    }
};

QString ChangedQuestion(const QString& caption)
{
    return QStringLiteral("Die Datei %1 wurde verändert. Jetzt speichern?").arg(caption);
}

} // namespace

class TestDocumentFlows : public QObject {
    Q_OBJECT
private slots:
    // The settings folder is set through the environment before any fixture exists, so every test
    // reads and writes its settings in m_settings.
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        qputenv("VELTORA_SETTINGS_DIR", QFile::encodeName(m_settings.path()));
    }

    // ---------------------------------------------------------- close prompts

    void closePage_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        QTest::newRow("Ja saves") << true << QStringList{"Ja"} << true << true;
        QTest::newRow("Nein discards") << true << QStringList{"Nein"} << true << false;
        QTest::newRow("Abbrechen keeps the page") << true << QStringList{"Abbrechen"} << false << false;
        // "?" maps to None, which stands for the box being dismissed; this must behave like
        // Abbrechen.
        QTest::newRow("box dismissed keeps the page") << true << QStringList{"?"} << false << false;
        // An unchanged page closes with no question asked, so the answer queue stays empty.
        QTest::newRow("unchanged closes unasked") << false << QStringList{} << true << false;
    }

    void closePage()
    {
        QFETCH(bool, modified);
        QFETCH(QStringList, answers);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        TFixture f;
        IntfRef<IFilePage> page = f.pages->OpenFile(f.File(QStringLiteral("a.cc")));
        if (modified)
            TFixture::Modify(page.get());
        // The prompt answers in queue order, one answer for each question.
        f.prompt.answers = Answers(answers);
        TCloseAnswer answer = TCloseAnswer::None;
        QCOMPARE(f.flows.QueryCloseFilePage(page.get(), answer), closed);
        QCOMPARE(f.Asked(), modified ? QStringList{ChangedQuestion("a.cc")} : QStringList());
        if (modified)
            QCOMPARE(f.prompt.asked.first().buttons, unsigned(pbYes | pbNo | pbCancel));
        QCOMPARE(f.pages->GetPageCount(), closed ? 0 : 1);
        // Ja writes Edit in front of Original; every other row must leave the file exactly as it
        // was.
        QCOMPARE(f.Disk("a.cc"), saved ? (Edit + QString::fromUtf8(Original)).toUtf8() : Original);
        if (!closed) {
            QVERIFY(page->GetModified());
            QVERIFY(TFixture::Text(page.get()).startsWith(QStringLiteral("// changed")));
        }
        // Closing a single page must leave the remembered answer unset, whichever button was
        // pressed.
        QCOMPARE(answer, TCloseAnswer::None);
    }

    // Close all goes from the last page to the first; an answer for all
    // files is remembered, Abbrechen stops everything, the group included.
    void closeAll_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("asked"); // captions, in order
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("saved");
        // Three modified pages: f2 is closed first and asked about once; its answer then also
        // covers f1 and f0 without asking again.
        QTest::newRow("Nein, alle")
            << 3 << QStringList{"Nein, alle"} << true << QStringList{"f2.cc"} << QStringList{} << QStringList{};
        QTest::newRow("Ja, alle") << 3 << QStringList{"Ja, alle"} << true << QStringList{"f2.cc"} << QStringList{}
                                  << QStringList{"f0.cc", "f1.cc", "f2.cc"};
        // Ja saves f2. Nein, alle given for f1 then also discards f0, so only f2 differs on disk.
        QTest::newRow("Ja, then Nein, alle") << 3 << QStringList{"Ja", "Nein, alle"} << true
                                             << QStringList{"f2.cc", "f1.cc"} << QStringList{} << QStringList{"f2.cc"};
        // f2 is discarded by Nein and Abbrechen at f1 stops the flow, so f0 and f1 stay open,
        // still modified and unsaved.
        QTest::newRow("Abbrechen stops") << 3 << QStringList{"Nein", "Abbrechen"} << false
                                         << QStringList{"f2.cc", "f1.cc"} << QStringList{"f0.cc", "f1.cc"}
                                         << QStringList{};
        // With only two pages there are no answers for all files, so each page is asked about by
        // itself.
        QTest::newRow("two pages, one by one") << 2 << QStringList{"Ja", "Nein"} << true
                                               << QStringList{"f1.cc", "f0.cc"} << QStringList{} << QStringList{"f1.cc"};
    }

    void closeAll()
    {
        QFETCH(int, count);
        QFETCH(QStringList, answers);
        QFETCH(bool, result);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, left);
        QFETCH(QStringList, saved);
        TFixture f;
        // The stored group has a member that is never opened as a page; CloseAll must also close
        // the group, unless it was cancelled.
        f.StoredGroup({QStringLiteral("member.cc")});
        for (int i = 0; i < count; ++i)
            f.ModifiedPage(QStringLiteral("f%1.cc").arg(i));
        f.prompt.answers = Answers(answers);
        QCOMPARE(f.flows.CloseAll(), result);

        QStringList questions;
        for (const QString& caption : asked)
            questions << ChangedQuestion(caption);
        QCOMPARE(f.Asked(), questions);
        // More than two pages offer the answers for all files.
        const unsigned all = pbYesToAll | pbNoToAll;
        // The all-files buttons appear only when more than two pages are being closed; with two,
        // the mask must be 0.
        QCOMPARE(f.prompt.asked.first().buttons & all, count > 2 ? all : 0u);
        QCOMPARE(f.Captions(), left);
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("f%1.cc").arg(i);
            // A file differs from Original exactly when that row lists it as saved.
            QCOMPARE(f.Disk(name) != Original, saved.contains(name));
        }
        // Pages left open after Abbrechen keep their modified mark.
        for (int i = 0; i < f.pages->GetPageCount(); ++i)
            QVERIFY(f.Page(i)->GetModified());
        // The group is closed only when CloseAll returned true; Abbrechen leaves it open.
        QCOMPARE(f.group->Opened(), !result);
    }

    // The group's modified pages are asked for once each, last first, with
    // the remembered answer; other pages are not asked and stay.
    void closeGroup_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("saved");
        QTest::newRow("Nein, alle") << QStringList{"Nein, alle"} << true << QStringList{"m3.cc"} << QStringList{};
        QTest::newRow("Ja, alle") << QStringList{"Ja, alle"} << true << QStringList{"m3.cc"}
                                  << QStringList{"m1.cc", "m2.cc", "m3.cc"};
        QTest::newRow("Ja, Nein, Ja") << QStringList{"Ja", "Nein", "Ja"} << true
                                      << QStringList{"m3.cc", "m2.cc", "m1.cc"} << QStringList{"m1.cc", "m3.cc"};
        QTest::newRow("Ja, then Nein, alle") << QStringList{"Ja", "Nein, alle"} << true
                                             << QStringList{"m3.cc", "m2.cc"} << QStringList{"m3.cc"};
        QTest::newRow("Abbrechen at the second") << QStringList{"Ja", "Abbrechen"} << false
                                                 << QStringList{"m3.cc", "m2.cc"} << QStringList{"m3.cc"};
    }

    void closeGroup()
    {
        QFETCH(QStringList, answers);
        QFETCH(bool, result);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, saved);
        TFixture f;
        const QStringList members = {QStringLiteral("m1.cc"), QStringLiteral("m2.cc"), QStringLiteral("m3.cc"),
                                     QStringLiteral("m4.cc")};
        IntfRef<IProject> project = f.StoredGroup(members);
        // The four members open as pages 0 to 3 in order, so Page(i) below refers to m1 to m4.
        for (int i = 0; i < members.size(); ++i)
            f.pages->OpenProjectFile(project->GetFile(i).get());
        // Only modified pages are asked about, so m4 must close without a question.
        for (int i = 0; i < 3; ++i) // m4.cc stays unchanged
            TFixture::Modify(f.Page(i));
        // The loose page comes last (index 4) and belongs to no project, so closing the group must
        // neither ask about it nor close it.
        f.ModifiedPage(QStringLiteral("loose.cc"));
        f.prompt.answers = Answers(answers);
        QCOMPARE(f.flows.CloseProjectGroup(), result);

        QStringList questions;
        for (const QString& caption : asked)
            questions << ChangedQuestion(caption);
        QCOMPARE(f.Asked(), questions);
        // Three modified member pages are enough for the all-files answers, so Nein, alle is
        // offered.
        QVERIFY(f.prompt.asked.first().buttons & pbNoToAll);
        for (const QString& name : members)
            QCOMPARE(f.Disk(name) != Original, saved.contains(name));
        QCOMPARE(f.group->Opened(), !result);
        // The group's pages go with it; the loose page stays as it was.
        QCOMPARE(f.Captions(), result ? QStringList{"loose.cc"} : members + QStringList{"loose.cc"});
        // The loose page, still last, keeps its edits and is never saved.
        QVERIFY(f.Page(f.pages->GetPageCount() - 1)->GetModified());
        QCOMPARE(f.Disk("loose.cc"), Original);
    }

    // ---------------------------------------------------------- saving

    void saveAs_data()
    {
        QTest::addColumn<bool>("projectFile");
        QTest::addColumn<QString>("chosen"); // "" cancels the dialog
        QTest::addColumn<QString>("name");   // of the page afterwards
        QTest::newRow("new name") << false << "b.cc" << "b.cc";
        // With "sub/b", the page ends up as "sub/b.cc", so the name chosen for a project file gets
        // the extension added.
        QTest::newRow("project file, the extension added") << true << "sub/b" << "sub/b.cc";
        // The empty choice stands for a cancelled dialog; the page must keep the name a.cc.
        QTest::newRow("dialog cancelled") << false << "" << "a.cc";
    }

    void saveAs()
    {
        QFETCH(bool, projectFile);
        QFETCH(QString, chosen);
        QFETCH(QString, name);
        TFixture f;
        // The "sub" folder must exist so that "sub/b" names a folder that can be written to.
        QDir().mkpath(f.Path(QStringLiteral("sub")));
        IntfRef<IFilePage> page;
        IntfRef<IProject> project;
        if (projectFile) {
            project = f.StoredGroup({QStringLiteral("a.cc")});
            page = f.pages->OpenProjectFile(project->GetFile(0).get());
        } else {
            page = f.pages->OpenFile(f.File(QStringLiteral("a.cc")));
        }
        TFixture::Modify(page.get());
        // An empty QString in saveAnswers makes the scripted dialog behave as if it were
        // cancelled.
        f.prompt.saveAnswers.enqueue(chosen.isEmpty() ? QString() : f.Path(chosen));
        const bool written = !chosen.isEmpty();

        // The second argument forces the save-as dialog even though the page already has a file
        // name.
        QCOMPARE(f.flows.SaveFilePage(page.get(), true), written);
        // The dialog is shown exactly once, with this title, in every row, including the cancelled
        // one.
        QCOMPARE(f.prompt.dialogs, QStringList{"Datei speichern unter"});
        QCOMPARE(page->GetFileName(), f.Path(name));
        QCOMPARE(page->GetCaption(), ExtractFileName(name));
        // The page counts as saved only when the file was written; after a cancel it is still
        // modified.
        QCOMPARE(page->GetModified(), !written);
        // Save-as never overwrites the old file, whether it writes the new one or not.
        QCOMPARE(f.Disk("a.cc"), Original);
        if (written)
            QCOMPARE(f.Disk(name), (Edit + QString::fromUtf8(Original)).toUtf8());
        // The project entry follows the page to its new name.
        if (project)
            QCOMPARE(project->GetFile(0)->FileName(), f.Path(name));
        QVERIFY(f.prompt.errors.isEmpty());
    }

    // A file that cannot be written is reported; the page keeps its text,
    // its name and its modified mark, and a project keeps its file.
    void saveFailureLosesNothing_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QString>("kind"); // of the page
        QTest::addColumn<QString>("target");
        QTest::newRow("save as into a missing folder") << "save as" << "file" << "fehlt/b.cc";
        // The parent of the target is an existing plain file, so a file cannot be created below
        // it.
        QTest::newRow("save as below a plain file") << "save as" << "file" << "plain.txt/b.cc";
        QTest::newRow("save as of a project file") << "save as" << "project file" << "fehlt/b.cc";
        // The project file points at sub/neu.cc, which never exists on disk.
        QTest::newRow("save as of a project file not on disk") << "save as" << "new project file" << "fehlt/b.cc";
        // For the close flows, the target is the page's own file, made unwritable inside the test.
        QTest::newRow("close, Ja, its folder gone") << "close" << "file" << "sub/a.cc";
        QTest::newRow("close all, Ja, alle") << "close all" << "file" << "sub/a.cc";
    }

    void saveFailureLosesNothing()
    {
        QFETCH(QString, flow);
        QFETCH(QString, kind);
        QFETCH(QString, target);
        TFixture f;
        const QString original = f.File(QStringLiteral("sub/a.cc"));
        // This file exists only so that "plain.txt/b.cc" has a plain file where its folder should
        // be.
        f.File(QStringLiteral("plain.txt"));
        // Unchanged pages before it: close all reaches them only after it.
        f.pages->OpenFile(f.File(QStringLiteral("other.cc")));
        f.pages->OpenFile(f.File(QStringLiteral("third.cc")));
        IntfRef<IFilePage> page;
        IntfRef<IProject> project;
        if (kind == QLatin1String("file")) {
            page = f.pages->OpenFile(original);
        } else {
            // An empty stored group gets the file added afterwards; "new project file" adds
            // sub/neu.cc, which is never written.
            project = f.StoredGroup({});
            project->AddFile(kind == QLatin1String("project file") ? original : f.Path(QStringLiteral("sub/neu.cc")));
            page = f.pages->OpenProjectFile(project->GetFile(0).get());
        }
        TFixture::Modify(page.get());
        const QString name = page->GetFileName();
        const QString caption = page->GetCaption();
        // Recorded before the flow runs, so that a failed save can be shown to have left the
        // project entry as it was.
        const QString projectName = project ? project->GetFile(0)->FileName() : QString();

        // The flow must end by raising: raised is the opposite of what Guarded returns, and the
        // check right after requires it to be true. A failing QVERIFY inside the lambda only
        // returns from the lambda.
        const bool raised = !Guarded([&] {
            if (flow == QLatin1String("save as")) {
                f.prompt.saveAnswers.enqueue(f.Path(target));
                f.flows.SaveFilePage(page.get(), true);
                return;
            }
            // The folder becomes a file: the page's own name cannot be written.
            QVERIFY(QDir(f.dir.path()).rename(QStringLiteral("sub"), QStringLiteral("sub.old")));
            f.File(QStringLiteral("sub"));
            // Ja for a single close, Ja, alle for close all: either way the save of the page is
            // attempted.
            f.prompt.answers = Answers({flow == QLatin1String("close") ? "Ja" : "Ja, alle"});
            TCloseAnswer answer = TCloseAnswer::None;
            if (flow == QLatin1String("close"))
                f.flows.QueryCloseFilePage(page.get(), answer);
            else
                f.flows.CloseAll();
        });
        QVERIFY(raised);
        // Exactly one error is shown. It starts with the exception class name and names the full
        // path that failed, in every flow.
        QCOMPARE(f.prompt.errors.size(), 1);
        QVERIFY2(f.prompt.errors.first().startsWith(QStringLiteral("EOSError: ")), qPrintable(f.prompt.errors.first()));
        QVERIFY2(f.prompt.errors.first().contains(f.Path(target)), qPrintable(f.prompt.errors.first()));

        // None of the three pages closed, including the two unchanged ones that close all never
        // reached.
        QCOMPARE(f.pages->GetPageCount(), 3);
        QVERIFY(page->GetModified());
        QVERIFY(TFixture::Text(page.get()).startsWith(QStringLiteral("// changed")));
        QCOMPARE(page->GetFileName(), name);
        QCOMPARE(page->GetCaption(), caption);
        // The file the page came from keeps its text: for save-as at its first place, for the
        // close flows in the renamed folder.
        QCOMPARE(f.Disk(flow == QLatin1String("save as") ? "sub/a.cc" : "sub.old/a.cc"), Original);
        if (!project)
            return;
        // The failure did not close the group or rename the project's file.
        QVERIFY(f.group->Opened());
        QCOMPARE(project->GetFile(0)->FileName(), projectName);
        if (kind == QLatin1String("project file")) {
            // Discarding the edits now still leaves the file in its project.
            f.prompt.answers = Answers({"Nein"});
            TCloseAnswer answer = TCloseAnswer::None;
            QVERIFY(f.flows.QueryCloseFilePage(page.get(), answer));
            QCOMPARE(project->FileCount(), 1);
        }
    }

    // ---------------------------------------------------------- recent list

    void recentList()
    {
        TFixture f;
        const QString a = f.File(QStringLiteral("a.cc"));
        const QString b = f.File(QStringLiteral("b.cc"));
        // Each opened page goes on the recent list, newest first, and each change fires the
        // callback.
        f.flows.OpenFilePage(a);
        f.flows.OpenFilePage(b);
        // The same file by another spelling moves to the top, once.
        QDir().mkpath(f.Path(QStringLiteral("sub")));
        // This is the same file as a by another path, so a moves back to the top instead of being
        // listed twice; the list keeps the clean path and the callback has run three times.
        f.flows.OpenFilePage(f.Path(QStringLiteral("sub/../a.cc")));
        QCOMPARE(f.flows.RecentFiles(), (QStringList{a, b}));
        QCOMPARE(f.recentChanges, 3);
        // What is not a file does not get on the list.
        f.flows.AddRecentFile(f.Path(QStringLiteral("fehlt.cc")));
        f.flows.AddRecentFile(f.dir.path());
        QCOMPARE(f.flows.RecentFiles(), (QStringList{a, b}));
        // Ten at most: the oldest go.
        for (int i = 0; i < 10; ++i)
            f.flows.AddRecentFile(f.File(QStringLiteral("n%1.cc").arg(i)));
        const QStringList recent = f.flows.RecentFiles();
        QCOMPARE(recent.size(), 10);
        QCOMPARE(recent.first(), f.Path(QStringLiteral("n9.cc")));
        QCOMPARE(recent.last(), f.Path(QStringLiteral("n0.cc")));
        // Adding to the recent list never asks the user anything.
        QVERIFY(f.prompt.asked.isEmpty());
    }

    void openRecentEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<bool>("groupOpened");
        QTest::addColumn<QStringList>("recent"); // afterwards
        QTest::addColumn<QString>("message");
        QTest::newRow("a file opens a page")
            << "a.cc" << QStringList{"a.cc"} << false << QStringList{"a.cc", "robot.tpr", "gone.cc"} << "";
        QTest::newRow("a group opens the group")
            << "robot.tpr" << QStringList{} << true << QStringList{"robot.tpr", "a.cc", "gone.cc"} << "";
        QTest::newRow("a vanished file leaves the list")
            << "gone.cc" << QStringList{} << false << QStringList{"a.cc", "robot.tpr"}
            << "Die Datei \"%1\" existiert nicht mehr und wurde aus der Liste entfernt.";
    }

    void openRecentEntry()
    {
        QFETCH(QString, entry);
        QFETCH(QStringList, captions);
        QFETCH(bool, groupOpened);
        QFETCH(QStringList, recent);
        QFETCH(QString, message);
        TFixture f;
        // The group is stored and then closed, so robot.tpr exists on disk while no group is open.
        f.StoredGroup({QStringLiteral("member.cc")});
        f.group->Close();
        // Each entry is added in this order, so the list reads a.cc, robot.tpr, gone.cc, newest
        // first. robot.tpr already exists and is not rewritten.
        for (const QString& name : QStringList{"gone.cc", "robot.tpr", "a.cc"})
            f.flows.AddRecentFile(QFileInfo::exists(f.Path(name)) ? f.Path(name) : f.File(name));
        // gone.cc is deleted only after it was added, so it is on the list but missing on disk.
        QVERIFY(QFile::remove(f.Path(QStringLiteral("gone.cc"))));
        // The counter is reset so the check below counts only the changes from OpenRecentFile.
        f.recentChanges = 0;

        f.flows.OpenRecentFile(f.Path(entry));
        QCOMPARE(f.Captions(), captions);
        QCOMPARE(f.group->Opened(), groupOpened);
        if (groupOpened)
            QCOMPARE(f.group->FileName(), f.Path(entry));
        QStringList expected;
        for (const QString& name : recent)
            expected << f.Path(name);
        QCOMPARE(f.flows.RecentFiles(), expected);
        QVERIFY(f.recentChanges > 0);
        // The message names the missing file with the platform's native separators.
        QCOMPARE(f.Asked(), message.isEmpty() ? QStringList()
                                              : QStringList{message.arg(QDir::toNativeSeparators(f.Path(entry)))});
        if (!message.isEmpty())
            QCOMPARE(f.prompt.asked.first().kind, TPromptKind::Information);
    }

private:
    // The settings folder lives as long as the test object, across every test case.
    QTemporaryDir m_settings;
};

QTEST_MAIN(TestDocumentFlows)
#include "tst_documentflows.moc"
