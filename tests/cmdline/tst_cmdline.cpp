// Builds without a window, as a teacher or a build server runs them: the
// real program started as a process with no display at all (neither DISPLAY
// nor QT_QPA_PLATFORM), the real nqc, nbc and avr-gcc, the simulated AVR
// programmer for a download, and an installation into a temporary prefix.

#include "../common/TestHelpers.h"
#include "ProgSim.h"

#include "Main/Core/CommandLineBuild.h"
#include "Main/Core/ConsoleHost.h"

#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folder of fixture files that init copies into every test's own class folder. Only its plain
// files are copied, not subfolders.
const QString Fixtures = QStringLiteral(VELTORA_TEST_DATA "/fixtures/klasse");

// Outcome of one run of the program. exitCode stays -1 when the run timed out or ended by a
// signal. After a timeout, err holds the reason instead of the program's output.
struct TRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Returns an empty array when the file cannot be opened, so a missing file and an empty file read
// the same. Callers that must tell them apart check QFileInfo::exists first.
QByteArray ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below dir with its bytes.
QMap<QString, QByteArray> Snapshot(const QString& dir)
{
    // Keys are relative to dir, so snapshots of trees in different places can still be compared.
    // Hidden adds dot files such as obj/.veltora-objects. QMap keeps the keys sorted, and the
    // comparisons of keys() against fixed lists rely on that.
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        files.insert(QDir(dir).relativeFilePath(file), ReadAll(file));
    }
    return files;
}

QStringList Lines(const QString& text)
{
    // SkipEmptyParts drops blank lines and the entry a trailing newline would leave. A "\r" at a
    // line end would stay in the line.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The size line an AVR build prints, taken out of lines (empty when none);
// brick: the line of an NQC or NXC build.
QString TakeSizeLine(QStringList& lines, bool brick = false)
{
    // Static, so each pattern is compiled once per process. It matches a line such as "Programm:
    // 1234 Bytes Flash (3,8 %), 56 Bytes RAM (2,7 %)", with a comma as the decimal sign and
    // exactly one digit after it.
    static const QRegularExpression avr(
        QStringLiteral("^Programm: \\d+ Bytes Flash \\(\\d+,\\d %\\), \\d+ Bytes RAM \\(\\d+,\\d %\\)$"));
    // Matches a line such as "Programm: 812 Bytes (fahrer.rcx)". The file name in parentheses must
    // end in .rcx or .nxt.
    static const QRegularExpression program(QStringLiteral("^Programm: \\d+ Bytes \\(\\S+\\.(rcx|nxt)\\)$"));
    const QRegularExpression& size = brick ? program : avr;
    // Removes only the first matching line. A caller expecting two brick lines calls this twice,
    // and the lines left can then be compared with an exact list.
    for (int i = 0; i < lines.size(); ++i)
        if (size.match(lines.at(i)).hasMatch())
            return lines.takeAt(i);
    return QString();
}

} // namespace

// Every slot either starts the built program as a separate process or calls its functions
// directly. Because init and cleanup run around each test function and each data row, every case
// gets its own copy of the fixture class folder and an empty settings folder.
class TestCmdline : public QObject {
    Q_OBJECT

private slots:
    // Prepares a fresh temporary class folder and settings folder, and records which child
    // processes already exist.
    void init();
    // Removes the temporary tree and waits until every child process started by the test has gone.
    void cleanup();

    void modeIsDecidedFromTheArguments_data();
    void modeIsDecidedFromTheArguments();
    void barFitsTheTerminal_data();
    void barFitsTheTerminal();
    void compilesAGroupOfEveryTarget();
    void compilerAnswersAreKeptBetweenRuns();
    void faultyAnswerFileIsReplaced_data();
    void faultyAnswerFileIsReplaced();
    void brokenSourceFails_data();
    void brokenSourceFails();
    void usageErrorsLeaveTheInputAlone_data();
    void usageErrorsLeaveTheInputAlone();
    void checkPrintsTheMarks_data();
    void checkPrintsTheMarks();
    void downloadsThroughTheSimulatedProgrammer_data();
    void downloadsThroughTheSimulatedProgrammer();
    void toolsEndWithTheProgram();
    void outputsStayInTheProject_data();
    void outputsStayInTheProject();
    void unresolvableCurrentFolder();
    void crashIsReported();
    void windowStartRefused_data();
    void windowStartRefused();
    void installedProgramRuns();
    void simulatesAProgram_data();
    void simulatesAProgram();

private:
    // Runs program to its end in the class folder with no display variables set. extraEnv entries
    // have the form "NAME=value" and override the inherited environment.
    TRun Run(const QStringList& args, const QString& program = QStringLiteral(VELTORA_EXE),
             const QStringList& extraEnv = {});
    // The copy of the fixture class folder the test works in.
    QString Class() const { return m_class; }
    // Absolute path of name inside the class folder. Expected messages are built from it, because
    // the program prints full paths.
    QString InClass(const QString& name) const { return m_class + QLatin1Char('/') + name; }
    // An avr-c++ first on PATH that notes each question to it and gives
    // version as its own; everything else the real compiler does.
    QString InstallCountingCompiler(const QByteArray& version);
    // The questions the counting compiler was asked so far.
    QStringList CompilerQuestions() const;
    // File in which the program keeps what the compiler answered. The tests check that it is the
    // only file a build writes into the settings folder.
    QString AnswerFile() const { return m_settings + QStringLiteral("/cache/compiler-answers.json"); }
    // An extraEnv entry for Run that puts the counting compiler's folder ahead of the inherited
    // PATH.
    QStringList WithCountingCompiler() const;
    // Starts "veltora --download klasse.tpr" through port in the background.
    void StartDownload(QProcess& veltora, const QString& port) const;

    // Owns the whole temporary tree, which holds the class folder, settings, tools, prefix and
    // victim folders. Resetting it deletes all of them.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_class;
    QString m_settings;
    // Child process ids present before the test. cleanup waits until the current list equals this
    // one again.
    QList<int> m_children;
};

void TestCmdline::init()
{
    // Taken before anything is started, so that processes left over from earlier tests do not
    // count against this one.
    m_children = ChildPids();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The canonical path resolves any symlink in the temporary location. Paths built from m_class
    // can then match the resolved paths the program prints.
    const QString root = QDir(m_dir->path()).canonicalPath();
    m_class = root + QStringLiteral("/klasse");
    m_settings = root + QStringLiteral("/settings");
    QVERIFY(QDir().mkpath(m_class));
    QVERIFY(QDir().mkpath(m_settings));
    for (const QString& name : QDir(Fixtures).entryList(QDir::Files))
        QVERIFY(QFile::copy(Fixtures + QLatin1Char('/') + name, InClass(name)));
    // Also set in this process, so any environment copied from it, as in StartDownload, and any
    // in-process call use the per-test settings folder.
    qputenv("VELTORA_SETTINGS_DIR", m_settings.toUtf8());
}

void TestCmdline::cleanup()
{
    // The tree is removed before the wait. The wait then gives up to 5 s for the program, avrdude
    // or the simulator to vanish; a process still running afterwards fails the test.
    m_dir.reset();
    QTRY_COMPARE_WITH_TIMEOUT(ChildPids(), m_children, 5000);
}

TRun TestCmdline::Run(const QStringList& args, const QString& program, const QStringList& extraEnv)
{
    // Starts from this process's environment, so PATH and the build's tools stay reachable.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display of any kind: the run must not need one.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("VELTORA_SETTINGS_DIR"), m_settings);
    // A key is split at the first '=' only, and the value keeps any later ones. "PATH=/a:/b" gives
    // PATH and "/a:/b", and "X=a=b" gives X and "a=b".
    for (const QString& e : extraEnv)
        env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
    QProcess p;
    p.setProcessEnvironment(env);
    // Relative arguments such as "klasse.tpr" resolve against the class folder, just as the
    // program's own current folder does.
    p.setWorkingDirectory(m_class);
    p.start(program, args);
    TRun r;
    // Waits up to 180 s. On timeout the process is killed and reaped, and its output is not read,
    // so no partial stdout is compared.
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("did not finish: ") + p.errorString();
        return r;
    }
    // A crash maps to -1, so it can never pass a comparison with 0, 1 or 2.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Unlike Run, this keeps the inherited display variables and returns as soon as the start is
// issued. The caller must wait for the process or kill it itself.
void TestCmdline::StartDownload(QProcess& veltora, const QString& port) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELTORA_SETTINGS_DIR"), m_settings);
    veltora.setProcessEnvironment(env);
    veltora.setWorkingDirectory(m_class);
    veltora.start(QStringLiteral(VELTORA_EXE), {"--download", "klasse.tpr", "--port", port, "--programmer", "avr910"});
}

// ------------------------------------------------------------ arguments

void TestCmdline::modeIsDecidedFromTheArguments_data()
{
    // Each row lists a complete argv including the program name at index 0; commandLine tells
    // whether it must be taken as a run without a window.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("commandLine");
    // Plain file names are for the window.
    QTest::newRow("files for the window") << QStringList{"veltora", "a.tpr", "b.nqc"} << false;
    QTest::newRow("compile") << QStringList{"veltora", "--compile", "a.tpr"} << true;
    // "--check=a.nqc" with its value joined by '=' counts the same as a separate value.
    QTest::newRow("value after =") << QStringList{"veltora", "--check=a.nqc"} << true;
    // A mode option counts even when a file name comes before it.
    QTest::newRow("after a file") << QStringList{"veltora", "a.tpr", "--download", "a.tpr"} << true;
    QTest::newRow("version") << QStringList{"veltora", "--version"} << true;
    // "--compiler" only starts like "--compile", so whole words are compared, not prefixes.
    QTest::newRow("longer word") << QStringList{"veltora", "--compiler"} << false;
    // Everything after "--" is a file name, even when it looks like an option.
    QTest::newRow("after --") << QStringList{"veltora", "--", "--compile"} << false;
}

void TestCmdline::modeIsDecidedFromTheArguments()
{
    QFETCH(QStringList, args);
    QFETCH(bool, commandLine);
    // All arrays are filled first and their pointers taken in a second loop. A QList may move its
    // elements while it grows, so pointers taken during the appends could dangle.
    QList<QByteArray> bytes;
    std::vector<char*> argv;
    for (const QString& a : args)
        bytes << a.toUtf8();
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    // argv is built like main's argv, and the arrays stay alive until the call returns.
    QCOMPARE(IsCommandLineRun(int(argv.size()), argv.data()), commandLine);
}

void TestCmdline::barFitsTheTerminal_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    // One of two is half. A 20-mark bar gets 10 '#', and the percentage is right-aligned in three
    // places.
    QTest::newRow("half") << "Kompilieren: a.cc" << 1 << 2 << 80
                          << "[##########..........]  50 % Kompilieren: a.cc";
    // A maximum of 0 gives an empty bar and 0 %, with no division by zero.
    QTest::newRow("no figure yet") << "Initialisieren..." << 0 << 0 << 80 << "[....................]   0 % Initialisieren...";
    // A position past the maximum is clamped to a full bar and 100 %.
    QTest::newRow("past the end") << "x" << 7 << 5 << 80 << "[####################] 100 % x";
    // A line as wide as the terminal wraps, and a wrapped bar cannot be taken back.
    QTest::newRow("narrow terminal") << QString(60, QLatin1Char('z')) << 0 << 1 << 40
                                     << "[....................]   0 % zzzzzzzzzz";
}

void TestCmdline::barFitsTheTerminal()
{
    QFETCH(QString, status);
    QFETCH(int, position);
    QFETCH(int, maximum);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(TConsole::BarText(status, position, maximum, width), expected);
}

// ------------------------------------------------------------ compile

void TestCmdline::compilesAGroupOfEveryTarget()
{
    // Recorded first, so it can be checked afterwards that every file already present still holds
    // the same bytes.
    const QMap<QString, QByteArray> before = Snapshot(Class());
    // The group holds one NQC, one NXC and one AVR project, and all three are built.
    TRun r = Run({"--compile", "klasse.tpr"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QStringList out = Lines(r.out);
    // The AVR project says how much of its controller it fills, the
    // others how large their program is.
    QVERIFY2(!TakeSizeLine(out).isEmpty(), qPrintable(r.out));
    QVERIFY2(TakeSizeLine(out, true).endsWith("(fahrer.rcx)"), qPrintable(r.out));
    QVERIFY2(TakeSizeLine(out, true).endsWith("(greifer.nxt)"), qPrintable(r.out));
    QCOMPARE(out, QStringList({"Projekt \"fahrer\" (Nqc): kompiliert.", "Projekt \"greifer\" (NXC): kompiliert.",
                                        "Projekt \"linie\" (vizo): kompiliert.", "3 von 3 Projekten kompiliert."}));
    // Progress only on a terminal.
    QCOMPARE(r.err, QString());
    // A size above zero proves each target really wrote its output, not just an empty file.
    for (const char* output : {"fahrer.rcx", "greifer.nxt", "bin/linie.bin", "bin/linie.hex"})
        QVERIFY2(QFileInfo(InClass(QLatin1String(output))).size() > 0, output);
    // Sources and group as they were; no settings written.
    const QMap<QString, QByteArray> after = Snapshot(Class());
    // Only files present before are compared, so new outputs and objects may appear, but no
    // existing file may change.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
    // Only the compiler's answers are kept, for the next run.
    QCOMPARE(Snapshot(m_settings).keys(), QStringList{"cache/compiler-answers.json"});

    // Up to date: nothing is compiled again, unless forced.
    const QDateTime rcx = QFileInfo(InClass("fahrer.rcx")).lastModified();
    // The pause makes sure a rebuild would give the output a later modification time than the one
    // recorded.
    QTest::qWait(20);
    r = Run({"--compile", "klasse.tpr", "--project", "fahrer"});
    QCOMPARE(r.exitCode, 0);
    // An unchanged time means the up-to-date NQC project was not compiled again.
    QCOMPARE(QFileInfo(InClass("fahrer.rcx")).lastModified(), rcx);
    r = Run({"--compile", "klasse.tpr", "--project", "fahrer", "--force"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(QFileInfo(InClass("fahrer.rcx")).lastModified() > rcx);
}

QString TestCmdline::InstallCountingCompiler(const QByteArray& version)
{
    // Fails with an empty result when no real avr-c++ is on PATH. The callers QVERIFY against
    // that.
    const QString real = QStandardPaths::findExecutable(QStringLiteral("avr-c++"));
    // The tools folder lies in the temporary root, outside the class folder, so snapshots of the
    // class folder never see the script or its log.
    const QString tools = m_dir->path() + QStringLiteral("/tools");
    QDir().mkpath(tools);
    const QString compiler = tools + QStringLiteral("/avr-c++");
    QFile f(compiler);
    if (real.isEmpty() || !f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    // The script answers -dumpversion itself with version and logs it, without calling the real
    // compiler. -print-* questions are logged and then passed on, and every other call goes
    // straight to the real compiler through exec. version is inserted into the script unquoted.
    f.write("#!/bin/sh\n"
            "case \"$1\" in\n"
            "  -dumpversion) echo \"$1\" >> '" + tools.toUtf8() + "/questions.log'; echo " + version + "; exit 0;;\n"
            "  -print-*) echo \"$1\" >> '" + tools.toUtf8() + "/questions.log';;\n"
            "esac\n"
            "exec '" + real.toUtf8() + "' \"$@\"\n");
    f.close();
    // Only the owner may read, write or execute. The script then runs through its "#!/bin/sh"
    // line.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return compiler;
}

QStringList TestCmdline::CompilerQuestions() const
{
    // One entry per logged question. The list is empty while the log does not exist.
    return Lines(QString::fromUtf8(ReadAll(m_dir->path() + QStringLiteral("/tools/questions.log"))));
}

QStringList TestCmdline::WithCountingCompiler() const
{
    return {QStringLiteral("PATH=") + m_dir->path() + QStringLiteral("/tools:") + qEnvironmentVariable("PATH")};
}

void TestCmdline::compilerAnswersAreKeptBetweenRuns()
{
    // The program must ask -dumpversion at least once and record the answer "9.1.0".
    const QString compiler = InstallCountingCompiler("9.1.0");
    QVERIFY(!compiler.isEmpty());
    const QStringList linie{"--compile", "klasse.tpr", "--project", "linie"};
    TRun r = Run(linie, QStringLiteral(VELTORA_EXE), WithCountingCompiler());
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    const QStringList asked = CompilerQuestions();
    QVERIFY2(asked.contains("-dumpversion"), qPrintable(asked.join(' ')));
    // The stamp file in the object folder records which compiler version built the objects. The
    // version has to appear at the end of one of its lines.
    const QString stamp = InClass("obj/.veltora-objects");
    QVERIFY2(ReadAll(stamp).contains(" 9.1.0\n"), ReadAll(stamp).constData());
    QVERIFY(QFileInfo::exists(AnswerFile()));

    // The next runs ask nothing; the up-to-date object stays.
    const QDateTime object = QFileInfo(InClass("obj/linie.o")).lastModified();
    // Two further runs, both of which must be answered from the kept file.
    for (int i = 0; i < 2; ++i) {
        r = Run(linie, QStringLiteral(VELTORA_EXE), WithCountingCompiler());
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    }
    // A log unchanged since the first run means no question reached the compiler.
    QCOMPARE(CompilerQuestions(), asked);
    QCOMPARE(QFileInfo(InClass("obj/linie.o")).lastModified(), object);

    // Another compiler of the same size and name, only its time tells: it
    // is asked, and the objects of the old one are made again.
    const QDateTime before = QFileInfo(compiler).lastModified();
    // "9.2.0" has as many characters as "9.1.0", so the rewritten script keeps its path and its
    // size.
    QCOMPARE(InstallCountingCompiler("9.2.0"), compiler);
    QFile f(compiler);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Setting the time 5 s past the old one makes the change visible even where a rewrite would
    // land within the same timestamp.
    QVERIFY(f.setFileTime(before.addSecs(5), QFileDevice::FileModificationTime));
    f.close();
    r = Run(linie, QStringLiteral(VELTORA_EXE), WithCountingCompiler());
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    // Exactly one more -dumpversion than before: the changed compiler is asked once and the new
    // answer is used.
    QCOMPARE(CompilerQuestions().count("-dumpversion"), asked.count("-dumpversion") + 1);
    QVERIFY2(ReadAll(stamp).contains(" 9.2.0\n"), ReadAll(stamp).constData());
    // A later object time shows that the objects of the old compiler were built again.
    QVERIFY(QFileInfo(InClass("obj/linie.o")).lastModified() > object);

    // A new size alone is enough, too.
    QCOMPARE(InstallCountingCompiler("9.2.0-neu"), compiler);
    r = Run(linie, QStringLiteral(VELTORA_EXE), WithCountingCompiler());
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    // Two more than after the first run: one question for the time change and one for the size
    // change.
    QCOMPARE(CompilerQuestions().count("-dumpversion"), asked.count("-dumpversion") + 2);
    QVERIFY2(ReadAll(stamp).contains(" 9.2.0-neu\n"), ReadAll(stamp).constData());
}

void TestCmdline::faultyAnswerFileIsReplaced_data()
{
    QTest::addColumn<QByteArray>("content");
    // JSON that ends in the middle of a key.
    QTest::newRow("broken") << QByteArray("{\"format\": \"veltora-compiler-answers\", \"vers");
    // The length of 10 is given explicitly, because the literal holds zero bytes that would
    // otherwise end it.
    QTest::newRow("binary") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10);
    // A lone entry that matches the real script, but the file has no format or version field.
    QTest::newRow("someone else's") << QByteArray("{\"answers\": [{\"compiler\": \"@COMPILER@\", \"size\": @SIZE@, "
                                                   "\"modified\": @MODIFIED@, \"changed\": @CHANGED@, "
                                                   "\"argument\": \"-dumpversion\", \"answer\": \"6.6.6\"}]}");
    // Ours in form, but about a compiler of another size.
    QTest::newRow("another compiler") << QByteArray("{\"format\": \"veltora-compiler-answers\", \"version\": 1, "
                                                     "\"answers\": [{\"compiler\": \"@COMPILER@\", \"size\": 1, "
                                                     "\"modified\": @MODIFIED@, \"changed\": @CHANGED@, "
                                                     "\"argument\": \"-dumpversion\", \"answer\": \"6.6.6\"}]}");
    // A first entry that would match, followed by one with a relative compiler name and a
    // non-numeric size. The good entry must not be used either.
    QTest::newRow("faulty entry") << QByteArray("{\"format\": \"veltora-compiler-answers\", \"version\": 1, "
                                                 "\"answers\": [{\"compiler\": \"@COMPILER@\", \"size\": @SIZE@, "
                                                 "\"modified\": @MODIFIED@, \"changed\": @CHANGED@, "
                                                 "\"argument\": \"-dumpversion\", \"answer\": \"6.6.6\"}, "
                                                 "{\"compiler\": \"relativ\", \"size\": \"viel\"}]}");
}

void TestCmdline::faultyAnswerFileIsReplaced()
{
    QFETCH(QByteArray, content);
    const QString compiler = InstallCountingCompiler("9.1.0");
    QVERIFY(!compiler.isEmpty());
    const QFileInfo info(compiler);
    // The placeholders are filled with the script's real identity: canonical path, size, and
    // modification and metadata-change times in milliseconds. Rows meant to match therefore do
    // match in every field they use.
    content.replace("@COMPILER@", info.canonicalFilePath().toUtf8())
        .replace("@SIZE@", QByteArray::number(info.size()))
        .replace("@MODIFIED@", QByteArray::number(info.lastModified().toMSecsSinceEpoch()))
        .replace("@CHANGED@", QByteArray::number(info.metadataChangeTime().toMSecsSinceEpoch()));
    // The cache folder does not exist yet, because no run has happened in this test.
    QVERIFY(QDir().mkpath(m_settings + QStringLiteral("/cache")));
    WriteText(AnswerFile(), content);

    // The file's answer is not taken: the compiler is asked, the build
    // goes on and the file then holds the compiler's own answer.
    TRun r = Run({"--compile", "klasse.tpr", "--project", "linie"}, QStringLiteral(VELTORA_EXE), WithCountingCompiler());
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    // Exactly one question: the stored "6.6.6" was not believed, and the script answered "9.1.0".
    QCOMPARE(CompilerQuestions().count("-dumpversion"), 1);
    QVERIFY2(ReadAll(InClass("obj/.veltora-objects")).contains(" 9.1.0\n"), ReadAll(InClass("obj/.veltora-objects")).constData());
    const QByteArray replaced = ReadAll(AnswerFile());
    QVERIFY2(replaced.contains("\"9.1.0\"") && !replaced.contains("6.6.6"), replaced.constData());

    // ... and serves the next run.
    r = Run({"--compile", "klasse.tpr", "--project", "linie"}, QStringLiteral(VELTORA_EXE), WithCountingCompiler());
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    // Still one question in total, so the rewritten file answered the second run.
    QCOMPARE(CompilerQuestions().count("-dumpversion"), 1);
}

void TestCmdline::brokenSourceFails_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("message"); // the start of the line expected, after the file's name

    QTest::newRow("NQC project in the group") << "klasse.tpr" << "fahrer.nqc"
                                              << QByteArray("task main()\n{\n  OnFwd(OUT_A)\n  Wait(100);\n}\n")
                                              << ":4:3: Fehler: syntax error";
    // nbc echoes the line with its indentation squeezed to one blank.
    QTest::newRow("NXC project in the group") << "klasse.tpr" << "greifer.nxc"
                                              << QByteArray("task main()\n{\n    OnFwd(OUT_A, 75)\n    Wait(1000);\n}\n")
                                              << ":4:5: Fehler: ';' expected";
    // The same missing ';' in C++. Only the start of the compiler's wording is required.
    QTest::newRow("AVR project in the group") << "klasse.tpr" << "linie.cc"
                                              << QByteArray("int main()\n{\n  int x = 3\n  return x;\n}\n")
                                              << ":4:3: Fehler: expected";
    // A source file given directly is a project of its own, and only the line number is required.
    QTest::newRow("source file opened as a project") << "fahrer.nqc" << "fahrer.nqc"
                                                     << QByteArray("task main()\n{\n  Wait(;\n}\n") << ":3:";
}

void TestCmdline::brokenSourceFails()
{
    QFETCH(QString, path);
    QFETCH(QString, file);
    QFETCH(QByteArray, source);
    QFETCH(QString, message);
    WriteText(InClass(file), source);
    // The project is named after the file without its extension, so "fahrer.nqc" gives "fahrer".
    const TRun r = Run({"--compile", path, "--project", QFileInfo(file).completeBaseName()});
    // Status 1 is a failed build, unlike status 2, which the usage errors below give.
    QCOMPARE(r.exitCode, 1);
    // Compiler messages start with the full path of the source, followed by ":line:column:".
    const QString expected = InClass(file) + message;
    bool found = false;
    for (const QString& line : Lines(r.out))
        found = found || line.startsWith(expected);
    QVERIFY2(found, qPrintable(QStringLiteral("expected %1 in:\n%2").arg(expected, r.out)));
    QVERIFY2(r.out.contains(QStringLiteral(": Kompilieren fehlgeschlagen.")), qPrintable(r.out));
    // A failure is said as one.
    QVERIFY2(!r.err.contains(QStringLiteral("Hinweis")), qPrintable(r.err));
    // A failed build leaves the source exactly as written.
    QCOMPARE(ReadAll(InClass(file)), source);
}

void TestCmdline::usageErrorsLeaveTheInputAlone_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("brokenGroup"); // written as kaputt.tpr when not empty
    QTest::addColumn<QString>("message");

    // "%1" stands for the class folder and is replaced in the slot.
    QTest::newRow("missing file") << QStringList{"--compile", "fehlt.tpr"} << QByteArray()
                                  << "Die Datei \"%1/fehlt.tpr\" wurde nicht gefunden.";
    // "." resolves to the class folder itself, which is a folder, not a file.
    QTest::newRow("folder") << QStringList{"--compile", "."} << QByteArray() << "\"%1\" ist ein Ordner, keine Datei.";
    QTest::newRow("bad option") << QStringList{"--compile", "klasse.tpr", "--bogus"} << QByteArray()
                                << "Unbekannte Option: --bogus";
    // The option is the last argument, so its value is missing.
    QTest::newRow("value missing") << QStringList{"--compile"} << QByteArray()
                                   << "Nach der Option --compile fehlt ein Wert.";
    QTest::newRow("two modes") << QStringList{"--compile", "klasse.tpr", "--check", "fahrer.nqc"} << QByteArray()
                               << "Nur eine der Optionen --compile, --download, --check und --simulate ist erlaubt.";
    QTest::newRow("force with download") << QStringList{"--download", "klasse.tpr", "--force"} << QByteArray()
                                         << "Die Option --force gilt nur zusammen mit --compile.";
    // The message also lists every project the group does hold.
    QTest::newRow("unknown project") << QStringList{"--compile", "klasse.tpr", "--project", "nix"} << QByteArray()
                                     << "Das Projekt \"nix\" gibt es in \"%1/klasse.tpr\" nicht; vorhanden: "
                                        "\"fahrer\", \"greifer\", \"linie\".";
    // A C++ source is neither a group nor a project file that --compile accepts.
    QTest::newRow("no project file") << QStringList{"--compile", "linie.cc"} << QByteArray()
                                     << "Die Datei \"%1/linie.cc\" ist weder eine Projektgruppe noch ein Projekt.";
    // A group file cut off in the middle of an element.
    QTest::newRow("damaged group") << QStringList{"--compile", "kaputt.tpr"}
                                   << QByteArray("<ProjectGroup><Projects><Project Name=\"halb\"><Fi")
                                   << "Die Datei \"%1/kaputt.tpr\" ist kein gültiges XML";
    // The NQC source opened as a project is not an AVR project, so --programmer is refused.
    QTest::newRow("programmer for the RCX") << QStringList{"--download", "fahrer.nqc", "--programmer", "avr910"}
                                            << QByteArray()
                                            << "Die Option --programmer gilt nur für AVR-Projekte; \"fahrer\" ist keines.";
    QTest::newRow("check of a group") << QStringList{"--check", "klasse.tpr"} << QByteArray()
                                      << "--check prüft eine Quelldatei, keine Projektgruppe";
}

void TestCmdline::usageErrorsLeaveTheInputAlone()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, brokenGroup);
    QFETCH(QString, message);
    // Written before the snapshot, so the broken group counts as input that must stay unchanged.
    if (!brokenGroup.isEmpty())
        WriteText(InClass("kaputt.tpr"), brokenGroup);
    const QMap<QString, QByteArray> before = Snapshot(Class());
    const TRun r = Run(args);
    // Status 2 with nothing on standard output: a usage error prints only on standard error.
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QString());
    // replace is used instead of arg, so messages without "%1" pass through unchanged.
    const QString expected = QStringLiteral("veltora: ") + QString(message).replace(QStringLiteral("%1"), Class());
    // startsWith allows more detail after the message, such as the XML error of the damaged group.
    QVERIFY2(r.err.startsWith(expected), qPrintable(QStringLiteral("expected %1 in:\n%2").arg(expected, r.err)));
    // Equal maps: no file changed, and none was added or removed.
    QCOMPARE(Snapshot(Class()), before);
}

// ------------------------------------------------------------ check

void TestCmdline::checkPrintsTheMarks_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("source"); // empty: the fixture's
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // the start of the only line expected, after the file's name

    // The same broken NXC source as in brokenSourceFails, so --check must report the same mark.
    QTest::newRow("NXC source with an error")
        << "greifer.nxc" << QByteArray("task main()\n{\n    OnFwd(OUT_A, 75)\n    Wait(1000);\n}\n") << 1
        << ":4:5: Fehler: ';' expected";
    // The AVR source is checked in the project of the group beside it.
    QTest::newRow("AVR source with an error") << "linie.cc" << QByteArray("int main()\n{\n  int x = 3\n  return x;\n}\n")
                                              << 1 << ":4:3: Fehler: expected";
    // A clean source gives exit 0 and no output line at all.
    QTest::newRow("clean AVR source") << "linie.cc" << QByteArray() << 0 << QString();
    QTest::newRow("clean NQC source") << "fahrer.nqc" << QByteArray() << 0 << QString();
}

void TestCmdline::checkPrintsTheMarks()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, source);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // An empty source keeps the fixture file as copied.
    if (!source.isEmpty())
        WriteText(InClass(file), source);
    const QMap<QString, QByteArray> before = Snapshot(Class());
    const TRun r = Run({"--check", file});
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.out + r.err));
    const QStringList lines = Lines(r.out);
    if (message.isEmpty()) {
        QCOMPARE(lines, QStringList());
    } else {
        // Exactly one line for a broken source, starting with its full path and mark.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(InClass(file) + message), qPrintable(lines.first()));
    }
    // The check compiles a copy elsewhere: nothing appears beside the source.
    QCOMPARE(Snapshot(Class()), before);
}

// ------------------------------------------------------------ download

void TestCmdline::downloadsThroughTheSimulatedProgrammer_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("hangupAfter"); // flash bytes before the line hangs up; -1: never
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error"); // in the output; "" for none

    // The board matches the project, so the download must succeed.
    QTest::newRow("the board of the project") << "atmega32" << -1 << 0 << QString();
    // Status 1: the build succeeded, but the wrong board was refused before writing.
    QTest::newRow("another board") << "atmega644" << -1 << 1
                                   << "veltora: Fehler: Es ist ein atmega644 Board angeschlossen, aber das Programm "
                                      "wurde für ein atmega32 kompiliert.";
    // avrdude would spin without a word for ever.
    QTest::newRow("the line hangs up mid-write")
        << "atmega32" << 256 << 1 << "Fehler: Die Übertragung ist abgebrochen: Der Programmer antwortet nicht mehr.";
}

void TestCmdline::downloadsThroughTheSimulatedProgrammer()
{
    QFETCH(QString, device);
    QFETCH(int, hangupAfter);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    TProgSim::TOptions o;
    o.device = device;
    o.hangupAfterBytes = hangupAfter;
    // The simulator works in the temporary root; toolsEndWithTheProgram reads its sim.log from
    // there.
    TProgSim sim(o, m_dir->path());
    QString simError;
    QVERIFY2(sim.Start(&simError), qPrintable(simError));
    // The active project of the group is the vizo one.
    const TRun r = Run({"--download", "klasse.tpr", "--port", sim.Port(), "--programmer", "avr910"});
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.out + r.err));
    // The flash the simulator received, compared below with the binary the build produced.
    const QByteArray flash = sim.Flash();
    const QByteArray image = ReadAll(InClass("bin/linie.bin"));
    // The download builds first, so the binary exists in every row, even when the transfer fails.
    QVERIFY(!image.isEmpty());
    if (exitCode == 0) {
        QStringList out = Lines(r.out);
        QVERIFY2(!TakeSizeLine(out).isEmpty(), qPrintable(r.out));
        QCOMPARE(out, QStringList{"Projekt \"linie\" (vizo): übertragen."});
        // startsWith, because the simulated flash may be larger than the image.
        QVERIFY(flash.startsWith(image));
        QCOMPARE(r.err, QString());
    } else {
        QStringList out = Lines(r.out);
        // Any size line is removed, so that the failure line must be the last one.
        TakeSizeLine(out);
        QCOMPARE(out.last(), QStringLiteral("Projekt \"linie\" (vizo): Übertragen fehlgeschlagen."));
        // After a refusal or a hang-up after 256 bytes, the flash must not hold the whole image.
        QVERIFY(!flash.startsWith(image));
        QVERIFY2((r.out + r.err).contains(error), qPrintable(r.out + r.err));
    }
    // The port and programmer were for this run only: no settings are
    // written (the downloader keeps its log there, as in the window).
    QStringList written = Snapshot(m_settings).keys();
    // Only the downloader's log and the compiler answers may appear; no other file is written to
    // settings.
    written.removeAll(QStringLiteral("DuriVedov/Download.log"));
    written.removeAll(QStringLiteral("cache/compiler-answers.json"));
    QCOMPARE(written, QStringList());
}

// The program ends while avrdude hangs on a line that hung up: avrdude ends
// with it instead of spinning on as an orphan.
void TestCmdline::toolsEndWithTheProgram()
{
    TProgSim::TOptions o;
    o.device = QStringLiteral("atmega32");
    // The hang-up leaves avrdude waiting for an answer that never comes.
    o.hangupAfterBytes = 256;
    TProgSim sim(o, m_dir->path());
    QString simError;
    QVERIFY2(sim.Start(&simError), qPrintable(simError));
    QProcess veltora;
    StartDownload(veltora, sim.Port());
    QVERIFY(veltora.waitForStarted());
    // Searches the program's child processes for one whose /proc stat names avrdude, and returns 0
    // when there is none yet.
    const auto avrdude = [&veltora] {
        for (const int pid : ChildPids(int(veltora.processId())))
            if (ReadAll(QStringLiteral("/proc/%1/stat").arg(pid)).contains("(avrdude)"))
                return pid;
        return 0;
    };
    int tool = 0;
    // Into the write, past the hang-up.
    QTRY_VERIFY_WITH_TIMEOUT((tool = avrdude()) > 0 && ReadAll(m_dir->path() + QStringLiteral("/sim.log")).contains("# hung up"),
                             60000);
    ::kill(pid_t(veltora.processId()), SIGKILL);
    QVERIFY(veltora.waitForFinished(5000));
    // It passes when the pid is gone, or when its stat shows state Z, a process that has ended but
    // has not yet been reaped.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(tool))
                                 || ReadAll(QStringLiteral("/proc/%1/stat").arg(tool)).contains(") Z "),
                             5000);
}

// A group file from elsewhere names outputs outside the project: through
// the project's name, or through output folders with "..", an absolute
// path or a macro of the installation. Nothing outside the project is
// created, overwritten or deleted; a folder outside is refused with a
// message, a name is made safe.
void TestCmdline::outputsStayInTheProject_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("objDir");
    QTest::addColumn<QString>("binDir");
    QTest::addColumn<QString>("output"); // the binary made, in the class folder; "" when refused
    QTest::addColumn<QString>("shown");  // the name in the result line

    // '/' in the name becomes '_' in the file name, while the result line shows the name as given.
    QTest::newRow("name climbing out") << "../../victim/klausur" << "obj" << "bin" << "bin/.._.._victim_klausur.bin"
                                       << "../../victim/klausur";
    // A line break becomes '_' in the file name and is shown escaped as "\n" in the result line.
    QTest::newRow("name with a line break") << "a\nb" << "obj" << "bin" << "bin/a_b.bin" << "a\\nb";
    // The name ".." alone becomes "_".
    QTest::newRow("name ..") << ".." << "obj" << "bin" << "bin/_.bin" << "..";
    // "bin/../out" resolves to "out", which is still inside the project, so it is built there.
    QTest::newRow("folder below, through ..") << "linie" << "obj" << "bin/../out" << "out/linie.bin" << "linie";
    // This row and the next two are refused: status 1, a message, and no binary.
    QTest::newRow("binary folder outside") << "linie" << "obj" << "../victim" << "" << "linie";
    QTest::newRow("object folder absolute") << "linie" << "%VICTIM%/obj" << "bin" << "" << "linie";
    QTest::newRow("folder of the installation") << "linie" << "obj" << "$(VIZO)/bin" << "" << "linie";
}

void TestCmdline::outputsStayInTheProject()
{
    QFETCH(QString, name);
    QFETCH(QString, objDir);
    QFETCH(QString, binDir);
    QFETCH(QString, output);
    QFETCH(QString, shown);
    // The victim folder is a sibling of the class folder in the temporary root, which is where the
    // climbing name would lead.
    const QString victim = QDir(m_dir->path()).canonicalPath() + QStringLiteral("/victim");
    QVERIFY(QDir().mkpath(victim));
    // Files the climbing name would overwrite. Their content must survive.
    for (const char* file : {"klausur.bin", "klausur.hex", "klausur.elf"})
        WriteText(victim + QLatin1Char('/') + QLatin1String(file), "Arbeit");
    objDir.replace(QStringLiteral("%VICTIM%"), victim);
    QString group = QString::fromUtf8(ReadAll(InClass("klasse.tpr")));
    // The name is escaped for an XML attribute, and a line break becomes "&#10;", because a raw
    // newline in an attribute value is turned into a blank when the XML is read.
    group.replace(QStringLiteral("Name=\"linie\""), QStringLiteral("Name=\"%1\"").arg(name.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("&#10;"))));
    // Removed, so the group does not name an active project that, after the rename, may no longer
    // exist.
    group.replace(QStringLiteral("ActiveProject=\"linie\""), QString());
    // The fixture's object and binary folders appear as the element texts ">obj<" and ">bin<".
    // Each is replaced by the row's folder.
    group.replace(QStringLiteral(">obj<"), QLatin1Char('>') + objDir.toHtmlEscaped() + QLatin1Char('<'));
    group.replace(QStringLiteral(">bin<"), QLatin1Char('>') + binDir.toHtmlEscaped() + QLatin1Char('<'));
    WriteText(InClass("klasse.tpr"), group.toUtf8());
    const QMap<QString, QByteArray> before = Snapshot(victim);
    // The installation tree in the build folder is recorded, so that a "$(VIZO)" folder writing
    // into it would be noticed.
    const QString installation = QDir(QStringLiteral(VELTORA_BUILD_DIR "/root/vizo")).canonicalPath();
    const QMap<QString, QByteArray> installed = Snapshot(installation);

    // --project takes the raw name, including any line break.
    const TRun r = Run({"--compile", "klasse.tpr", "--project", name});
    if (output.isEmpty()) {
        // A refused folder fails the build with status 1 and a message naming the project folder.
        QVERIFY2(r.exitCode == 1, qPrintable(r.out + r.err));
        QVERIFY2(r.err.contains(QStringLiteral("außerhalb des Projektordners")), qPrintable(r.err));
    } else {
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(QFileInfo(InClass(output)).size() > 0, qPrintable(output));
    }
    // The last line is the project's result line, with the shown form of its name.
    QVERIFY2(Lines(r.out).last().startsWith(QStringLiteral("Projekt \"%1\" (vizo): ").arg(shown)), qPrintable(r.out));
    QCOMPARE(Snapshot(victim), before);
    QCOMPARE(Snapshot(installation), installed);
}

// Called from a folder deeper than the system can name: a usage error
// that says so, never a build of whatever the paths happen to name.
void TestCmdline::unresolvableCurrentFolder()
{
    // 25 segments of 200 bytes make a path of more than 5000 bytes, beyond the 4096 bytes a path
    // may have on Linux.
    const QByteArray segment(200, 'd');
    const QString deep = m_dir->path() + QStringLiteral("/tief");
    // Placed one level above the deep tree. A wrongly resolved path might build it, so its hex
    // must never appear.
    WriteText(m_dir->path() + QStringLiteral("/a.cc"), "int main() { return 0; }\n");
    // The tree is made step by step from inside: its full path is too long
    // for any call that takes one.
    const QByteArray here = QDir::currentPath().toLocal8Bit();
    // Each step creates a folder and enters it by a short relative name. No call ever receives the
    // full path.
    QVERIFY(::mkdir(QFile::encodeName(deep).constData(), 0700) == 0 && ::chdir(QFile::encodeName(deep).constData()) == 0);
    for (int i = 0; i < 25; ++i)
        QVERIFY(::mkdir(segment.constData(), 0700) == 0 && ::chdir(segment.constData()) == 0);
    // Copied by relative names while the deepest folder is current.
    QFile::copy(InClass("klasse.tpr"), QStringLiteral("g.tpr"));
    // The test process returns to where it started before anything else runs.
    QVERIFY(::chdir(here.constData()) == 0);

    QProcess p;
    // The child starts in the shallow "tief" folder. The modifier then descends the 25 segments
    // after the fork and before the exec, and ends the child with status 9 if a step fails.
    p.setWorkingDirectory(deep);
    p.setChildProcessModifier([segment] {
        for (int i = 0; i < 25; ++i)
            if (::chdir(segment.constData()) != 0)
                ::_exit(9);
    });
    p.start(QStringLiteral(VELTORA_EXE), {QStringLiteral("--compile"), QStringLiteral("g.tpr")});
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Removed before the checks, so a failing check below still leaves no deep tree behind.
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), deep});
    // Status 2, a usage error with its message, and no build output at all.
    QVERIFY2(p.exitCode() == 2, qPrintable(err));
    QVERIFY2(err.startsWith(QStringLiteral("veltora: Der aktuelle Ordner lässt sich nicht bestimmen: ")), qPrintable(err));
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), QString());
    QVERIFY(!QFileInfo::exists(m_dir->path() + QStringLiteral("/a.hex")));
}

// A fault in a run without a window leaves a crash report, as in the window.
void TestCmdline::crashIsReported()
{
    TProgSim::TOptions o;
    o.silent = true; // the run waits for the board
    TProgSim sim(o, m_dir->path());
    QString simError;
    QVERIFY2(sim.Start(&simError), qPrintable(simError));
    QProcess veltora;
    StartDownload(veltora, sim.Port());
    QVERIFY(veltora.waitForStarted());
    // Past the build, in the wait for the board.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(InClass("bin/linie.hex")), 60000);
    ::kill(pid_t(veltora.processId()), SIGSEGV);
    QVERIFY(veltora.waitForFinished(30000));
    // The program must still end as a crash, not as a normal exit.
    QCOMPARE(veltora.exitStatus(), QProcess::CrashExit);
    // Exactly one report, named with the "Absturzbericht-" prefix, in the settings folder.
    const QStringList reports = QDir(m_settings).entryList({QStringLiteral("Absturzbericht-*.txt")}, QDir::Files);
    QCOMPARE(reports.size(), 1);
    // Standard error names the report file.
    QVERIFY(QString::fromLocal8Bit(veltora.readAllStandardError()).contains(reports.first()));
    const QByteArray report = ReadAll(QDir(m_settings).filePath(reports.first()));
    QVERIFY2(report.startsWith("Veltora " VELTORA_VERSION " wurde wegen eines schweren Fehlers beendet."), report.left(200).constData());
}

// A window start that cannot work ends with a word and status 2, never
// with Qt's abort and a core dump.
void TestCmdline::windowStartRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("offscreen");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err"); // the start of standard error

    // No display variable is set, and with no display the window start must refuse with status 2.
    QTest::newRow("no display") << QStringList{"fahrer.nqc"} << false << 2
                                << "veltora: Kein Bildschirm verfügbar. Ohne Fenster baut `veltora --compile …`.\n";
    // With the offscreen platform the window could start, but an unknown option is still refused
    // with status 2.
    QTest::newRow("unknown option") << QStringList{"--emulate", "fahrer.nqc"} << true << 2
                                    << "veltora: Unbekannte Option: --emulate\n";
    // After "--", "--fahrer.nqc" is a file name. The window opens it, prints "shown" and ends with
    // 0.
    QTest::newRow("a file named like an option") << QStringList{"--", "--fahrer.nqc"} << true << 0 << "";
}

void TestCmdline::windowStartRefused()
{
    QFETCH(QStringList, args);
    QFETCH(bool, offscreen);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    // VELTORA_BENCH_STARTUP=1 makes the window close as soon as it is shown, as
    // installedProgramRuns relies on too.
    const QStringList env = offscreen ? QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                                                    QStringLiteral("VELTORA_BENCH_STARTUP=1")}
                                      : QStringList();
    // Copied in every row, so that the file named like an option exists when the third row opens
    // it.
    QVERIFY(QFile::copy(InClass("fahrer.nqc"), InClass("--fahrer.nqc")));
    const TRun r = Run(args, QStringLiteral(VELTORA_EXE), env);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.out + r.err));
    QVERIFY2(r.err.startsWith(err), qPrintable(r.err));
    if (exitCode == 0)
        QVERIFY2(r.out.startsWith(QStringLiteral("shown")), qPrintable(r.out));
}

// ------------------------------------------------------------ installation

void TestCmdline::installedProgramRuns()
{
    const QString prefix = m_dir->path() + QStringLiteral("/prefix");
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    // Installs the build folder into the temporary prefix with cmake --install.
    install.start(QStringLiteral(CMAKE_COMMAND_PATH),
                  {QStringLiteral("--install"), QStringLiteral(VELTORA_BUILD_DIR), QStringLiteral("--prefix"), prefix});
    QVERIFY(install.waitForFinished(120000));
    // Merged channels, so a failure shows cmake's output and its errors together.
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());

    // bin/veltora must be an executable symlink. The program then has to find its files through
    // the link.
    const QFileInfo link(prefix + QStringLiteral("/bin/veltora"));
    QVERIFY(link.isSymLink());
    QVERIFY(link.isExecutable());
    for (const char* file :
         {"lib/veltora/bin/web/index.html", "lib/veltora/vizo/vizolib/sets.xml", "lib/veltora/vizo/vizolib/lib/vizolib.a",
          "lib/veltora/vizo/firmware/firmware-lcddisplay-4x20-small.bin", "lib/veltora/DuriVedov3/lib/lib/Gblib.a",
          "lib/veltora/nqc", "share/mime/packages/veltora.xml", "share/icons/hicolor/scalable/apps/veltora.svg"})
        QVERIFY2(QFileInfo::exists(prefix + QLatin1Char('/') + QLatin1String(file)), file);
    // Each PNG icon must load, and its width and height must equal the size in its folder name.
    for (int size : {16, 48, 256})
        QCOMPARE(QImage(prefix + QStringLiteral("/share/icons/hicolor/%1x%1/apps/veltora.png").arg(size)).size(),
                 QSize(size, size));
    const QString desktop = QString::fromUtf8(ReadAll(prefix + QStringLiteral("/share/applications/veltora.desktop")));
    // The desktop entry runs the program by its quoted absolute path and passes the files with %F.
    QVERIFY2(desktop.contains(QStringLiteral("\nExec=\"%1/bin/veltora\" %F\n").arg(prefix)), qPrintable(desktop));
    QVERIFY(desktop.contains(QStringLiteral("\nMimeType=application/x-veltora-group;text/x-nqc;text/x-nqh;text/x-nxc;\n")));
    // The MIME database took our types (it rejects a package it cannot read).
    if (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()) {
        const QString globs = QString::fromUtf8(ReadAll(prefix + QStringLiteral("/share/mime/globs2")));
        for (const char* glob : {"application/x-veltora-group:*.tpr", "text/x-nqc:*.nqc", "text/x-nqh:*.nqh",
                                    "text/x-nxc:*.nxc"})
            QVERIFY2(globs.contains(QLatin1String(glob)), glob);
    }

    // The installed program finds its sample installation (the board
    // libraries for the AVR project) through the link.
    TRun r = Run({"--compile", "klasse.tpr"}, link.absoluteFilePath());
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QVERIFY(QFileInfo::exists(InClass("bin/linie.bin")));

    // A double click: the window opens the group (and closes at once here);
    // the group it opened is the first of its recent files.
    r = Run({InClass("klasse.tpr")}, link.absoluteFilePath(),
            {QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("VELTORA_BENCH_STARTUP=1")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QVERIFY2(r.out.startsWith(QStringLiteral("shown")), qPrintable(r.out));
    // The opened group must be stored as RecentFiles.1 in the settings folder's Config.xml.
    const QString config = QString::fromUtf8(ReadAll(m_settings + QStringLiteral("/Config.xml")));
    QVERIFY2(config.contains(QStringLiteral("<Option Name=\"RecentFiles.1\">%1</Option>").arg(InClass("klasse.tpr"))),
             qPrintable(config));
}

void TestCmdline::simulatesAProgram_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("out"); // regular expressions, one a line, in order
    QTest::addColumn<QString>("err");     // a part of the error output

    // Prints a line, turns LED 2 on for 100 ms, then prints text without a line end and returns.
    const QByteArray blink = "#include <vizoRazuzIvoze.h>\n#include <vizoTimer.h>\nRazuzIvoze bobby;\n"
                             "int main()\n{\n  bobby.SerialPrintln(\"Hallo\");\n  bobby.LedOn(2);\n  Wait(100);\n"
                             "  bobby.LedOff(2);\n  bobby.SerialPrint(\"Ende ohne Zeilenende\");\n  return 0;\n}\n";
    // With --trace, LED changes are printed with their times, 0.0xx s for on and 0.1xx s for off.
    // Standard error reports the end after about 0.1 s.
    QTest::newRow("serial output and LEDs")
        << blink << QStringList{"--simulate", "klasse.tpr", "--trace"} << 0
        << QStringList{"^Hallo$", "^t=0\\.0\\d\\ds LED2 an$", "^t=0\\.1\\d\\ds LED2 aus$", "^Ende ohne Zeilenende$"}
        << "Programm beendet nach 0.1";
    // Without --trace, only the serial output appears.
    QTest::newRow("without trace") << blink << QStringList{"--simulate", "klasse.tpr"} << 0
                                   << QStringList{"^Hallo$", "^Ende ohne Zeilenende$"} << "Programm beendet";

    const QByteArray button = "#include <vizoRazuzIvoze.h>\n#include <vizoTimer.h>\nRazuzIvoze bobby;\n"
                              "int main()\n{\n  bool was = false;\n  for (;;) {\n"
                              "    const bool now = bobby.ButtonPressed(3);\n"
                              "    if (now != was)\n      bobby.SerialPrintln(now ? \"gedrueckt\" : \"losgelassen\");\n"
                              "    was = now;\n    Wait(10);\n  }\n}\n";
    // Button 3 is held from 200 ms to 500 ms in a 1 s run, which gives one "gedrueckt" line and
    // one "losgelassen" line.
    QTest::newRow("button held") << button
                                 << QStringList{"--simulate", "klasse.tpr", "--seconds", "1", "--press", "3@200:500"} << 0
                                 << QStringList{"^gedrueckt$", "^losgelassen$"} << "";
    // The endless loop is ended by --seconds with status 0. With no press there are no lines at
    // all.
    QTest::newRow("button not pressed") << button << QStringList{"--simulate", "klasse.tpr", "--seconds", "0.5"} << 0
                                        << QStringList{} << "";
    const QByteArray motor = "#include <vizoRazuzIvoze.h>\n#include <vizoTimer.h>\nRazuzIvoze bobby;\n"
                             "int main()\n{\n  bobby.SetMotor(1, 75);\n  Wait(100);\n  bobby.SetMotor(1, -40);\n"
                             "  Wait(100);\n  bobby.SetMotor(1, 0);\n  bobby.SerialPrintln(bobby.AnalogValue(2));\n"
                             "  Wait(100);\n  bobby.SerialPrintln(bobby.AnalogValue(2));\n  for (;;) {}\n}\n";
    // Channel 2 reads 2.5 V from 0 ms and 5 V from 250 ms. The first print, at about 200 ms, gives
    // 2.5/5 of 1023, that is 511.5, so 511 or 512. The second, at about 300 ms, gives 1023.
    QTest::newRow("motor and analog input")
        << motor << QStringList{"--simulate", "klasse.tpr", "--seconds", "0.5", "--trace", "--analog", "2=2.5@0",
                                "--analog", "2=5@250"}
        << 0
        << QStringList{"^t=0\\.0\\d\\ds Motor1 75% vorwärts$", "^t=0\\.1\\d\\ds Motor1 40% rückwärts$",
                       "^t=0\\.2\\d\\ds Motor1 aus$", "^51[12]$", "^1023$"}
        << "";
    // 6 V is beyond the 5 V range, which is a usage error with status 2.
    QTest::newRow("analog beyond 5 V") << blink << QStringList{"--simulate", "klasse.tpr", "--analog", "1=6@0"} << 2
                                       << QStringList{} << "--analog erwartet KANAL=VOLT@MS";
    // The program prints "vorher" and then reaches a word the simulator rejects. It ends with
    // status 1 after that output.
    QTest::newRow("invalid instruction")
        << QByteArray("#include <vizoRazuzIvoze.h>\nRazuzIvoze bobby;\nint main()\n{\n  bobby.SerialPrintln(\"vorher\");\n"
                      "  asm volatile(\".word 0x0001\");\n  for (;;) {}\n}\n")
        << QStringList{"--simulate", "klasse.tpr"} << 1 << QStringList{"^vorher$"}
        << "veltora: Fehler: Der Simulator hat einen ungültigen Befehl bei 0x";
    // The undeclared x fails the build, so nothing runs: status 1 and no program output.
    QTest::newRow("build fails") << QByteArray("int main() { return x; }\n") << QStringList{"--simulate", "klasse.tpr"}
                                 << 1 << QStringList{} << "";
    // fahrer is an NQC project, so it cannot run on the virtual board.
    QTest::newRow("no AVR project") << blink << QStringList{"--simulate", "klasse.tpr", "--project", "fahrer"} << 2
                                    << QStringList{} << "Nur AVR-Projekte laufen auf dem virtuellen Board";
    // A --press value without "@MS" is refused.
    QTest::newRow("press without time") << blink << QStringList{"--simulate", "klasse.tpr", "--press", "1"} << 2
                                        << QStringList{} << "--press erwartet TASTER@MS";
    QTest::newRow("trace without simulate") << blink << QStringList{"--compile", "klasse.tpr", "--trace"} << 2
                                            << QStringList{} << "gilt nur zusammen mit --simulate";
    QTest::newRow("seconds not a number") << blink << QStringList{"--simulate", "klasse.tpr", "--seconds", "zehn"} << 2
                                          << QStringList{} << "--seconds erwartet";
}

// The program runs on the virtual board without a window: its serial
// output on standard output, LED changes with --trace, buttons held at
// given times, and the end states as exit codes.
void TestCmdline::simulatesAProgram()
{
    QFETCH(QByteArray, program);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QFETCH(QString, err);
    // linie.cc is overwritten for every row, even rows that end with a usage error.
    QFile source(InClass(QStringLiteral("linie.cc")));
    QVERIFY(source.open(QIODevice::WriteOnly | QIODevice::Truncate));
    source.write(program);
    source.close();
    const TRun r = Run(args);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.out + r.err));
    QStringList lines = Lines(r.out);
    // The AVR size line is removed first, so that only the program's own output remains to be
    // compared.
    TakeSizeLine(lines);
    // The compiler's messages and the build's result line.
    lines.removeIf([this](const QString& line) {
        // Compiler messages start with the class folder path. The result line starts with the
        // project's name.
        return line.startsWith(QLatin1String("Projekt \"linie\"")) || line.startsWith(Class());
    });
    // For status 2 no build or run took place, so the output lines are not compared.
    if (exitCode != 2) {
        // First the count must match, then each line must match its pattern in order.
        QVERIFY2(lines.size() == out.size(), qPrintable(lines.join(QLatin1Char('|'))));
        for (int i = 0; i < out.size(); ++i)
            QVERIFY2(QRegularExpression(out.at(i)).match(lines.at(i)).hasMatch(), qPrintable(lines.at(i)));
    }
    // An empty err in a row matches any standard error.
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
    // A successful simulation leaves the ELF file it ran in the object folder.
    if (args.contains(QStringLiteral("--simulate")) && exitCode == 0)
        QVERIFY(QFileInfo::exists(InClass(QStringLiteral("obj/linie.elf"))));
}

// The test process itself runs without a GUI application; only the started program decides about a
// window.
QTEST_GUILESS_MAIN(TestCmdline)
#include "tst_cmdline.moc"
