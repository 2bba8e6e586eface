// Board sets read from sets.xml: the grammar with its defaults, includes
// resolved while reading, the lookups, the current set with its events,
// bad files, and the avrdude argument texts split into arguments.

#include "../common/TestHelpers.h"

#include "Utils/Exceptions.h"
#include "Personalities/Avr/Core/AvrBoardSets.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using AvrBoardSets::TFileList;

namespace {

// A Boolean as "1" or "0" for the dumps.
QString Flag(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// The file names in list order, joined by spaces, each marked "(nc)" when not cacheable.
QString DumpFiles(const TFileList& files)
{
    QStringList out;
    for (int i = 0; i < files.Count(); ++i)
        out << files.Items(i).Name + (files.Items(i).Cacheable ? QString() : QStringLiteral("(nc)"));
    return out.join(QLatin1Char(' '));
}

// Everything the list holds, as text.
QStringList Dump(const TBoardSetList& list)
{
    QStringList out;
    out << QStringLiteral("identify=") + list.IdentifyCmd();
    for (int i = 0; i < list.BoardCount(); ++i) {
        const TBoard* b = list.Boards(i);
        // Clock goes through its own arg call and fills %8 after the seven texts of the first
        // call.
        out << QStringLiteral("board %1 id=%2 mmcu=%3 fuse=%4 extra=%5 slave=%6 overwrite=[%7] clock=%8")
                   .arg(b->Name, b->Id, b->Mmcu, b->Fuse, b->Extra, Flag(b->SlaveBoard), b->AvrdudeOverwrite)
                   .arg(b->Clock);
    }
    for (int i = 0; i < list.FileSetCount(); ++i)
        out << QStringLiteral("fileset %1: %2").arg(list.FileSets(i)->Name(), DumpFiles(*list.FileSets(i)));
    for (int i = 0; i < list.SetCount(); ++i) {
        const TBoardSet* s = list.Sets(i);
        out << QStringLiteral("set %1 board=%2 active=%3 comment=%4: %5")
                   .arg(s->Name(), s->Board()->Name, Flag(s->Active()), s->Comment(), DumpFiles(s->Files()));
    }
    // "-" stands for no default set.
    out << QStringLiteral("default=") + (list.DefaultSet() ? list.DefaultSet()->Name() : QStringLiteral("-"));
    return out;
}

QString SetNames(const TBoardSetList& list)
{
    QStringList names;
    for (int i = 0; i < list.SetCount(); ++i)
        names << list.Sets(i)->Name();
    return names.join(QLatin1Char(','));
}

// The boards block that Sets puts in front of every body: atmega32 with only name and id, so it
// shows every default, and atmega128 with its own mmcu and a false "slaveboad", the attribute name
// the reader uses.
const QByteArray Boards = R"(<boards>
    <board name="atmega32" id="0x1e9502"/>
    <board name="atmega128" id="0x1E9702" mmcu="atmega128" slaveboad="false"/>
  </boards>
)";

// The body comes after the boards, so sets in it can name either board.
QByteArray Sets(const QByteArray& body)
{
    return "<?xml version=\"1.0\"?>\n<sets>\n  " + Boards + "  " + body + "\n</sets>\n";
}

} // namespace

class TestBoardSets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readsTheWholeGrammar();
    void badFiles_data();
    void badFiles();
    void booleans_data();
    void booleans();
    void lookups();
    void setForBoard_data();
    void setForBoard();
    void currentSetAndReload();
    void addSourceFiles();
    void repeatedIncludes_data();
    void repeatedIncludes();
    void splitArguments_data();
    void splitArguments();
    void boardArguments();

private:
    // m_settings is an empty folder the settings variable points at, so no test reads or writes
    // real settings; m_dir takes the sets file of the grammar test.
    QTemporaryDir m_settings;
    QTemporaryDir m_dir;
};

void TestBoardSets::initTestCase()
{
    QVERIFY(m_settings.isValid() && m_dir.isValid());
    // Set before any test builds a list, so every list sees this folder.
    qputenv("VELTORA_SETTINGS_DIR", m_settings.path().toUtf8());
}

void TestBoardSets::readsTheWholeGrammar()
{
    // Element names in any case, unknown children ignored, includes expanded
    // when the including element is read.
    const QString file = m_dir.filePath(QStringLiteral("sets.xml"));
    // The root element's name does not matter. The expected dump shows the defaults and rules:
    // mmcu defaults to the board's name, slave to true and clock to 16000000. Blanks around the
    // overwrite and clock texts are trimmed, "\" in file names becomes "/", and the cacheable
    // value and include or board names match in any case. A file element with neither name nor
    // include adds nothing.
    WriteText(file, R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<Whatever identifycmd="-P %port% -c %programmer% -p m32">
  <Boards>
    <BOARD name="atmega32" id="0x1e9502" fuse="-U hfuse:w:0xc9:m" extra="-B 10"
           avrdudeoverwrite="  -P %port% -p %name%  "/>
    <board name="atmega128" id="0x1E9702" mmcu="atmega128" slaveboad="0" clock=" 8000000 "/>
    <other name="ignored" id="0x000000"/>
  </Boards>
  <fileset name="base">
    <file name="src\Timer.cc"/>
    <file name="src/Motor.cc" cacheable="FALSE"/>
    <file/>
    <note name="ignored.cc"/>
  </fileset>
  <FileSet name="lcd">
    <File include="BASE"/>
    <file name="src/Lcd.cc"/>
  </FileSet>
  <unknown/>
  <set name="RazuzIvoze" board="ATMEGA32" default="true" comment="Schulboard">
    <file include="lcd"/>
    <file name="src/Main.cc"/>
    <file include="base" name="both.cc"/>
  </set>
  <Set name="Mega" board="atmega128" active="false" default="True"/>
  <set name="Spare" board="atmega32" default="false"/>
</Whatever>
)");
    TBoardSetList list;
    list.LoadFromFile(file);
    // The file element with both include and name lists only the included files: "both.cc" appears
    // nowhere.
    const QStringList expected = {
        QStringLiteral("identify=-P %port% -c %programmer% -p m32"),
        QStringLiteral("board atmega32 id=0x1e9502 mmcu=atmega32 fuse=-U hfuse:w:0xc9:m extra=-B 10 slave=1 "
                       "overwrite=[-P %port% -p %name%] clock=16000000"),
        QStringLiteral("board atmega128 id=0x1E9702 mmcu=atmega128 fuse= extra= slave=0 overwrite=[] clock=8000000"),
        QStringLiteral("fileset base: src/Timer.cc src/Motor.cc(nc)"),
        QStringLiteral("fileset lcd: src/Timer.cc src/Motor.cc(nc) src/Lcd.cc"),
        // "base" a second time adds nothing: each file once, at its first place.
        QStringLiteral("set RazuzIvoze board=atmega32 active=1 comment=Schulboard: "
                       "src/Timer.cc src/Motor.cc(nc) src/Lcd.cc src/Main.cc"),
        QStringLiteral("set Mega board=atmega128 active=0 comment=: "),
        QStringLiteral("set Spare board=atmega32 active=1 comment=: "),
        // The later of two default sets wins, inactive or not.
        QStringLiteral("default=Mega"),
    };
    QCOMPARE(Dump(list), expected);
    // The set knows its list, and its board is the same object as the list's first board, not a
    // copy.
    QCOMPARE(list.Sets(0)->Owner(), &list);
    QCOMPARE(list.Sets(0)->Board(), list.Boards(0));
    // The placeholders in identifycmd are replaced by port and programmer, and the result is split
    // into separate arguments.
    QCOMPARE(list.IdentifyArguments(QStringLiteral("usb"), QStringLiteral("avr910")),
             (QStringList{"-P", "usb", "-c", "avr910", "-p", "m32"}));
}

void TestBoardSets::badFiles_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("error");
    // What stays listed: only what was read completely before the error.
    QTest::addColumn<QString>("sets");
    QTest::addColumn<QString>("defaultSet");

    // The boards element is never closed, so the XML is not well-formed.
    QTest::newRow("not XML") << QByteArray("<sets><boards></sets>")
        << "Die Datei \"sets.xml\" ist kein gültiges XML" << "" << "-";
    QTest::newRow("empty file") << QByteArray() << "Die Datei \"sets.xml\" ist kein gültiges XML" << "" << "-";
    // Reading goes in document order: when this set is read, no board is known yet.
    QTest::newRow("set before boards") << QByteArray(R"(<sets><set name="A" board="atmega32"/>)" + Boards + "</sets>")
        << "Unbekanntes board \"atmega32\" in der Datei sets.xml" << "" << "-";
    // Set A was complete before B failed and stays. B's default attribute was never taken over, so
    // no default remains.
    QTest::newRow("unknown board") << Sets(R"(<set name="A" board="atmega32"/><set name="B" board="atmega8" default="true"/>)")
        << "Unbekanntes board \"atmega8\" in der Datei sets.xml" << "A" << "-";
    QTest::newRow("board without id") << QByteArray(R"(<sets><boards><board name="m8"/></boards></sets>)")
        << "Es fehlt das XML Attribut \"id\"" << "" << "-";
    // A name of blanks counts as a missing name.
    QTest::newRow("board with blank name") << QByteArray(R"(<sets><boards><board name=" " id="0x1e9307"/></boards></sets>)")
        << "Es fehlt das XML Attribut \"name\"" << "" << "-";
    // Unlike element names, attribute names must match exactly, so "Name" is not "name".
    QTest::newRow("attribute names are exact") << Sets(R"(<set Name="A" board="atmega32"/>)")
        << "Es fehlt das XML Attribut \"name\"" << "" << "-";
    QTest::newRow("set without board") << Sets(R"(<set name="A"/>)")
        << "Es fehlt das XML Attribut \"board\"" << "" << "-";
    QTest::newRow("fileset without name") << Sets(R"(<fileset><file name="a.cc"/></fileset>)")
        << "Es fehlt das XML Attribut \"name\"" << "" << "-";
    // An empty name attribute is an error, while a file element without name and include is
    // skipped.
    QTest::newRow("file with empty name") << Sets(R"(<set name="A" board="atmega32"><file name=""/></set>)")
        << "Es fehlt das XML Attribut \"name\"" << "" << "-";
    // An include must name a fileset defined earlier. Set A was not yet complete, so it is not
    // kept either.
    QTest::newRow("include not defined before") << Sets(R"(<set name="A" board="atmega32" default="1"><file include="lib"/></set><fileset name="lib"/>)")
        << "Unbekanntes fileset \"lib\" in der Datei sets.xml" << "" << "-";
    // A fileset is not known by its name until it has been read completely, so it cannot include
    // itself.
    QTest::newRow("fileset includes itself") << Sets(R"(<fileset name="lib"><file include="lib"/></fileset>)")
        << "Unbekanntes fileset \"lib\" in der Datei sets.xml" << "" << "-";
    // Set names are compared without case. The first "A" stays listed and stays the default.
    QTest::newRow("duplicate set name") << Sets(R"(<set name="A" board="atmega32" default="true"/><set name="a" board="atmega128" default="true"/>)")
        << "Das set \"a\" ist in der Datei sets.xml doppelt vorhanden" << "A" << "A";
    QTest::newRow("bad Boolean") << Sets(R"(<set name="A" board="atmega32" active="ja"/>)")
        << "Das XML Attribut \"active\" hat den Wert \"ja\"; erlaubt sind true, false oder eine Zahl." << "" << "-";
    QTest::newRow("bad Boolean in a board") << QByteArray(R"(<sets><boards><board name="m8" id="0x1e9307" slaveboad="yes"/></boards></sets>)")
        << "Das XML Attribut \"slaveboad\" hat den Wert \"yes\"; erlaubt sind true, false oder eine Zahl." << "" << "-";
    // The clock must be a whole number of hertz; unit suffixes are refused.
    QTest::newRow("clock not in hertz") << QByteArray(R"(<sets><boards><board name="m8" id="0x1e9307" clock="16MHz"/></boards></sets>)")
        << "Das XML Attribut \"clock\" des Boards \"m8\" hat den Wert \"16MHz\"; erwartet ist der Takt in Hertz" << "" << "-";
    QTest::newRow("clock zero") << QByteArray(R"(<sets><boards><board name="m8" id="0x1e9307" clock="0"/></boards></sets>)")
        << "Das XML Attribut \"clock\" des Boards \"m8\" hat den Wert \"0\"" << "" << "-";
}

void TestBoardSets::badFiles()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, error);
    QFETCH(QString, sets);
    QFETCH(QString, defaultSet);

    TBoardSetList list;
    int listChanged = 0;
    // Counts the list-changed events of one load, which must be exactly one even when the load
    // fails.
    list.SetOnListChanged(TNotifyEvent(this, [&](TNonIntfObject*) { ++listChanged; }));
    // ErrorOf catches the given error type from the call and yields its message for comparison.
    const QString message = ErrorOf<EVeltoraError>([&] { list.LoadFromData(xml, QStringLiteral("sets.xml")); });
    QVERIFY2(message.startsWith(error), qPrintable(message));
    QCOMPARE(listChanged, 1);
    QCOMPARE(SetNames(list), sets);
    QCOMPARE(list.DefaultSet() ? list.DefaultSet()->Name() : QStringLiteral("-"), defaultSet);
    // A set whose board could not be found never stays listed.
    for (int i = 0; i < list.SetCount(); ++i)
        QVERIFY(list.Sets(i)->Board());

    // The list stays usable.
    list.LoadFromData(Sets(R"(<set name="Ok" board="atmega128"/>)"), QStringLiteral("sets.xml"));
    QCOMPARE(SetNames(list), QStringLiteral("Ok"));
}

void TestBoardSets::booleans_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("valid");

    // Words match in any case and with blanks around them. Any number counts, with 0 and 0.0 false
    // and every other number true, decimals with a point included. An empty value, "yes", "nan"
    // and a decimal comma are refused.
    QTest::newRow("TRUE") << "TRUE" << true << true;
    QTest::newRow("fAlSe") << "fAlSe" << false << true;
    QTest::newRow("blanks around") << " true " << true << true;
    QTest::newRow("0") << "0" << false << true;
    QTest::newRow("-1") << "-1" << true << true;
    QTest::newRow("0.0") << "0.0" << false << true;
    QTest::newRow("2.5") << "2.5" << true << true;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("yes") << "yes" << false << false;
    QTest::newRow("nan") << "nan" << false << false;
    QTest::newRow("1,5") << "1,5" << false << false;
}

void TestBoardSets::booleans()
{
    QFETCH(QString, value);
    QFETCH(bool, result);
    QFETCH(bool, valid);

    TBoardSetList list;
    const QByteArray xml = Sets(R"(<set name="A" board="atmega32" active=")" + value.toUtf8() + R"("/>)");
    // A bad value raises the file-format error in particular; for valid values the message must be
    // the no-error text.
    const QString message = ErrorOf<EFileFormatError>([&] { list.LoadFromData(xml, QStringLiteral("sets.xml")); });
    if (!valid) {
        QCOMPARE(message, QStringLiteral("Das XML Attribut \"active\" hat den Wert \"%1\"; erlaubt sind true, "
                                         "false oder eine Zahl.").arg(value));
        return;
    }
    QCOMPARE(message, QStringLiteral("<kein Fehler>"));
    QCOMPARE(list.Sets(0)->Active(), result);
}

void TestBoardSets::lookups()
{
    TBoardSetList list;
    list.LoadFromData(Sets(R"(<fileset name="Lib"/><set name="Inactive" board="atmega32" active="false"/>)"),
                      QStringLiteral("sets.xml"));
    // Signatures match whatever the case of their hexadecimal digits.
    QCOMPARE(list.FindBoardById(QStringLiteral("0x1E9502")), list.Boards(0));
    QCOMPARE(list.FindBoardById(QStringLiteral("0x1e9702")), list.Boards(1));
    QCOMPARE(list.FindBoardById(QStringLiteral("0x1e9307")), nullptr);
    // Board, fileset and set names are all looked up without regard to case.
    QCOMPARE(list.FindBoard(QStringLiteral("ATmega128")), list.Boards(1));
    QCOMPARE(ErrorOf<EVeltoraError>([&] { list.FindBoard(QStringLiteral("atmega8")); }),
             QStringLiteral("Unbekanntes board \"atmega8\" in der Datei sets.xml"));
    QCOMPARE(list.FindFileSet(QStringLiteral("LIB")), list.FileSets(0));
    QCOMPARE(ErrorOf<EVeltoraError>([&] { list.FindFileSet(QStringLiteral("none")); }),
             QStringLiteral("Unbekanntes fileset \"none\" in der Datei sets.xml"));
    // An inactive set is still found and can still be current.
    TBoardSet* inactive = list.FindSet(QStringLiteral("inactive"));
    QVERIFY(inactive);
    list.SetCurrentSet(inactive);
    QCOMPARE(list.CurrentSet(), inactive);
    QCOMPARE(list.FindSet(QStringLiteral("undefined")), nullptr);
}

void TestBoardSets::setForBoard_data()
{
    QTest::addColumn<QByteArray>("sets");
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("expected"); // the set's caption, "" for none
    // SetForBoard tries, in this order: the default set when its board fits, then the first active
    // set on that board, then an inactive one.
    QTest::newRow("the default set when it fits")
        << QByteArray(R"(<set name="A" board="atmega32"/><set name="D" board="atmega32" default="true"/>)")
        << "atmega32" << "D (atmega32)";
    QTest::newRow("else the first active one")
        << QByteArray(R"(<set name="A" board="atmega32" active="false"/><set name="B" board="atmega32"/>)"
                      R"(<set name="C" board="atmega32"/><set name="E" board="atmega128" default="true"/>)")
        << "atmega32" << "B (atmega32)";
    QTest::newRow("an inactive one when no other fits")
        << QByteArray(R"(<set name="A" board="atmega128" active="false"/><set name="B" board="atmega32"/>)")
        << "atmega128" << "A (atmega128)";
    // The only set is the default, but on another board, so no set is offered.
    QTest::newRow("none") << QByteArray(R"(<set name="B" board="atmega32" default="true"/>)") << "atmega128" << "";
}

// The set a board that answered the programmer is offered with.
void TestBoardSets::setForBoard()
{
    QFETCH(QByteArray, sets);
    QFETCH(QString, board);
    QFETCH(QString, expected);
    TBoardSetList list;
    list.LoadFromData(Sets(sets), QStringLiteral("sets.xml"));
    const TBoardSet* set = list.SetForBoard(list.FindBoard(board));
    // A set's caption is its name followed by its board's name in parentheses.
    QCOMPARE(set ? set->Caption() : QString(), expected);
    // Without a board there is no set, and no error either.
    QCOMPARE(list.SetForBoard(nullptr), nullptr);
}

void TestBoardSets::currentSetAndReload()
{
    const QByteArray xml = Sets(R"(<set name="A" board="atmega32"/><set name="B" board="atmega128" default="true"/>)");
    TBoardSetList list;
    QStringList events;
    // Every change event must come from this list, and a current set must still be in the list at
    // that moment.
    list.SetOnChange(TNotifyEvent(this, [&](TNonIntfObject* sender) {
        QVERIFY(sender == &list);
        // The list is consistent while the old sets go away.
        QVERIFY(!list.CurrentSet() || list.IndexOfSet(list.CurrentSet()) >= 0);
        events << QStringLiteral("change %1 [%2]")
                      .arg(list.CurrentSet() ? list.CurrentSet()->Name() : QStringLiteral("-"), SetNames(list));
    }));
    list.SetOnListChanged(TNotifyEvent(this, [&](TNonIntfObject*) { events << QStringLiteral("list [%1]").arg(SetNames(list)); }));

    list.LoadFromData(xml, QStringLiteral("sets.xml"));
    list.SetCurrentSet(list.FindSet(QStringLiteral("a")));
    // Setting the set that is already current, found under another case, fires no event.
    list.SetCurrentSet(list.FindSet(QStringLiteral("A"))); // unchanged: no event
    list.SetCurrentSet(list.DefaultSet());
    // Reloading clears the current set. In both reloads the change event fires after the current
    // set has left the list, while the sets not yet removed are still listed: [A] when B was
    // current, [] when A was.
    list.LoadFromData(xml, QStringLiteral("sets.xml"));
    QCOMPARE(list.CurrentSet(), nullptr);
    // The default is taken from the new file again and points into the new sets.
    QCOMPARE(list.DefaultSet(), list.Sets(1));
    // A failing load also clears and reports.
    list.SetCurrentSet(list.Sets(0));
    // An unclosed root element fails to load, yet the old sets are gone and the events still come.
    QVERIFY_THROWS_EXCEPTION(EVeltoraError, list.LoadFromData("<sets>", QStringLiteral("sets.xml")));
    QCOMPARE(list.SetCount(), 0);
    QCOMPARE(list.DefaultSet(), nullptr);

    QCOMPARE(events, (QStringList{
        "list [A,B]", "change A [A,B]", "change B [A,B]",
        "change - [A]", "list [A,B]",
        "change A [A,B]", "change - []", "list []"}));

    // A set of another list cannot become current.
    TBoardSetList other;
    other.LoadFromData(xml, QStringLiteral("sets.xml"));
    // Making a set of another list current fails an assertion instead of being ignored.
    QVERIFY_THROWS_EXCEPTION(EAssertionFailed, list.SetCurrentSet(other.Sets(0)));
}

void TestBoardSets::addSourceFiles()
{
    TBoardSetList list;
    list.LoadFromData(Sets(R"(<set name="A" board="atmega32">
        <file name="src\Timer.cc"/><file name="../common/Util.cc"/><file name="./x/../Main.cc"/>
        </set>)"), QStringLiteral("sets.xml"));
    // AddSourceFiles appends to the list, so the entry already there stays first.
    QStringList files{QStringLiteral("/p/main.cc")};
    // Each file is resolved against the folder with ResolveRelativePath: "../common/Util.cc"
    // climbs from "/opt/vizo/vizolib/" to "/opt/vizo", and "./x/../Main.cc" ends up directly in
    // the lib folder.
    list.Sets(0)->AddSourceFiles(QStringLiteral("\\opt\\vizo\\vizolib\\"), files);
    QCOMPARE(files, (QStringList{"/p/main.cc", "/opt/vizo/vizolib/src/Timer.cc", "/opt/vizo/common/Util.cc",
                                 "/opt/vizo/vizolib/Main.cc"}));
    // A relative folder becomes a full path.
    files.clear();
    list.Sets(0)->AddSourceFiles(QStringLiteral("lib"), files);
    // A relative folder is taken from the current directory, so "lib" becomes a full path under
    // it.
    QCOMPARE(files.first(), QDir::cleanPath(QDir::currentPath() + QStringLiteral("/lib/src/Timer.cc")));
}

// Filesets that include others more than once: each file is listed once, at
// its first place (it would be compiled and linked twice), 40 levels that
// each include the previous level twice stay small, and a list past the
// bound is refused.
void TestBoardSets::repeatedIncludes_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("files"); // of set "A"; empty with an error
    QTest::addColumn<QString>("error");

    QTest::newRow("a file through two includes")
        << Sets(R"(<fileset name="t"><file name="src/Timer.cc"/></fileset>
                   <fileset name="u"><file include="t"/><file name="src/Led.cc"/></fileset>
                   <set name="A" board="atmega32"><file include="t"/><file include="u"/><file name="src\Timer.cc"/></set>)")
        << QStringList{"src/Timer.cc", "src/Led.cc"} << QString();
    // Level l0 holds a.cc and b.cc, and each level l1 to l40 includes the level below twice and
    // adds one file. Without dropping repeats the list would double at every level, but with it
    // l40 holds just 2 + 40 = 42 files.
    QByteArray levels = R"(<fileset name="l0"><file name="a.cc"/><file name="b.cc"/></fileset>)";
    for (int i = 1; i <= 40; ++i)
        levels += QStringLiteral(R"(<fileset name="l%1"><file include="l%2"/><file include="l%2"/><file name="c%1.cc"/></fileset>)")
                      .arg(i)
                      .arg(i - 1)
                      .toUtf8();
    QStringList expanded{"a.cc", "b.cc"};
    for (int i = 1; i <= 40; ++i)
        expanded << QStringLiteral("c%1.cc").arg(i);
    QTest::newRow("40 levels each twice") << Sets(levels + R"(<set name="A" board="atmega32"><file include="l40"/></set>)")
                                          << expanded << QString();
    QByteArray many = R"(<fileset name="viele">)";
    // The loop runs up to and including MaxFiles, which makes one file more than the bound; the
    // message names the bound.
    for (int i = 0; i <= AvrBoardSets::TFileList::MaxFiles; ++i)
        many += "<file name=\"f" + QByteArray::number(i) + ".cc\"/>";
    QTest::newRow("past the bound") << Sets(many + "</fileset>") << QStringList()
                                    << "Die Dateiliste \"viele\" in der Datei sets.xml enthält mehr als 10000 Dateien";
}

void TestBoardSets::repeatedIncludes()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, files);
    QFETCH(QString, error);
    TBoardSetList list;
    const QString message = ErrorOf<EVeltoraError>([&] { list.LoadFromData(xml, QStringLiteral("sets.xml")); });
    if (!error.isEmpty()) {
        QVERIFY2(message.startsWith(error), qPrintable(message));
        return;
    }
    QCOMPARE(message, QStringLiteral("<kein Fehler>"));
    TBoardSet* set = list.FindSet(QStringLiteral("A"));
    QVERIFY(set);
    QStringList listed;
    // With the folder "/lib", the five characters "/lib/" are stripped from each result, leaving
    // the names as they stand in the file.
    set->AddSourceFiles(QStringLiteral("/lib"), listed);
    for (QString& f : listed)
        f.remove(0, 5);
    QCOMPARE(listed, files);
}

void TestBoardSets::splitArguments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("arguments");

    // Placeholders match in any case. One standing alone can become several arguments or none,
    // while one inside a larger argument is inserted as text with its values joined by a blank.
    // Quotes group blanks into one argument, substituted text is not scanned again, unknown
    // placeholders stay, and blank text gives no arguments.
    QTest::newRow("placeholders, any case") << "-P %PORT% -c %Programmer%"
        << QStringList{"-P", "/dev/ttyUSB0", "-c", "avr910"};
    QTest::newRow("inside an argument") << "-Pnet:%port%:5000" << QStringList{"-Pnet:/dev/ttyUSB0:5000"};
    QTest::newRow("several arguments in place of one") << "-e %fuse% -v"
        << QStringList{"-e", "-U", "lfuse:w:0xff:m", "-v"};
    QTest::newRow("several arguments inside one") << "x%fuse%" << QStringList{"x-U lfuse:w:0xff:m"};
    QTest::newRow("empty placeholder adds nothing") << "-e %empty% -v" << QStringList{"-e", "-v"};
    QTest::newRow("quoted empty placeholder adds nothing") << "-e \"%empty%\" -v" << QStringList{"-e", "-v"};
    QTest::newRow("quotes group") << "-C \"/etc/my avrdude.conf\"  -B 10"
        << QStringList{"-C", "/etc/my avrdude.conf", "-B", "10"};
    QTest::newRow("quoted placeholder with blank") << "\"-P %port%\"" << QStringList{"-P /dev/ttyUSB0"};
    QTest::newRow("substituted text not scanned again") << "%loop% x%loop%" << QStringList{"%port%", "x%port%"};
    QTest::newRow("unknown placeholder kept") << "%foo% 100%" << QStringList{"%foo%", "100%"};
    QTest::newRow("blank text") << "   " << QStringList{};
}

void TestBoardSets::splitArguments()
{
    QFETCH(QString, text);
    QFETCH(QStringList, arguments);
    // Placeholder values are lists of arguments: %fuse% stands for two, %empty% for none, and
    // %loop% yields a placeholder's name that must stay as it is.
    const QList<TArgPlaceholder> placeholders = {
        {QStringLiteral("%port%"), {QStringLiteral("/dev/ttyUSB0")}},
        {QStringLiteral("%programmer%"), {QStringLiteral("avr910")}},
        {QStringLiteral("%fuse%"), {QStringLiteral("-U"), QStringLiteral("lfuse:w:0xff:m")}},
        {QStringLiteral("%empty%"), {}},
        {QStringLiteral("%loop%"), {QStringLiteral("%port%")}},
    };
    QCOMPARE(SplitArguments(text, placeholders), arguments);
}

void TestBoardSets::boardArguments()
{
    TBoardSetList list;
    // The XML entities give "-B \"10\"", whose quotes only group. The doubled blank between the
    // fuse settings makes no empty argument.
    list.LoadFromData(Sets(R"(<boards><board name="m8" id="0x1e9307" fuse="-U lfuse:w:0xe4:m  -U hfuse:w:0xd9:m"
        extra="-B &quot;10&quot;" avrdudeoverwrite=" -p %NAME% -P %Port% -c %programmer% %FUSE% -e "/></boards>)"),
                      QStringLiteral("sets.xml"));
    const TBoard* b = list.FindBoard(QStringLiteral("m8"));
    QCOMPARE(b->FuseArguments(), (QStringList{"-U", "lfuse:w:0xe4:m", "-U", "hfuse:w:0xd9:m"}));
    QCOMPARE(b->ExtraArguments(), (QStringList{"-B", "10"}));
    // With fuse setting on, %FUSE% becomes the board's fuse arguments and %NAME% its name.
    QCOMPARE(b->AvrdudeOverwriteArguments(true, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("avr910")),
             (QStringList{"-p", "m8", "-P", "/dev/ttyUSB0", "-c", "avr910", "-U", "lfuse:w:0xe4:m", "-U",
                          "hfuse:w:0xd9:m", "-e"}));
    // Without fuse setting, and with an empty port, the placeholders vanish.
    QCOMPARE(b->AvrdudeOverwriteArguments(false, QString(), QStringLiteral("avr910")),
             (QStringList{"-p", "m8", "-P", "-c", "avr910", "-e"}));
    // Without a replacement there is nothing to replace with.
    QCOMPARE(list.FindBoard(QStringLiteral("atmega32"))->AvrdudeOverwriteArguments(true, "usb", "avr910"), QStringList());
    // These boards come without an identifycmd, so there is nothing to identify with.
    QCOMPARE(list.IdentifyArguments(QStringLiteral("usb"), QStringLiteral("avr910")), QStringList());
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestBoardSets)
#include "tst_boardsets.moc"
