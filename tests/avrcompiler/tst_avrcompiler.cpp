// The readers of the AVR tool output (avr-gcc lines captured from real runs
// of avr-gcc 5.4, the Borland lines) and the driver's argument lists and
// rules that need no tool chain.

#include "AvrTestHelpers.h"
#include "../common/FakeTool.h"
#include "../common/MessageDump.h"

#include "Core/MessageLists.h"
#include "Personalities/Avr/Core/AvrCompiler.h"
#include "Personalities/Avr/Core/AvrOutputParser.h"
#include "Utils/Utils.h"

#include <QTemporaryDir>
#include <QtTest>

class TestAvrCompiler : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void programSize_data();
    void programSize();

    void gccOutput_data();
    void gccOutput();
    void borlandOutput_data();
    void borlandOutput();
    void errorMarkMessages();
    void postedKinds();

    void argumentLists();
    void sameNameObjects();
    void dependencyLists_data();
    void dependencyLists();
    void bcc32BuildCompilesOnly();
    void toolThatCannotStart();
    void inputsCheckedBeforeAnyRun();

private:
    // Temporary folder that lives as long as the test object; initTestCase points the settings
    // environment variable at it, so settings the code under test reads or writes stay out of the
    // user's own folder and disappear after the run.
    QTemporaryDir m_settings;
};

void TestAvrCompiler::initTestCase()
{
    // Set in initTestCase, which QtTest runs once before the first test function, so every later
    // test already sees the temporary settings folder.
    qputenv("VELTORA_SETTINGS_DIR", m_settings.path().toUtf8());
}

// ------------------------------------------------------------------ readers

void TestAvrCompiler::gccOutput_data()
{
    // Each row gives raw compiler lines to feed in order and the expected messages, each in the
    // one-line form of DumpMessage: kind letter, file, line, column, text.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("error with column")
        << QStringList{"/p/err.cc:5:7: error: 'foo' was not declared in this scope"}
        << QStringList{"E|/p/err.cc|5|7|error: 'foo' was not declared in this scope"};
    QTest::newRow("warning with column")
        << QStringList{"/p/err.cc:4:7: warning: unused variable 'unused' [-Wunused-variable]"}
        << QStringList{"W|/p/err.cc|4|7|warning: unused variable 'unused' [-Wunused-variable]"};
    // A note right after an error keeps its own file and place; it becomes a hint rather than
    // being merged into the error.
    QTest::newRow("note is a hint")
        << QStringList{"/p/warn.cc:6:17: error: invalid conversion from 'const char*' to 'int' [-fpermissive]",
                       "/p/warn.cc:5:6: note:   initializing argument 1 of 'void m(int)'"}
        << QStringList{"E|/p/warn.cc|6|17|error: invalid conversion from 'const char*' to 'int' [-fpermissive]",
                       "H|/p/warn.cc|5|6|note:   initializing argument 1 of 'void m(int)'"};
    // The trailing "compilation terminated." has no place, so it becomes a plain text message with
    // an empty file and line and column 0.
    QTest::newRow("fatal error")
        << QStringList{"/p/fatal.cc:1:21: fatal error: nothere.h: No such file or directory", "compilation terminated."}
        << QStringList{"E|/p/fatal.cc|1|21|fatal error: nothere.h: No such file or directory",
                       "T||0|0|compilation terminated."};
    // A "file: In function" heading has no line or column; both come out as 0, and the heading
    // becomes a hint on that file.
    QTest::newRow("function heading")
        << QStringList{"/p/err.cc: In function 'int main()':"}
        << QStringList{"H|/p/err.cc|0|0|In function 'int main()':"};
    // Each "In file included from" or "from" line becomes a hint at the named place. Only the
    // first hint carries the note that the error is in the included file; the later ones carry
    // only the short German text.
    QTest::newRow("include chain of an error")
        << QStringList{"In file included from /p/b.h:1:0,", "                 from /p/err.cc:1:",
                       "/p/a.h: In function 'int g()':",
                       "/p/a.h:2:18: error: 'undefined_x' was not declared in this scope"}
        << QStringList{"H|/p/b.h|1|0|Hier eingebunden: Fehler in der eingebundenen Datei", "H|/p/err.cc|1|0|Hier eingebunden",
                       "H|/p/a.h|0|0|In function 'int g()':",
                       "E|/p/a.h|2|18|error: 'undefined_x' was not declared in this scope"};
    // The same chain before a warning: the first hint's German note now speaks of a warning, so
    // the chain's text depends on the diagnostic that follows it.
    QTest::newRow("include chain of a warning")
        << QStringList{"In file included from /p/err.cc:1:0:",
                       "/p/a.h:3:5: warning: unused variable 'y' [-Wunused-variable]"}
        << QStringList{"H|/p/err.cc|1|0|Hier eingebunden: Warnung in der eingebundenen Datei",
                       "W|/p/a.h|3|5|warning: unused variable 'y' [-Wunused-variable]"};
    // A place with a line but no column gets column 0. With nothing after it, the chain hint takes
    // the error wording.
    QTest::newRow("include line without column")
        << QStringList{"In file included from a.h:2,"} << QStringList{"H|a.h|2|0|Hier eingebunden: Fehler in der eingebundenen Datei"};
    // The first include line ends in ':' rather than ',', so the chain is a single line; its
    // wording is still settled by the error on the next line.
    QTest::newRow("include flag ends with its line")
        << QStringList{"In file included from /p/err.cc:1:0:",
                       "/p/a.h:2:18: error: expected ',' or ';' before '}' token"}
        << QStringList{"H|/p/err.cc|1|0|Hier eingebunden: Fehler in der eingebundenen Datei",
                       "E|/p/a.h|2|18|error: expected ',' or ';' before '}' token"};
    // A plain line that ends the chain leaves the hint with the error wording, and the plain line
    // itself stays a text message.
    QTest::newRow("chain before a plain line")
        << QStringList{"In file included from /p/err.cc:1:0:", "compilation terminated."}
        << QStringList{"H|/p/err.cc|1|0|Hier eingebunden: Fehler in der eingebundenen Datei", "T||0|0|compilation terminated."};
    QTest::newRow("undefined reference")
        << QStringList{"/p/obj/u.o: In function `main':", "u.cc:(.text+0x8): undefined reference to `foo()'",
                       "collect2: error: ld returned 1 exit status"}
        << QStringList{"H|/p/obj/u.o|0|0|In function `main':",
                       "E|u.cc|0|0|(.text+0x8): undefined reference to `foo()'",
                       "E||0|0|collect2: error: ld returned 1 exit status"};
    QTest::newRow("undefined reference with line")
        << QStringList{"/p/u.cc:2: undefined reference to `foo()'"}
        << QStringList{"E|/p/u.cc|2|0|undefined reference to `foo()'"};
    // The long path in front of ld is dropped; the text starts with "ld:" and has no file.
    QTest::newRow("missing library")
        << QStringList{"/usr/lib/gcc/avr/5.4.0/../../../avr/bin/ld: cannot find -lfoo"}
        << QStringList{"E||0|0|ld: cannot find -lfoo"};
    // "first defined here" becomes a hint. Its file is what stands before the first colon (the
    // object), and "u.cc:(...)" stays in the text.
    QTest::newRow("multiple definition")
        << QStringList{"m2.cc:(.text+0x0): multiple definition of `main'", "/p/u.o:u.cc:(.text+0x0): first defined here"}
        << QStringList{"E|m2.cc|0|0|(.text+0x0): multiple definition of `main'",
                       "H|/p/u.o|0|0|u.cc:(.text+0x0): first defined here"};
    // Assembler lines name the temporary .s file. The heading becomes a hint, and each "Fatal
    // error" becomes an error on that file with line and column 0.
    QTest::newRow("assembler on a full disk")
        << QStringList{"/tmp/ccA.s: Assembler messages:",
                       "/tmp/ccA.s: Fatal error: can't write 4 bytes to section .text of obj/m.o.part: 'No space left on device'",
                       "/tmp/ccA.s: Fatal error: can't close obj/m.o.part: No space left on device"}
        << QStringList{"H|/tmp/ccA.s|0|0|Assembler messages:",
                       "E|/tmp/ccA.s|0|0|Fatal error: can't write 4 bytes to section .text of obj/m.o.part: 'No space left on device'",
                       "E|/tmp/ccA.s|0|0|Fatal error: can't close obj/m.o.part: No space left on device"};
    // Lines that start with a tool name carry no file. The kind comes from "error:" or "warning:";
    // objcopy and "No such file" lines without either word still count as errors.
    QTest::newRow("tool names")
        << QStringList{"avr-c++: error: nothere.o: No such file or directory", "avr-c++: fatal error: no input files",
                       "avr-c++: warning: u.o: linker input file unused because linking not done",
                       "avr-c++: error: unrecognized command line option '-fbogus'",
                       "avr-objcopy: 'nothere.elf': No such file", "avr-g++.exe: x.o: No such file or directory",
                       "ld.exe: cannot find -lfoo"}
        << QStringList{"E||0|0|avr-c++: error: nothere.o: No such file or directory",
                       "E||0|0|avr-c++: fatal error: no input files",
                       "W||0|0|avr-c++: warning: u.o: linker input file unused because linking not done",
                       "E||0|0|avr-c++: error: unrecognized command line option '-fbogus'",
                       "E||0|0|avr-objcopy: 'nothere.elf': No such file",
                       "E||0|0|avr-g++.exe: x.o: No such file or directory", "E||0|0|ld.exe: cannot find -lfoo"};
    // After a heading that names an archive member, later lines lose their file. The undefined
    // reference and collect2 lines stay errors, but even a well-formed gcc warning after them
    // becomes plain text.
    QTest::newRow("archive member: raw mode")
        << QStringList{"/p/libx.a(lib1.o): In function `foo()':", "lib1.cc:(.text+0x8): undefined reference to `bar()'",
                       "collect2: error: ld returned 1 exit status", "/p/x.cc:3:1: warning: a later line"}
        << QStringList{"H|/p/libx.a(lib1.o)|0|0|In function `foo()':",
                       "E||0|0|lib1.cc:(.text+0x8): undefined reference to `bar()'",
                       "E||0|0|collect2: error: ld returned 1 exit status", "T||0|0|/p/x.cc:3:1: warning: a later line"};
    // Brackets inside a file name such as "copy(1).cc" do not start that archive mode, so the next
    // line is still read with its file, line and column.
    QTest::newRow("file name with brackets is no archive")
        << QStringList{"/p/copy(1).cc:3:1: error: x", "/p/y.cc:4:2: error: z"}
        << QStringList{"E|/p/copy(1).cc|3|1|error: x", "E|/p/y.cc|4|2|error: z"};
    // Older compilers give no column. The line number is kept and the column becomes 0.
    QTest::newRow("older compilers: warning without column")
        << QStringList{"x.cc:12: warning: comparison between signed and unsigned"}
        << QStringList{"W|x.cc|12|0|warning: comparison between signed and unsigned"};
    // Old "parse error" lines get their own kind letter P, which is neither E nor W.
    QTest::newRow("older compilers: parse error")
        << QStringList{"x.cc:12: parse error before `}'"} << QStringList{"P|x.cc|12|0|parse error before `}'"};
    // The colon after a drive letter is not taken as the end of the file name; the full Windows
    // path is kept.
    QTest::newRow("drive letter")
        << QStringList{"C:\\WinAVR\\p\\x.cc:3: error: `foo' undeclared"}
        << QStringList{"E|C:\\WinAVR\\p\\x.cc|3|0|error: `foo' undeclared"};
    // A one-letter name followed by a line number is still a file, not a drive letter.
    QTest::newRow("one-letter file name")
        << QStringList{"a:1:2: error: x"} << QStringList{"E|a|1|2|error: x"};
}

void TestAvrCompiler::gccOutput()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    // A new parser per row, so no mode or include chain carries over from another row. Finish is
    // called after the last line so that a pending chain is flushed into Messages.
    TAvrGccOutputParser parser;
    for (const QString& line : lines)
        parser.Feed(line);
    parser.Finish();
    QCOMPARE(DumpMessages(parser.Messages()), expected);
}

void TestAvrCompiler::borlandOutput_data()
{
    // Each row is one line fed after the Borland banner, with the messages it should yield.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("warning") << "Warning W8004 x.cc 7: 'i' is assigned a value that is never used in function main()"
                             << QStringList{"W|x.cc|7|0|Warning W8004: 'i' is assigned a value that is never used in function main()"};
    // Borland errors come out as parse errors (P), not E. A drive letter inside the path does not
    // break the split between file and line.
    QTest::newRow("error with drive") << "Error E2451 C:\\p\\x.cc 12: Undefined symbol 'foo' in function main()"
                                      << QStringList{"P|C:\\p\\x.cc|12|0|Error E2451: Undefined symbol 'foo' in function main()"};
    // The German kind words "Fehler" and "Warnung" are read like "Error" and "Warning".
    QTest::newRow("German error") << "Fehler E2451 x.cc 3: Undefiniertes Symbol 'foo'"
                                  << QStringList{"P|x.cc|3|0|Fehler E2451: Undefiniertes Symbol 'foo'"};
    QTest::newRow("German warning") << "Warnung W8004 x.cc 4: text" << QStringList{"W|x.cc|4|0|Warnung W8004: text"};
    QTest::newRow("no place") << "Error E2075 Incorrect command line option"
                              << QStringList{"P||0|0|Error E2075: Incorrect command line option"};
    // A non-numeric line field makes the whole line plain text, unchanged.
    QTest::newRow("no line number") << "Warning W8057 x.cc abc: text" << QStringList{"T||0|0|Warning W8057 x.cc abc: text"};
    // A bare "file:" heading yields no message at all, nor does an empty line on the next row.
    QTest::newRow("file heading is dropped") << "x.cc:" << QStringList{};
    QTest::newRow("empty line is dropped") << "" << QStringList{};
    QTest::newRow("other line") << "Turbo Incremental Link 5.00 Copyright (c) 1997, 2000 Borland"
                                << QStringList{"T||0|0|Turbo Incremental Link 5.00 Copyright (c) 1997, 2000 Borland"};
    // Once in Borland mode, gcc-style lines are not parsed; they pass through as plain text.
    QTest::newRow("gcc line in Borland mode") << "/p/x.cc:3:1: error: x" << QStringList{"T||0|0|/p/x.cc:3:1: error: x"};
}

void TestAvrCompiler::borlandOutput()
{
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    TAvrGccOutputParser parser;
    // The compiler banner switches the parser into Borland mode. BorlandMode is checked before the
    // test line so that the row is read in that mode.
    parser.Feed(QStringLiteral("Borland C++ 5.5.1 for Win32 Copyright (c) 1993, 2000 Borland"));
    QVERIFY(parser.BorlandMode());
    parser.Feed(line);
    parser.Finish();
    QCOMPARE(DumpMessages(parser.Messages()), expected);
}

// Only errors with a line become marks, with the text after the kind word;
// which file they name is sorted out when they are put into the editor.
void TestAvrCompiler::errorMarkMessages()
{
    // Mixed output: an include chain with an error, a warning, a note, a fatal error, a plain
    // line, and an error after an archive heading.
    const QStringList output{
        "In file included from /p/b.h:1:0,",
        "                 from /t/rbtmp.cc:1:",
        "/p/a.h: In function 'int g()':",
        "/p/a.h:2:18: error: 'undefined_x' was not declared in this scope",
        "/t/rbtmp.cc: In function 'int main()':",
        "/t/rbtmp.cc:5:7: error: 'foo' was not declared in this scope",
        "/t/rbtmp.cc:4:7: warning: unused variable 'unused' [-Wunused-variable]",
        "/t/rbtmp.cc:6:3: note: declared here",
        "/t/rbtmp.cc:9:10: fatal error: x.h: No such file or directory",
        "compilation terminated.",
        "/p/lib.a(x.o): In function `f':",
        "/t/rbtmp.cc:11:1: error: after an archive line",
    };
    // Only errors that have a line survive, with "error: " or "fatal error: " cut from the text.
    // The error after the archive heading is still kept here, unlike in the parser's own output.
    QCOMPARE(DumpMessages(AvrErrorMarkMessages(output)),
             (QStringList{"E|/p/a.h|2|18|'undefined_x' was not declared in this scope",
                          "E|/t/rbtmp.cc|5|7|'foo' was not declared in this scope",
                          "E|/t/rbtmp.cc|9|10|x.h: No such file or directory",
                          "E|/t/rbtmp.cc|11|1|after an archive line"}));
}

void TestAvrCompiler::postedKinds()
{
    TAvrGccOutputParser parser;
    // One line of each kind: error, warning, note, heading, old parse error and plain text.
    for (const char* line : {"/p/a.cc:3:1: error: e", "/p/a.cc:4:2: warning: w", "/p/a.cc:5:3: note: n",
                             "/p/a.cc: In function 'int main()':", "x.cc:12: parse error before `}'", "plain"})
        parser.Feed(QString::fromLatin1(line));
    parser.Finish();
    const IntfRef<IMessageList> list = NewWindowlessList(QStringLiteral("CompilerMessages"));
    PostToolMessages(list.get(), parser.Messages());
    QCOMPARE(DumpItems(list.get()),
             (QStringList{"1|/p/a.cc|3|error: e", "3|/p/a.cc|4|warning: w", "4|/p/a.cc|5|note: n",
                          "4|/p/a.cc|-1|In function 'int main()':", "2|x.cc|12|parse error before `}'",
                          "0||-1|plain"}));
}

// ------------------------------------------------------------------ driver

void TestAvrCompiler::argumentLists()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    QDir().mkpath(d + "/inc");
    QDir().mkpath(d + "/src");
    const auto sets = TestBoardSets();
    // The Vizo128 set's board has mmcu "atmega128", so that name, not the board name "m128", goes
    // into -mmcu.
    TAvrCompiler c(sets->FindSet(QStringLiteral("Vizo128")));
    c.WorkDir = d;
    // The relative "inc" is joined to WorkDir. The missing folder and the empty entry do not
    // appear in the expected arguments.
    c.IncludeDirs = QStringList{"inc", d + "/missing", ""};
    // The blank define is left out; each of the others gets its own -D.
    c.Defines = QStringList{"VIZO", " ", "SLAVE_ID=7"};
    // Extra options are split with quotes honoured, so "-DNAME=a b" stays one argument without its
    // quotes.
    c.ExtraOptions = QStringLiteral("-Wextra \"-DNAME=a b\"");
    c.ObjOutDir = QStringLiteral("obj");
    // The trailing slash does not double; the expected paths have a single '/' before "prog".
    c.BinOutDir = d + "/bin/";
    c.TargetName = QStringLiteral("prog");
    c.Debug = true;
    c.OptimizeLevel = 1;
    c.SourceFiles = QStringList{"src/main.cc"};

    // Expected order: fixed warning flags, MCU, -g from Debug, -O from OptimizeLevel, extra
    // options, includes, defines, then the object. The object is written as "main.o.part" inside
    // ObjOutDir resolved against WorkDir, and the source is forced to C++ with "-x c++".
    QCOMPARE(c.CompileArguments("src/main.cc"),
             (QStringList{"-Wall", "-fno-diagnostics-show-caret", "-mmcu=atmega128", "-g", "-O1", "-Wextra",
                          "-DNAME=a b", "-I" + d + "/inc", "-DVIZO", "-DSLAVE_ID=7", "-c", "-o", d + "/obj/main.o.part",
                          "-x", "c++", d + "/src/main.cc"}));
    // Linking takes the MCU, then objects, then libraries, and writes "<TargetName>.elf" into
    // BinOutDir.
    QCOMPARE(c.LinkArguments({d + "/obj/main.o"}, {d + "/lib.a"}),
             (QStringList{"-mmcu=atmega128", d + "/obj/main.o", d + "/lib.a", "-o", d + "/bin/prog.elf"}));
    // The binary and hex images copy only .text and .data out of the same .elf; they differ only
    // in output format and extension.
    QCOMPARE(c.BinaryArguments(),
             (QStringList{"-j", ".text", "-j", ".data", "-O", "binary", d + "/bin/prog.elf", d + "/bin/prog.bin"}));
    QCOMPARE(c.HexArguments(),
             (QStringList{"-j", ".text", "-j", ".data", "-O", "ihex", d + "/bin/prog.elf", d + "/bin/prog.hex"}));
    QCOMPARE(c.BinFileName(), d + "/bin/prog.bin");

    // Switching to the Borland compiler with the other settings unchanged.
    c.UseBcc32 = true;
    // No -Wall, caret flag, MCU, -g or "-x c++" now. The -O level and the options, includes and
    // defines stay; "-o" is joined to a ".obj" name without ".part", and "-P" comes before the
    // source.
    QCOMPARE(c.CompileArguments("src/main.cc"),
             (QStringList{"-O1", "-Wextra", "-DNAME=a b", "-I" + d + "/inc", "-DVIZO", "-DSLAVE_ID=7", "-c",
                          "-o" + d + "/obj/main.obj", "-P", d + "/src/main.cc"}));
}

// A pupil's Timer.cc and the library's src/Timer.cc (and a timer.cpp beside
// it): no object overwrites another, whatever the order of the sources.
void TestAvrCompiler::sameNameObjects()
{
    const auto sets = TestBoardSets();
    TAvrCompiler c(sets->DefaultSet());
    c.WorkDir = QStringLiteral("/w");
    c.ObjOutDir = QStringLiteral("/w/obj");
    c.SourceFiles = QStringList{"/w/Timer.cc", "/lib/src/Timer.cc", "/w/main.cc", "/lib/src/timer.cpp"};
    // Two Timer.cc files in different folders, plus a timer.cpp that differs only in case and
    // extension.
    const QString mine = c.ObjectFileName("/w/Timer.cc");
    const QString library = c.ObjectFileName("/lib/src/Timer.cc");
    const QString lower = c.ObjectFileName("/lib/src/timer.cpp");
    // A stem that only one source uses keeps the plain name.
    QCOMPARE(c.ObjectFileName("/w/main.cc"), QStringLiteral("/w/obj/main.o"));
    // The names are compared in lower case, so they must also differ on file systems that ignore
    // case.
    QCOMPARE(QSet<QString>({mine.toLower(), library.toLower(), lower.toLower()}).size(), 3);
    // A renamed object still starts with its stem and a dash and ends in ".o".
    QVERIFY(mine.startsWith("/w/obj/Timer-") && mine.endsWith(".o"));

    // Reversing the sources must not change the names; they depend on the path, not on the
    // position in the list.
    std::reverse(c.SourceFiles.begin(), c.SourceFiles.end());
    QCOMPARE(c.ObjectFileName("/w/Timer.cc"), mine);
    QCOMPARE(c.ObjectFileName("/lib/src/Timer.cc"), library);
}

void TestAvrCompiler::dependencyLists_data()
{
    QTest::addColumn<QString>("list"); // %O object, %S source, %H header (blanks escaped)
    QTest::addColumn<bool>("headerNewer");
    QTest::addColumn<bool>("compile");

    // Rule with a backslash continuation and all files older than the object: no compile.
    QTest::newRow("up to date") << "%O: %S \\\n %H\n" << false << false;
    QTest::newRow("header newer") << "%O: %S \\\n %H\n" << true << true;
    // CR LF line ends must not hide the header, so the newer header still forces a compile.
    QTest::newRow("header newer, CR LF") << "%O: %S \\\r\n %H\r\n" << true << true;
    // The empty line ends the rule. The phony "%H:" rule after it is harmless, and with an older
    // header nothing is compiled.
    QTest::newRow("phony rules after") << "%O: %S %H\n\n%H:\n" << false << false;
    // A list whose rule names a different source forces a compile even though every time is older
    // than the object.
    QTest::newRow("made from another source") << "%O: /elsewhere/a.cc %H\n" << false << true;
    // An empty dependency list forces a compile.
    QTest::newRow("empty list") << "" << false << true;
}

// The lists avr-gcc writes with -MMD, read back by the time rule.
void TestAvrCompiler::dependencyLists()
{
    QFETCH(QString, list);
    QFETCH(bool, headerNewer);
    QFETCH(bool, compile);
    QTemporaryDir dir;
    const QString d = dir.path() + "/ein Ordner";
    QDir().mkpath(d + "/obj");
    const QString source = d + "/a.cc", header = d + "/mein kopf.h";
    TAvrCompiler c(nullptr);
    c.WorkDir = d;
    c.ObjOutDir = d + "/obj";
    c.SourceFiles = QStringList{source};
    const QString object = c.ObjectFileName(source);
    const auto escaped = [](QString name) { return name.replace(' ', "\\ "); };
    WriteText(source, "#include \"mein kopf.h\"\n");
    WriteText(header, "\n");
    WriteText(object, "");
    // The list lies beside the object, with ".d" in place of its extension.
    WriteText(ChangeFileExt(object, ".d"),
              QString(list).replace("%O", escaped(object)).replace("%S", escaped(source)).replace("%H", escaped(header)).toUtf8());
    const QDateTime now = QDateTime::currentDateTime();
    // Ages in seconds before now: source 1000, object 500, header 1000 or 100. So the object is
    // always newer than the source, and only the header's age can make it stale.
    for (const auto& [file, age] : {std::pair{source, -1000}, std::pair{object, -500}, std::pair{header, headerNewer ? -100 : -1000}}) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(now.addSecs(age), QFileDevice::FileModificationTime));
    }
    // With no board set (nullptr), NeedsCompile still works on the file times and the list alone.
    QCOMPARE(c.NeedsCompile(source), compile);
}

// There is no Borland compiler here: a stand-in shows that it alone runs,
// on ".obj" objects, without link or conversion.
void TestAvrCompiler::bcc32BuildCompilesOnly()
{
    QTemporaryDir dir;
    // The fake tool is created under the name "bcc32" and records every call for the checks below.
    TFakeTool bcc(dir.path() + "/bcc", QStringLiteral("bcc32"));
    WriteText(dir.path() + "/a.cc", "int a;\n");
    WriteText(dir.path() + "/b.cc", "int b;\n");
    TAvrCompiler c(nullptr);
    c.UseBcc32 = true;
    c.Bcc32Exe = bcc.Path();
    c.WorkDir = dir.path();
    c.ObjOutDir = dir.path() + "/obj";
    c.SourceFiles = QStringList{dir.path() + "/a.cc", dir.path() + "/b.cc"};
    QStringList progress, commands;
    // Progress reports are collected as "pos/max text".
    c.OnProgress = [&](TAvrCompiler*, int pos, const QString& text, int max) {
        progress << QStringLiteral("%1/%2 %3").arg(pos).arg(max).arg(text);
    };
    c.OnCommand = [&](TAvrCompiler*, const QString& line) { commands << line; };
    QVERIFY(c.Build(QStringLiteral("prog"), false));
    // Expected: one report per source with its file name, then a final report at max with the
    // German completion text.
    QCOMPARE(progress, (QStringList{"1/2 a.cc", "2/2 b.cc", "2/2 Kompilierung abgeschlossen."}));
    QCOMPARE(commands.size(), 2);
    // Each command line starts with the tool path in double quotes.
    QVERIFY(commands.at(0).startsWith('"' + bcc.Path() + '"'));
    const QList<QStringList> calls = bcc.Calls();
    QCOMPARE(calls.size(), 2);
    // The second call, for b.cc, starts with dir.path(). With OptimizeLevel left unset it carries
    // -O2, and the object is a ".obj" in ObjOutDir.
    QCOMPARE(calls.at(1), (QStringList{dir.path(), "-O2", "-c", "-o" + dir.path() + "/obj/b.obj", "-P", dir.path() + "/b.cc"}));
    // The stamp file is not written in the object folder for this compile-only build.
    QVERIFY(!QFile::exists(dir.path() + "/obj/" + TAvrCompiler::StampFileName()));
}

void TestAvrCompiler::toolThatCannotStart()
{
    QTemporaryDir dir;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", dir.path().toUtf8());
    WriteText(dir.path() + "/a.cc", "int a;\n");
    const auto sets = TestBoardSets();
    TAvrCompiler c(sets->DefaultSet());
    c.CompilerDir = dir.path() + "/bin";
    c.WorkDir = dir.path();
    const bool ok = c.CompileSingle(dir.path() + "/a.cc");
    // PATH is restored before any check, because a failing QVERIFY returns at once and would leave
    // the changed PATH for the tests after it.
    qputenv("PATH", path);
    QVERIFY(!ok);
    QCOMPARE(c.Output.size(), 1);
    const QStringList lines = c.Output.first().split('\n');
    // The single Output entry has two lines: a German failure text naming the full tool path, then
    // a reason indented by two blanks that must not be empty.
    QCOMPARE(lines.first(), "Fehler beim Ausführen von " + dir.path() + "/bin/avr-c++");
    QVERIFY(lines.size() == 2 && lines.at(1).startsWith("  ") && lines.at(1).size() > 2);
}

// A missing source or library, or a set without board, stops the build
// before any tool runs; a missing include folder is left out.
void TestAvrCompiler::inputsCheckedBeforeAnyRun()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    WriteText(d + "/a.cc", "int a;\n");
    const auto sets = TestBoardSets();
    TAvrCompiler c(sets->DefaultSet());
    c.WorkDir = d;
    c.ObjOutDir = d + "/obj";
    c.BinOutDir = d + "/bin";
    // "gone.cc" does not exist; it is reported as written, relative, without WorkDir.
    c.SourceFiles = QStringList{"a.cc", "gone.cc"};
    // The empty library entry is skipped without a message; the missing library is reported with
    // its full path.
    c.Libraries = QStringList{"", d + "/lib/vizolib.a"};
    QStringList commands;
    c.OnCommand = [&](TAvrCompiler*, const QString& line) { commands << line; };
    QVERIFY(!c.Build(QStringLiteral("prog"), false));
    // Both problems are reported together, sources before libraries.
    QCOMPARE(c.Output, (QStringList{"Die Quelldatei \"gone.cc\" wurde nicht gefunden.",
                                    "Die Bibliothek \"" + d + "/lib/vizolib.a\" wurde nicht gefunden."}));
    QVERIFY(commands.isEmpty());

    // A compiler with no board set but an existing source: the build stops with the board-set
    // message alone.
    TAvrCompiler none(nullptr);
    none.WorkDir = d;
    none.SourceFiles = QStringList{"a.cc"};
    // Shares the same callback, so any command would land in the same list.
    none.OnCommand = c.OnCommand;
    QVERIFY(!none.Build(QStringLiteral("prog"), false));
    QCOMPARE(none.Output, QStringList{"Es ist kein Board-Set gewählt. Wählen Sie den Controller des Projekts."});
    QVERIFY(commands.isEmpty());

    // No source at all: false without a word.
    none.SourceFiles.clear();
    // With an empty source list the build fails without a message, even though the board set is
    // missing as well.
    QVERIFY(!none.Build(QStringLiteral("prog"), false));
    QVERIFY(none.Output.isEmpty());
}

// What avr-size -A prints becomes the size line, against the controller's memory.
void TestAvrCompiler::programSize_data()
{
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<QString>("mmcu");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("tooLarge");
    // Flash is .text plus .data (138 + 4 = 142) and RAM is .data plus .bss (4 + 2 = 6); .comment
    // and Total do not count. The percentages use a decimal comma.
    const QStringList small{"s.elf  :", "section                    size      addr", ".text                       138         0",
                            ".data                         4   8388704", ".bss                          2   8388708",
                            ".comment                     17         0", "Total                      161"};
    // Traced: 142 / 32768 gives 0.43 %, shown as "0,4"; 6 / 2048 gives 0.29 %, shown as "0,3".
    QTest::newRow("atmega32") << small << "atmega32"
                              << "Programm: 142 Bytes Flash (0,4 %), 6 Bytes RAM (0,3 %)" << false;
    // The chip name is matched regardless of case: 142 / 65536 is about 0.2 % and 6 / 4096 is
    // about 0.1 %.
    QTest::newRow("chip in capitals") << small << "ATmega644"
                                      << "Programm: 142 Bytes Flash (0,2 %), 6 Bytes RAM (0,1 %)" << false;
    // For a chip without known sizes, the byte counts stay and each percentage is "?".
    QTest::newRow("unknown chip") << small << "attiny13" << "Programm: 142 Bytes Flash (? %), 6 Bytes RAM (? %)"
                                  << false;
    // 3000 / 2048 is 146.5 % RAM, so TooLarge is true; flash is 1000 / 32768, shown as 3.1 %
    // ("3,1").
    QTest::newRow("too much RAM") << QStringList{".text 1000 0", ".bss 3000 0"} << "atmega32"
                                  << "Programm: 1000 Bytes Flash (3,1 %), 3000 Bytes RAM (146,5 %)" << true;
    // Output without any section gives an empty size line and is not too large.
    QTest::newRow("no sections") << QStringList{"avr-size: 'x.elf': No such file"} << "atmega32" << "" << false;
}

void TestAvrCompiler::programSize()
{
    QFETCH(QStringList, output);
    QFETCH(QString, mmcu);
    QFETCH(QString, line);
    QFETCH(bool, tooLarge);
    // SectionSizes returns the two sums as a pair: flash first, then RAM.
    const auto [flash, ram] = TAvrCompiler::SectionSizes(output);
    QCOMPARE(TAvrCompiler::SizeLine(flash, ram, mmcu), line);
    QCOMPARE(TAvrCompiler::TooLarge(flash, ram, mmcu), tooLarge);
}

// Runs without a GUI; QtTest makes a core application and calls the private slots in declaration
// order.
QTEST_GUILESS_MAIN(TestAvrCompiler)
#include "tst_avrcompiler.moc"
