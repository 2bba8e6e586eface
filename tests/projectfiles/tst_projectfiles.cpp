// The group file (.tpr) and the stand-alone project file: format, round
// trip, moving, tolerant reading, bad input and failed writes.

#include "../common/ScriptedPrompt.h"
#include "../common/TestHelpers.h"
#include "../common/TestPersonality.h"
#include "../common/ProjectRecorder.h"

#include "Utils/Exceptions.h"
#include "Core/Personalities.h"
#include "Core/ProjectFiles.h"
#include "Core/ProjectMan.h"
#include "Utils/Utils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates the parent folders and then an empty file, so that a later Exists() check is true. A
// failed open is recorded as a test failure, but QVERIFY only returns from this helper, so the
// calling test carries on.
void Touch(const QString& fileName)
{
    QDir().mkpath(ExtractFileDir(fileName));
    QFile f(fileName);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// Writes one line per file with its existence, subfile and modified flags. Each comment goes on
// its own line in brackets, so empty comments and leading or trailing blanks stay visible. It then
// recurses into the subfiles with two more spaces of indent, so a file nested d levels below a
// top-level file is indented 2 + 2·d spaces.
void DumpFile(QStringList& out, IFile* f, const QString& indent)
{
    out << indent + QStringLiteral("File %1 exists=%2 sub=%3 modified=%4")
                        .arg(f->FileName()).arg(f->Exists()).arg(f->IsSubFile()).arg(f->GetModified());
    for (const QString& c : f->Comments())
        out << indent + QStringLiteral("  # [") + c + QLatin1Char(']');
    for (int i = 0; i < f->SubFiles()->Count(); ++i)
        DumpFile(out, f->SubFiles()->GetItem(i).get(), indent + QStringLiteral("  "));
}

// Everything the model holds, as text.
QStringList Dump(TProjectGroup* g)
{
    // A group line, then for each project its line, its options, libraries and files. Comparing
    // two such lists with QCOMPARE shows the first line where two models differ.
    QStringList out;
    IntfRef<IProject> active = g->ActiveProject();
    out << QStringLiteral("Group %1 opened=%2 stored=%3 modified=%4 active=%5")
               .arg(g->FileName()).arg(g->Opened()).arg(g->IsStored()).arg(g->Modified())
               .arg(active ? active->DisplayName() : QStringLiteral("-"));
    for (int i = 0; i < g->ProjectCount(); ++i) {
        IntfRef<IProject> p = g->Project(i);
        out << QStringLiteral("Project %1 personality=%2 modified=%3 file=%4")
                   .arg(p->DisplayName(), p->Personality()->GetId()).arg(p->GetModified()).arg(p->FileName());
        for (int k = 0; k < p->Options().Count(); ++k)
            out << QStringLiteral("  Option %1=%2").arg(p->Options().Items(k)->Name(),
                                                        VarToXmlText(p->Options().Items(k)->Value()));
        for (const QString& l : p->Libraries())
            out << QStringLiteral("  Library ") + l;
        for (int k = 0; k < p->FileCount(); ++k)
            DumpFile(out, p->GetFile(k).get(), QStringLiteral("  "));
    }
    return out;
}

// open repeated n times, then close repeated n times, between head and tail.
QByteArray Nested(const QByteArray& head, const QByteArray& open, const QByteArray& close, int n,
                  const QByteArray& tail)
{
    // For example, open "<b>", close "</b>" and n = 2 give head + "<b><b></b></b>" + tail, that is
    // n levels of nesting.
    return head + open.repeated(n) + close.repeated(n) + tail;
}

// One element with n distinct attributes.
QByteArray WithAttributes(const QByteArray& head, int n, const QByteArray& tail)
{
    // The names a0, a1, … are distinct, so only the count of attributes is at stake and not
    // duplicates; n = 3 gives <Option a0="" a1="" a2=""/>.
    QByteArray b = head + "<Option";
    for (int i = 0; i < n; ++i)
        b += " a" + QByteArray::number(i) + "=\"\"";
    return b + "/>" + tail;
}

// Opens four elements (ProjectGroup, Projects, Project, Files) before any nested content, and
// GroupTail closes the same four.
const QByteArray GroupHead = "<ProjectGroup><Projects><Project Name=\"p\"><Files>";
const QByteArray GroupTail = "</Files></Project></Projects></ProjectGroup>";

// A group whose one file has subfiles levels deep.
QByteArray NestedSubFiles(int levels)
{
    // Each level adds three open elements (File, SubFiles, Files), and the innermost Files stays
    // empty but still counts, so levels n give a depth of 4 + 3·n.
    return Nested(GroupHead, "<File Name=\"a.cc\"><SubFiles><Files>", "</Files></SubFiles></File>", levels,
                  GroupTail);
}

// Creates a group on construction and releases it at the end of the scope. operator-> lets tests
// write g->…, and .group is the raw pointer that Dump takes.
struct TGroupHolder {
    TProjectGroup* group = new TProjectGroup;
    ~TGroupHolder() { group->Release(); }
    TProjectGroup* operator->() const { return group; }
};

} // namespace

// Each slot is one test function; Qt Test runs init() before and cleanup() after each test
// function and each data row, so every case gets fresh personalities, a fresh prompt and an empty
// temporary folder.
class TestProjectFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void writesTheDocumentedFormat();
    void emptyGroupWritesEmptyProjects();
    void roundTripIsIdenticalAndSurvivesMoving();
    void readsTolerantly();
    void storedNames_data();
    void storedNames();
    void textXmlCannotCarryStaysReadable();
    void readingContinuesTheDisplayNameCounter();
    void badInput_data();
    void badInput();
    void readerLimits_data();
    void readerLimits();
    void deepestSubFilesRoundTrip();
    void failedWriteKeepsGroupModified_data();
    void failedWriteKeepsGroupModified();
    void standAloneProjectFile();

private:
    // Records every question and error shown to the user; cleanup fails the test if any is left,
    // so tests that expect a question must clear the list.
    TScriptedPrompt* m_prompt = nullptr;
    // A new temporary folder per test, deleted with its contents in cleanup.
    QTemporaryDir* m_dir = nullptr;
    QString m_root;
    // The two personalities, created in this order with the identifiers TestIdA and TestIdB; the
    // reading tests expect unknown identifiers to resolve to m_a.
    TTestPersonality* m_a = nullptr;
    TTestPersonality* m_b = nullptr;
};

void TestProjectFiles::initTestCase()
{
    // Static, so the folder lives until the program exits and the variable keeps naming an
    // existing folder for every test; it is set before any test code runs.
    static QTemporaryDir settings;
    qputenv("VELTORA_SETTINGS_DIR", settings.path().toUtf8());
}

void TestProjectFiles::init()
{
    m_prompt = new TScriptedPrompt;
    m_dir = new QTemporaryDir;
    m_root = m_dir->path();
    m_a = CreatePersonality<TTestPersonality>(QStringLiteral("vizo"), TestIdA);
    m_b = CreatePersonality<TTestPersonality>(QStringLiteral("Nqc"), TestIdB);
}

void TestProjectFiles::cleanup()
{
    // Frees the personalities before checking the prompt, so a failed check below still leaves no
    // personality behind for the next test.
    FreePersonalities();
    // The ternary matters because QVERIFY2 evaluates its message even when the check passes, and
    // first() on an empty list is not allowed.
    QVERIFY2(m_prompt->asked.isEmpty(), m_prompt->asked.isEmpty() ? "" : qPrintable(m_prompt->asked.first().text));
    QVERIFY2(m_prompt->errors.isEmpty(), qPrintable(m_prompt->errors.join(QLatin1Char('\n'))));
    delete m_prompt;
    delete m_dir;
}

// Compares the written file byte for byte with the expected text. File names are relative to the
// group folder and use backslashes. Each comment line is followed by CRLF, the last one too, and
// &, <, > and quotes are escaped. An option set to a null QVariant, as in "Leer", is written
// neither as the option nor as an Options element.
void TestProjectFiles::writesTheDocumentedFormat()
{
    TGroupHolder g;
    g->SetFileName(m_root + QStringLiteral("/g/Demo.tpr"));
    IntfRef<IProject> robot = g->NewProject(m_a);
    robot->SetDisplayName(QStringLiteral("Robot"));
    IntfRef<IFile> main = robot->AddFile(m_root + QStringLiteral("/g/src/main.cc"));
    main->SetComments({QStringLiteral("Zeile 1"), QStringLiteral("Zeile <2> & \"3\"")});
    // Adding ".h" as a subfile gives main.h beside main.cc, as the expected src\main.h shows.
    main->SubFiles()->Add(QStringLiteral(".h"));
    robot->Options().SetValue(QStringLiteral("Controller"), QStringLiteral("ATmega32"));
    robot->Options().SetValue(QStringLiteral("SlaveID"), 3);
    robot->SetLibraries({QStringLiteral("libm.a")});
    IntfRef<IProject> empty = g->NewProject(m_b);
    empty->SetDisplayName(QStringLiteral("Leer"));
    empty->Options().SetValue(QStringLiteral("Defines"), QVariant());
    g->SetActiveProject(robot.get());
    // SaveToFile does not create folders; failedWriteKeepsGroupModified shows that a missing
    // folder fails the write.
    QDir().mkpath(m_root + QStringLiteral("/g"));
    g->SaveToFile(m_root + QStringLiteral("/g/Demo.tpr"));

    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ProjectGroup xmlns=\"http://www.tamberlo.de/xml/projectgroup\" ActiveProject=\"Robot\">\n"
        "  <Projects>\n"
        "    <Project Name=\"Robot\" Personality=\"{1849B4EC-6ADB-41FD-85CB-E66D7A66D7A4}\">\n"
        "      <Files>\n"
        "        <File Name=\"src\\main.cc\">\n"
        "          <Comments>Zeile 1\r\nZeile &lt;2&gt; &amp; &quot;3&quot;\r\n</Comments>\n"
        "          <SubFiles>\n"
        "            <Files>\n"
        "              <File Name=\"src\\main.h\"/>\n"
        "            </Files>\n"
        "          </SubFiles>\n"
        "        </File>\n"
        "      </Files>\n"
        "      <Options>\n"
        "        <Option Name=\"Defines\">VIZO</Option>\n"
        "        <Option Name=\"Controller\">ATmega32</Option>\n"
        "        <Option Name=\"SlaveID\">3</Option>\n"
        "      </Options>\n"
        "      <Libraries>\n"
        "        <Item>libm.a</Item>\n"
        "      </Libraries>\n"
        "    </Project>\n"
        "    <Project Name=\"Leer\" Personality=\"{F7331E15-2132-401C-AD09-12AC34101611}\">\n"
        "      <Files/>\n"
        "      <Libraries/>\n"
        "    </Project>\n"
        "  </Projects>\n"
        "</ProjectGroup>\n";
    QCOMPARE(ReadFileBytes(m_root + QStringLiteral("/g/Demo.tpr")), expected);
    // A successful save marks the group as stored and clears the modified flag of the group, the
    // project and the file.
    QVERIFY(g->IsStored());
    QVERIFY(!g->Modified());
    QVERIFY(!robot->GetModified());
    QVERIFY(!main->GetModified());
}

void TestProjectFiles::emptyGroupWritesEmptyProjects()
{
    TGroupHolder g;
    // Even a group with no projects writes an empty Projects element, and no ActiveProject
    // attribute when none is active.
    g->Open();
    g->SaveToFile(m_root + QStringLiteral("/leer.tpr"));
    QCOMPARE(ReadFileBytes(m_root + QStringLiteral("/leer.tpr")),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<ProjectGroup xmlns=\"http://www.tamberlo.de/xml/projectgroup\">\n"
                        "  <Projects/>\n"
                        "</ProjectGroup>\n"));
}

void TestProjectFiles::roundTripIsIdenticalAndSurvivesMoving()
{
    const QString work = m_root + QStringLiteral("/work");
    const QString dir = work + QStringLiteral("/Gruppe");
    const QString tpr = dir + QStringLiteral("/Roboter.tpr");
    // The files exist on disk so that Exists() can be checked after the folder is moved; "outside"
    // is an absolute path that does not exist.
    for (const char* f : {"src/main.cc", "src/main.h", "src/main.inc", "src/Übung.cc", "Lenkung.cc"})
        Touch(dir + QLatin1Char('/') + QString::fromUtf8(f));
    Touch(work + QStringLiteral("/shared/util.cc"));
    const QString outside = QStringLiteral("/nonexistent-veltora/abs.cc");

    TGroupHolder g;
    g->SetFileName(tpr);
    IntfRef<IProject> p1 = g->NewProject(m_a);
    p1->SetDisplayName(QStringLiteral("Fahrwerk"));
    IntfRef<IFile> main = p1->AddFile(dir + QStringLiteral("/src/main.cc"));
    // Covers an empty line, leading blanks, a tab and characters XML must escape, all of which
    // must survive the round trip unchanged.
    main->SetComments({QStringLiteral("Hauptprogramm"), QString(), QStringLiteral("  eingerückt <&> \"Zitat\"\t")});
    main->SubFiles()->Add(QStringLiteral(".h"));
    IntfRef<IFile> header = main->SubFiles()->GetItem(0);
    header->SetComments({QStringLiteral("Kopf")});
    // A subfile of a subfile, so the nesting below SubFiles is written and read at more than one
    // level.
    header->SubFiles()->Add(QStringLiteral(".inc"));
    p1->AddFile(dir + QStringLiteral("/src/Übung.cc"))->SetComments({QString(), QStringLiteral("  ")});
    p1->AddFile(work + QStringLiteral("/shared/util.cc"));
    p1->AddFile(outside);
    p1->Options().SetValue(QStringLiteral("Controller"), QStringLiteral("ATmega32"));
    p1->Options().SetValue(QStringLiteral("Leer"), QString());
    p1->SetLibraries({QStringLiteral("$(VIZO)/lib/vizolib.a"), QStringLiteral("m")});
    IntfRef<IProject> p2 = g->NewProject(m_b);
    p2->SetDisplayName(QStringLiteral("Greifer"));
    p2->AddFile(dir + QStringLiteral("/Lenkung.cc"))->SetComments({QStringLiteral("links & rechts")});
    p2->Options().SetValue(QStringLiteral("Defines"), QVariant());
    IntfRef<IProject> p3 = g->NewProject(m_a);
    p3->SetDisplayName(QStringLiteral("Leer"));
    p3->SetLibraries({QStringLiteral("x.a")});
    g->SetActiveProject(p2.get());

    g->SaveToFile(tpr);
    const QByteArray written = ReadFileBytes(tpr);
    // Inside the group folder the name is relative, in a sibling folder it climbs with "..", and
    // outside it stays absolute as given.
    QVERIFY(written.contains("Name=\"src\\main.cc\""));
    QVERIFY(written.contains("Name=\"..\\shared\\util.cc\""));
    QVERIFY(written.contains(("Name=\"" + outside + "\"").toUtf8()));
    // Snapshot of the model before reloading, used both for the reload and for the moved copy.
    const QStringList model = Dump(g.group);

    {
        // A fresh group in its own scope, so it is released before the folder is renamed below.
        TGroupHolder h;
        TProjectRecorder rec;
        h->AddListener(&rec);
        h->LoadFromFile(tpr);
        QCOMPARE(Dump(h.group), model);
        // The listener sees exactly these four notifications, in this order, while a group is
        // loaded.
        QCOMPARE(rec.events, QStringList({QStringLiteral("GroupFileNameChanged"), QStringLiteral("GroupOpened"),
                                          QStringLiteral("ActiveProjectChanged"), QStringLiteral("ProjectLoaded -")}));
        h->RemoveListener(&rec);
        h->SaveToFile(tpr);
        // Saving the reloaded group gives the same bytes as the first save.
        QCOMPARE(ReadFileBytes(tpr), written);
    }

    // Moved together with its sources, every name resolves in the new place.
    const QString moved = m_root + QStringLiteral("/anderswo/tiefer");
    // rename needs the new parent folder to exist and the target itself to be absent, so only
    // "anderswo" is created.
    QVERIFY(QDir().mkpath(ExtractFileDir(moved)));
    QVERIFY(QDir().rename(work, moved));
    TGroupHolder h;
    h->LoadFromFile(moved + QStringLiteral("/Gruppe/Roboter.tpr"));
    QStringList expected = model;
    expected.replaceInStrings(work + QLatin1Char('/'), moved + QLatin1Char('/'));
    QCOMPARE(Dump(h.group), expected);
    for (int i = 0; i < h->ProjectCount(); ++i) {
        for (int k = 0; k < h->Project(i)->FileCount(); ++k) {
            IntfRef<IFile> f = h->Project(i)->GetFile(k);
            // Every moved file still exists; only the absolute name outside the tree does not.
            QCOMPARE(f->Exists(), f->FileName() != outside);
        }
    }
}

void TestProjectFiles::readsTolerantly()
{
    const QString tpr = m_root + QStringLiteral("/alt.tpr");
    // A byte order mark, a namespace prefix and element names in any letter case are accepted. An
    // unknown element is skipped. The comment text "eins\r\nzwei" without a trailing line break
    // reads as two lines. There are two Libraries elements.
    WriteText(tpr, QByteArray("\xEF\xBB\xBF")
                       + QStringLiteral(
                             "<pg:ProjectGroup xmlns:pg=\"http://www.tamberlo.de/xml/projectgroup\" ActiveProject=\"nix\">\n"
                             " <pg:projects>\n"
                             "  <pg:PROJECT Name=\"Alt\" Personality=\"{UNBEKANNT}\">\n"
                             "   <pg:files><pg:file Name=\"src\\Übung.cc\"><pg:comments>eins\r\nzwei</pg:comments>"
                             "<pg:subfiles><pg:Files><pg:File Name=\"src\\Übung.h\"/></pg:Files></pg:subfiles></pg:file>"
                             "<pg:File Name=\"..\\Gruppe2\\x.cc\"/></pg:files>\n"
                             "   <pg:Libraries><pg:Item>b.a</pg:Item></pg:Libraries>\n"
                             "   <pg:libraries><pg:item>a.a</pg:item><pg:Item>b.a</pg:Item></pg:libraries>\n"
                             "  </pg:PROJECT>\n"
                             "  <pg:Project Name=\"Zweites\" Personality=\"{f7331e15-2132-401c-ad09-12ac34101611}\"/>\n"
                             "  <pg:Unbekannt/>\n"
                             " </pg:projects>\n"
                             "</pg:ProjectGroup>\n")
                             .toUtf8());
    // Made active before loading, to show that loading a group with no valid active project leaves
    // the active personality unchanged.
    SetActivePersonality(m_b);
    TGroupHolder g;
    g->LoadFromFile(tpr);
    QCOMPARE(g->ProjectCount(), 2);
    IntfRef<IProject> p = g->Project(0);
    QCOMPARE(p->DisplayName(), QStringLiteral("Alt"));
    // "{UNBEKANNT}" is not installed, and the project falls back to m_a, not to the active m_b.
    QCOMPARE(p->Personality().get(), static_cast<IPersonality*>(m_a));
    // This identifier is the lowercase form of the one written for an m_b project in
    // writesTheDocumentedFormat, yet it also resolves to m_a and is reported below, so identifiers
    // are matched case-sensitively.
    QCOMPARE(g->Project(1)->Personality().get(), static_cast<IPersonality*>(m_a));
    QCOMPARE(p->FileCount(), 2);
    // Backslash names are resolved against the folder of the .tpr file, here m_root.
    QCOMPARE(p->GetFile(0)->FileName(), m_root + QStringLiteral("/src/Übung.cc"));
    QCOMPARE(p->GetFile(0)->Comments(), QStringList({QStringLiteral("eins"), QStringLiteral("zwei")}));
    QCOMPARE(p->GetFile(0)->SubFiles()->GetItem(0)->FileName(), m_root + QStringLiteral("/src/Übung.h"));
    // "..\Gruppe2\x.cc" climbs one level above the group folder.
    QCOMPARE(p->GetFile(1)->FileName(), ExtractFileDir(m_root) + QStringLiteral("/Gruppe2/x.cc"));
    // Gives a.a then b.a, the same list the second Libraries element holds by itself.
    QCOMPARE(p->Libraries(), QStringList({QStringLiteral("a.a"), QStringLiteral("b.a")}));
    // "nix" names no project, so none is active.
    QVERIFY(!g->ActiveProject());
    // The active personality stays when the file names no active project.
    QCOMPARE(ActivePersonality(), m_b);
    // Falling back to another personality while reading does not mark the group as modified.
    QVERIFY(!g->Modified());

    // Projects whose personality is not installed are named once, and keep
    // their own identifier when the group is written again.
    QCOMPARE(m_prompt->asked.size(), 1);
    QVERIFY(m_prompt->asked.first().text.contains(QStringLiteral("\"Alt\" ({UNBEKANNT})")));
    QVERIFY(m_prompt->asked.first().text.contains(QStringLiteral("\"Zweites\"")));
    m_prompt->asked.clear();
    g->SaveToFile(tpr);
    const QByteArray written = ReadFileBytes(tpr);
    QVERIFY(written.contains("Personality=\"{UNBEKANNT}\""));
    // The unmatched identifiers are written back exactly as they were read, letter case included.
    QVERIFY(written.contains("Personality=\"{f7331e15-2132-401c-ad09-12ac34101611}\""));
    TGroupHolder h;
    h->LoadFromFile(tpr);
    // Reading the written file again asks once more, because the identifiers are still unknown.
    QCOMPARE(m_prompt->asked.size(), 1);
    m_prompt->asked.clear();
}

void TestProjectFiles::storedNames_data()
{
    // The name as it stands in the file; "@" stands for the group folder and is replaced in
    // storedNames.
    QTest::addColumn<QString>("stored");
    // The name after loading and saving again.
    QTest::addColumn<QString>("written");
    // Relative names are written with backslashes, whichever separator they were read with.
    QTest::newRow("relative with /") << "src/a.cc" << "src\\a.cc";
    QTest::newRow("relative with \\") << "src\\a.cc" << "src\\a.cc";
    QTest::newRow("beside the group") << "../x/b.cc" << "..\\x\\b.cc";
    // Absolute names outside the group folder keep the form they were read in, separators
    // included.
    QTest::newRow("absolute outside") << "/veltora-elsewhere/lib/c.cc" << "/veltora-elsewhere/lib/c.cc";
    QTest::newRow("absolute outside, \\") << "\\veltora-elsewhere\\lib\\c.cc" << "\\veltora-elsewhere\\lib\\c.cc";
    QTest::newRow("drive letter") << "C:\\Roboter\\lib\\e.cc" << "C:\\Roboter\\lib\\e.cc";
    // An absolute name inside the group folder becomes relative to it.
    QTest::newRow("absolute inside") << "@/sub/d.cc" << "sub\\d.cc";
    // A macro prefix is kept, and only the separators after it become backslashes.
    QTest::newRow("macro") << "$(VIZO)/lib/f.cc" << "$(VIZO)\\lib\\f.cc";
}

void TestProjectFiles::storedNames()
{
    QFETCH(QString, stored);
    QFETCH(QString, written);
    const QString dir = m_root + QStringLiteral("/g");
    const QString tpr = dir + QStringLiteral("/names.tpr");
    // Turns "@" into the group folder, so that row holds an absolute name inside it.
    stored.replace(QLatin1Char('@'), dir);
    QDomDocument doc;
    QDomElement root = doc.createElementNS(QStringLiteral("http://www.tamberlo.de/xml/projectgroup"),
                                           QStringLiteral("ProjectGroup"));
    doc.appendChild(root);
    // The child elements are created without a namespace, only the root has one, and the reader
    // still accepts the file.
    QDomElement project = doc.createElement(QStringLiteral("Project"));
    project.setAttribute(QStringLiteral("Name"), QStringLiteral("P"));
    project.setAttribute(QStringLiteral("Personality"), TestIdA);
    QDomElement projects = doc.createElement(QStringLiteral("Projects"));
    QDomElement files = doc.createElement(QStringLiteral("Files"));
    QDomElement file = doc.createElement(QStringLiteral("File"));
    file.setAttribute(QStringLiteral("Name"), stored);
    root.appendChild(projects).appendChild(project).appendChild(files).appendChild(file);
    WriteText(tpr, doc.toByteArray());

    TGroupHolder g;
    g->LoadFromFile(tpr);
    g->SaveToFile(tpr);
    QDomDocument back;
    QVERIFY(back.setContent(ReadFileBytes(tpr)));
    QCOMPARE(back.documentElement().elementsByTagName(QStringLiteral("File")).at(0).toElement().attribute(
                 QStringLiteral("Name")),
             written);
    // A name the user changed is written in the ordinary form.
    IntfRef<IFile> f = g->Project(0)->GetFile(0);
    // Changing the name drops the stored form, so the name is written relative with backslashes
    // even where the stored form was absolute or a macro.
    f->SetFileName(dir + QStringLiteral("/neu/g.cc"));
    g->SaveToFile(tpr);
    QVERIFY(ReadFileBytes(tpr).contains("Name=\"neu\\g.cc\""));
}

void TestProjectFiles::textXmlCannotCarryStaysReadable()
{
    const QString tpr = m_root + QStringLiteral("/g.tpr");
    TGroupHolder g;
    g->SetFileName(tpr);
    IntfRef<IProject> p = g->NewProject(m_a);
    // Control characters such as 0x01, 0x07 and 0x0C cannot appear in XML text. After a round trip
    // each reads as U+FFFD and the file stays readable, while the tab in
    // roundTripIsIdenticalAndSurvivesMoving survives.
    p->SetDisplayName(QStringLiteral("Steuer\x01zeichen"));
    p->AddFile(m_root + QStringLiteral("/a.cc"))->SetComments({QStringLiteral("Piep\x07 und \x0c Seitenvorschub")});
    g->SaveToFile(tpr);

    TGroupHolder h;
    h->LoadFromFile(tpr);
    QCOMPARE(h->Project(0)->DisplayName(), QStringLiteral("Steuer\uFFFDzeichen"));
    QCOMPARE(h->Project(0)->GetFile(0)->Comments(), QStringList({QStringLiteral("Piep\uFFFD und \uFFFD Seitenvorschub")}));
}

void TestProjectFiles::readingContinuesTheDisplayNameCounter()
{
    const QString tpr = m_root + QStringLiteral("/drei.tpr");
    WriteText(tpr, "<ProjectGroup><Projects><Project Name=\"a\"/><Project Name=\"b\"/><Project Name=\"c\"/>"
                   "</Projects></ProjectGroup>");
    // The three projects read from the file also advance the counter. If before is 10, the loaded
    // projects count 11 to 13 and the new one is named "Projekt14", that is before + 4.
    const int before = TProject::CreatedCount();
    TGroupHolder g;
    g->LoadFromFile(tpr);
    QCOMPARE(g->Project(2)->DisplayName(), QStringLiteral("c"));
    QCOMPARE(g->NewProject(m_a)->DisplayName(), QStringLiteral("Projekt%1").arg(before + 4));
}

void TestProjectFiles::badInput_data()
{
    // The sentinel "<missing>" makes badInput skip writing, so the file does not exist.
    QTest::addColumn<QByteArray>("content"); // "<missing>": no file at all
    QTest::addColumn<QString>("error");      // start of the message, "%1" = the file
    // Whether the group counts as opened after the failed load, and how many projects it holds
    // then.
    QTest::addColumn<bool>("opened");
    QTest::addColumn<int>("projects");

    // Deliberately lacks the closing </Projects></ProjectGroup>; each row that uses it adds its
    // own ending or leaves it truncated.
    const QByteArray good = "<ProjectGroup><Projects><Project Name=\"Gut\"><Files><File Name=\"a.cc\"/></Files>"
                            "</Project>";
    QTest::newRow("not XML") << QByteArray("Das ist keine Projektgruppe") << "Die Datei \"%1\" ist kein gültiges XML"
                             << false << 0;
    QTest::newRow("empty file") << QByteArray() << "Die Datei \"%1\" ist kein gültiges XML" << false << 0;
    QTest::newRow("truncated") << good + "<Project Name=\"Halb\"><Fi" << "Die Datei \"%1\" ist kein gültiges XML"
                               << false << 0;
    QTest::newRow("missing") << QByteArray("<missing>") << "Die Datei \"%1\" kann nicht gelesen werden" << false << 0;
    // Each of these crashed or froze the program for minutes.
    const QString refused = QStringLiteral("Die Datei \"%1\" wird nicht gelesen (Zeile 1): ");
    // 4 + 3 · 20000 levels, far beyond 256; the whole document is one line, hence "Zeile 1".
    QTest::newRow("20000 nested subfiles") << NestedSubFiles(20000)
                                           << refused + "Ihre Elemente sind tiefer als 256 Ebenen verschachtelt."
                                           << false << 0;
    QTest::newRow("100000 nested elements") << Nested(GroupHead, "<b>", "</b>", 100000, GroupTail)
                                            << refused + "Ihre Elemente sind tiefer als 256 Ebenen verschachtelt."
                                            << false << 0;
    QTest::newRow("200000 attributes") << WithAttributes(GroupHead, 200000, GroupTail)
                                       << refused + "Ein Element hat mehr als 256 Attribute." << false << 0;
    // Forty "../" climb above the root of the file system. The load reports that name but still
    // ends opened with one project.
    QTest::newRow("relative name above the root")
        << good + "<Project Name=\"Kaputt\"><Files><File Name=\"" + QByteArray("../").repeated(40)
               + "x.cc\"/></Files></Project></Projects></ProjectGroup>"
        << "Relativer Pfad \"../../" << true << 1;
}

void TestProjectFiles::badInput()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QFETCH(bool, opened);
    QFETCH(int, projects);
    const QString tpr = m_root + QStringLiteral("/bad.tpr");
    // Any other content, including an empty array, is written, so "empty file" is an existing file
    // of zero bytes.
    if (content != "<missing>")
        WriteText(tpr, content);

    TGroupHolder g;
    QString message;
    // If nothing is thrown, message stays empty and startsWith fails, because every row expects a
    // non-empty message.
    try {
        g->LoadFromFile(tpr);
    } catch (const EVeltoraError& e) {
        message = e.Message();
    }
    // replace changes error in place, substituting the file name for %1.
    QVERIFY2(message.startsWith(error.replace(QStringLiteral("%1"), tpr)), qPrintable(message));
    // The group keeps the file name even when reading fails.
    QCOMPARE(g->FileName(), tpr);
    QCOMPARE(g->Opened(), opened);
    QCOMPARE(g->ProjectCount(), projects);
    // The loading state is left again on every failure path.
    QVERIFY(!g->Loading());
}

void TestProjectFiles::readerLimits_data()
{
    QTest::addColumn<QByteArray>("xml");
    // Empty means the document must be read without an error.
    QTest::addColumn<QString>("error"); // the reason, empty when the document is read

    const QString depth = QStringLiteral("Ihre Elemente sind tiefer als 256 Ebenen verschachtelt.");
    const QString attributes = QStringLiteral("Ein Element hat mehr als 256 Attribute.");
    QTest::newRow("256 levels") << Nested({}, "<b>", "</b>", 256, {}) << QString();
    QTest::newRow("257 levels") << Nested({}, "<b>", "</b>", 257, {}) << depth;
    // Inserts "<c/>" at byte 256 · 3, right after the 256 "<b>" openings, so the empty element is
    // the 257th level.
    QTest::newRow("257 levels, the last empty") << Nested({}, "<b>", "</b>", 256, {}).insert(256 * 3, "<c/>")
                                                << depth;
    QTest::newRow("256 attributes") << WithAttributes("<r>", 256, "</r>") << QString();
    QTest::newRow("257 attributes") << WithAttributes("<r>", 257, "</r>") << attributes;
    // Little-endian UTF-16 after the byte order mark; each level is "<b></b>", 7 characters of 2
    // bytes, so 257 levels are 257 · 7 · 2 bytes. The limits are checked on decoded text and not
    // on raw bytes.
    QTest::newRow("257 levels in UTF-16")
        << QByteArray("\xFF\xFE")
               + QByteArray(reinterpret_cast<const char*>(QString::fromLatin1(Nested({}, "<b>", "</b>", 257, {})).utf16()),
                            257 * 7 * 2)
        << depth;
    QTest::newRow("256 levels in UTF-16")
        << QByteArray("\xFF\xFE")
               + QByteArray(reinterpret_cast<const char*>(QString::fromLatin1(Nested({}, "<b>", "</b>", 256, {})).utf16()),
                            256 * 7 * 2)
        << QString();

    // Markup that only looks like elements or attributes does not count.
    QTest::newRow("elements in a comment") << "<r><!--" + QByteArray("<b>").repeated(300) + "--></r>" << QString();
    QTest::newRow("elements in CDATA") << "<r><![CDATA[" + QByteArray("<b>").repeated(300) + "]]></r>" << QString();
    QTest::newRow("elements in a processing instruction") << "<r><?pi " + QByteArray("<b>").repeated(300) + "?></r>"
                                                         << QString();
    QTest::newRow("markup in attribute values")
        << "<r a='" + QByteArray("x=\"b>\" />").repeated(300) + "' b=\"'/>\"><b/></r>" << QString();
    // r, b and c reach depth 3; after they close, 254 levels nested in r reach 255. Of the 258
    // elements opened in all, 256 at most are open at once, so closed levels are not counted.
    QTest::newRow("end tags close levels") << QByteArray("<r><b><c/></b><b></b>").append(Nested({}, "<b>", "</b>", 254, "</r>"))
                                           << QString();
    // An external document type without an internal subset is accepted.
    QTest::newRow("document type without declarations") << QByteArray("<!DOCTYPE r SYSTEM \"r.dtd\"><r/>") << QString();

    // Expanded, a few kilobytes become gigabytes; attribute defaults apply to every element.
    QTest::newRow("entity declaration")
        << QByteArray("<!DOCTYPE r [<!ENTITY a \"xxxxxxxxxx\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><r>&b;</r>")
        << QStringLiteral("Sie enthält DTD-Deklarationen, die Veltora nicht liest.");
    QTest::newRow("attribute defaults")
        << QByteArray("<!DOCTYPE r [<!-- ] --><!ATTLIST b c CDATA 'x'>]><r><b/></r>")
        << QStringLiteral("Sie enthält DTD-Deklarationen, die Veltora nicht liest.");
    // The parser searches the declarations in scope for every name.
    QByteArray namespaces = "<r";
    // r declares 40 prefixes, p0 to p39.
    for (int i = 0; i < 40; ++i)
        namespaces += " xmlns:p" + QByteArray::number(i) + "='u'";
    namespaces += "><s xmlns='v'";
    // The first s adds a default namespace and p40 to p62: 40 + 1 + 23 = 64 in scope. The second s
    // follows after the first has closed, so only 41 are in scope there.
    QTest::newRow("64 namespaces in scope")
        << namespaces + [] { QByteArray b; for (int i = 40; i < 63; ++i) b += " xmlns:p" + QByteArray::number(i) + "='u'"; return b; }()
               + "/><s xmlns='w'/></r>"
        << QString();
    // Here the second s is nested in the first, so its default namespace makes 64 + 1 = 65 in
    // scope and the document is refused.
    QTest::newRow("65 namespaces in scope")
        << namespaces + [] { QByteArray b; for (int i = 40; i < 63; ++i) b += " xmlns:p" + QByteArray::number(i) + "='u'"; return b; }()
               + "><s xmlns='w'/></s></r>"
        << QStringLiteral("Mehr als 64 XML-Namensräume sind zugleich deklariert.");
}

void TestProjectFiles::readerLimits()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, error);
    const QString file = m_root + QStringLiteral("/doc.xml");
    WriteText(file, xml);
    // Only EFileFormatError is expected here; "<kein Fehler>" is the text a document that is read
    // must yield.
    const QString message = ErrorOf<EFileFormatError>([&] { ReadXmlDocument(file); });
    if (error.isEmpty())
        QCOMPARE(message, QStringLiteral("<kein Fehler>"));
    else
        QCOMPARE(message, QStringLiteral("Die Datei \"%1\" wird nicht gelesen (Zeile 1): %2").arg(file, error));
}

// A group as deep as the limit allows is read, written and read back.
void TestProjectFiles::deepestSubFilesRoundTrip()
{
    // ProjectGroup, Projects, Project and Files; then three levels per file.
    const int deepest = (256 - 4 + 2) / 3;
    // deepest is (256 − 4 + 2) / 3 = 254 / 3 = 84, and 4 + 3 · 84 = 256 levels, exactly the limit.
    const QString tpr = m_root + QStringLiteral("/tief.tpr");
    WriteText(tpr, NestedSubFiles(deepest));
    TGroupHolder g;
    g->LoadFromFile(tpr);
    const QStringList loaded = Dump(g.group);
    // One group line, one project line and one line per nested file: 2 + 84 = 86.
    QCOMPARE(loaded.size(), 2 + deepest);
    // The innermost file, 84 levels down, is indented 2 · 84 = 168 spaces by DumpFile.
    QVERIFY(loaded.last().startsWith(QString(2 * deepest, u' ') + QStringLiteral("File ")));
    g->SaveToFile(tpr);
    TGroupHolder again;
    again->LoadFromFile(tpr);
    QCOMPARE(Dump(again.group), loaded);

    // 85 levels give 4 + 3 · 85 = 259 levels, which the reader refuses.
    WriteText(tpr, NestedSubFiles(deepest + 1));
    TGroupHolder tooDeep;
    QVERIFY(ErrorOf<EFileFormatError>([&] { tooDeep->LoadFromFile(tpr); }).contains(QStringLiteral("256 Ebenen")));
}

void TestProjectFiles::failedWriteKeepsGroupModified_data()
{
    QTest::addColumn<QString>("target");
    // The folder "fehlt" does not exist and SaveToFile does not create it.
    QTest::newRow("folder missing") << "fehlt/g.tpr";
    // The target is an existing folder that is not empty; it is created in every row by the test
    // below.
    QTest::newRow("target is a folder") << "ordner.tpr";
}

void TestProjectFiles::failedWriteKeepsGroupModified()
{
    QFETCH(QString, target);
    const QString name = m_root + QLatin1Char('/') + target;
    QDir().mkpath(m_root + QStringLiteral("/ordner.tpr"));
    Touch(m_root + QStringLiteral("/ordner.tpr/inhalt"));
    TGroupHolder g;
    IntfRef<IProject> p = g->NewProject(m_a);
    p->AddFile(m_root + QStringLiteral("/a.cc"));

    // The write fails with an EOSError whose message names the target file.
    const QString message = ErrorOf<EOSError>([&] { g->SaveToFile(name); });
    QVERIFY2(message.startsWith(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden").arg(name)),
             qPrintable(message));
    // The failed write leaves the group and project modified and the group not stored, so the
    // changes are still seen as unsaved.
    QVERIFY(g->Modified());
    QVERIFY(p->GetModified());
    QVERIFY(!g->IsStored());
    // The folder in the way and its contents are untouched.
    QVERIFY(QFileInfo::exists(m_root + QStringLiteral("/ordner.tpr/inhalt")));
    // No file, hidden or not, is left in m_root, so nothing half-written remains beside the
    // target.
    QCOMPARE(QDir(m_root).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestProjectFiles::standAloneProjectFile()
{
    TGroupHolder g;
    g->SetFileName(m_root + QStringLiteral("/g.tpr"));
    IntfRef<IProject> p = g->NewProject(m_a);
    p->SetDisplayName(QStringLiteral("Fahrwerk"));
    p->AddFile(m_root + QStringLiteral("/src/a.cc"))->SubFiles()->Add(QStringLiteral(".h"));
    p->SetLibraries({QStringLiteral("m")});
    TProjectRecorder rec;
    g->AddListener(&rec);
    const QString file = m_root + QStringLiteral("/einzeln.prj");
    // Writes only this project. Its own file name stays empty, and the group's listener is told
    // the display name and the target's base name.
    p->SaveToFile(file);
    QCOMPARE(p->FileName(), QString());
    QCOMPARE(rec.events, QStringList({QStringLiteral("ProjectSaved Fahrwerk einzeln.prj")}));

    const QDomDocument doc = ReadXmlDocument(file);
    QCOMPARE(doc.documentElement().localName(), QStringLiteral("Project"));
    // The root element is Project in ProjectNamespace, not a ProjectGroup.
    QCOMPARE(doc.documentElement().namespaceURI(), QLatin1String(ProjectNamespace));

    IntfRef<IProject> q = g->NewProject(m_b);
    rec.events.clear();
    // Loading into q, created for m_b, replaces its name, files, libraries and personality with
    // those in the file and sets its file name.
    q->LoadFromFile(file);
    QCOMPARE(rec.events, QStringList({QStringLiteral("ProjectLoaded Fahrwerk")}));
    QCOMPARE(q->FileName(), file);
    QCOMPARE(q->DisplayName(), QStringLiteral("Fahrwerk"));
    QCOMPARE(q->Personality().get(), static_cast<IPersonality*>(m_a));
    QCOMPARE(q->GetFile(0)->FileName(), m_root + QStringLiteral("/src/a.cc"));
    // Names are resolved against the .prj file's folder, which here is the same m_root the group
    // used.
    QCOMPARE(q->GetFile(0)->SubFiles()->GetItem(0)->FileName(), m_root + QStringLiteral("/src/a.h"));
    QCOMPARE(q->Libraries(), QStringList({QStringLiteral("m")}));
    // A freshly loaded project is not modified.
    QVERIFY(!q->GetModified());
    g->RemoveListener(&rec);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestProjectFiles)
#include "tst_projectfiles.moc"
