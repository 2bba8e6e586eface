// The tool runner and its faces: the one line cutting as a pure function,
// and runs of real children (a small helper program and /bin/sh scripts).

#include "../common/ChildProcesses.h"
#include "Process/CapExec.h"
#include "Process/CaptureProcess.h"
#include "Process/InjectDll.h"
#include "Process/AsyncToolRun.h"
#include "Process/LineCutter.h"
#include "Process/ProcessRunner.h"
#include "Process/Task.h"
#include "Utils/Exceptions.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using Chunks = QList<QByteArray>;

namespace {

// Path of the helper program from the RUNNER_CHILD macro; its first argument picks a mode such as
// exit, lines, chatty or spawn, and each mode gives the behaviour one test needs.
const QString Child = QStringLiteral(RUNNER_CHILD);


// Counts this process's open descriptors by listing /proc/self/fd. QDir::System is needed because
// pipe and socket entries there are links with no real target, and a plain listing would drop
// them. The count is compared before and after a test to catch leaked pipes.
int OpenFdCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// A process that is gone or only waits to be reaped by somebody else.
bool ProcessDead(int pid)
{
    // A missing /proc entry means the process is gone and already reaped.
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return true;
    // The stat line reads "pid (name) state ...". The name may itself hold parentheses, so the
    // search starts from the last ')' and skips ") " to reach the state letter: "812
    // (runner_child) Z 1 ..." gives "Z". A zombie counts as dead because reaping it is up to its
    // parent, not to the test.
    const QByteArray stat = f.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

// Outcome of one captured run: the value ExecuteCaptured returned, each line passed to the line
// callback in order, and the error text it wrote through its pointer.
struct TRun {
    int result = 0;
    QStringList lines;
    QString error;
};

// Runs the helper through ExecuteCaptured with the helper flag off and no idle callback. Each line
// is collected and the abort flag is left untouched, so the run goes on until the child ends.
TRun Run(const QStringList& args, bool useStdIn = false, const QString& workDir = QString(),
         const QString& prefix = QString())
{
    TRun r;
    r.result = ExecuteCaptured(Child, args, workDir, false, prefix, useStdIn, nullptr,
                               [&](const QString& line, bool&) { r.lines << line; }, &r.error);
    return r;
}

// Like Run, but the program is /bin/sh -c with the given script, for output the helper cannot
// produce, with no input pipe, folder or PATH prefix.
TRun RunShell(const QString& script)
{
    TRun r;
    r.result = ExecuteCaptured(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, QString(), false,
                               QString(), false, nullptr,
                               [&](const QString& line, bool&) { r.lines << line; }, &r.error);
    return r;
}

// Every line as a console watcher sees it: progress lines are lines too.
QStringList CutConsole(const Chunks& chunks)
{
    // Collects every piece the cutter hands out, whatever its kind, so the console tests see
    // progress text as ordinary lines.
    QStringList lines;
    TLineCutter cutter;
    // Returning true tells the cutter to go on; consoleCuttingStopsOnAbort shows that false stops
    // it.
    const auto onLine = [&](QByteArrayView line, TLineKind) {
        lines << QString::fromLatin1(line);
        return true;
    };
    for (const QByteArray& c : chunks)
        cutter.Feed(c, onLine);
    // Finish delivers text still waiting without a line end, such as "last" in "a\nlast".
    cutter.Finish(onLine);
    return lines;
}

// Each entry of polls is what one poll read (possibly in several chunks);
// events: "L:" complete line, "P:" partial line (unfinished, or redrawn
// in place after a lone CR).
QStringList CutCapture(const QList<Chunks>& polls)
{
    // Models a capture reader that polls. Complete lines come from the callback, and after each
    // poll unfinished text is reported only if it changed since the last report.
    QStringList events;
    TLineCutter cutter;
    const auto onLine = [&](QByteArrayView line, TLineKind kind) {
        // A progress kind becomes "P:", the same mark used for pending text below, so a redrawn
        // line and an unfinished line look alike in the events.
        events << (kind == TLineKind::Line ? QStringLiteral("L:") : QStringLiteral("P:")) + QString::fromLatin1(line);
        return true;
    };
    for (const Chunks& poll : polls) {
        for (const QByteArray& c : poll)
            cutter.Feed(c, onLine);
        // Because of the &&, TakeChanged is asked only while text is pending. An empty poll after
        // "ab" adds no event, which the "partial not repeated without news" row expects.
        if (!cutter.Pending().isEmpty() && cutter.TakeChanged())
            events << QStringLiteral("P:") + QString::fromLatin1(cutter.Pending());
    }
    cutter.Finish(onLine);
    return events;
}

} // namespace

// Every test that starts processes ends with ExpectNothingLeft. It compares child processes and
// open descriptors with the snapshot init took before that test.
class TestRunners : public QObject {
    Q_OBJECT

private:
    // Child pids seen by init before the current test.
    QList<int> m_childrenBefore;
    // Descriptor count taken by init before the current test.
    int m_fdsBefore = 0;

    void ExpectNothingLeft()
    {
        // Give QProcess's bookkeeping a moment; a leaked child stays.
        QTRY_COMPARE_WITH_TIMEOUT(ChildPids(), m_childrenBefore, 2000);
        // Checked only once the child list matches again, so pipes of a child still being reaped
        // do not count as a leak.
        QCOMPARE(OpenFdCount(), m_fdsBefore);
    }

private slots:
    void initTestCase()
    {
        // Points the settings directory variable at a folder under the temp path before any code
        // under test runs.
        qputenv("VELTORA_SETTINGS_DIR", QDir::tempPath().toLocal8Bit() + "/veltora-tst-runners");
        // Fails early with the path in the message if the helper was not built or cannot be run.
        QVERIFY2(QFileInfo(Child).isExecutable(), qPrintable(Child));
        // Warm up QProcess's process-wide set-up before counting descriptors.
        Run({QStringLiteral("exit"), QStringLiteral("0")});
    }

    void init()
    {
        // Snapshot for ExpectNothingLeft, taken again before each test so that earlier tests do
        // not shift the baseline.
        m_childrenBefore = ChildPids();
        m_fdsBefore = OpenFdCount();
    }

    // ------------------------------------------------------------ cutting

    void consoleCutting_data()
    {
        // Each row feeds the chunks to one cutter in order and lists the lines expected after
        // Finish.
        QTest::addColumn<Chunks>("chunks");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF") << Chunks{"a\r\nb\r\n"} << QStringList{"a", "b"};
        // A CR directly after a CR LF does not make an extra empty line: "a\r\n\rb\n" gives only
        // "a" and "b".
        QTest::newRow("CR LF CR is one end") << Chunks{"a\r\n\rb\n"} << QStringList{"a", "b"};
        QTest::newRow("lone CR ends a line") << Chunks{"a\rb\n"} << QStringList{"a", "b"};
        QTest::newRow("two LF: two empty lines") << Chunks{"\n\n"} << QStringList{"", ""};
        // The CR stays held at the end of the first read until the next read shows whether an LF
        // follows.
        QTest::newRow("CR | LF across reads is one end") << Chunks{"a\r", "\nb\n"} << QStringList{"a", "b"};
        QTest::newRow("CR LF | CR across reads") << Chunks{"a\r\n", "\rb\n"} << QStringList{"a", "b"};
        // In console mode every lone CR ends a line, so each redrawn step of a progress bar
        // arrives as its own line.
        QTest::newRow("progress bar then line") << Chunks{"10%\r20%\r", "done\n"} << QStringList{"10%", "20%", "done"};
        QTest::newRow("last text ends with CR") << Chunks{"a\nlast\r"} << QStringList{"a", "last"};
        // The LF ends "a", then the CR LF ends an empty line; unlike the CR LF CR row, nothing
        // here is merged.
        QTest::newRow("LF CR LF") << Chunks{"a\n\r\nb\n"} << QStringList{"a", "", "b"};
        QTest::newRow("line in pieces") << Chunks{"ab", "c", "d\n"} << QStringList{"abcd"};
        QTest::newRow("piece, then CR LF") << Chunks{"ab", "c\r\nd"} << QStringList{"abc", "d"};
        QTest::newRow("piece, then CR LF CR") << Chunks{"ab", "\r\n\rc\n"} << QStringList{"ab", "c"};
        QTest::newRow("last line without end") << Chunks{"a\nlast"} << QStringList{"a", "last"};
        QTest::newRow("only text") << Chunks{"abc"} << QStringList{"abc"};
        QTest::newRow("nothing") << Chunks{} << QStringList{};
        QTest::newRow("empty reads") << Chunks{"", "a", "", "\n"} << QStringList{"a"};
        // A line of exactly MaxCapturedLineLength bytes is handed out at the limit, and the "tail"
        // after it starts a new line even though no line end came between them.
        const QByteArray longLine(MaxCapturedLineLength, 'x');
        QTest::newRow("overlong line in pieces")
            << Chunks{longLine.left(1000), longLine.mid(1000) + "tail\n"}
            << QStringList{QString::fromLatin1(longLine), "tail"};
    }

    void consoleCutting()
    {
        QFETCH(Chunks, chunks);
        QFETCH(QStringList, lines);
        QCOMPARE(CutConsole(chunks), lines);
    }

    // The text has MaxCapturedLineLength - 1 bytes of 'x', then the two-byte é and "z\n". A cut at
    // the limit would fall inside é, so the first piece stops one byte short and é moves whole
    // into the second piece with "z". No Finish is needed because the LF completes it.
    void consoleCuttingKeepsCharactersWhole()
    {
        // A piece cut for length never splits a UTF-8 character.
        const QByteArray text = QByteArray(MaxCapturedLineLength - 1, 'x') + "\xc3\xa9" + "z\n";
        QList<QByteArray> pieces;
        TLineCutter cutter;
        cutter.Feed(text, [&](QByteArrayView line, TLineKind) {
            pieces << line.toByteArray();
            return true;
        });
        QCOMPARE(pieces.size(), 2);
        QCOMPARE(pieces.at(0).size(), MaxCapturedLineLength - 1);
        QCOMPARE(pieces.at(1), QByteArray("\xc3\xa9z"));
    }

    // The callback refuses the first line, so Feed returns false, "b" and "c" are never delivered,
    // and nothing stays pending.
    void consoleCuttingStopsOnAbort()
    {
        // What the receiver stopped is dropped, not delivered later.
        TLineCutter cutter;
        QStringList lines;
        const bool went = cutter.Feed("a\nb\nc\n", [&](QByteArrayView line, TLineKind) {
            lines << QString::fromLatin1(line);
            return false;
        });
        QVERIFY(!went);
        QCOMPARE(lines, QStringList{"a"});
        QVERIFY(cutter.Pending().isEmpty());
    }

    void captureCutting_data()
    {
        // Each row is a list of polls, and each poll is a list of chunks; events use the L:/P:
        // marks of CutCapture.
        QTest::addColumn<QList<Chunks>>("polls");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("CR LF lines") << QList<Chunks>{{"a\r\nb\n"}} << QStringList{"L:a", "L:b"};
        // In capture mode a lone CR does not end a line: "x" becomes a progress event and only "y"
        // with its LF becomes a line.
        QTest::newRow("lone CR redraws the line") << QList<Chunks>{{"x\ry\n"}} << QStringList{"P:x", "L:y"};
        // Two lone CRs with no text make no event, not even at Finish.
        QTest::newRow("CR alone is no line end") << QList<Chunks>{{"\r\r"}} << QStringList{};
        QTest::newRow("empty lines") << QList<Chunks>{{"\n\n"}} << QStringList{"L:", "L:"};
        QTest::newRow("line over two polls") << QList<Chunks>{{"ab"}, {"c\n"}} << QStringList{"P:ab", "L:abc"};
        QTest::newRow("partial not repeated without news")
            << QList<Chunks>{{"ab"}, {}, {"c"}, {"\n"}} << QStringList{"P:ab", "P:abc", "L:abc"};
        // Within one poll, "a" and "b\n" join into "ab". The pending "c" is reported after the
        // poll and again as a line by Finish.
        QTest::newRow("chunks of one poll") << QList<Chunks>{{"a", "b\nc"}} << QStringList{"L:ab", "P:c", "L:c"};
        QTest::newRow("CR at end of a chunk, LF in the next")
            << QList<Chunks>{{"a\r"}, {"\nb\n"}} << QStringList{"P:a", "L:a", "L:b"};
        QTest::newRow("last line without end") << QList<Chunks>{{"a\ntail"}} << QStringList{"L:a", "P:tail", "L:tail"};
        const QByteArray longLine(MaxCapturedLineLength, 'x');
        // Cutting for length gives a full line event, not a partial. The "12" left over is partial
        // until "3\n" completes "123".
        QTest::newRow("overlong line in pieces")
            << QList<Chunks>{{longLine + "12"}, {"3\n"}}
            << QStringList{"L:" + QString::fromLatin1(longLine), "P:12", "L:123"};
    }

    void captureCutting()
    {
        QFETCH(QList<Chunks>, polls);
        QFETCH(QStringList, events);
        QCOMPARE(CutCapture(polls), events);
    }

    // -------------------------------------------------- ExecuteCaptured

    void executeExitCodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("0") << QStringList{"exit", "0"} << 0 << QStringList{"exiting"};
        QTest::newRow("3") << QStringList{"exit", "3"} << 3 << QStringList{"exiting"};
        QTest::newRow("255") << QStringList{"exit", "255"} << 255 << QStringList{"exiting"};
        QTest::newRow("killed by a signal") << QStringList{"signal"} << 128 + SIGKILL << QStringList{"dying"};
        // Each argument reaches the child unchanged: no word splitting, no $HOME expansion, no ';'
        // command split and no quote removal.
        QTest::newRow("arguments stay whole")
            << QStringList{"args", "a b", "$HOME", "x;y", "\"q\""} << 0
            << QStringList{"[a b]", "[$HOME]", "[x;y]", "[\"q\"]"};
        // Error and output share one stream in the order written; the helper's 50 ms pauses
        // between writes keep that order fixed.
        QTest::newRow("output and error together")
            << QStringList{"streams"} << 0 << QStringList{"err1", "out1", "err2"};
    }

    void executeExitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, result);
        QFETCH(QStringList, lines);
        const TRun r = Run(args);
        QCOMPARE(r.result, result);
        QCOMPARE(r.lines, lines);
        ExpectNothingLeft();
    }

    // The script writes "a\r\nb\r\n\rc\rd\n\nlast". CR LF ends "a" and "b", the lone CR after it
    // adds nothing, the lone CR ends "c", LF ends "d", the second LF gives "", and "last" arrives
    // at the end without a line end.
    void executeCutsRealOutput()
    {
        const TRun r = RunShell(QStringLiteral("printf 'a\\r\\nb\\r\\n\\rc\\rd\\n\\nlast'"));
        QCOMPARE(r.result, 0);
        QCOMPARE(r.lines, (QStringList{"a", "b", "c", "d", "", "last"}));
    }

    void executeStartFailure()
    {
        // Saved so the test can show that a failed start with a PATH prefix leaves this process's
        // PATH as it was.
        const QByteArray path = qgetenv("PATH");
        TRun r;
        // The program is in double quotes and cannot start; the result must be CapExecStartFailed,
        // with no lines and a non-empty error text.
        r.result = ExecuteCaptured(QStringLiteral("\"/nonexistent/tool\""), {}, QString(), false,
                                   QStringLiteral("/opt/prefix"), false, nullptr,
                                   [&](const QString& line, bool&) { r.lines << line; }, &r.error);
        QCOMPARE(r.result, CapExecStartFailed);
        QVERIFY(r.lines.isEmpty());
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(qgetenv("PATH"), path);

        // A working folder that does not exist cannot be entered either.
        QCOMPARE(Run({"exit", "0"}, false, QStringLiteral("/nonexistent/folder")).result, CapExecStartFailed);
        ExpectNothingLeft();
    }

    // With no line callback the test expects CapExecNotRun and no child at all.
    void executeWithoutLineEventRunsNothing()
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("ran"));
        // The shell would create the marker file, so a missing file afterwards shows the script
        // never ran.
        const int result = ExecuteCaptured(QStringLiteral("/bin/sh"), {"-c", "touch '" + marker + "'"}, QString(),
                                           false, QString(), false, nullptr, nullptr);
        QCOMPARE(result, CapExecNotRun);
        // A child started after all would have made the marker before it ended.
        ExpectNothingLeft();
        QVERIFY(!QFile::exists(marker));
    }

    void executePathPrefixReachesOnlyTheChild()
    {
        QTemporaryDir dir;
        const QString tool = dir.filePath(QStringLiteral("veltora-probe"));
        QFile f(tool);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A script that prints the PATH it received, written to a temporary folder and made
        // executable for its owner below.
        f.write("#!/bin/sh\necho \"probe $PATH\"\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);

        const QByteArray before = qgetenv("PATH");
        TRun r;
        bool pathUnchangedDuringRun = true;
        // The tool is named without a folder, so it can only be found through the temporary folder
        // given as PATH prefix. The callback checks our own PATH while the child still runs.
        r.result = ExecuteCaptured(QStringLiteral("veltora-probe"), {}, QString(), false, dir.path(), false,
                                   nullptr, [&](const QString& line, bool&) {
                                       r.lines << line;
                                       pathUnchangedDuringRun &= qgetenv("PATH") == before;
                                   });
        QCOMPARE(r.result, 0);
        QCOMPARE(r.lines.size(), 1);
        // The prefix comes first and is joined to the old PATH by ':': "probe
        // /tmp/x:/usr/bin:/bin" for an old PATH of "/usr/bin:/bin".
        QVERIFY2(r.lines.first().startsWith("probe " + dir.path() + ":"), qPrintable(r.lines.first()));
        QVERIFY(r.lines.first().endsWith(QString::fromLocal8Bit(before)));
        QVERIFY(pathUnchangedDuringRun);
        QCOMPARE(qgetenv("PATH"), before);

        // Without a prefix the child's PATH is ours, without an empty entry.
        const TRun plain = Run({"env", "PATH"});
        QCOMPARE(plain.lines, QStringList{QString::fromLocal8Bit(before)});
    }

    void executeWorkingFolderAndInput()
    {
        QTemporaryDir dir;
        // getcwd in the child gives the resolved path, so it is compared with the canonical form
        // of the temporary folder, whose path may pass through symbolic links.
        QCOMPARE(Run({"pwd"}, false, dir.path()).lines, QStringList{QDir(dir.path()).canonicalPath()});
        // Without an input pipe the child reads the null device: it sees the end at once.
        const TRun cat = Run({"cat"});
        QCOMPARE(cat.result, 0);
        QVERIFY(cat.lines.isEmpty());
    }

    void executeAbortFromLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("useStdIn");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("minMs");
        // Without an input pipe, aborting kills the child at once, and the run returns 1.
        QTest::newRow("killed at once without input pipe") << QStringList{"chatty"} << false << 1 << 0;
        // With an input pipe the abort sends byte 3, which the ctrlc mode answers by exiting with
        // 42, the code then returned.
        QTest::newRow("Ctrl+C ends the child") << QStringList{"ctrlc", "42"} << true << 42 << 0;
        // The chatty mode never reads its input, so the byte is ignored and the child is killed
        // later; 450 allows some slack below the 500 ms.
        QTest::newRow("killed after 500 ms when Ctrl+C is ignored") << QStringList{"chatty"} << true << 1 << 450;
    }

    void executeAbortFromLine()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, useStdIn);
        QFETCH(int, result);
        QFETCH(int, minMs);
        QStringList lines;
        QElapsedTimer t;
        t.start();
        const int r = ExecuteCaptured(Child, args, QString(), false, QString(), useStdIn, nullptr,
                                      [&](const QString& line, bool& abort) {
                                          lines << line;
                                          // Only the first line sets abort; any line delivered
                                          // after it would fail the size check below.
                                          abort = lines.size() == 1;
                                      });
        QCOMPARE(r, result);
        QCOMPARE(lines.size(), 1); // nothing after the abort
        QVERIFY(t.elapsed() >= minMs);
        ExpectNothingLeft();
    }

    void executeAbortFromIdleEndsASilentChild()
    {
        QElapsedTimer t;
        t.start();
        int idles = 0;
        // The silent child gives no line, so only the idle callback can stop it. It sets abort
        // once it has been called more than once and 200 ms have passed, so the test requires at
        // least three calls.
        const int r = ExecuteCaptured(Child, {"forever"}, QString(), false, QString(), false,
                                      [&](bool& abort) { abort = ++idles > 1 && t.elapsed() > 200; },
                                      [](const QString&, bool&) {});
        QCOMPARE(r, 1);
        QVERIFY(idles > 2);
        ExpectNothingLeft();
    }

    void executeAbortKillsTheWholeGroup()
    {
        int grandchild = 0;
        const int r = ExecuteCaptured(Child, {"spawn"}, QString(), false, QString(), false, nullptr,
                                      [&](const QString& line, bool& abort) {
                                          // The child prints "grandchild <pid>"; section(' ', 1)
                                          // takes the second word as the pid.
                                          grandchild = line.section(' ', 1).toInt();
                                          abort = true;
                                      });
        QCOMPARE(r, 1);
        QVERIFY(grandchild > 0);
        // The grandchild was never told to stop, so its death after the abort shows that the kill
        // reached more than the direct child.
        QTRY_VERIFY_WITH_TIMEOUT(ProcessDead(grandchild), 2000);
        ExpectNothingLeft();
    }

    void executeFlood()
    {
        // 100 MB in 2.5 million lines: every byte arrives, nothing is left behind.
        qint64 bytes = 0;
        int lines = 0;
        // The helper writes 40 'x' and an LF per line, in blocks of at least 64 KiB. The LF is not
        // part of the line passed on, so the bytes add up to 2,500,000 × 40.
        const int r = ExecuteCaptured(Child, {"lines", "2500000", "40"}, QString(), false, QString(), false,
                                      nullptr, [&](const QString& line, bool&) {
                                          bytes += line.size();
                                          ++lines;
                                      });
        QCOMPARE(r, 0);
        QCOMPARE(lines, 2500000);
        QCOMPARE(bytes, qint64(2500000) * 40);
        ExpectNothingLeft();
    }

    void executeOutputWithoutLineEnd()
    {
        // Three full pieces plus 12,345 bytes, written without any LF: the expected pieces are
        // three of MaxCapturedLineLength and a last one of 12,345 from the end of output.
        const qint64 total = 3 * MaxCapturedLineLength + 12345;
        QList<qsizetype> pieces;
        const int r = ExecuteCaptured(Child, {"bytes", QString::number(total)}, QString(), false, QString(), false,
                                      nullptr, [&](const QString& line, bool&) { pieces << line.size(); });
        QCOMPARE(r, 0);
        QCOMPARE(pieces, (QList<qsizetype>{MaxCapturedLineLength, MaxCapturedLineLength, MaxCapturedLineLength,
                                           12345}));
        ExpectNothingLeft();
    }

    // A progress bar drawn without line ends is seen while it grows, and
    // the finished line still arrives whole; aborting from it stops the run.
    void executeReportsTheUnfinishedLine()
    {
        QStringList partials;
        QStringList lines;
        // The pieces mode writes "ab", pauses 400 ms, then writes "cd\n". The pause gives "ab"
        // time to be reported once as unfinished; the line callback later gets the whole "abcd".
        int r = ExecuteCaptured(
            Child, {"pieces", "400"}, QString(), false, QString(), false, nullptr,
            [&](const QString& line, bool&) { lines << line; }, nullptr,
            [&](const QString& line, bool&) { partials << line; });
        QCOMPARE(r, 0);
        QCOMPARE(partials, QStringList{"ab"});
        QCOMPARE(lines, QStringList{"abcd"});

        lines.clear();
        QElapsedTimer t;
        t.start();
        // With a 5000 ms pause, aborting from the partial callback must end the run with 1 and no
        // line, well before the pause would end.
        r = ExecuteCaptured(
            Child, {"pieces", "5000"}, QString(), false, QString(), false, nullptr,
            [&](const QString& line, bool&) { lines << line; }, nullptr,
            [&](const QString&, bool& abort) { abort = true; });
        QCOMPARE(r, 1);
        QVERIFY(lines.isEmpty());
        QVERIFY(t.elapsed() < 4000);
        ExpectNothingLeft();
    }

    void executeChildThatClosesItsOutput()
    {
        QElapsedTimer t;
        t.start();
        // The closeout mode writes "before", closes output and error, sleeps 400 ms and exits with
        // 5. The end of output must not be taken as the end of the run.
        const TRun r = Run({"closeout", "400", "5"});
        QCOMPARE(r.result, 5);
        QCOMPARE(r.lines, QStringList{"before"});
        QVERIFY(t.elapsed() >= 350); // the run waits for the end, not for the end of output
        ExpectNothingLeft();
    }

    void executeKeepsEventsFlowing()
    {
        // Timers fire while a tool runs, and the caller can see that a run is under way.
        int ticks = 0;
        bool activeSeen = false;
        QTimer timer;
        // The tick counts the timer and records whether a run is active at that moment; both can
        // only change if events are handled during the run.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            activeSeen |= ExecuteCapturedActive();
        });
        timer.start(20);
        QVERIFY(!ExecuteCapturedActive());
        const TRun r = Run({"closeout", "300", "0"});
        QCOMPARE(r.result, 0);
        // The child lives about 300 ms and the timer fires every 20 ms, so 5 ticks leaves wide
        // room for slow machines.
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
        QVERIFY(activeSeen);
        QVERIFY(!ExecuteCapturedActive());
    }

    void programKindAndInjection()
    {
        // A quoted path is still recognised as a console program.
        QCOMPARE(GetProgramKind(QStringLiteral("\"/usr/bin/avrdude\"")), int(pkConsoleProgram));
        // The upper-case ".PIF" must still give the DOS kind, so the extension check does not
        // depend on case.
        QCOMPARE(GetProgramKind(QStringLiteral("setup.PIF")), int(pkDosProgram));
        // Injecting a library that does not exist must fail and return false.
        QVERIFY(!InjectLibrary(::getpid(), QStringLiteral("/nowhere/ttyio.dll")));
        // Asking for the helper changes nothing about the run.
        TRun r;
        // The fourth argument asks for the helper; exit code and output must match a run without
        // it.
        r.result = ExecuteCaptured(Child, {"exit", "7"}, QString(), true, QString(), false, nullptr,
                                   [&](const QString& line, bool&) { r.lines << line; });
        QCOMPARE(r.result, 7);
        QCOMPARE(r.lines, QStringList{"exiting"});
    }

    // -------------------------------------------------------- TCaptureCmd

    void captureExitCodesAndStreams_data()
    {
        QTest::addColumn<QStringList>("args");
        // When true, the test sets StdErrLines; the rows show that without it error text joins the
        // output lines.
        QTest::addColumn<bool>("separateStdErr");
        QTest::addColumn<quint32>("exitCode");
        QTest::addColumn<QStringList>("out");
        QTest::addColumn<QStringList>("err");
        QTest::newRow("exit 3") << QStringList{"exit", "3"} << false << 3u << QStringList{"exiting"} << QStringList{};
        QTest::newRow("signal") << QStringList{"signal"} << false << quint32(128 + SIGKILL) << QStringList{"dying"}
                                << QStringList{};
        QTest::newRow("error merged without consumer")
            << QStringList{"streams"} << false << 0u << QStringList{"err1", "out1", "err2"} << QStringList{};
        QTest::newRow("error separate with consumer")
            << QStringList{"streams"} << true << 0u << QStringList{"out1"} << QStringList{"err1", "err2"};
        // Five 'y' without a line end must still arrive as one output line when the child ends.
        QTest::newRow("last line without end")
            << QStringList{"bytes", "5"} << false << 0u << QStringList{"yyyyy"} << QStringList{};
    }

    void captureExitCodesAndStreams()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, separateStdErr);
        QFETCH(quint32, exitCode);
        QFETCH(QStringList, out);
        QFETCH(QStringList, err);
        QStringList outLines, errLines, fromEvents;
        int terminated = 0;
        {
            TCaptureCmd cmd;
            cmd.StdOutLines = &outLines;
            if (separateStdErr)
                cmd.StdErrLines = &errLines;
            cmd.OnStdOut = [&](TCaptureCmd*, const QString& line) { fromEvents << line; };
            cmd.OnTerminate = [&](TCaptureCmd*) { ++terminated; };
            QVERIFY(cmd.StartCmd(Child, args, QString()));
            // WaitFor returns the same exit code that ExitCode reports afterwards.
            QCOMPARE(cmd.WaitFor(), exitCode);
            QVERIFY(!cmd.Running());
            QCOMPARE(cmd.ExitCode(), exitCode);
        }
        QCOMPARE(outLines, out);
        QCOMPARE(fromEvents, out);
        QCOMPARE(errLines, err);
        QCOMPARE(terminated, 1);
        ExpectNothingLeft();
    }

    void capturePartialLineUpdatesOneEntry()
    {
        QStringList lines;
        QStringList partials;
        QStringList listWhilePartial;
        TCaptureCmd cmd;
        cmd.StdOutLines = &lines;
        // While "ab" is unfinished, StdOutLines already holds it as an entry. The final list
        // holding only "abcd" shows that the finished line replaced that entry instead of adding a
        // second one.
        cmd.OnPartialLine = [&](TCaptureCmd* sender, const QString& line) {
            partials << line;
            listWhilePartial = lines;
            QVERIFY(sender->StdOutPartial());
        };
        QVERIFY(cmd.StartCmd(Child, {"pieces", "400"}, QString()));
        QCOMPARE(cmd.WaitFor(), 0u);
        QCOMPARE(partials, QStringList{"ab"});
        QCOMPARE(listWhilePartial, QStringList{"ab"});
        QCOMPARE(lines, QStringList{"abcd"});
        QVERIFY(!cmd.StdOutPartial());
    }

    void captureStdIn()
    {
        QStringList lines;
        TCaptureCmd cmd;
        cmd.StdOutLines = &lines;
        // The CR LF must vanish from the echoed line, and the ö must come back unchanged through
        // the UTF-8 bytes the child copies.
        cmd.StdInText = QStringLiteral("hello\r\nwörld\n");
        QVERIFY(cmd.StartCmd(Child, {"cat"}, QString()));
        QCOMPARE(cmd.WaitFor(), 0u);
        QCOMPARE(lines, (QStringList{"hello", "wörld"}));

        // Kept open: more text can follow while the child runs.
        lines.clear();
        cmd.CloseStdIn = false;
        cmd.StdInText = QStringLiteral("first\n");
        // The echo of "first" triggers a write of "second" through the pipe kept open; the echo of
        // "second" ends the run. Terminate makes WaitFor return 0xFFFFFFFF instead of an exit
        // code.
        cmd.OnStdOut = [](TCaptureCmd* sender, const QString& line) {
            if (line == QLatin1String("first"))
                sender->WriteStdIn(QStringLiteral("second\n"));
            else
                sender->Terminate();
        };
        QVERIFY(cmd.StartCmd(Child, {"cat"}, QString()));
        QCOMPARE(cmd.WaitFor(), 0xFFFFFFFFu);
        QCOMPARE(lines, (QStringList{"first", "second"}));

        // Without an input pipe the child sees the end of its input at once.
        lines.clear();
        // Cleared so that the terminating handler of the previous run is not called again.
        cmd.OnStdOut = nullptr;
        cmd.NoStdIn = true;
        // With NoStdIn set, this text is not sent: the cat child reads end of input at once and
        // exits with 0.
        cmd.StdInText = QStringLiteral("ignored\n");
        QVERIFY(cmd.StartCmd(Child, {"cat"}, QString()));
        QCOMPARE(cmd.WaitFor(), 0u);
        QVERIFY(lines.isEmpty());
        ExpectNothingLeft();
    }

    void captureFailureTexts()
    {
        TCaptureCmd cmd;
        // Returns the text of whichever of the two exception types is thrown, or an empty string
        // when the call throws nothing.
        auto message = [](auto&& f) {
            try {
                f();
            } catch (const EAssertionFailed& e) {
                return e.Text();
            } catch (const EVeltoraError& e) {
                return e.Message();
            }
            return QString();
        };
        QCOMPARE(message([&] { cmd.Terminate(); }), QStringLiteral("No process running."));
        QCOMPARE(message([&] { cmd.WriteStdIn(QStringLiteral("x")); }), QStringLiteral("No process running."));

        cmd.NoStdIn = true;
        // Without an input pipe, so that WriteStdIn below fails for that reason while the child
        // runs.
        QVERIFY(cmd.StartCmd(Child, {"forever"}, QString()));
        QCOMPARE(message([&] { cmd.StartCmd(Child, {"forever"}, QString()); }),
                 QStringLiteral("Process still running."));
        QCOMPARE(message([&] { cmd.WriteStdIn(QStringLiteral("x")); }),
                 QStringLiteral("No StdIn defined. Set NoStdIn to FALSE"));
        QVERIFY(cmd.Terminate());
        QCOMPARE(cmd.WaitFor(), 0xFFFFFFFFu);

        QProcess p;
        TPipe pipe(&p, TPipe::pkStdOut);
        // Building the pipe evidently opens it, so a second Open throws.
        QCOMPARE(message([&] { pipe.Open(); }), QStringLiteral("Pipe allready open"));
        // A pipe with no process fails as it is built.
        QCOMPARE(message([] { TPipe none(nullptr, TPipe::pkStdOut); }), QStringLiteral("Error opening pipe"));
        ExpectNothingLeft();
    }

    void captureStartFailure()
    {
        TCaptureCmd cmd;
        int terminated = 0;
        cmd.OnTerminate = [&](TCaptureCmd*) { ++terminated; };
        // A failed start still calls OnTerminate once and leaves an error text; the same object
        // can then run another child.
        QVERIFY(!cmd.StartCmd(QStringLiteral("/nonexistent/tool"), {}, QString()));
        QCOMPARE(terminated, 1);
        QVERIFY(!cmd.Running());
        QVERIFY(!cmd.ErrorString().isEmpty());
        // Still usable afterwards.
        QVERIFY(cmd.StartCmd(Child, {"exit", "4"}, QString()));
        QCOMPARE(cmd.WaitFor(), 4u);
        ExpectNothingLeft();
    }

    void captureTerminateAndRestart()
    {
        TCaptureCmd cmd;
        QStringList lines;
        cmd.StdOutLines = &lines;
        QVERIFY(cmd.StartCmd(Child, {"chatty"}, QString()));
        // Poll is called by hand until the chatty child has given three lines.
        while (lines.size() < 3)
            cmd.Poll();
        QVERIFY(cmd.Terminate());
        // Terminate only requests the end; Running stays true until a later poll sees the child
        // gone.
        QVERIFY(cmd.Running()); // the next poll finds it ended
        QCOMPARE(cmd.WaitFor(), 0xFFFFFFFFu);
        QCOMPARE(cmd.ExitCode(), 0xFFFFFFFFu);

        lines.clear();
        QVERIFY(cmd.StartCmd(Child, {"exit", "0"}, QString()));
        QCOMPARE(cmd.WaitFor(), 0u);
        QCOMPARE(lines, QStringList{"exiting"});
        ExpectNothingLeft();
    }

    void captureEnvironmentAndWorkDir()
    {
        QTemporaryDir dir;
        QStringList lines;
        TCaptureCmd cmd;
        cmd.StdOutLines = &lines;
        QProcessEnvironment env;
        env.insert(QStringLiteral("VELTORA_PROBE"), QStringLiteral("42"));
        // The environment holds only the probe variable for the first run; the empty one set next
        // applies to the pwd run.
        cmd.Environment = env;
        QVERIFY(cmd.Execute(Child, {"env", "VELTORA_PROBE"}, QString()));
        cmd.Environment = QProcessEnvironment();
        QVERIFY(cmd.Execute(Child, {"pwd"}, dir.path()));
        // Both runs add to the same list, so it holds the value of the probe variable and then the
        // folder.
        QCOMPARE(lines, (QStringList{"42", QDir(dir.path()).canonicalPath()}));
    }

    void captureRobustness_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<quint32>("exitCode");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("lines");
        // Data columns: the exit code, the bytes given to OnStdOut, and the number of lines.
        QTest::newRow("flood of 100 MB") << QStringList{"lines", "2500000", "40"} << 0u << qint64(100000000) << 2500000;
        // 3,000,000 bytes with no LF must arrive as three length-cut pieces that lose no bytes.
        QTest::newRow("no line end") << QStringList{"bytes", "3000000"} << 0u << qint64(3000000) << 3;
        // Only "before" is delivered (6 bytes, one line); the run still waits for exit code 6.
        QTest::newRow("closes output, runs on") << QStringList{"closeout", "300", "6"} << 6u << qint64(6) << 1;
    }

    void captureRobustness()
    {
        QFETCH(QStringList, args);
        QFETCH(quint32, exitCode);
        QFETCH(qint64, bytes);
        QFETCH(int, lines);
        qint64 gotBytes = 0;
        int gotLines = 0;
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        TCaptureCmd cmd;
        cmd.StdOutStream = &stream;
        cmd.OnStdOut = [&](TCaptureCmd*, const QString& line) {
            gotBytes += line.size();
            ++gotLines;
        };
        QVERIFY(cmd.StartCmd(Child, args, QString()));
        QCOMPARE(cmd.WaitFor(), exitCode);
        QCOMPARE(gotBytes, bytes);
        QCOMPARE(gotLines, lines);
        // The stream receives the raw output: the line mode adds one LF per line (100,000,000 +
        // 2,500,000), closeout adds the LF of "before\n", and length cuts add nothing.
        QCOMPARE(stream.size(), bytes + (args.first() == "lines" ? lines : args.first() == "closeout" ? 1 : 0));
        ExpectNothingLeft();
    }

    void captureNeverEndingChildIsTerminated()
    {
        TCaptureCmd cmd;
        // With WaitTimeout at 20, five Poll calls must return while the silent child still runs;
        // Terminate then ends it.
        cmd.WaitTimeout = 20;
        QVERIFY(cmd.StartCmd(Child, {"forever"}, QString()));
        for (int i = 0; i < 5; ++i)
            cmd.Poll();
        QVERIFY(cmd.Running());
        QVERIFY(cmd.Terminate());
        QCOMPARE(cmd.WaitFor(), 0xFFFFFFFFu);
        ExpectNothingLeft();
    }

    void captureDestroyedWhileRunning()
    {
        {
            TCaptureCmd cmd;
            // cmd goes out of scope while its child runs and has a grandchild; destruction alone
            // must leave no child or descriptor.
            QVERIFY(cmd.StartCmd(Child, {"spawn"}, QString()));
        }
        ExpectNothingLeft();
    }

    void captureShutdownEndsTheRun()
    {
        TCaptureCmd cmd;
        int terminated = 0;
        cmd.OnTerminate = [&](TCaptureCmd*) { ++terminated; };
        QVERIFY(cmd.StartCmd(Child, {"chatty"}, QString()));
        // The shutdown flag alone makes one poll end the run and mark it aborted. It is cleared
        // right after so later tests are not affected.
        SetApplicationShuttingDown(true);
        cmd.Poll();
        SetApplicationShuttingDown(false);
        QVERIFY(!cmd.Running());
        QVERIFY(cmd.Aborted());
        QCOMPARE(terminated, 1);
        ExpectNothingLeft();
    }

    void captureTerminateFromLineEvent()
    {
        TCaptureCmd cmd;
        QStringList lines;
        // Terminate is called from inside the line event; no third line may follow.
        cmd.OnStdOut = [&](TCaptureCmd* sender, const QString& line) {
            lines << line;
            if (lines.size() == 2)
                sender->Terminate();
        };
        QVERIFY(cmd.StartCmd(Child, {"chatty"}, QString()));
        QCOMPARE(cmd.WaitFor(), 0xFFFFFFFFu);
        QCOMPARE(lines.size(), 2);
        ExpectNothingLeft();
    }

    // The background check's runner: output and exit code arrive later; a
    // newer run, a time limit or the runner's end stop the tool, and a
    // superseded run never reports.
    void asyncRunReportsOutputAndCode()
    {
        TAsyncToolRun run;
        int code = 99;
        QStringList lines;
        // The line sent to error output ("zwei") arrives in the same list as "eins", and the exit
        // code 3 is reported with them.
        run.Start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo eins; echo zwei >&2; exit 3")},
                  QDir::tempPath(), 10000, [&](int c, const QStringList& out) {
                      code = c;
                      lines = out;
                  });
        QVERIFY(run.Running());
        // The report comes later from the event loop, so QTRY keeps events flowing until it
        // arrives.
        QTRY_COMPARE(code, 3);
        QCOMPARE(lines, QStringList({QStringLiteral("eins"), QStringLiteral("zwei")}));
        QVERIFY(!run.Running());
    }

    void asyncRunEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("superseded") << "superseded";
        QTest::newRow("time limit") << "time limit";
        QTest::newRow("cancelled") << "cancelled";
        QTest::newRow("runner destroyed") << "destroyed";
        QTest::newRow("missing tool") << "missing";
    }

    void asyncRunEnds()
    {
        QFETCH(QString, how);
        auto run = std::make_unique<TAsyncToolRun>();
        QList<int> codes;
        const QString program = how == QLatin1String("missing") ? QStringLiteral("/nonexistent/tool")
                                                                : QStringLiteral("/bin/sleep");
        // /bin/sleep 30 would outlast the test. Only the time-limit row passes 200; the others
        // pass 0.
        run->Start(program, {QStringLiteral("30")}, QDir::tempPath(), how == QLatin1String("time limit") ? 200 : 0,
                   [&](int c, const QStringList&) { codes << c; });
        if (how == QLatin1String("superseded")) {
            // The newer run reports 100 + 0. The list holding only 100 shows the sleep it replaced
            // never reported.
            run->Start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")}, QDir::tempPath(), 0,
                       [&](int c, const QStringList&) { codes << 100 + c; });
            QTRY_COMPARE(codes, QList<int>{100});
        } else if (how == QLatin1String("cancelled")) {
            run->Cancel();
        } else if (how == QLatin1String("destroyed")) {
            run.reset();
        } else {
            // The time-limit and missing-tool rows each expect a single report of -1.
            QTRY_COMPARE(codes, QList<int>{-1});
        }
        // The runner reaps its tool and reports its end in one step: once
        // the child is gone, a second report would have come.
        QTRY_VERIFY(ChildPids().isEmpty());
        // Delivers any report still queued, so a late second report would be counted.
        QCoreApplication::sendPostedEvents();
        QVERIFY(codes.size() <= 1);
    }

    // ------------------------------------------------- flows as coroutines

    void taskNestsValuesAndErrors()
    {
        // Results travel up through awaited tasks; an exception thrown deep
        // inside reaches whoever waits for the outermost one.
        const auto inner = [](int n) -> TTask<int> {
            // A negative input throws before any value is returned.
            if (n < 0)
                throw EVeltoraError(QStringLiteral("negative"));
            co_return n * 2;
        };
        const auto outer = [inner](int n) -> TTask<int> {
            const int a = co_await inner(n);
            const int b = co_await inner(a);
            co_return a + b;
        };
        // inner(3) gives 6, inner(6) gives 12, and outer returns 6 + 12 = 18.
        QCOMPARE(WaitForTask(outer(3)), 18);
        bool thrown = false;
        try {
            // The throw in the first inner call passes through outer and is raised again by
            // WaitForTask.
            WaitForTask(outer(-1));
        } catch (const EVeltoraError& e) {
            thrown = e.Message() == QStringLiteral("negative");
        }
        QVERIFY(thrown);
    }

    void awaitedRunLeavesTheEventLoopRunning()
    {
        // While a flow waits for its tool, the event loop goes on (a timer
        // fires), and the flow goes on once the tool has ended.
        TProcessRunner runner;
        QStringList lines;
        runner.OnLine = [&](const QString& line, TLineKind kind, TOutputChannel) {
            // Progress lines are marked "P:" and complete lines "L:".
            lines << (kind == TLineKind::Progress ? QStringLiteral("P:") : QStringLiteral("L:")) + line;
        };
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        timer.start(10);
        const auto flow = [&]() -> TTask<int> {
            TRunSpec spec;
            spec.Program = QStringLiteral("/bin/sh");
            // The shell's printf turns "%%" into "%", so the tool writes "10%" CR "50%" CR "done"
            // LF, then waits 0.3 s and exits with 4.
            spec.Arguments = {QStringLiteral("-c"), QStringLiteral("printf '10%%\r50%%\rdone\n'; sleep 0.3; exit 4")};
            const TRunResult result = co_await runner.Run(spec);
            // Any outcome other than a normal exit becomes -1, so the result 4 shows the tool
            // exited by itself.
            co_return result.Outcome == TRunOutcome::Exited ? result.ExitCode : -1;
        };
        QCOMPARE(WaitForTask(flow()), 4);
        // About 300 ms of waiting at 10 ms per tick, so 5 ticks leave wide slack.
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
        QCOMPARE(lines, (QStringList{"P:10%", "P:50%", "L:done"}));
    }

    void stoppedJobKillsItsTool()
    {
        // Stopping a flow while it waits for its tool kills the tool and
        // never calls the flow's end.
        TTaskJob<void> job;
        bool ended = false, after = false;
        TProcessRunner runner;
        job.Start(
            [](TProcessRunner* r, bool* after) -> TTask<void> {
                TRunSpec spec;
                spec.Program = QStringLiteral("/bin/sh");
                spec.Arguments = {QStringLiteral("-c"), QStringLiteral("sleep 30")};
                co_await r->Run(spec);
                *after = true;
            }(&runner, &after),
            [&](TTask<void>&) { ended = true; });
        QVERIFY(job.Running());
        QVERIFY(runner.Running());
        // Exactly one child, the shell, shows that the flow reached its awaited run.
        QCOMPARE(ChildPids().size(), 1);
        // Stop ends the job at once, while the runner stops and reaps its tool afterwards.
        job.Stop();
        QVERIFY(!job.Running());
        QTRY_VERIFY(!runner.Running());
        QTRY_VERIFY(ChildPids().isEmpty());
        // Delivers queued events, so a late call of the end callback would have happened by now.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!ended);
        QVERIFY(!after);
        // A run killed by stopping its job reports Cancelled rather than an exit or a failure.
        QCOMPARE(runner.Result().Outcome, TRunOutcome::Cancelled);
    }
};

// Builds a main that creates a QCoreApplication without GUI and runs every slot. The event loop it
// provides drives the QTRY checks, the timers and the asynchronous reports above.
QTEST_GUILESS_MAIN(TestRunners)
#include "tst_runners.moc"
