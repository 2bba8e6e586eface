// Files, projects and the project group in memory: events, change
// propagation, finding files, sub-files, release semantics.

#include "../common/ScriptedPrompt.h"
#include "../common/TestHelpers.h"
#include "../common/TestPersonality.h"
#include "../common/ProjectRecorder.h"

#include "Utils/Exceptions.h"
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/Personalities.h"
#include "Core/ProjectMan.h"
#include "Utils/Utils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates an empty file under the given name, making any missing folders first, so a test can turn
// a planned path into one that exists on disk. QVERIFY here only returns from this helper on
// failure; the failure is still recorded, but the calling test carries on.
void Touch(const QString& fileName)
{
    QDir().mkpath(ExtractFileDir(fileName));
    // Opening for writing is what creates the file; an existing file would be truncated to zero
    // bytes.
    QFile f(fileName);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

} // namespace

// Qt Test class: each private slot is one test, init and cleanup run around every test, and a slot
// ending in _data supplies the rows for the slot of the same name. Every field below is rebuilt in
// init and torn down in cleanup, so no test sees another's group, personalities, log or files.
class TestProject : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addFileReturnsExistingEntry();
    void addFileWithEmptyNameAsserts();
    void findFile_data();
    void findFile();
    void subFiles();
    void removeFileOnlyInSubFiles();
    void displayNames();
    void projectFileNameSetsEmptyDisplayName();
    void commentsAndLibraries();
    void updateBracketDefersPropagation();
    void notPersistentProjectNeverModified();
    void frameGroupBecomesOrdinary_data();
    void frameGroupBecomesOrdinary();
    void existsIsCached();
    void releasedFileOutlivesRelease();
    void heldFileKeepsProjectAfterGroupClose();
    void removeFileReleasesEvenWhenListenerFails();
    void groupForwardsEveryEvent();
    void openAndCloseAssertions();
    void closeResetsGroup();
    void newProjectInitialisesThroughPersonality();
    void newProjectWithoutActivePersonalityFails();
    void newProjectReleasedWhenInitialisationFails();
    void removeProjectPicksSuccessor_data();
    void removeProjectPicksSuccessor();
    void activeProjectSwitchesPersonality();
    void releasingActiveProjectClearsIt();
    void findProjectAndNames();
    void unsavedGroupResolvesAgainstTempFolder();
    void expandPathUsesMacros();

private:
    // Creates a project in the shared group, owned by personality p or by m_a when p is null, and
    // gives it the display name, so tests can refer to projects by a name they chose.
    IntfRef<IProject> NewNamedProject(const QString& name, IPersonality* p = nullptr);

    // cleanup reads every prompt recorded here and fails the test if any was titled "Error",
    // showing its text.
    TScriptedPrompt* m_prompt = nullptr;
    // Deleted in cleanup, which removes the folder with every file a test put there.
    QTemporaryDir* m_dir = nullptr;
    QString m_root;
    // Both personalities append their calls here, as "<name>.<call> ...", which lets tests compare
    // the exact order of activations and initialisations.
    QStringList m_log;
    TTestPersonality* m_a = nullptr;
    TTestPersonality* m_b = nullptr;
    // Registered as the current group in init; releasing it in cleanup must unregister it again.
    TProjectGroup* m_group = nullptr;
};

void TestProject::initTestCase()
{
    // Static so the folder lives until the program ends rather than until this slot returns; its
    // path is handed over through the VELTORA_SETTINGS_DIR environment variable before any test
    // runs.
    static QTemporaryDir settings;
    qputenv("VELTORA_SETTINGS_DIR", settings.path().toUtf8());
}

void TestProject::init()
{
    m_prompt = new TScriptedPrompt;
    m_dir = new QTemporaryDir;
    m_root = m_dir->path();
    m_log.clear();
    m_a = CreatePersonality<TTestPersonality>(QStringLiteral("vizo"), TestIdA, &m_log);
    m_b = CreatePersonality<TTestPersonality>(QStringLiteral("Nqc"), TestIdB, &m_log);
    m_group = new TProjectGroup;
    // Makes the new group the one ProjectGroup() returns; cleanup relies on releasing it to reset
    // that to null.
    SetProjectGroup(m_group);
}

void TestProject::cleanup()
{
    // Releasing the group must also clear the global pointer, checked on the next line; a test
    // that forgets to drop its own group references would not change this, since only the group's
    // registration is compared.
    m_group->Release();
    QCOMPARE(ProjectGroup(), nullptr);
    FreePersonalities();
    // Any prompt titled "Error" during a test counts as a failure, even if the test's own checks
    // all passed.
    for (const TRecordedPrompt& p : std::as_const(m_prompt->asked))
        QVERIFY2(p.title != QLatin1String("Error"), qPrintable(p.text));
    // Deleted only after the prompts were checked, since the loop reads its recorded list.
    delete m_prompt;
    delete m_dir;
}

IntfRef<IProject> TestProject::NewNamedProject(const QString& name, IPersonality* p)
{
    // The group creates the project and adds it; the returned reference is the caller's own hold
    // on it.
    IntfRef<IProject> project = m_group->NewProject(p ? p : m_a);
    project->SetDisplayName(name);
    return project;
}

void TestProject::addFileReturnsExistingEntry()
{
    IntfRef<IProject> p = NewNamedProject(QStringLiteral("P"));
    const QString name = m_root + QStringLiteral("/src/a.cc");
    Touch(name);
    TProjectRecorder rec;
    m_group->AddListener(&rec);
    // Cleared first so the checks below prove that adding the file is what marked the group as
    // modified.
    m_group->SetModified(false);

    IntfRef<IFile> first = p->AddFile(name);
    // A new entry reports its name first and only then its addition to project P.
    QCOMPARE(rec.events, QStringList({QStringLiteral("FileNameChanged a.cc"), QStringLiteral("FileAdded P a.cc")}));
    QVERIFY(p->GetModified());
    QVERIFY(m_group->Modified());

    // The same file, by its name and by another spelling of its path.
    rec.events.clear();
    QCOMPARE(p->AddFile(name), first);
    // "/src/../src/./a.cc" resolves to the same path as "/src/a.cc", so the existing entry is
    // returned and no event is raised.
    QCOMPARE(p->AddFile(m_root + QStringLiteral("/src/../src/./a.cc")), first);
    QCOMPARE(p->FileCount(), 1);
    QVERIFY(rec.events.isEmpty());
    m_group->RemoveListener(&rec);
    // Once removed, the recorder's reference count is back at zero, so the group keeps no hold on
    // it.
    QCOMPARE(rec.refs, 0);
}

void TestProject::addFileWithEmptyNameAsserts()
{
    IntfRef<IProject> p = NewNamedProject(QStringLiteral("P"));
    // ErrorOf runs the lambda and returns the message of the expected exception; section keeps
    // only the first two words, so the rest of the message is free to vary.
    QCOMPARE(ErrorOf<EAssertionFailed>([&] { p->AddFile(QString()); }).section(QLatin1Char(' '), 0, 1),
             QStringLiteral("Assertion fehlgeschlagen"));
    // The failed add leaves no entry behind.
    QCOMPARE(p->FileCount(), 0);
}

void TestProject::findFile_data()
{
    QTest::addColumn<QString>("query");   // relative to the group folder; "" = none
    QTest::addColumn<QString>("expected"); // name of the entry found; "" = none

    // Every query is joined to the temporary folder, so "src/a.cc" means <root>/src/a.cc.
    QTest::newRow("exact") << "src/a.cc" << "a.cc";
    QTest::newRow("other spelling of an existing file") << "src/./a.cc" << "a.cc";
    QTest::newRow("stored relative, found absolute") << "rel/r.cc" << "r.cc";
    QTest::newRow("sub-file by extension") << "src/a.h" << "a.h";
    // a.inc is a sub-file of the sub-file a.h; this row shows the search reaches only one level
    // below a project file.
    QTest::newRow("nested sub-file is not searched") << "src/a.inc" << "";
    QTest::newRow("same base, no such sub-file") << "src/a.hpp" << "";
    QTest::newRow("unknown") << "src/z.cc" << "";
#ifndef Q_OS_WIN
    // Skipped on Windows, where a file system that ignores letter case would find the entry.
    QTest::newRow("letter case differs (case-sensitive file system)") << "src/A.cc" << "";
#endif
}

void TestProject::findFile()
{
    QFETCH(QString, query);
    QFETCH(QString, expected);
    // With the group placed in the temporary folder, names stored relative to it expand to paths
    // under that folder.
    m_group->SetFileName(m_root + QStringLiteral("/g.tpr"));
    Touch(m_root + QStringLiteral("/src/a.cc"));
    IntfRef<IProject> p = NewNamedProject(QStringLiteral("P"));
    IntfRef<IFile> a = p->AddFile(m_root + QStringLiteral("/src/a.cc"));
    // Adding ".h" to a.cc yields the sub-file a.h, derived from the owner's name.
    a->SubFiles()->Add(QStringLiteral(".h"));
    // a.inc hangs under a.h, one level deeper than FindFile searches.
    a->SubFiles()->GetItem(0)->SubFiles()->Add(QStringLiteral(".inc"));
    // A name stored relative (as a never-saved page would) is expanded first.
    p->AddFile(QStringLiteral("rel/r.cc"));

    // Expected is the found entry's bare file name, or an empty string when nothing matches.
    IntfRef<IFile> found = p->FindFile(m_root + QLatin1Char('/') + query);
    QCOMPARE(found ? ExtractFileName(found->FileName()) : QString(), expected);
}

void TestProject::subFiles()
{
    IntfRef<IProject> p = NewNamedProject(QStringLiteral("P"));
    IntfRef<IFile> a = p->AddFile(m_root + QStringLiteral("/a.cc"));
    TProjectRecorder rec;
    m_group->AddListener(&rec);
    // Both flags are cleared so the checks after Add show the sub-file change alone set them.
    p->SetModified(false);
    m_group->SetModified(false);

    ISubFileList* subs = a->SubFiles();
    subs->Add(QStringLiteral(".h"));
    // The new sub-file reports its derived name a.h, then its owner a.cc reports the changed list.
    QCOMPARE(rec.events, QStringList({QStringLiteral("FileNameChanged a.h"), QStringLiteral("SubFilesChanged a.cc")}));
    QCOMPARE(subs->Count(), 1);
    QVERIFY(subs->GetItem(0)->IsSubFile());
    QCOMPARE(subs->GetItem(0)->Project(), p);
    QCOMPARE(subs->OwnerFile(), a);
    QCOMPARE(subs->IndexOfExt(QStringLiteral(".h")), 0);
    // IndexOfExt answers -1 for an extension that has no sub-file.
    QCOMPARE(subs->IndexOfExt(QStringLiteral(".hpp")), -1);
    QVERIFY(p->GetModified());
    QVERIFY(m_group->Modified());

    // Removing a sub-file is a change to be saved as well.
    rec.events.clear();
    p->SetModified(false);
    m_group->SetModified(false);
    // Removing an absent extension returns a negative value and raises no event.
    QVERIFY(subs->RemoveByExt(QStringLiteral(".hpp")) < 0);
    QVERIFY(rec.events.isEmpty());
    // The return value is the index the removed sub-file had.
    QCOMPARE(subs->RemoveByExt(QStringLiteral(".h")), 0);
    QCOMPARE(rec.events, QStringList({QStringLiteral("SubFilesChanged a.cc")}));
    QVERIFY(m_group->Modified());

    rec.events.clear();
    // Clearing an already empty list raises no event.
    subs->Clear();
    QVERIFY(rec.events.isEmpty());
    m_group->RemoveListener(&rec);
}

void TestProject::removeFileOnlyInSubFiles()
{
    IntfRef<IProject> p = NewNamedProject(QStringLiteral("P"));
    IntfRef<IFile> a = p->AddFile(m_root + QStringLiteral("/a.cc"));
    a->SubFiles()->Add(QStringLiteral(".h"));
    a->SubFiles()->GetItem(0)->SubFiles()->Add(QStringLiteral(".inc"));
    // Held here so the entries stay usable after they are taken out of the list.
    IntfRef<IFile> h = a->SubFiles()->GetItem(0);
    IntfRef<IFile> inc = h->SubFiles()->GetItem(0);
    TProjectRecorder rec;
    m_group->AddListener(&rec);

    // Removing a sub-file through the project takes it out of its owner's list and reports
    // SubFilesChanged on the owner, here a.h; no FileRemoved is raised.
    p->RemoveFile(inc.get());
    QCOMPARE(rec.events, QStringList({QStringLiteral("SubFilesChanged a.h")}));
    p->RemoveFile(h.get());
    QCOMPARE(rec.events.last(), QStringLiteral("SubFilesChanged a.cc"));
    QCOMPARE(a->SubFiles()->Count(), 0);
    // Only the top-level file a.cc remains; sub-file removals never touch the project's own file
    // count.
    QCOMPARE(p->FileCount(), 1);
    QVERIFY(!rec.events.join(QLatin1Char(' ')).contains(QLatin1String("FileRemoved")));
    m_group->RemoveListener(&rec);
}

void TestProject::displayNames()
{
    // Default names are numbered from the count of projects created so far: with before at 5 the
    // next two are Projekt6 and Projekt7.
    const int before = TProject::CreatedCount();
    IntfRef<IProject> p = m_group->NewProject(m_a);
    QCOMPARE(p->DisplayName(), QStringLiteral("Projekt%1").arg(before + 1));
    // The temporary reference is dropped at once, but the group still holds the project.
    QCOMPARE(m_group->NewProject(m_a)->DisplayName(), QStringLiteral("Projekt%1").arg(before + 2));

    TProjectRecorder rec;
    m_group->AddListener(&rec);
    p->SetModified(false);
    m_group->SetModified(false);
    // Setting the name it already has raises no event and marks nothing modified.
    p->SetDisplayName(p->DisplayName());
    QVERIFY(rec.events.isEmpty());
    QVERIFY(!p->GetModified());
    QVERIFY(!m_group->Modified());
    p->SetDisplayName(QStringLiteral("Robo"));
    QCOMPARE(rec.events, QStringList({QStringLiteral("ProjectDisplayNameChanged Robo")}));
    QVERIFY(m_group->Modified());
    m_group->RemoveListener(&rec);
}

void TestProject::projectFileNameSetsEmptyDisplayName()
{
    // The empty display name is what lets the project file name supply one.
    IntfRef<IProject> p = NewNamedProject(QString());
    // Only an empty display name is filled in, from the base name without folder and extension:
    // "Fahrwerk.prj" gives "Fahrwerk".
    p->SetFileName(m_root + QStringLiteral("/Fahrwerk.prj"));
    QCOMPARE(p->DisplayName(), QStringLiteral("Fahrwerk"));
    // The name is no longer empty, so a new file name leaves it alone while the file name itself
    // is still updated.
    p->SetFileName(m_root + QStringLiteral("/Anders.prj"));
    QCOMPARE(p->DisplayName(), QStringLiteral("Fahrwerk"));
    QCOMPARE(p->FileName(), m_root + QStringLiteral("/Anders.prj"));
}

void TestProject::commentsAndLibraries()
{
    IntfRef<IProject> p = NewNamedProject(QStringLiteral("P"));
    IntfRef<IFile> a = p->AddFile(m_root + QStringLiteral("/a.cc"));
    TProjectRecorder rec;
    m_group->AddListener(&rec);
    m_group->SetModified(false);

    // A list holding an empty string is kept as given; setting the same list again on the next
    // line raises no second event.
    a->SetComments({QStringLiteral("eins"), QString()});
    a->SetComments(a->Comments());
    QCOMPARE(rec.events, QStringList({QStringLiteral("CommentsChanged a.cc")}));
    QVERIFY(m_group->Modified());

    rec.events.clear();
    m_group->SetModified(false);
    // Libraries are sorted without regard to letter case and duplicates dropped: m.a, Zeta.a,
    // alpha.a, m.a becomes alpha.a, m.a, Zeta.a.
    p->SetLibraries({QStringLiteral("m.a"), QStringLiteral("Zeta.a"), QStringLiteral("alpha.a"), QStringLiteral("m.a")});
    QCOMPARE(p->Libraries(), QStringList({QStringLiteral("alpha.a"), QStringLiteral("m.a"), QStringLiteral("Zeta.a")}));
    // Setting the already sorted list again changes nothing, so only one LibrariesChanged is
    // recorded.
    p->SetLibraries(p->Libraries());
    QCOMPARE(rec.events, QStringList({QStringLiteral("LibrariesChanged P")}));
    QVERIFY(m_group->Modified());
    m_group->RemoveListener(&rec);
}

void TestProject::updateBracketDefersPropagation()
{
    IntfRef<IProject> p = NewNamedProject(QStringLiteral("P"));
    IntfRef<IFile> a = p->AddFile(m_root + QStringLiteral("/a.cc"));
    p->SetModified(false);
    m_group->SetModified(false);

    // Inside the bracket the file marks itself modified, but the project learns of it only at
    // EndUpdate, once for both changes.
    a->BeginUpdate();
    a->SetComments({QStringLiteral("x")});
    a->SetComments({QStringLiteral("y")});
    QVERIFY(a->GetModified());
    QVERIFY(!p->GetModified());
    a->EndUpdate();
    QVERIFY(p->GetModified());
    QVERIFY(m_group->Modified());
}

void TestProject::notPersistentProjectNeverModified()
{
    IntfRef<IProject> p = NewNamedProject(QStringLiteral("P"));
    p->SetModified(false);
    m_group->SetModified(false);
    // Set before the changes so none of them marks the project or the group.
    p->SetPersistent(false);
    IntfRef<IFile> a = p->AddFile(m_root + QStringLiteral("/a.cc"));
    a->SubFiles()->Add(QStringLiteral(".h"));
    p->Options().SetValue(QStringLiteral("X"), 1);
    QVERIFY(!p->GetModified());
    QVERIFY(!m_group->Modified());

    // A group that is not persistent never asks to be saved either, while it
    // only frames that one project with its file.
    m_group->SetPersistent(false);
    p->Options().SetValue(QStringLiteral("X"), 2);
    QVERIFY(!m_group->Modified());
}

void TestProject::frameGroupBecomesOrdinary_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("second project") << 0;
    QTest::newRow("second file") << 1;
    QTest::newRow("renamed project") << 2;
}

// A group and project that are both not persistent and frame one project with one file turn
// persistent again on any of three changes: a second project, a second file or a renamed project;
// the change itself then marks the group.
void TestProject::frameGroupBecomesOrdinary()
{
    QFETCH(int, change);
    IntfRef<IProject> p = NewNamedProject(QStringLiteral("P"));
    p->AddFile(m_root + QStringLiteral("/a.nqc"));
    p->SetPersistent(false);
    m_group->SetPersistent(false);
    m_group->SetModified(false);
    // The row's number picks the change; the checks after the switch are the same for all three.
    switch (change) {
    case 0: NewNamedProject(QStringLiteral("Q")); break;
    case 1: p->AddFile(m_root + QStringLiteral("/b.nqc")); break;
    case 2: p->SetDisplayName(QStringLiteral("Umbenannt")); break;
    }
    QVERIFY(m_group->Persistent());
    QVERIFY(p->Persistent());
    QVERIFY(m_group->Modified());
    // From now on every change counts again.
    m_group->SetModified(false);
    p->Options().SetValue(QStringLiteral("X"), 3);
    QVERIFY(m_group->Modified());
}

void TestProject::existsIsCached()
{
    IntfRef<IProject> p = NewNamedProject(QStringLiteral("P"));
    const QString name = m_root + QStringLiteral("/later.cc");
    IntfRef<IFile> f = p->AddFile(name);
    // The file is added before it exists, so the first answer is false.
    QVERIFY(!f->Exists());
    Touch(name);
    // Exists gives back the stored answer; creating the file on disk does not change it.
    QVERIFY(!f->Exists());
    // UpdateExists checks the disk again, stores and returns the new answer, which Exists then
    // reports.
    QVERIFY(f->UpdateExists());
    QVERIFY(f->Exists());
}

void TestProject::releasedFileOutlivesRelease()
{
    IntfRef<IProject> p = NewNamedProject(QStringLiteral("P"));
    IntfRef<IFile> held = p->AddFile(m_root + QStringLiteral("/a.cc"));
    held->SubFiles()->Add(QStringLiteral(".h"));
    int releaseNotified = 0;
    bool destroyed = false;
    // The address of this local identifies the listener entry; its value is never read.
    const int key = 0;
    held->ReleaseListeners()->Add(TNotifyEvent(&key, [&](TNonIntfObject*) { ++releaseNotified; }));
    // The listener list's destroyed signal is what the test watches to tell when the file object
    // is freed.
    connect(held->ReleaseListeners(), &QObject::destroyed, this, [&] { destroyed = true; });

    // Removal notifies the release listeners once and drops the file from the project, but the
    // object lives on while held.
    p->RemoveFile(held.get());
    QCOMPARE(releaseNotified, 1);
    QCOMPARE(p->FileCount(), 0);
    QVERIFY(!destroyed);
    // Still usable by the page that holds it; changes no longer reach the project.
    m_group->SetModified(false);
    // Changes to the released file still work on the file itself but no longer mark the group.
    held->SetComments({QStringLiteral("noch da")});
    QCOMPARE(held->SubFiles()->Count(), 1);
    QVERIFY(!m_group->Modified());

    // Dropping the last reference frees the file; the release listeners are not called a second
    // time.
    held = nullptr;
    QVERIFY(destroyed);
    QCOMPARE(releaseNotified, 1);
}

void TestProject::heldFileKeepsProjectAfterGroupClose()
{
    m_group->SetFileName(m_root + QStringLiteral("/g.tpr"));
    // The project's own reference is temporary, so after this line only the file keeps its project
    // alive.
    IntfRef<IFile> held = NewNamedProject(QStringLiteral("P"))->AddFile(m_root + QStringLiteral("/a.cc"));
    bool projectDestroyed = false;
    // The project's notify list is destroyed together with the project, which makes it a sign of
    // the project's end.
    connect(held->Project()->GetModifyObject()->NotifyList(), &QObject::destroyed, this,
            [&] { projectDestroyed = true; });

    // Closing the group does not free the project while a file of it is still held; its folder is
    // reported empty afterwards.
    m_group->Close();
    QVERIFY(!projectDestroyed);
    QCOMPARE(held->Project()->DisplayName(), QStringLiteral("P"));
    QCOMPARE(held->Project()->ProjectDir(), QString());
    QCOMPARE(held->DisplayName(), QStringLiteral("a.cc"));

    // Dropping the file releases the last hold on the project as well.
    held = nullptr;
    QVERIFY(projectDestroyed);
}

void TestProject::removeFileReleasesEvenWhenListenerFails()
{
    IntfRef<IProject> p = NewNamedProject(QStringLiteral("P"));
    IntfRef<IFile> a = p->AddFile(m_root + QStringLiteral("/a.cc"));
    bool released = false;
    const int key = 0;
    a->ReleaseListeners()->Add(TNotifyEvent(&key, [&](TNonIntfObject*) { released = true; }));
    TProjectRecorder rec;
    // The listener throws only on the FileRemoved event, after the file was already taken out.
    rec.onEvent = [](const QString& line) {
        if (line.startsWith(QLatin1String("FileRemoved")))
            throw EVeltoraError(QStringLiteral("Fenster kaputt"));
    };
    m_group->AddListener(&rec);
    // The exception reaches the caller of RemoveFile, yet the file was still released and removed,
    // as the next checks show.
    QCOMPARE(ErrorOf<EVeltoraError>([&] { p->RemoveFile(a.get()); }), QStringLiteral("Fenster kaputt"));
    QVERIFY(released);
    QCOMPARE(p->FileCount(), 0);
    m_group->RemoveListener(&rec);
}

void TestProject::groupForwardsEveryEvent()
{
    TProjectRecorder rec;
    m_group->AddListener(&rec);
    // Opened explicitly so GroupOpened is the first event; NewProject would otherwise open the
    // group itself.
    m_group->Open();
    IntfRef<IProject> p = m_group->NewProject(m_a);
    // The default name is taken before the rename, since ProjectAdded carries it.
    const QString created = p->DisplayName();
    p->SetDisplayName(QStringLiteral("P"));
    p->SetFileName(m_root + QStringLiteral("/p.prj"));
    IntfRef<IFile> f = p->AddFile(m_root + QStringLiteral("/a.cc"));
    f->SetComments({QStringLiteral("x")});
    f->SubFiles()->Add(QStringLiteral(".h"));
    p->SetLibraries({QStringLiteral("m")});
    p->RemoveFile(f.get());
    m_group->SetActiveProject(p.get());
    // Rename and SaveToFile each report a group file-name change, giving two GroupFileNameChanged
    // entries in a row; saving the group is reported as ProjectSaved with "-" in place of a
    // project name.
    m_group->Rename(QStringLiteral("G"));
    m_group->SaveToFile(m_root + QStringLiteral("/G.tpr"));
    p->SaveToFile(m_root + QStringLiteral("/p.prj"));
    p->LoadFromFile(m_root + QStringLiteral("/p.prj"));
    // Removing the active project first reports the change of active project, then the removal.
    m_group->RemoveProject(p.get());
    m_group->Close();

    const QStringList expected = {
        QStringLiteral("GroupOpened"),
        QStringLiteral("ProjectAdded ") + created,
        QStringLiteral("ProjectDisplayNameChanged P"),
        QStringLiteral("ProjectFileNameChanged P"),
        QStringLiteral("FileNameChanged a.cc"),
        QStringLiteral("FileAdded P a.cc"),
        QStringLiteral("CommentsChanged a.cc"),
        QStringLiteral("FileNameChanged a.h"),
        QStringLiteral("SubFilesChanged a.cc"),
        QStringLiteral("LibrariesChanged P"),
        QStringLiteral("FileRemoved P a.cc"),
        QStringLiteral("ActiveProjectChanged"),
        QStringLiteral("GroupFileNameChanged"),
        QStringLiteral("GroupFileNameChanged"),
        QStringLiteral("ProjectSaved - G.tpr"),
        QStringLiteral("ProjectSaved P p.prj"),
        QStringLiteral("ProjectLoaded P"),
        QStringLiteral("ActiveProjectChanged"),
        QStringLiteral("ProjectRemoved P"),
        QStringLiteral("GroupClosed"),
    };
    QCOMPARE(rec.events, expected);
    m_group->RemoveListener(&rec);
    // After the listener is removed its reference count is zero again.
    QCOMPARE(rec.refs, 0);
}

void TestProject::openAndCloseAssertions()
{
    // A group that was never opened cannot be closed.
    QVERIFY(ErrorOf<EAssertionFailed>([&] { m_group->Close(); }).startsWith(QLatin1String("Projectgroup already closed")));
    m_group->Open();
    QVERIFY(m_group->Opened());
    // A second Open fails the assertion but leaves the group opened.
    QVERIFY(ErrorOf<EAssertionFailed>([&] { m_group->Open(); }).startsWith(QLatin1String("Projectgroup already opened")));
    QVERIFY(m_group->Opened());
}

void TestProject::closeResetsGroup()
{
    m_group->SetFileName(m_root + QStringLiteral("/g.tpr"));
    IntfRef<IProject> p = NewNamedProject(QStringLiteral("P"));
    m_group->SaveToFile(m_root + QStringLiteral("/g.tpr"));
    m_group->SetActiveProject(p.get());
    m_group->SetPersistent(false);
    // The test's reference is dropped so only the group still holds the project when it is closed.
    p = nullptr;
    QVERIFY(m_group->IsStored());
    QVERIFY(HasActivePersonality());

    m_log.clear();
    // Close resets the group to its unsaved default: name ProjectGroup.tpr, not stored,
    // persistent, no projects, no active project, not modified.
    m_group->Close();
    QVERIFY(!m_group->Opened());
    QCOMPARE(m_group->FileName(), QStringLiteral("ProjectGroup.tpr"));
    QVERIFY(!m_group->IsStored());
    QVERIFY(m_group->Persistent());
    QCOMPARE(m_group->ProjectCount(), 0);
    QVERIFY(!m_group->ActiveProject());
    QVERIFY(!m_group->Modified());
    // The active personality stays as it was.
    QCOMPARE(ActivePersonality(), m_a);
    // No personality call was made during Close, not even a deactivation.
    QVERIFY(m_log.isEmpty());
}

void TestProject::newProjectInitialisesThroughPersonality()
{
    // Without a personality argument, NewProject uses the active one, here Nqc.
    SetActivePersonality(m_b);
    TProjectRecorder rec;
    m_group->AddListener(&rec);
    m_log.clear();
    // The group was never opened in this test; NewProject opens it, so GroupOpened precedes
    // ProjectAdded.
    IntfRef<IProject> p = m_group->NewProject();
    QVERIFY(m_group->Opened());
    QCOMPARE(p->Personality().get(), static_cast<IPersonality*>(m_b));
    // The personality first initialises the new project, then is told it was opened, with its
    // default name.
    QCOMPARE(m_log, QStringList({QStringLiteral("Nqc.InitNewProject"), QStringLiteral("Nqc.ProjectOpened ") + p->DisplayName()}));
    // The test set no options, so the Defines value shows what the new project carries after the
    // personality's calls.
    QCOMPARE(p->Options().ReadString(QStringLiteral("Defines"), QString()), QStringLiteral("NQC"));
    QCOMPARE(rec.events, QStringList({QStringLiteral("GroupOpened"), QStringLiteral("ProjectAdded ") + p->DisplayName()}));
    QVERIFY(m_group->Modified());
    m_group->RemoveListener(&rec);
}

void TestProject::newProjectWithoutActivePersonalityFails()
{
    // init activates no personality, so NewProject without argument fails and adds nothing.
    QCOMPARE(ErrorOf<EPersonalityError>([&] { m_group->NewProject(); }), QStringLiteral("Es ist keine Personality aktiv"));
    QCOMPARE(m_group->ProjectCount(), 0);
}

void TestProject::newProjectReleasedWhenInitialisationFails()
{
    // Makes the personality's initialisation throw for this test.
    m_a->failInitNewProject = true;
    const int before = TProject::CreatedCount();
    QCOMPARE(ErrorOf<EPersonalityError>([&] { m_group->NewProject(m_a); }), QStringLiteral("InitNewProject schlug fehl"));
    // The project object was created, counting once, but never joined the group.
    QCOMPARE(TProject::CreatedCount(), before + 1);
    QCOMPARE(m_group->ProjectCount(), 0);
}

void TestProject::removeProjectPicksSuccessor_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("expected"); // the active project afterwards, "" = none

    // Rows give the project count, the active index, the removed index and the name expected
    // active afterwards; removing the active project selects the next one, or the one before when
    // it was last.
    QTest::newRow("active first of three: the next") << 3 << 0 << 0 << "P1";
    QTest::newRow("active middle of three: the next") << 3 << 1 << 1 << "P2";
    QTest::newRow("active last of three: the one before") << 3 << 2 << 2 << "P1";
    QTest::newRow("only project: none") << 1 << 0 << 0 << "";
    QTest::newRow("not the active one: unchanged") << 3 << 0 << 2 << "P0";
}

void TestProject::removeProjectPicksSuccessor()
{
    QFETCH(int, count);
    QFETCH(int, active);
    QFETCH(int, removed);
    QFETCH(QString, expected);
    for (int i = 0; i < count; ++i) {
        // P1 belongs to the other personality, so choosing a successor also has to switch the
        // active personality.
        TTestPersonality* owner = i == 1 ? m_b : m_a;
        NewNamedProject(QStringLiteral("P%1").arg(i), owner);
    }
    m_group->SetActiveProject(m_group->Project(active).get());
    m_group->SetModified(false);

    m_group->RemoveProject(m_group->Project(removed).get());
    QCOMPARE(m_group->ProjectCount(), count - 1);
    IntfRef<IProject> now = m_group->ActiveProject();
    QCOMPARE(now ? now->DisplayName() : QString(), expected);
    // An active personality exists only while there is an active project, and it is always that
    // project's own.
    QCOMPARE(HasActivePersonality(), bool(now));
    if (now)
        QCOMPARE(static_cast<IPersonality*>(ActivePersonality()), now->Personality().get());
    // Removing a project marks the group whichever project was removed.
    QVERIFY(m_group->Modified());
}

void TestProject::activeProjectSwitchesPersonality()
{
    TIDEOptions options;
    // Services installed globally so the personality status text and the active project can be
    // read from them; they are removed again before the local object goes out of scope.
    TIDEServices services(m_root + QStringLiteral("/bin"), &options, m_root + QStringLiteral("/settings"));
    SetIDEServices(&services);
    IntfRef<IProject> a1 = NewNamedProject(QStringLiteral("A1"), m_a);
    IntfRef<IProject> a2 = NewNamedProject(QStringLiteral("A2"), m_a);
    IntfRef<IProject> b1 = NewNamedProject(QStringLiteral("B1"), m_b);
    TProjectRecorder rec;
    m_group->AddListener(&rec);
    m_log.clear();

    m_group->SetActiveProject(a1.get());
    // Activating the same project again adds neither a log entry nor an event, so four changes are
    // counted: A1, A2, B1 and none.
    m_group->SetActiveProject(a1.get());
    // A2 has the same personality as A1, so vizo is not deactivated and activated again, only told
    // of the new project.
    m_group->SetActiveProject(a2.get());
    QCOMPARE(services.PersonalityStatusText(), QStringLiteral("vizo    "));
    m_group->SetActiveProject(b1.get());
    QCOMPARE(services.PersonalityStatusText(), QStringLiteral("Nqc    "));
    QCOMPARE(services.GetActiveProject(), b1);
    // With no active project the personality is deactivated and the status text is empty.
    m_group->SetActiveProject(nullptr);
    QCOMPARE(services.PersonalityStatusText(), QString());

    QCOMPARE(m_log, QStringList({
        QStringLiteral("vizo.Activate"), QStringLiteral("vizo.ProjectActivated A1"),
        QStringLiteral("vizo.ProjectActivated A2"),
        QStringLiteral("vizo.Deactivate"), QStringLiteral("Nqc.Activate"), QStringLiteral("Nqc.ProjectActivated B1"),
        QStringLiteral("Nqc.Deactivate"),
    }));
    QCOMPARE(rec.events.count(QStringLiteral("ActiveProjectChanged")), 4);
    m_group->RemoveListener(&rec);
    SetIDEServices(nullptr);
}

void TestProject::releasingActiveProjectClearsIt()
{
    IntfRef<IProject> p = NewNamedProject(QStringLiteral("P"));
    m_group->SetActiveProject(p.get());
    // A raw pointer is kept so the project can be released directly after the test's reference is
    // gone.
    TProject* t = dynamic_cast<TProject*>(p.get());
    p = nullptr;
    // Releasing the project removes it from the group, clears the active project and leaves no
    // personality active.
    t->Release();
    QVERIFY(!m_group->ActiveProject());
    QCOMPARE(m_group->ProjectCount(), 0);
    QVERIFY(!HasActivePersonality());
}

void TestProject::findProjectAndNames()
{
    NewNamedProject(QStringLiteral("Greifer"));
    // FindProject compares whole names without regard to letter case; a prefix such as "Greif"
    // finds nothing.
    QCOMPARE(m_group->FindProject(QStringLiteral("gREIFER"))->DisplayName(), QStringLiteral("Greifer"));
    QVERIFY(!m_group->FindProject(QStringLiteral("Greif")));

    QCOMPARE(m_group->Name(), QStringLiteral("ProjectGroup"));
    QVERIFY(!m_group->IsStored());
    TProjectRecorder rec;
    m_group->AddListener(&rec);
    // An unstored group is renamed to a bare file name with the .tpr extension.
    m_group->Rename(QStringLiteral("Roboter"));
    QCOMPARE(m_group->FileName(), QStringLiteral("Roboter.tpr"));
    // Renaming to the current name raises no event; the three events are the first rename,
    // SetFileName and the last rename.
    m_group->Rename(QStringLiteral("Roboter"));
    const QString existing = m_root + QStringLiteral("/da.tpr");
    Touch(existing);
    // The file exists on disk, so the group now counts as stored.
    m_group->SetFileName(existing);
    QVERIFY(m_group->IsStored());
    // A stored group keeps its folder when renamed: <root>/Neu.tpr.
    m_group->Rename(QStringLiteral("Neu"));
    QCOMPARE(m_group->FileName(), m_root + QStringLiteral("/Neu.tpr"));
    QVERIFY(m_group->IsStored());
    QCOMPARE(rec.events.size(), 3);
    m_group->RemoveListener(&rec);
}

void TestProject::unsavedGroupResolvesAgainstTempFolder()
{
    IntfRef<IProject> p = NewNamedProject(QStringLiteral("P"));
    QCOMPARE(p->ProjectDir(), QString());
    // Without a group folder the project folder is empty and relative names expand against the
    // system temp folder, with backslashes turned into slashes.
    QCOMPARE(p->ExpandPath(QStringLiteral("x\\a.cc")), QDir::tempPath() + QStringLiteral("/x/a.cc"));
    // A path cannot be made relative to an empty project folder, so it comes back unchanged.
    QCOMPARE(p->RelativePath(m_root + QStringLiteral("/a.cc")), m_root + QStringLiteral("/a.cc"));
    // A group named without folder cannot climb out of it.
    m_group->SetFileName(QStringLiteral("sub/g.tpr"));
    // "../../a.cc" climbs two levels from a folder named only "sub", which fails with an EOSError.
    QCOMPARE(ErrorOf<EOSError>([&] { p->ExpandPath(QStringLiteral("../../a.cc")); }),
             QStringLiteral("Relativer Pfad \"../../a.cc\" ist Fehlerhaft."));
}

void TestProject::expandPathUsesMacros()
{
    TIDEOptions options;
    TIDEServices services(m_root + QStringLiteral("/bin"), &options, m_root + QStringLiteral("/settings"));
    SetIDEServices(&services);
    // A macro may refer to another; with these services $(VIZO) is expected to expand to
    // <root>/vizo.
    services.SetMacro(QStringLiteral("VIZO"), QStringLiteral("$(ROOT)/vizo"));
    m_group->SetFileName(m_root + QStringLiteral("/grp/g.tpr"));
    IntfRef<IProject> p = NewNamedProject(QStringLiteral("P"));
    QCOMPARE(p->ExpandPath(QStringLiteral("$(VIZO)\\lib\\v.cc")), m_root + QStringLiteral("/vizo/lib/v.cc"));
    // $(PROJECT) stands for the group's folder, here <root>/grp.
    QCOMPARE(p->ExpandPath(QStringLiteral("$(PROJECT)/a.cc")), m_root + QStringLiteral("/grp/a.cc"));
    // A plain relative path is resolved against the group's folder, so "../x/b.cc" ends at
    // <root>/x/b.cc.
    QCOMPARE(p->ExpandPath(QStringLiteral("../x/b.cc")), m_root + QStringLiteral("/x/b.cc"));
    SetIDEServices(nullptr);
}

// Builds a main that runs every test slot without a GUI application.
QTEST_GUILESS_MAIN(TestProject)
#include "tst_project.moc"
