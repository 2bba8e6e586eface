/*
 * Tests the help index and the help commands built on it. THtmlReader splits text into tags while
 * honouring comments, quotes and processing instructions. TAttrList splits a tag's raw text into
 * attributes. THhkReader builds from that a tree of named entries with their pages, from text or
 * from files in several encodings, and Find searches it by plain or "::"-qualified name.
 * THelpServices::HelpPage picks one page for a keyword and a library section. ShowProgramHelp
 * hands that page to the page manager and the document opener. The last test walks the
 * installation's own help set and checks that its entries, anchors and welcome links all resolve.
 */
#include "Help/Core/HelpServices.h"
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/PageIntf.h"
#include "Help/Core/HhkReader.h"
#include "Help/Core/HtmlReader.h"
#include "Utils/Exceptions.h"
#include "Utils/Utils.h"
#include "../common/TestHelpers.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Tag names in the order the reader meets them.
QStringList TagNames(const QString& text)
{
    // The reader is read until NextTag fails. Names are kept as written, so end tags keep their
    // slash ("/UL") and case is preserved.
    THtmlReader reader;
    reader.SetText(text);
    QStringList names;
    while (reader.NextTag())
        names << reader.CurrentTag()->GetName();
    return names;
}

// The index as text: "name>page" per entry, sub-entries in parentheses.
QString Dump(const THhkList& list)
{
    // Example: an entry Motor with two sub-entries gives "Motor>motor.html(An>motor.html#an
    // Aus>motor.html#aus)". An entry without a Local ends in ">", as in "b>".
    QStringList parts;
    for (int i = 0; i < list.Count(); ++i) {
        const THhkItem* item = list.Item(i);
        QString s = item->Name() + QLatin1Char('>') + item->Local();
        if (item->Count() > 0)
            s += QLatin1Char('(') + Dump(*item) + QLatin1Char(')');
        parts << s;
    }
    return parts.join(QLatin1Char(' '));
}

// One LI holding an OBJECT with double-quoted Name and Local params. The two-argument arg fills
// both markers in one pass, so a "%2" inside name is not replaced again.
QString Entry(const QString& name, const QString& local)
{
    return QStringLiteral("<LI><OBJECT type=\"text/sitemap\">\n<param name=\"Name\" value=\"%1\">\n"
                          "<param name=\"Local\" value=\"%2\">\n</OBJECT>\n")
        .arg(name, local);
}

// Wraps body in a document with a single top-level UL; body may add nested ULs of its own.
QString Index(const QString& body)
{
    return QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\n<HTML><HEAD></HEAD><BODY>\n<UL>\n")
        + body + QStringLiteral("</UL>\n</BODY></HTML>\n");
}

// A page manager that records the web pages asked for.
class TRecordingPages : public IPageManager {
public:
    QStringList opened;
    int AddRef() override { return -1; }
    int Unref() override { return -1; }
    TNonIntfObject* GetInstance() override { return nullptr; }
    ITabPage* GetPage(int) override { return nullptr; }
    int GetPageCount() override { return 0; }
    bool GetVisible() override { return true; }
    void SetVisible(bool) override {}
    void SetActivePage(ITabPage*) override {}
    ITabPage* GetActivePage() override { return nullptr; }
    IntfRef<IFilePage> OpenFile(const QString&) override { return {}; }
    IntfRef<IFilePage> OpenProjectFile(IFile*) override { return {}; }
    IntfRef<IFilePage> NewFile(const QString&) override { return {}; }
    IntfRef<IFilePage> FindFile(const QString&) override { return {}; }
    IntfRef<IFilePage> FindProjectFile(IFile*) override { return {}; }
    IntfRef<IWebPage> OpenWebPage(const QString& caption, const QString& url, bool reuse) override
    {
        // Each call is recorded as "caption|url|reuse", with reuse written as a number, so the
        // expected entry ends in "|1".
        opened << QStringLiteral("%1|%2|%3").arg(caption, url).arg(reuse);
        // The empty reference tells the caller that no web page was shown. In
        // helpOpensWebPageOrDocument this is why the document opener receives the page as well.
        return {};
    }
    void OpenFiles(const QStringList&) override {}
    void BeginUpdate() override {}
    void EndUpdate() override {}
    bool IsUpdating() override { return false; }
    bool AnyModified() override { return false; }
    bool HasFilePages() override { return false; }
};

// A main window whose only working member hands out the recording page manager; every other member
// answers false, nothing or an empty reference.
class TPagesWindow : public IIDEMainWindow {
public:
    TRecordingPages pages;
    IPageManager* GetPageManager() override { return &pages; }
    QStatusBar* GetStatusBar() override { return nullptr; }
    bool OpenProjectGroup(const QString&) override { return false; }
    bool SaveProjectGroup(bool) override { return false; }
    bool CloseProjectGroup() override { return false; }
    bool SaveActiveFile() override { return false; }
    bool SaveAll() override { return false; }
    bool SaveProjectFiles() override { return false; }
    bool CloseAll() override { return false; }
    IntfRef<IFilePage> NewProjectFile(const QString&) override { return {}; }
    bool ShowNewProjectDialog(QString&) override { return false; }
    void UpdateEditorOptions() override {}
};

} // namespace

class TestHelpIndex : public QObject {
    Q_OBJECT

    QTemporaryDir m_settings;

private slots:
    // Runs before any test, so the services created in helpOpensWebPageOrDocument use this
    // temporary folder.
    void initTestCase() { qputenv("VELTORA_SETTINGS_DIR", m_settings.path().toUtf8()); }

    // Each row pairs input text with the tag names the reader should produce. Inside a comment,
    // tags and ">" are hidden up to "-->", and inside quotes ">" is hidden. A processing
    // instruction ends at "?>", or at ">" when there is none. An unclosed tag or comment still
    // counts, running to the end of the text.
    void tagBoundaries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("plain, end tag, self-closing")
            << "<UL> text <LI></UL><br/>" << QStringList{"UL", "LI", "/UL", "br"};
        QTest::newRow("comment hides tags and >") << "<!-- <UL> a > b --><LI>" << QStringList{"!--", "LI"};
        QTest::newRow("> inside double quotes") << "<param value=\"a>b\"><LI>" << QStringList{"param", "LI"};
        QTest::newRow("double quote inside single quotes")
            << "<p title='say \"hi\" >'><LI>" << QStringList{"p", "LI"};
        QTest::newRow("processing instruction ends at ?>") << "<?xml a=\">\"?><UL>" << QStringList{"?xml", "UL"};
        QTest::newRow("processing instruction without ?>") << "<?xml a><UL>" << QStringList{"?xml", "UL"};
        QTest::newRow("unclosed tag runs to the end") << "<LI><param name=\"x" << QStringList{"LI", "param"};
        QTest::newRow("unclosed comment runs to the end") << "<LI><!-- <UL>" << QStringList{"LI", "!--"};
        // A tag name ends at a line break; the tab before ">" is not part of the name.
        QTest::newRow("name ends at CR LF, tab trimmed") << "<param\r\nname=a><LI\t>" << QStringList{"param", "LI"};
        QTest::newRow("no tags") << "just text" << QStringList{};
    }
    void tagBoundaries()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QCOMPARE(TagNames(text), names);
    }

    // FindTag matches "li" against "<LI>", so the search ignores case. In "ab<UL>cd<LI>", the '<'
    // of LI is the ninth character and its '>' the twelfth. The start of 9 and end of 13 show
    // positions counted from one, with the end just past the tag.
    void readerPositionsAndEnd()
    {
        THtmlReader reader;
        reader.SetText(QStringLiteral("ab<UL>cd<LI>"));
        QVERIFY(!reader.CurrentTag());
        QVERIFY(reader.FindTag({QStringLiteral("li")}));
        QCOMPARE(reader.CurrentTag()->GetStart(), 9);
        QCOMPARE(reader.CurrentTag()->GetEnd(), 13);
        QVERIFY(reader.AtEnd()); // the last tag ends the text
        // A failed search leaves the reader at the end with no tag, so that
        // searching again cannot find the same tag once more.
        reader.SetText(QStringLiteral("<UL>trailing text"));
        QVERIFY(reader.NextTag());
        QVERIFY(!reader.AtEnd());
        // The search from after "<UL>" meets no LI and leaves the reader at the end; the next
        // search then also finds no UL.
        QVERIFY(!reader.FindTag({QStringLiteral("LI")}));
        QVERIFY(reader.AtEnd());
        QVERIFY(!reader.CurrentTag());
        QVERIFY(!reader.FindTag({QStringLiteral("UL")}));
    }

    // Each expected string has the form name=value|LineBreaks|Blanks. Quotes stay part of the
    // value, and an attribute with no value has an empty one. In the CR LF row, a=1 records one
    // line break and two blanks, while the CR is not counted.
    void attributes_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QStringList>("attrs"); // name=value|lineBreaks|blanks
        QTest::newRow("double quotes kept") << "name=\"Name\" value=\"Foo\""
                                            << QStringList{"name=\"Name\"|0|1", "value=\"Foo\"|0|1"};
        QTest::newRow("single quotes kept, blanks inside") << "value='x y'" << QStringList{"value='x y'|0|1"};
        QTest::newRow("without value") << "checked  a=1" << QStringList{"checked=|0|2", "a=1|0|1"};
        QTest::newRow("closing quote ends the attribute") << "a=\"1\"b=\"2\"" << QStringList{"a=\"1\"|0|0", "b=\"2\"|0|1"};
        QTest::newRow("= inside quotes") << "a=\"x=y\"" << QStringList{"a=\"x=y\"|0|1"};
        QTest::newRow("line breaks counted, CR dropped")
            << "a=1\r\n  b=2 \n" << QStringList{"a=1|1|2", "b=2|0|1"};
        QTest::newRow("unclosed quote takes the rest") << "a=\"x y" << QStringList{"a=\"x y |0|0"};
        QTest::newRow("empty") << "  " << QStringList{};
    }
    void attributes()
    {
        QFETCH(QString, raw);
        QFETCH(QStringList, attrs);
        TAttrList list;
        list.SetRawText(raw);
        QStringList got;
        for (int i = 0; i < list.Count(); ++i) {
            const TAttrList::TAttr& a = list.At(i);
            // The two string arguments go through one arg call and the two counts through further
            // calls, which give the "|n|m" parts.
            got << QStringLiteral("%1=%2|%3|%4").arg(a.Name, a.Value).arg(a.LineBreaks).arg(a.Blanks);
        }
        QCOMPARE(got, attrs);
    }

    // Parse takes the whole tag text. The name keeps its case ("PARAM") and lookup by attribute
    // name ignores case. Values come back with their quotes, the "/" before ">" counts as a third
    // attribute, and an unknown name gives a null string. Setting a name of blanks only leaves
    // GetUpperName at "PARAM".
    void attributeLookupIgnoresCase()
    {
        IntfRef<IAttrListGuard> tag(new TAttrListGuard(1, 2));
        tag->Parse(QStringLiteral("<PARAM NAME=\"Local\" Value='a.html'/>"));
        QCOMPARE(tag->GetName(), QStringLiteral("PARAM"));
        QCOMPARE(tag->GetAttrs().GetValue(QStringLiteral("name")), QStringLiteral("\"Local\""));
        // The closing quote ends the value; the slash is an attribute of its own.
        QCOMPARE(tag->GetAttrs().GetValue(QStringLiteral("VALUE")), QStringLiteral("'a.html'"));
        QCOMPARE(tag->GetAttrs().Count(), 3);
        QCOMPARE(tag->GetAttrs().GetValue(QStringLiteral("missing")), QString());
        tag->SetName(QStringLiteral("  "));
        QCOMPARE(tag->GetUpperName(), QStringLiteral("PARAM"));
    }

    // entries is the expected index in Dump form, and error the expected EFileFormatError message,
    // empty for none. Rows cover several cases. Every OBJECT in an LI is its own entry, and an
    // OBJECT never closed gives none. Tags and param names may be in any case, and entities in
    // named, decimal and hex forms are decoded. Single quotes stay in a value.
    void readIndex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("entries");
        QTest::addColumn<QString>("error");
        const QString invalid = QString::fromUtf8(InvalidHhkText);
        QTest::newRow("entries with nested list")
            << Index(Entry("Motor", "motor.html") + "<UL>\n" + Entry("An", "motor.html#an") + Entry("Aus", "motor.html#aus")
                     + "</UL>\n" + Entry("Sensor", "sensor.html"))
            << "Motor>motor.html(An>motor.html#an Aus>motor.html#aus) Sensor>sensor.html" << "";
        QTest::newRow("two objects in one LI: two entries")
            << Index("<LI><OBJECT><param name=Name value=a><param name=Local value=a.html></OBJECT>"
                     "<OBJECT><param name=Name value=b></OBJECT>")
            << "a>a.html b>" << "";
        QTest::newRow("LI without /OBJECT gives no entry")
            << Index("<LI><OBJECT><param name=Name value=lost>" + Entry("kept", "k.html")) << "kept>k.html" << "";
        QTest::newRow("tags and param names in any case, unquoted")
            << Index("<li><object><PARAM NAME=name VALUE=x><param name=LOCAL value=x.html></object>")
            << "x>x.html" << "";
        QTest::newRow("entities decoded in values")
            << Index(Entry("operator&lt;&lt; &amp; M&ouml;&#116;or&#x21;", "a.html?x=1&amp;y=2"))
            << "operator<< & Mötor!>a.html?x=1&y=2" << "";
        QTest::newRow("single quotes stay") << Index("<LI><OBJECT><param name=Name value='x'></OBJECT>") << "'x'>" << "";
        QTest::newRow("UL in a comment is no list")
            << "<!-- <UL> -->" + Index(Entry("a", "a.html")) << "a>a.html" << "";
        // These four rows are format errors: a Local without a Name, an empty Name, and a nested
        // list opened where no entry can own it. Text with no list, or no text at all, gives an
        // empty index without error.
        QTest::newRow("Local without Name") << Index("<LI><OBJECT><param name=Local value=a.html></OBJECT>") << ""
                                            << invalid;
        QTest::newRow("empty Name") << Index(Entry("", "a.html")) << "" << invalid;
        QTest::newRow("nested UL after PARAM")
            << Index("<LI><OBJECT><param name=Name value=a></OBJECT><param name=Local value=x><UL>" + Entry("b", "b")
                     + "</UL>")
            << "" << invalid;
        QTest::newRow("nested UL before any entry") << Index("<LI><UL>" + Entry("b", "b") + "</UL>") << "" << invalid;
        QTest::newRow("no list") << "<HTML><BODY>nothing</BODY></HTML>" << "" << "";
        QTest::newRow("empty text") << "" << "" << "";
        // Cut-off files: every one ends, with the entries read so far.
        QTest::newRow("truncated after an entry, text follows")
            << "<UL>" + Entry("a", "a.html") + "trailing text" << "a>a.html" << "";
        QTest::newRow("truncated in a nested list")
            << "<UL>" + Entry("a", "a.html") + "<UL>" + Entry("b", "b.html") + "more" << "a>a.html(b>b.html)" << "";
        QTest::newRow("truncated inside a tag")
            << "<UL>" + Entry("a", "a.html") + "<LI><OBJECT><param name=\"Name\" value=\"b" << "a>a.html" << "";
        QTest::newRow("truncated after LI") << "<UL><LI> x" << "" << "";
    }
    void readIndex()
    {
        QFETCH(QString, text);
        QFETCH(QString, entries);
        QFETCH(QString, error);
        THhkReader reader;
        // When no error is expected the helper's result is compared with "<kein Fehler>". After a
        // failed load the dump is empty, as reloadReplacesEntries also shows.
        QCOMPARE(ErrorOf<EFileFormatError>([&] { reader.LoadFromText(text); }),
                 error.isEmpty() ? QStringLiteral("<kein Fehler>") : error);
        QCOMPARE(Dump(reader), entries);
    }

    void reloadReplacesEntries()
    {
        THhkReader reader;
        reader.LoadFromText(Index(Entry("a", "a.html")));
        QCOMPARE(reader.Count(), 1);
        // The failing second load does not keep the first load's entry: afterwards the index is
        // empty.
        QVERIFY_THROWS_EXCEPTION(EFileFormatError, reader.LoadFromText(Index(Entry("", "b.html"))));
        QCOMPARE(reader.Count(), 0);
    }

    // Each of the 200000 repetitions opens a UL that is never closed, so each entry sits one level
    // below the one before it.
    void deepNestingNeedsNoStack()
    {
        // Deep enough to overflow the stack if lists were read, searched or
        // freed recursively.
        const int depth = 200000;
        QString text;
        for (int i = 0; i < depth; ++i)
            text += QStringLiteral("<UL><LI><OBJECT><param name=Name value=n></OBJECT>");
        THhkReader reader;
        reader.LoadFromText(text);
        const THhkItem* deepest = reader.Item(0);
        int levels = 1;
        // The depth is counted with a loop, so this check itself needs no deep stack.
        while (deepest->Count() > 0) {
            deepest = deepest->Item(0);
            ++levels;
        }
        QCOMPARE(levels, depth);
        // A recursive search finds every "n", one per level. The qualified name "n::n::n" finds
        // the entry three levels down, counted from the top.
        QCOMPARE(reader.Find(QStringLiteral("n"), true, true).Count(), depth);
        QCOMPARE(reader.Find(QStringLiteral("n::n::n"), true, true).Item(0), reader.Item(0)->Item(0)->Item(0));
    }

    // Inputs that a careless scan would read over and over again: each
    // finishes in one pass (a quadratic scan would not end in hours).
    void hugeInputsStayLinear_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tags");
        const int n = 500000;
        QTest::newRow("processing instructions never closed") << QStringLiteral("<?a>").repeated(n) << n;
        QTest::newRow("comment never closed") << QStringLiteral("<UL><!--") + QStringLiteral("<LI>").repeated(n) << 2;
        QTest::newRow("quote never closed") << QStringLiteral("<UL><p a='") + QStringLiteral("<LI>").repeated(n) << 2;
        QTest::newRow("ampersands in a value")
            << QStringLiteral("<UL><LI><OBJECT><param name=Name value=\"") + QStringLiteral("&").repeated(4 * n)
                   + QStringLiteral("\"></OBJECT>")
            << 5;
    }
    void hugeInputsStayLinear()
    {
        QFETCH(QString, text);
        QFETCH(int, tags);
        QCOMPARE(TagNames(text).size(), tags);
        THhkReader reader;
        // Loading only has to return; the entries it builds are not checked.
        reader.LoadFromText(text);
    }

    // The index built in find has Motor, MOTOR and Ärger at the top. Under Ärger is Wait, and
    // under Wait is deep. Then comes A::B with its own Wait beneath it.
    void find_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("any case: both, in order") << "motor" << false << false << QStringList{"1.html", "2.html"};
        QTest::newRow("exact case") << "MOTOR" << true << false << QStringList{"2.html"};
        QTest::newRow("umlauts ignore case") << "ÄRGER" << false << false << QStringList{"3.html"};
        QTest::newRow("nested not found at top level") << "Wait" << false << false << QStringList{};
        // Recursive search finds both Wait entries, in index order. A qualified name must start at
        // the top level, so "Wait::deep" finds nothing; case-sensitive search also rejects "wait"
        // for "Wait".
        QTest::newRow("nested by own name") << "Wait" << false << true << QStringList{"w.html", "w2.html"};
        QTest::newRow("nested by qualified name") << "Ärger::wait" << false << true << QStringList{"w.html"};
        QTest::newRow("three levels") << "ärger::Wait::deep" << false << true << QStringList{"d.html"};
        QTest::newRow("qualified name, exact case") << "Ärger::wait" << true << true << QStringList{};
        QTest::newRow("a name of its own may hold ::") << "A::B" << false << true << QStringList{"ab.html"};
        QTest::newRow("part of a qualified name") << "Wait::deep" << false << true << QStringList{};
    }
    void find()
    {
        QFETCH(QString, keyword);
        QFETCH(bool, caseSensitive);
        QFETCH(bool, recursive);
        QFETCH(QStringList, pages);
        THhkReader reader;
        reader.LoadFromText(Index(Entry("Motor", "1.html") + Entry("MOTOR", "2.html") + Entry("Ärger", "3.html")
                                  + "<UL>" + Entry("Wait", "w.html") + "<UL>" + Entry("deep", "d.html") + "</UL>"
                                  + "</UL>" + Entry("A::B", "ab.html") + "<UL>" + Entry("Wait", "w2.html")
                                  + "</UL>"));
        // found holds entries of the reader's own tree, so their Local values can be read after
        // the search.
        const THhkList found = reader.Find(keyword, caseSensitive, recursive);
        QStringList got;
        for (int i = 0; i < found.Count(); ++i)
            got << found.Item(i)->Local();
        QCOMPARE(got, pages);
    }

    // Bytes that are not UTF-8 and carry no mark are read as Windows-1252, as the first row's
    // expected text shows. A UTF-8 or UTF-16 mark selects that encoding.
    void fileEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        const QByteArray head = "<UL><LI><OBJECT><param name=Name value=\"";
        const QByteArray tail = "\"></OBJECT></UL>";
        QTest::newRow("Windows-1252") << head + "M\xF6tor \x80" + tail << "Mötor €";
        QTest::newRow("UTF-8") << head + "M\xC3\xB6tor" + tail << "Mötor";
        QTest::newRow("UTF-8 with mark") << "\xEF\xBB\xBF" + head + "M\xC3\xB6tor" + tail << "Mötor";
        // head and tail are ASCII, so their byte counts equal their character counts. "Mötor" is 5
        // characters, and each UTF-16 unit takes 2 bytes, hence (head + 5 + tail) * 2 bytes after
        // the mark.
        QTest::newRow("UTF-16 LE with mark")
            << QByteArray("\xFF\xFE")
                   + QByteArray(reinterpret_cast<const char*>(QString::fromUtf8(head + "M\xC3\xB6tor" + tail).utf16()),
                                (head.size() + 5 + tail.size()) * 2)
            << "Mötor";
    }
    void fileEncodings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        WriteText(dir.filePath(QStringLiteral("index.hhk")), bytes);
        THhkReader reader;
        reader.LoadFromFile(dir.filePath(QStringLiteral("index.hhk")));
        // The entry has no Local, so its dump ends in ">".
        QCOMPARE(Dump(reader), expected + QLatin1Char('>'));
    }

    void missingIndexFileRaises()
    {
        THhkReader reader;
        // The missing file raises EOSError, not a format error.
        QVERIFY_THROWS_EXCEPTION(EOSError, reader.LoadFromFile(m_settings.filePath(QStringLiteral("none.hhk"))));
    }

    // index is written as index.hhk, with "" meaning no index file at all. files are extra empty
    // pages created in the folder. page is the expected result relative to the folder.
    void helpPage_data()
    {
        QTest::addColumn<QString>("index"); // "" = no index.hhk
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("error");
        const QString index = Index(Entry("Motor", "motor.html#an") + Entry("MOTOR", "other.html") + "<UL>"
                                    + Entry("Wait", "wait.html") + "</UL>");
        // The first entry matching in any case wins. A name found only in a nested list falls back
        // to the page "<keyword>_8h.html" when that file exists, and otherwise to annotated.html.
        // An empty keyword gives annotated.html even with a malformed index, and no error is
        // raised.
        QTest::newRow("keyword in the index, any case")
            << index << QStringList{} << "motor" << "" << "motor.html#an" << "";
        QTest::newRow("nested entry: header page")
            << index << QStringList{"Wait_8h.html"} << "Wait" << "" << "Wait_8h.html" << "";
        QTest::newRow("no index: header page")
            << "" << QStringList{"Motor_8h.html"} << "Motor" << "" << "Motor_8h.html" << "";
        QTest::newRow("no index, no header page") << "" << QStringList{} << "Motor" << "" << "annotated.html" << "";
        QTest::newRow("empty keyword") << index << QStringList{"_8h.html"} << "" << "" << "annotated.html" << "";
        QTest::newRow("malformed index") << Index(Entry("", "x.html")) << QStringList{} << "x" << "" << ""
                                         << QString::fromUtf8(InvalidHhkText);
        QTest::newRow("malformed index, empty keyword")
            << Index(Entry("", "x.html")) << QStringList{} << "" << "" << "annotated.html" << "";

        // The same command in two libraries, each listing its own under its entry.
        const QString libraries =
            Index(Entry("OnFwd", "nqc.html#OnFwd") + Entry("OnFwd", "nxc.html#OnFwd") + Entry("StrCat", "nxc.html#StrCat")
                  + Entry("strcat", "more.html#strcat") + Entry("NQC", "rcx.html") + "<UL>"
                  + Entry("OnFwd", "nqc.html#OnFwd") + "</UL>" + Entry("NXC", "nxt.html") + "<UL>"
                  + Entry("OnFwd", "nxc.html#OnFwd") + Entry("StrCat", "nxc.html#StrCat")
                  + Entry("strcat", "more.html#strcat") + "</UL>");
        // Each row checks how the section chooses among duplicate names. Without a section the
        // first top-level entry wins. With a section, the entry under the top-level entry of that
        // name is used. If the section lacks the word, or the section is unknown, the top level is
        // used. An entry in exact case beats one that matches only in another case.
        QTest::newRow("no section: the first") << libraries << QStringList{} << "OnFwd" << "" << "nqc.html#OnFwd" << "";
        QTest::newRow("the section's command") << libraries << QStringList{} << "OnFwd" << "NXC" << "nxc.html#OnFwd"
                                               << "";
        QTest::newRow("section lacks the word: top level")
            << libraries << QStringList{} << "StrCat" << "NQC" << "nxc.html#StrCat" << "";
        QTest::newRow("unknown section") << libraries << QStringList{} << "OnFwd" << "vizo" << "nqc.html#OnFwd" << "";
        QTest::newRow("exact case wins") << libraries << QStringList{} << "strcat" << "" << "more.html#strcat" << "";
        QTest::newRow("exact case wins in the section")
            << libraries << QStringList{} << "strcat" << "NXC" << "more.html#strcat" << "";
        QTest::newRow("no exact case: the first") << libraries << QStringList{} << "STRCAT" << "NXC"
                                                  << "nxc.html#StrCat" << "";
        QTest::newRow("the section itself") << libraries << QStringList{} << "NXC" << "NXC" << "nxt.html" << "";
        // An index from elsewhere opens nothing outside the help folder.
        const QString outside = Index(Entry("Motor", "../../../etc/passwd") + Entry("Motor", "/etc/passwd")
                                      + Entry("Motor", "file:///etc/passwd") + Entry("Motor", "a/../../x.html")
                                      + Entry("Motor", "sub/../motor.html#an"));
        // Entries that climb out of the folder, absolute paths and file URLs are skipped.
        // "sub/../motor.html#an" stays inside the folder and is returned as written.
        QTest::newRow("entries outside are passed over")
            << outside << QStringList{} << "Motor" << "" << "sub/../motor.html#an" << "";
        QTest::newRow("only entries outside")
            << Index(Entry("Motor", "../motor.html")) << QStringList{} << "Motor" << "" << "annotated.html" << "";
    }
    void helpPage()
    {
        QFETCH(QString, index);
        QFETCH(QStringList, files);
        QFETCH(QString, keyword);
        QFETCH(QString, section);
        QFETCH(QString, page);
        QFETCH(QString, error);
        QTemporaryDir dir;
        // With an empty index column no index.hhk exists, so HelpPage has only header pages and
        // annotated.html to choose from.
        if (!index.isEmpty())
            WriteText(dir.filePath(QStringLiteral("index.hhk")), index.toUtf8());
        for (const QString& f : files)
            WriteText(dir.filePath(f), "<html></html>");
        QString got;
        QCOMPARE(ErrorOf<EVeltoraError>([&] { got = THelpServices::HelpPage(dir.path(), keyword, section); }),
                 error.isEmpty() ? QStringLiteral("<kein Fehler>") : error);
        QCOMPARE(got, page);
    }

    void helpOpensWebPageOrDocument()
    {
        QTemporaryDir dir;
        // The blank in "my root" checks that the URL given to the page manager is fully encoded.
        // The index's backslash path must resolve to sub/motor.html.
        const QString root = dir.filePath(QStringLiteral("my root"));
        WriteText(root + QStringLiteral("/help/index.hhk"), Index(Entry("Motor", "sub\\motor.html#an")).toUtf8());
        WriteText(root + QStringLiteral("/help/sub/motor.html"), "<html></html>");
        TIDEOptions options;
        // The services get root/bin, and help is expected in root/help next to it.
        TIDEServices services(root + QStringLiteral("/bin"), &options, m_settings.path());
        THelpServices help(&services);
        services.SetHelpServices(&help);
        SetIDEServices(&services);
        QList<QUrl> documents;
        // Replaces the system's document opener, so opened documents are recorded and nothing is
        // launched.
        SetHelpDocumentOpener([&](const QUrl& url) { documents << url; });

        // With a page manager: one web page, found again by its caption.
        TPagesWindow window;
        services.SetMainWindow(&window);
        // The page manager is asked once, with caption "Hilfe" and reuse set. Because it reports
        // no page shown, the document opener also gets the page, anchor kept as the fragment.
        ShowProgramHelp(QStringLiteral("motor"));
        const QUrl expected = QUrl::fromLocalFile(root + QStringLiteral("/help/sub/motor.html"));
        QCOMPARE(window.pages.opened,
                 QStringList{QStringLiteral("Hilfe|%1#an|1").arg(expected.toString(QUrl::FullyEncoded))});
        // The page manager showed none: the document opener gets the page.
        QCOMPARE(documents.size(), 1);
        QCOMPARE(documents.value(0).toLocalFile(), expected.toLocalFile());
        QCOMPARE(documents.value(0).fragment(), QStringLiteral("an"));

        // No page manager at all.
        services.SetMainWindow(nullptr);
        // Without a main window, the keyword "X", which has no entry, still gets help:
        // annotated.html goes to the document opener and the call reports true.
        QVERIFY(services.GetHelpServices()->DoxygenHelp(root + QStringLiteral("/help"), QStringLiteral("X"), QString(),
                                                        QString()));
        QCOMPARE(documents.size(), 2);
        QCOMPARE(documents.value(1).toLocalFile(), root + QStringLiteral("/help/annotated.html"));

        // Both globals point at objects local to this test, so they are cleared before it returns.
        SetHelpDocumentOpener(nullptr);
        SetIDEServices(nullptr);
    }

    void programHelpSetIsConsistent()
    {
        // The help set of the installation: every entry of the index leads
        // to a page that exists and, with "#", to an anchor of that page; a
        // library's command is found without its section too; the help
        // links of the welcome page name keywords of the index.
        const QString root = QStringLiteral(VELTORA_TEST_DATA "/../../dist/root");
        const QString help = root + QStringLiteral("/help");
        THhkReader reader;
        reader.LoadFromFile(help + QStringLiteral("/index.hhk"));
        // More than ten top-level entries are required, and each listed keyword must be found at
        // the top level in any case.
        QVERIFY(reader.Count() > 10);
        for (const QString& keyword : {QStringLiteral("vizo"), QStringLiteral("DuriVedov"), QStringLiteral("RCX"),
                                       QStringLiteral("NXT"), QStringLiteral("Projekt"), QStringLiteral("Kompilieren"),
                                       QStringLiteral("Übertragen")})
            QVERIFY2(reader.Find(keyword, false, false).Count() > 0, qPrintable(keyword));
        // annotated.html starts with an empty set of anchors. It therefore counts as an existing
        // page without being read, and any "#" pointing into it fails.
        QHash<QString, QSet<QString>> anchors{{QStringLiteral("annotated.html"), {}}};
        // Each page is read once and its anchor names cached; nullptr means the file does not
        // exist.
        auto anchorsOf = [&](const QString& page) -> const QSet<QString>* {
            if (!anchors.contains(page)) {
                if (!QFileInfo(help + QLatin1Char('/') + page).isFile())
                    return nullptr;
                THtmlReader html;
                html.SetText(QString::fromUtf8(ReadFileBytes(help + QLatin1Char('/') + page)));
                QSet<QString>& names = anchors[page];
                while (html.NextTag() && html.FindTag({QStringLiteral("A")}))
                    names.insert(StripQuotes(html.CurrentTag()->GetAttrs().GetValue(QStringLiteral("name"))));
            }
            return &anchors[page];
        };
        const QStringList libraries = {QStringLiteral("vizo"), QStringLiteral("DuriVedov"), QStringLiteral("NQC"),
                                       QStringLiteral("NXC")};
        // The tree is walked with an explicit list of lists, so no recursion is used; each item is
        // pushed as the list of its sub-entries.
        QList<const THhkList*> lists = {&reader};
        int commands = 0;
        while (!lists.isEmpty()) {
            const THhkList* list = lists.takeLast();
            for (int i = 0; i < list->Count(); ++i) {
                const THhkItem* item = list->Item(i);
                const QString local = item->Local();
                const QString page = local.section(QLatin1Char('#'), 0, 0);
                const QSet<QString>* names = anchorsOf(page);
                QVERIFY2(names, qPrintable(item->QualifiedName() + QStringLiteral(": ") + local));
                if (local.contains(QLatin1Char('#')))
                    QVERIFY2(names->contains(local.section(QLatin1Char('#'), 1)),
                             qPrintable(item->QualifiedName() + QStringLiteral(": ") + local));
                // An entry directly under a library's top-level entry counts as a library command.
                // It must also be found at the top level, in exact case, so F1 finds it without a
                // section.
                if (item->Parent() && libraries.contains(item->Parent()->Name())) {
                    ++commands;
                    QVERIFY2(reader.Find(item->Name(), true, false).Count() > 0, qPrintable(item->QualifiedName()));
                }
                lists << item;
            }
        }
        QVERIFY(commands > 300);
        const QString welcome = QString::fromUtf8(ReadFileBytes(root + QStringLiteral("/bin/web/index.html")));
        static const QRegularExpression link(QStringLiteral("\"veltora://help/([^\"]+)\""));
        int links = 0;
        for (const QRegularExpressionMatch& m : link.globalMatch(welcome)) {
            ++links;
            QVERIFY2(reader.Find(m.captured(1), true, false).Count() > 0, qPrintable(m.captured(1)));
        }
        QCOMPARE(links, 4);
    }
};

QTEST_GUILESS_MAIN(TestHelpIndex)
#include "tst_helpindex.moc"
