// TAvrCompiler against the real avr-gcc and avr-objcopy: a small program of
// several files with a board library and an archive is built for the
// atmega32; its rebuild rules, broken sources, link failures and the error
// marks of a syntax check.

#include "AvrTestHelpers.h"
#include "../common/TestHelpers.h"

#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"
#include "Personalities/Avr/Core/AvrCompiler.h"
#include "Personalities/Avr/Core/AvrOutputParser.h"
#include "Utils/Utils.h"

#include "Process/Task.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Opens the file read-write because setFileTime needs an open file; a missing file fails the check
// and names the file.
void SetTime(const QString& fileName, const QDateTime& time)
{
    QFile f(fileName);
    QVERIFY2(f.open(QIODevice::ReadWrite), qPrintable(fileName));
    QVERIFY(f.setFileTime(time, QFileDevice::FileModificationTime));
}

// Runs a tool of the test's own (archives for the fixture).
void Run(const QString& program, const QStringList& args, const QString& dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAll().constData());
}

QStringList ReadLines(const QString& fileName)
{
    // SkipEmptyParts drops the empty piece after the final newline, so last() is the file's last
    // real line.
    return QString::fromUtf8(ReadFileBytes(fileName)).split('\n', Qt::SkipEmptyParts);
}

// Feeds every output line into a new parser, then calls Finish before reading the messages; when
// raw is given, it receives the parser's RawMode afterwards.
QList<TToolMessage> Parse(const QStringList& output, bool* raw = nullptr)
{
    TAvrGccOutputParser parser;
    for (const QString& line : output)
        parser.Feed(line);
    parser.Finish();
    if (raw)
        *raw = parser.RawMode();
    return parser.Messages();
}

} // namespace

// Runs the real avr tools against a program kept in a temporary folder: three project sources, two
// board library sources, and an archive.
class TestAvrToolchain : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void buildsProgram();
    void rebuildRules_data();
    void rebuildRules();
    void objectOfAnotherSource();
    void brokenSources();
    void linkFailures();
    void errorMarks_data();
    void errorMarks();
    void namesStartingWithMinus();
    void toolLookup();
    void defaultIncludeDirs();
    void interruptedBuilds_data();
    void interruptedBuilds();

private:
    // Each call makes a new compiler with the fixture's folders, define, archive and sources, and
    // connects its callbacks to the record lists below.
    std::unique_ptr<TAvrCompiler> Compiler(const QString& set = QStringLiteral("Vizo32"));
    // Sources and headers long ago, objects later: everything is up to date.
    void AgeTree();
    QString Rel(const QString& path) const { return QDir(m_root).relativeFilePath(path); }
    void MakeArchive(const QString& name, const QString& source);

    // Settings folder for the services, so that the test never touches a user's settings.
    QTemporaryDir m_settings;
    TIDEOptions m_options;
    std::unique_ptr<TIDEServices> m_services;
    QTemporaryDir m_dir;
    // m_root contains a blank; m_lib holds the board library with include, src and lib; m_prj
    // holds the project with its obj and bin output.
    QString m_root, m_lib, m_prj;
    std::unique_ptr<TBoardSetList> m_sets;
    // Filled by the compiler callbacks as paths relative to m_root, "pos/max text" lines and
    // command lines; init clears them before each test function and each data row.
    QStringList m_compiled;
    QStringList m_progress;
    QStringList m_commands;
    QString m_linked, m_converted;
};

void TestAvrToolchain::initTestCase()
{
    // Set before the services are created, so that they read and write only the temporary settings
    // folder.
    qputenv("VELTORA_SETTINGS_DIR", QDir(m_settings.path()).absolutePath().toUtf8());
    qputenv("LC_ALL", "C"); // the compiler's messages in plain English with ASCII quotes
    m_services = std::make_unique<TIDEServices>(m_settings.path(), &m_options, m_settings.path());
    SetIDEServices(m_services.get());
    // Every test runs the real tool chain, so the whole case stops here if avr-c++ is not on PATH.
    QVERIFY2(!QStandardPaths::findExecutable("avr-c++").isEmpty(), "avr-c++ (gcc-avr) is needed");
    m_sets = TestBoardSets();

    // A blank in the path: arguments are passed as a list.
    m_root = QDir(m_dir.path()).absolutePath() + "/mit Leerzeichen";
    m_lib = m_root + "/lib";
    m_prj = m_root + "/prj";
    // Board.h refuses to compile without the VIZO define, so any command that loses -DVIZO fails
    // the build.
    WriteText(m_lib + "/include/Board.h", "#pragma once\n#ifndef VIZO\n#error VIZO fehlt\n#endif\n"
                                          "void LibTimerStart();\nvoid LedOn();\nint ExtraValue();\n");
    WriteText(m_lib + "/src/Timer.cc", "#include \"Board.h\"\nvolatile unsigned char ticks;\n"
                                       "void LibTimerStart() { ticks = 1; }\n");
    WriteText(m_lib + "/src/Led.cc", "#include <avr/io.h>\n#include \"Board.h\"\n"
                                     "void LedOn() { DDRB |= 1; PORTB |= 1; }\n");
    WriteText(m_prj + "/util.h", "int Twice(int x);\n");
    WriteText(m_prj + "/util.cc", "#include \"util.h\"\nint Twice(int x) { return 2 * x; }\n");
    // Shares its name with lib/src/Timer.cc, so the object names must keep the two apart; five
    // objects are expected, not four.
    WriteText(m_prj + "/Timer.cc", "#include \"util.h\"\nvolatile int t;\nvoid PrjTimer() { t = Twice(2); }\n");
    WriteText(m_prj + "/main.cc", "#include \"Board.h\"\n#include \"util.h\"\nvoid PrjTimer();\n"
                                  "int main() { LibTimerStart(); LedOn(); PrjTimer(); return Twice(ExtraValue()); }\n");
    // Built once and used by every build that links against libextra.a.
    MakeArchive("libextra.a", "int ExtraValue() { return 42; }\n");
}

// "libextra.a" loses its extension to give "libextra", and mid(3) drops the "lib" prefix, leaving
// "extra"; extra.cc is written, compiled to extra.o and packed with avr-ar rcs into the named
// archive.
void TestAvrToolchain::MakeArchive(const QString& name, const QString& source)
{
    const QString dir = m_lib + "/lib";
    const QString base = ChangeFileExt(name, QString()).mid(3);
    WriteText(dir + '/' + base + ".cc", source.toUtf8());
    Run("avr-c++", {"-mmcu=atmega32", "-Os", "-c", "-o", base + ".o", base + ".cc"}, dir);
    Run("avr-ar", {"rcs", name, base + ".o"}, dir);
}

void TestAvrToolchain::init()
{
    m_compiled.clear();
    m_progress.clear();
    m_commands.clear();
    m_linked.clear();
    m_converted.clear();
}

std::unique_ptr<TAvrCompiler> TestAvrToolchain::Compiler(const QString& set)
{
    // FindSet chooses the board set by name; AddSourceFiles then appends the board library's
    // sources from m_lib after the three project files, which yields the order checked in
    // buildsProgram.
    auto c = std::make_unique<TAvrCompiler>(m_sets->FindSet(set));
    c->WorkDir = m_prj;
    c->ObjOutDir = m_prj + "/obj";
    c->BinOutDir = m_prj + "/bin";
    // The second folder does not exist; buildsProgram checks that it never reaches a command line.
    c->IncludeDirs = QStringList{m_lib + "/include", m_prj + "/gibt es nicht"};
    c->Defines = QStringList{"VIZO"};
    c->Libraries = QStringList{m_lib + "/lib/libextra.a"};
    c->SourceFiles = QStringList{m_prj + "/main.cc", m_prj + "/Timer.cc", m_prj + "/util.cc"};
    c->BoardSet->AddSourceFiles(m_lib, c->SourceFiles);
    c->OnCompileFile = [this](TAvrCompiler*, const QString& f) { m_compiled << Rel(f); };
    c->OnProgress = [this](TAvrCompiler*, int pos, const QString& text, int max) {
        m_progress << QStringLiteral("%1/%2 %3").arg(pos).arg(max).arg(text);
    };
    c->OnCommand = [this](TAvrCompiler*, const QString& line) { m_commands << line; };
    c->OnLink = [this](TAvrCompiler*, const QString& f) { m_linked = f; };
    c->OnConvert = [this](TAvrCompiler*, const QString& f) { m_converted = f; };
    return c;
}

// Sources get a time 1000 s in the past and everything under obj and bin 500 s in the past, so
// every object is newer than what it was made from.
void TestAvrToolchain::AgeTree()
{
    const QDateTime now = QDateTime::currentDateTime();
    QDirIterator it(m_root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        // The trailing slash keeps a sibling such as "obj2" from counting as build output.
        const bool built = f.startsWith(m_prj + "/obj/") || f.startsWith(m_prj + "/bin/");
        SetTime(f, now.addSecs(built ? -500 : -1000));
    }
}

void TestAvrToolchain::buildsProgram()
{
    // No earlier outputs remain, so all five sources must compile.
    QDir(m_prj + "/obj").removeRecursively();
    QDir(m_prj + "/bin").removeRecursively();
    auto c = Compiler();
    QVERIFY2(c->Build("robot", false), qPrintable(c->Output.join('\n')));

    // The project files compile in list order, followed by the library files that AddSourceFiles
    // appended.
    QCOMPARE(m_compiled, (QStringList{"prj/main.cc", "prj/Timer.cc", "prj/util.cc", "lib/src/Timer.cc", "lib/src/Led.cc"}));
    // max is 7: five compiles, the link and the binary; the closing message repeats 7/7.
    QCOMPARE(m_progress, (QStringList{"1/7 main.cc", "2/7 Timer.cc", "3/7 util.cc", "4/7 Timer.cc", "5/7 Led.cc",
                                      "6/7 Linken: robot.elf", "7/7 Binärdatei erzeugen: robot.bin",
                                      "7/7 Kompilierung abgeschlossen."}));
    QCOMPARE(m_linked, m_prj + "/bin/robot.elf");
    QCOMPARE(m_converted, m_prj + "/bin/robot.bin");
    QVERIFY(QFileInfo(m_prj + "/bin/robot.bin").size() > 0);
    // The .elf is a step on the way only; it is gone once the binary and the hex file exist.
    QVERIFY(!QFile::exists(m_prj + "/bin/robot.elf"));
    const QStringList hex = ReadLines(m_prj + "/bin/robot.hex");
    QVERIFY(!hex.isEmpty() && hex.first().startsWith(':'));
    // Intel HEX ends with the end-of-file record, so the file is complete.
    QCOMPARE(hex.last().trimmed(), QStringLiteral(":00000001FF"));
    // Five objects, each with the list of what it was made from.
    QCOMPARE(QDir(m_prj + "/obj").entryList({"*.o"}).size(), 5);
    QCOMPARE(QDir(m_prj + "/obj").entryList({"*.d"}).size(), 5);
    QVERIFY(QFile::exists(m_prj + "/obj/" + TAvrCompiler::StampFileName()));
    // The missing include folder is left out, so -DVIZO stays a define
    // (Board.h stops the compile without it); no argument is empty.
    for (const QString& line : m_commands) {
        // " -I " would be an -I with an empty argument, and "\"\"" would be a quoted empty
        // argument.
        QVERIFY2(!line.contains("gibt es nicht") && !line.contains("\"\"") && !line.contains(" -I "), qPrintable(line));
    }
    // Compile five, link, measure the size, make the binary and the hex file.
    QCOMPARE(m_commands.size(), 9);
    // The program must fit into the atmega32's 32 KiB of flash.
    QVERIFY(c->ProgramFlash > 0 && c->ProgramFlash < 32 * 1024);
    QVERIFY(c->ProgramRam >= 0);
    QVERIFY(TAvrCompiler::SizeLine(c->ProgramFlash, c->ProgramRam, QStringLiteral("atmega32"))
                .startsWith(QStringLiteral("Programm: %1 Bytes Flash (").arg(c->ProgramFlash)));
    // The spaces on both sides make sure these are whole arguments of the first compile command.
    QVERIFY(m_commands.at(0).contains(" -mmcu=atmega32 ") && m_commands.at(0).contains(" -MMD "));

    // The flash image is what the linker made of the program.
    const QString elf = m_prj + "/bin/check.elf";
    // Links the compiler's own objects again directly, using the object names it reports, and
    // copies out .text and .data; the result must equal robot.bin byte for byte.
    Run("avr-c++", QStringList{"-mmcu=atmega32"} + [&] {
            QStringList objects;
            for (const QString& s : c->SourceFiles)
                objects << c->ObjectFileName(s);
            return objects;
        }() + QStringList{m_lib + "/lib/libextra.a", "-o", elf},
        m_prj);
    Run("avr-objcopy", {"-j", ".text", "-j", ".data", "-O", "binary", elf, m_prj + "/bin/check.bin"}, m_prj);
    QCOMPARE(ReadFileBytes(m_prj + "/bin/robot.bin"), ReadFileBytes(m_prj + "/bin/check.bin"));
    QFile::remove(elf);
    QFile::remove(m_prj + "/bin/check.bin");
}

void TestAvrToolchain::rebuildRules_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("compiled");
    const QStringList all{"prj/main.cc", "prj/Timer.cc", "prj/util.cc", "lib/src/Timer.cc", "lib/src/Led.cc"};

    // An empty change matches no branch in rebuildRules, so the second build compiles nothing.
    QTest::newRow("nothing changed") << "" << QStringList{};
    QTest::newRow("source changed") << "touch prj/util.cc" << QStringList{"prj/util.cc"};
    // An equal timestamp still counts as out of date: the source is compiled again.
    QTest::newRow("source as old as its object") << "same prj/util.cc" << QStringList{"prj/util.cc"};
    // util.h is included by all three project sources and by none of the library sources.
    QTest::newRow("header changed") << "touch prj/util.h" << QStringList{"prj/main.cc", "prj/Timer.cc", "prj/util.cc"};
    // Board.h is included by main.cc and by both library sources; the project's Timer.cc and
    // util.cc do not include it.
    QTest::newRow("library header changed")
        << "touch lib/include/Board.h" << QStringList{"prj/main.cc", "lib/src/Timer.cc", "lib/src/Led.cc"};
    // Only the object whose .d file is gone is compiled again; the other four keep their lists.
    QTest::newRow("dependency list lost") << "lose obj" << QStringList{"lib/src/Led.cc"};
    QTest::newRow("forced") << "force" << all;
    // Every change from here on alters the compile command or the compiler, so all five sources
    // compile again.
    QTest::newRow("other board") << "board" << all;
    QTest::newRow("define added") << "define" << all;
    QTest::newRow("other optimisation") << "optimize" << all;
    QTest::newRow("extra options") << "extra" << all;
    QTest::newRow("include folder appears") << "include" << all;
    QTest::newRow("other compiler") << "compiler" << all;
}

// After a build: what the next build compiles. It links and converts in
// every case.
void TestAvrToolchain::rebuildRules()
{
    QFETCH(QString, change);
    QFETCH(QStringList, compiled);
    {
        // The first build brings obj and bin up to date whatever earlier rows left behind.
        auto c = Compiler();
        QVERIFY2(c->Build("robot", false), qPrintable(c->Output.join('\n')));
    }
    // Ages the tree, then clears the records of the first build so that only the second build is
    // compared.
    AgeTree();
    init();

    auto c = Compiler();
    // "touch prj/util.cc" splits into "touch" and "prj/util.cc"; rows without a blank leave arg
    // empty.
    const QString what = change.section(' ', 0, 0);
    const QString arg = change.section(' ', 1);
    QTemporaryDir compilerDir;
    bool force = false;
    if (what == "touch") {
        // 100 s ago is newer than the objects, which AgeTree set to 500 s ago.
        SetTime(m_root + '/' + arg, QDateTime::currentDateTime().addSecs(-100));
    } else if (what == "same") {
        SetTime(m_root + '/' + arg, FileAge(c->ObjectFileName(m_root + '/' + arg)));
    } else if (what == "lose") {
        // The .d file sits beside the object under the same base name.
        QVERIFY(QFile::remove(ChangeFileExt(c->ObjectFileName(m_lib + "/src/Led.cc"), ".d")));
    } else if (what == "force") {
        force = true;
    } else if (what == "board") {
        c->BoardSet = m_sets->FindSet("Vizo128");
    } else if (what == "define") {
        c->Defines << "EXTRA=1";
    } else if (what == "optimize") {
        c->OptimizeLevel = 1;
    } else if (what == "extra") {
        c->ExtraOptions = "-Wextra";
    } else if (what == "include") {
        // The folder in IncludeDirs now exists and joins the command line; it is removed at 296
        // before the result is checked, so a failed build does not leave it for later rows.
        QDir().mkpath(m_prj + "/gibt es nicht");
    } else if (what == "compiler") {
        // A link to the same avr-c++ in another folder: a different compiler path alone forces a
        // full rebuild.
        QVERIFY(QFile::link(QStandardPaths::findExecutable("avr-c++"), compilerDir.path() + "/avr-c++"));
        c->CompilerDir = compilerDir.path();
    }

    // The one second of slack lets a binary written within the same second still pass the >=
    // check.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const bool ok = c->Build("robot", force);
    QDir(m_prj + "/gibt es nicht").removeRecursively();
    QVERIFY2(ok, qPrintable(c->Output.join('\n')));
    QCOMPARE(m_compiled, compiled);
    QCOMPARE(m_linked, m_prj + "/bin/robot.elf");
    QVERIFY(FileAge(m_prj + "/bin/robot.bin") >= before);
    QVERIFY(!QFile::exists(m_prj + "/bin/robot.elf"));
    // Vizo128 builds for the atmega128, and the first command shows it.
    if (what == "board")
        QVERIFY(m_commands.first().contains(" -mmcu=atmega128 "));
}

// Timer.o of one folder's Timer.cc is not taken for another folder's
// Timer.cc that replaced it in the list, although that one is older.
void TestAvrToolchain::objectOfAnotherSource()
{
    const QString d = m_root + "/swap";
    WriteText(d + "/a/Timer.cc", "int T() { return 1; }\n");
    WriteText(d + "/b/Timer.cc", "int T() { return 2; }\n");
    WriteText(d + "/main.cc", "int T();\nint main() { return T(); }\n");
    TAvrCompiler c(m_sets->DefaultSet());
    c.WorkDir = d;
    c.ObjOutDir = d + "/obj";
    c.BinOutDir = d + "/bin";
    // The first build compiles a/Timer.cc into the object that b/Timer.cc will later take the
    // place of.
    c.SourceFiles = QStringList{d + "/main.cc", d + "/a/Timer.cc"};
    QVERIFY(c.Build("swap", false));
    const QByteArray first = ReadFileBytes(d + "/bin/swap.bin");
    const QDateTime old = QDateTime::currentDateTime().addSecs(-1000);
    // b/Timer.cc and main.cc are made older than the Timer object from the first build, so a check
    // by timestamp and base name alone would reuse that object.
    SetTime(d + "/b/Timer.cc", old);
    SetTime(d + "/main.cc", old);

    c.SourceFiles = QStringList{d + "/main.cc", d + "/b/Timer.cc"};
    QStringList compiled;
    c.OnCompileFile = [&](TAvrCompiler*, const QString& f) { compiled << f; };
    QVERIFY(c.Build("swap", false));
    QCOMPARE(compiled, QStringList{d + "/b/Timer.cc"});
    // b's T returns 2, so the binary has to change.
    QVERIFY(ReadFileBytes(d + "/bin/swap.bin") != first);
}

void TestAvrToolchain::brokenSources()
{
    const QString d = m_root + "/bad";
    // The error in a.h is reached through b.h, which gives the include chain in the expected
    // messages.
    WriteText(d + "/a.h", "int f();\nint g() { return undefined_x; }\n");
    WriteText(d + "/b.h", "#include \"a.h\"\n");
    WriteText(d + "/err.cc", "#include \"b.h\"\nint main()\n{\n  int unused = 3;\n  foo();\n  return 0\n}\n");
    auto c = Compiler();
    c->SourceFiles = QStringList{d + "/err.cc", m_prj + "/util.cc"};
    c->ObjOutDir = d + "/obj";
    // The build stops at the first failing source: util.cc is never compiled, and nothing reaches
    // progress or link.
    QVERIFY(!c->Build("bad", false));
    QCOMPARE(m_compiled, QStringList{"bad/err.cc"});
    QVERIFY(m_progress.isEmpty());
    QVERIFY(m_linked.isEmpty());

    QCOMPARE(DumpMessages(Parse(c->Output)),
             (QStringList{"H|" + d + "/b.h|1|0|Hier eingebunden: Fehler in der eingebundenen Datei",
                          "H|" + d + "/err.cc|1|0|Hier eingebunden",
                          "H|" + d + "/a.h|0|0|In function 'int g()':",
                          "E|" + d + "/a.h|2|18|error: 'undefined_x' was not declared in this scope",
                          "H|" + d + "/err.cc|0|0|In function 'int main()':",
                          "E|" + d + "/err.cc|5|7|error: 'foo' was not declared in this scope",
                          "E|" + d + "/err.cc|7|1|error: expected ';' before '}' token",
                          "W|" + d + "/err.cc|4|7|warning: unused variable 'unused' [-Wunused-variable]"}));
}

void TestAvrToolchain::linkFailures()
{
    // bad.o in libbad.a calls Missing, which nothing defines, so the link fails inside the archive
    // as well.
    MakeArchive("libbad.a", "int Missing();\nint NeedsMissing() { return Missing(); }\n");
    const QString d = m_root + "/link";
    WriteText(d + "/main.cc", "int NeedsMissing();\nint Nowhere();\nint main() { return Nowhere() + NeedsMissing(); }\n");
    TAvrCompiler c(m_sets->DefaultSet());
    c.WorkDir = d;
    c.ObjOutDir = d + "/obj";
    c.BinOutDir = d + "/bin";
    c.SourceFiles = QStringList{d + "/main.cc"};
    c.Libraries = QStringList{m_lib + "/lib/libbad.a"};
    QVERIFY(!c.Build("link", false));

    bool raw = false;
    const QStringList items = DumpMessages(Parse(c.Output, &raw));
    // The linker's output puts the parser into raw mode.
    QVERIFY(raw);
    // Looks for any item with the given start that contains the part; the order of items is not
    // checked except for the last one.
    const auto has = [&](const QString& start, const QString& part) {
        for (const QString& item : items)
            if (item.startsWith(start) && item.contains(part))
                return true;
        return false;
    };
    // The reference from main.cc is reported against the bare file name, with line and column 0.
    QVERIFY2(has("E|main.cc|0|0|", "undefined reference to `Nowhere()'"), qPrintable(items.join('\n')));
    QVERIFY2(has("H|" + m_lib + "/lib/libbad.a(bad.o)|0|0|", "In function"), qPrintable(items.join('\n')));
    QVERIFY2(has("E||0|0|bad.cc:", "undefined reference to `Missing()'"), qPrintable(items.join('\n')));
    // The final collect2 line must be the last message.
    QVERIFY2(items.last() == "E||0|0|collect2: error: ld returned 1 exit status", qPrintable(items.join('\n')));
}

void TestAvrToolchain::errorMarks_data()
{
    QTest::addColumn<QString>("source");
    // gcc counts from 1, the marks from 0: "4,6" is gcc's 5:7.
    QTest::addColumn<QStringList>("marks"); // line,column: text (0-based) at the mark's start

    // Same source as err.cc in brokenSources, but the error inside a.h gets no mark, and neither
    // does the unused-variable warning.
    QTest::newRow("errors of the page, not of its header")
        << "#include \"b.h\"\nint main()\n{\n  int unused = 3;\n  foo();\n  return 0\n}\n"
        << QStringList{"4,6: 'foo' was not declared in this scope", "6,0: expected ';' before '}' token"};
    QTest::newRow("fatal error past the end of its line")
        << "#include \"nothere.h\"\n" << QStringList{"0,0: nothere.h: No such file or directory"};
    // A warning alone leaves no mark, and CompileSingle reports success.
    QTest::newRow("warnings only") << "int main() { int x; return 0; }\n" << QStringList{};
}

// The syntax check: a copy of the page compiled in the private temporary
// folder, the page's folder searched for its headers.
void TestAvrToolchain::errorMarks()
{
    QFETCH(QString, source);
    QFETCH(QStringList, marks);
    const QString d = m_root + "/bad";
    WriteText(d + "/a.h", "int f();\nint g() { return undefined_x; }\n");
    WriteText(d + "/b.h", "#include \"a.h\"\n");
    // The page's copy lives in the private temporary folder, so the page's own folder d is given
    // only as an include folder.
    const QString temp = PrivateTempDir() + "/rbtmp.cc";
    WriteText(temp, source.toUtf8());

    TAvrCompiler c(m_sets->DefaultSet());
    c.IncludeDirs = QStringList{d};
    c.Defines = QStringList{"VIZO"};
    c.ObjOutDir = c.BinOutDir = c.WorkDir = PrivateTempDir();
    c.Output << "left from before";
    // Succeeds exactly in the row that expects no marks.
    QCOMPARE(c.CompileSingle(temp), marks.isEmpty());
    QVERIFY(!c.Output.contains("left from before"));

    TFrameEditor frame;
    // The trailing newline gives one extra empty line, as a page in the editor would have.
    frame.SetLines(source.split('\n'));
    TAvrCompiler::AddErrorMarks(&frame, c.Output, temp);
    QCOMPARE(frame.ErrorMarkCount(), marks.size());
    for (const QString& mark : marks) {
        const int line = mark.section(',', 0, 0).toInt();
        const int column = mark.section(',', 1).section(':', 0, 0).toInt();
        const QString text = mark.section(": ", 1);
        // The text is found at the mark's first character, and, when that is not column 0, not at
        // the character before it.
        QCOMPARE(frame.ErrorTextAt(frame.Editor()->positionFromLineIndex(line, column)), text);
        if (column > 0)
            QCOMPARE(frame.ErrorTextAt(frame.Editor()->positionFromLineIndex(line, column - 1)), QString());
    }
    QFile::remove(temp);
    // The object is written next to the copy, in the private temporary folder.
    QFile::remove(ChangeFileExt(temp, ".o"));
}

void TestAvrToolchain::namesStartingWithMinus()
{
    const QString d = m_root + "/minus";
    // A name beginning with '-' would look like an option if it were passed bare to the tools.
    WriteText(d + "/-main.cc", "int main() { return 0; }\n");
    TAvrCompiler c(m_sets->DefaultSet());
    c.WorkDir = d;
    // Relative output folders are resolved against WorkDir, as the checks on d + "/obj" and d +
    // "/bin" show.
    c.ObjOutDir = "obj";
    c.BinOutDir = "bin";
    c.SourceFiles = QStringList{"-main.cc"};
    QVERIFY2(c.Build("-prog", false), qPrintable(c.Output.join('\n')));
    QVERIFY(QFile::exists(d + "/obj/-main.o"));
    QVERIFY(QFileInfo(d + "/bin/-prog.bin").size() > 0);
    QVERIFY(QFile::exists(d + "/bin/-prog.hex"));
}

// CompilerDir first, then PATH, tool by tool.
void TestAvrToolchain::toolLookup()
{
    QTemporaryDir dir;
    const QString own = dir.path() + "/avr-c++";
    // A link to the system's avr-c++, so the tool found first in CompilerDir still works.
    QVERIFY(QFile::link(QStandardPaths::findExecutable("avr-c++"), own));
    auto c = Compiler();
    c->CompilerDir = dir.path();
    QCOMPARE(c->ToolPath("avr-c++"), own);
    // avr-objcopy is not in CompilerDir, so it comes from PATH.
    QCOMPARE(c->ToolPath("avr-objcopy"), QStandardPaths::findExecutable("avr-objcopy"));
    QVERIFY(c->CompileSingle(m_prj + "/util.cc"));
    // The command line starts with the program path in quotes.
    QVERIFY(m_commands.last().startsWith('"' + own + "\" "));
    c->CompilerDir.clear();
    QCOMPARE(c->ToolPath("avr-c++"), QStandardPaths::findExecutable("avr-c++"));
}

void TestAvrToolchain::defaultIncludeDirs()
{
    // The system's tool chain: the folders its compiler names.
    m_services->RemoveMacro("AVR");
    QStringList dirs;
    TAvrCompiler::AddDefaultIncludeDirs(dirs);
    QCOMPARE(dirs.size(), 2);
    QVERIFY2(QFile::exists(dirs.at(0) + "/avr/io.h"), qPrintable(dirs.at(0)));
    QVERIFY2(QFile::exists(dirs.at(1) + "/stdint-gcc.h"), qPrintable(dirs.at(1)));

    // A tool chain below $(AVR): its folders, with the newest compiler's headers.
    const QString avr = m_root + "/avr";
    // Two gcc versions: 4.10.1 must win over 4.9.2, so the versions are compared as numbers;
    // compared as text, "4.9.2" would come out ahead.
    for (const char* sub : {"/avr/include", "/lib/gcc/avr/4.9.2/include", "/lib/gcc/avr/4.10.1/include"})
        QDir().mkpath(avr + sub);
    m_services->SetMacro("AVR", avr);
    dirs.clear();
    TAvrCompiler::AddDefaultIncludeDirs(dirs);
    m_services->RemoveMacro("AVR");
    // The folders are returned with $(AVR) kept unexpanded, not as the absolute path.
    QCOMPARE(dirs, (QStringList{"$(AVR)/avr/include", "$(AVR)/lib/gcc/avr/4.10.1/include"}));
}

// A build stopped while the compiler proper, the assembler, the linker or
// avr-objcopy runs, by "Abbrechen" or by the tool being killed (the
// out-of-memory killer): the next ordinary build equals a clean one, and
// nothing half-written or temporary is left. The tools are the real ones,
// reached through small scripts (avr-c++ gets -B to find them) that, for the
// phase under test, leave an empty output file as a killed tool does, and
// wait to be stopped.
void TestAvrToolchain::interruptedBuilds_data()
{
    QTest::addColumn<QString>("phase");
    QTest::addColumn<bool>("cancel");
    // Four phases, each stopped either by Abbrechen or by killing the tool: eight rows.
    for (const char* phase : {"cc1plus", "as", "ld", "avr-objcopy"})
        for (const bool cancel : {true, false})
            QTest::addRow("%s, %s", phase, cancel ? "Abbrechen" : "tool killed") << QString::fromLatin1(phase) << cancel;
}

void TestAvrToolchain::interruptedBuilds()
{
    QFETCH(QString, phase);
    QFETCH(bool, cancel);
    const QString wrap = m_dir.path() + "/wrap";
    const QString temp = m_dir.path() + "/tmp";
    const QString pidFile = m_dir.path() + "/stopped.pid";
    QDir().mkpath(wrap + "/phases");
    QDir(temp).removeRecursively();
    QDir().mkpath(temp);
    // When VELTORA_TEST_STOP_IN names this tool, the script takes the argument after the last -o
    // (or the last argument if there is none), truncates that file, writes its pid and execs
    // sleep, so the pid written is that of the waiting process; otherwise it execs the real tool
    // with the same arguments.
    const auto script = [](const QString& file, const QString& name, const QString& real) {
        WriteText(file, ("#!/bin/sh\n"
                         "if [ \"$VELTORA_TEST_STOP_IN\" = " + name + " ]; then\n"
                         "  out=; prev=\n"
                         "  for a in \"$@\"; do [ \"$prev\" = -o ] && out=$a; prev=$a; done\n"
                         "  [ -n \"$out\" ] || out=$a\n"
                         "  : > \"$out\"\n"
                         "  echo $$ > \"$VELTORA_TEST_STOP_PID\"\n"
                         "  exec sleep 60\n"
                         "fi\n"
                         "exec '" + real + "' \"$@\"\n").toUtf8());
        QFile::setPermissions(file, QFile::permissions(file) | QFile::ExeOwner);
    };
    const auto progName = [](const QString& tool) {
        QProcess p;
        // The driver reports the full path of its internal cc1plus, as or ld.
        p.start("avr-c++", {"-print-prog-name=" + tool});
        p.waitForFinished();
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    };
    for (const char* tool : {"cc1plus", "as", "ld"})
        script(wrap + "/phases/" + tool, tool, progName(tool));
    script(wrap + "/avr-objcopy", "avr-objcopy", QStandardPaths::findExecutable("avr-objcopy"));
    // -B points the driver at the wrapped cc1plus, as and ld in phases/.
    WriteText(wrap + "/avr-c++", ("#!/bin/sh\nexec '" + QStandardPaths::findExecutable("avr-c++") + "' -B'" + wrap
                                 + "/phases/' \"$@\"\n").toUtf8());
    QFile::setPermissions(wrap + "/avr-c++", QFile::permissions(wrap + "/avr-c++") | QFile::ExeOwner);

    // What a clean build makes.
    QDir(m_prj + "/obj").removeRecursively();
    QDir(m_prj + "/bin").removeRecursively();
    QVERIFY(Compiler()->Build("robot", false));
    const QByteArray clean = ReadFileBytes(m_prj + "/bin/robot.bin");
    QVERIFY(!clean.isEmpty());
    QDir(m_prj + "/obj").removeRecursively();
    QDir(m_prj + "/bin").removeRecursively();

    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.toUtf8());
    qputenv("VELTORA_TEST_STOP_IN", phase.toUtf8());
    qputenv("VELTORA_TEST_STOP_PID", pidFile.toUtf8());
    // A pid file from an earlier row would end the wait at once.
    QFile::remove(pidFile);
    auto c = Compiler();
    c->CompilerDir = wrap;
    TTaskJob<bool> job;
    bool done = false, built = true;
    job.Start(c->BuildAsync("robot", false), [&](TTask<bool>& t) {
        built = t.Result();
        done = true;
    });
    // size() > 0 waits for the echo itself, not just the empty file the redirection creates first.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile) && QFileInfo(pidFile).size() > 0, 60000);
    const pid_t pid = pid_t(QString::fromLatin1(ReadFileBytes(pidFile)).trimmed().toInt());
    QVERIFY(pid > 0);
    // Abbrechen goes through the compiler; the other case kills the sleeping process that replaced
    // the wrapper, as a tool killed from outside would be.
    if (cancel)
        c->Cancel();
    else
        QCOMPARE(::kill(pid, SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
    // Without the variable the wrappers pass everything through to the real tools; TMPDIR is
    // restored as it was.
    qunsetenv("VELTORA_TEST_STOP_IN");
    if (oldTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);
    QVERIFY(!built);

    // Nothing of the compiler's own, nothing half-written under the names a build takes.
    QCOMPARE(QDir(temp).entryList(QDir::Files), QStringList());
    // No .part files remain, and every .o present is non-empty, although the wrapper left an empty
    // file under its -o name.
    QCOMPARE(QDir(m_prj + "/obj").entryList({"*.part"}, QDir::Files), QStringList());
    for (const QString& object : QDir(m_prj + "/obj").entryList({"*.o"}, QDir::Files))
        QVERIFY2(QFileInfo(m_prj + "/obj/" + object).size() > 0, qPrintable(object));

    auto next = Compiler();
    // An ordinary build without the wrappers must produce exactly the clean binary.
    QVERIFY2(next->Build("robot", false), qPrintable(next->Output.join('\n')));
    QCOMPARE(ReadFileBytes(m_prj + "/bin/robot.bin"), clean);
}

QTEST_MAIN(TestAvrToolchain)
#include "tst_avrcompiler_toolchain.moc"
