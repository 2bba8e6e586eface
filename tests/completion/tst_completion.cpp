// Completion: the language-server client against a scripted server (its
// protocol, a crash, a hang, garbage), the arguments clangd gets, and the
// real clangd on a vizo program.
#include "Completion/Core/ApiSource.h"
#include "Completion/Core/ClangdSource.h"
#include "Completion/Core/LspClient.h"

#include <QFile>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Lines of the fake server's log, with empty lines dropped; a missing file, as when no server was
// started, gives an empty list.
QStringList LogLines(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// What a request's callback delivered: Done turns true once it has run, so QTRY_VERIFY can wait on
// it, and Error is empty on success.
struct TAnswer {
    bool Done = false;
    QJsonValue Result;
    QString Error;
};

} // namespace

// Each test function gets a fresh temporary folder from init. The fake server at FAKE_LSP is
// scripted through environment variables, which the started server inherits.
class TestCompletion : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function: it makes a new folder and points settings into it, so caches
    // land under settings/cache. It also sets the fake server's log path, so each test's log
    // starts empty.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        qputenv("VELTORA_SETTINGS_DIR", m_dir->filePath(QStringLiteral("settings")).toUtf8());
        m_log = m_dir->filePath(QStringLiteral("lsp.log"));
        qputenv("FAKE_LSP_LOG", m_log.toUtf8());
    }

    // The protocol: the handshake (a request of the server answered on
    // the way), documents opened once and sent again only when changed,
    // answers matched to requests, and a clean end.
    void clientSpeaksTheProtocol()
    {
        qputenv("FAKE_LSP_MODE", "normal");
        // Options() points at the fake server, with a 5 s request timeout.
        auto client = std::make_unique<TLspClient>(Options());
        client->Start();
        // Made before the server is ready: waits for it.
        client->SyncDocument(QStringLiteral("/tmp/a.cc"), "int main() {}\n", QStringLiteral("cpp"));
        TAnswer answer;
        // The fake server echoes the position in its second item's label, so "at 3:7" shows the
        // params arrived as sent.
        client->Request(QStringLiteral("textDocument/completion"),
                        QJsonObject{{QStringLiteral("position"),
                                     QJsonObject{{QStringLiteral("line"), 3}, {QStringLiteral("character"), 7}}}},
                        [&](const QJsonValue& r, const QString& e) { answer = {true, r, e}; });
        QTRY_VERIFY(answer.Done);
        QCOMPARE(answer.Error, QString());
        QCOMPARE(client->State(), TLspClient::TState::Ready);
        QCOMPARE(client->OffsetEncoding(), QStringLiteral("utf-8"));
        const QJsonArray items = answer.Result.toObject().value(QStringLiteral("items")).toArray();
        QCOMPARE(items.at(1).toObject().value(QStringLiteral("label")).toString(), QStringLiteral("at 3:7"));

        // The text is the same as already sent, and the expected log shows no message for this
        // call; the changed text that follows gives "didChange 2", the version counting on from
        // the didOpen's 1.
        client->SyncDocument(QStringLiteral("/tmp/a.cc"), "int main() {}\n", QStringLiteral("cpp"));
        client->SyncDocument(QStringLiteral("/tmp/a.cc"), "int main() { return 0; }\n", QStringLiteral("cpp"));
        answer = {};
        // The fake server answers any method it does not handle with an error, and that error's
        // message becomes the callback's error string.
        client->Request(QStringLiteral("unknown/method"), {}, [&](const QJsonValue& r, const QString& e) {
            answer = {true, r, e};
        });
        QTRY_VERIFY(answer.Done);
        QCOMPARE(answer.Error, QStringLiteral("unknown method"));
        // Destroying the client ends the server; the last two log lines show that it sends
        // shutdown and then exit.
        client.reset();
        // The log records only what the server receives, so the server's own progress request is
        // absent, and "initialized" follows the reply to initialize.
        QCOMPARE(LogLines(m_log), (QStringList{"initialize", "initialized", "textDocument/didOpen 1",
                                                "textDocument/completion", "textDocument/didChange 2", "unknown/method",
                                                "shutdown", "exit"}));
    }

    // What the server started goes with it, also when it hangs on.
    void serverHelpersEndWithIt()
    {
        // In this mode the server forks a long sleep and logs "helper <pid>".
        qputenv("FAKE_LSP_MODE", "helper");
        auto client = std::make_unique<TLspClient>(Options());
        client->Start();
        QTRY_COMPARE(client->State(), TLspClient::TState::Ready);
        const QStringList helper = LogLines(m_log).filter(QStringLiteral("helper "));
        QCOMPARE(helper.size(), 1);
        // mid(7) drops "helper " and leaves the pid, e.g. "helper 4711" gives /proc/4711.
        const QString proc = QStringLiteral("/proc/") + helper.first().mid(7);
        QVERIFY(QFileInfo::exists(proc));
        client.reset();
        // The helper counts as ended when its /proc entry is gone or its stat shows state Z after
        // the parenthesised name, because a zombie has exited and only waits to be reaped.
        QTRY_VERIFY(!QFileInfo::exists(proc) || ReadAll(proc + QStringLiteral("/stat")).contains(") Z "));
    }

    // A server that crashes is started again with its documents; one that
    // crashes too often, hangs, talks garbage or cannot be started is
    // given up with a message, and every request still gets its answer.
    void clientSurvivesItsServer_data()
    {
        // The columns are the server mode, the program started, text expected in the first
        // request's error ("" skips that check), and text expected in the failure message.
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("failure");
        QTest::newRow("crash") << QByteArray("crash") << FAKE_LSP << "hat sich beendet"
                               << "ist in einer Minute 4-mal abgestürzt";
        QTest::newRow("hang") << QByteArray("hang") << FAKE_LSP << "antwortet nicht"
                              << "ist in einer Minute 4-mal abgestürzt";
        QTest::newRow("garbage") << QByteArray("garbage") << FAKE_LSP << "" << "ist in einer Minute 4-mal abgestürzt";
        QTest::newRow("ends at once") << QByteArray("exit") << FAKE_LSP << "" << "ist in einer Minute 4-mal abgestürzt";
        // A program path that does not exist, so starting fails and the failure text differs from
        // the crash rows.
        QTest::newRow("missing") << QByteArray("normal") << QStringLiteral("/nonexistent/no-such-server") << ""
                                 << "lässt sich nicht starten";
    }
    void clientSurvivesItsServer()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QString, program);
        QFETCH(QString, error);
        QFETCH(QString, failure);
        qputenv("FAKE_LSP_MODE", mode);
        TLspClient::TOptions o = Options();
        o.Program = program;
        // A 300 ms timeout, with one timeout counting as hung, makes the hang case give up within
        // seconds.
        o.RequestTimeoutMs = 300;
        o.TimeoutsUntilHung = 1;
        TLspClient client(o);
        QSignalSpy failed(&client, &TLspClient::Failed);
        client.Start();
        client.SyncDocument(QStringLiteral("/tmp/a.cc"), "x\n", QStringLiteral("cpp"));
        int answers = 0;
        QStringList errors;
        // Sends at most 8 requests, each awaited up to 5 s, and stops once the client has given
        // up; the expected failure texts speak of 4 crashes, so the rounds leave room for that.
        for (int i = 0; i < 8 && client.State() != TLspClient::TState::Failed; ++i) {
            // before lets each round wait for this request's own answer, not one counted earlier.
            const int before = answers;
            client.Request(QStringLiteral("textDocument/completion"), {}, [&](const QJsonValue&, const QString& e) {
                ++answers;
                errors << e;
            });
            QTRY_VERIFY_WITH_TIMEOUT(answers > before, 5000);
        }
        // Failed is emitted exactly once, even though requests went on after the failure.
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY2(client.FailureText().contains(failure), qPrintable(client.FailureText()));
        QVERIFY(client.State() == TLspClient::TState::Failed);
        if (!error.isEmpty())
            QVERIFY2(errors.first().contains(error), qPrintable(errors.join('|')));
        // Given up, it answers at once and starts nothing.
        bool answered = false;
        client.Request(QStringLiteral("textDocument/hover"), {}, [&](const QJsonValue&, const QString& e) {
            answered = e == client.FailureText();
        });
        QTRY_VERIFY(answered);
        if (mode == "crash")
            // Each restart opened the document again.
            QCOMPARE(LogLines(m_log).count(QStringLiteral("textDocument/didOpen 1")), 4);
    }

    // What clangd gets of the compiler's arguments.
    void clangdArguments_data()
    {
        // in is the compiler's command line; out is what clangd should get.
        QTest::addColumn<QStringList>("in");
        QTest::addColumn<QStringList>("out");
        // head is what is expected right after the program when the input gives no -std of its
        // own.
        const QStringList head{"-std=gnu++98", "-Werror=c++11-extensions", "-Wno-unknown-attributes",
                               "-Wno-ignored-attributes"};
        // The output and dependency options (-c, -o, -MMD, -MF and -MT with their values), -O2 and
        // the caret switch are removed, while -Wall, -mmcu, the includes, the defines and "-x c++"
        // stay.
        QTest::newRow("the driver's compile")
            << QStringList{"/usr/bin/avr-g++", "-Wall", "-fno-diagnostics-show-caret", "-mmcu=atmega644", "-O2",
                           "-I/lib/inc", "-DVIZO", "-DF_CPU=16000000UL", "-MMD", "-MF", "obj/a.d.part", "-MT",
                           "obj/a.o", "-c", "-o", "obj/a.o.part", "-x", "c++", "/p/a.cc"}
            << QStringList{"/usr/bin/avr-g++"} + head
                   + QStringList{"-Wall", "-mmcu=atmega644", "-I/lib/inc", "-DVIZO", "-DF_CPU=16000000UL", "-x", "c++",
                                 "/p/a.cc"};
        // A -std given in the input replaces only the gnu++98 of head; the other three flags are
        // still added after it.
        QTest::newRow("a language level of its own")
            << QStringList{"avr-g++", "-std=c++11", "-c", "a.cc"}
            << QStringList{"avr-g++", "-std=c++11", "-Werror=c++11-extensions", "-Wno-unknown-attributes",
                           "-Wno-ignored-attributes", "a.cc"};
        // -mcall-prologues, -fno-tree-loop-optimize, -ffunction-sections, -g and the -Wl option
        // are removed, while -fno-exceptions, -funsigned-char, the include forms and -U are kept
        // with their values.
        QTest::newRow("gcc's own switches go, parsing ones stay")
            << QStringList{"avr-g++", "-mcall-prologues", "-fno-tree-loop-optimize", "-ffunction-sections",
                           "-fno-exceptions", "-funsigned-char", "-g", "-Wl,--gc-sections", "-I", "inc", "-isystem",
                           "sys", "-include", "pre.h", "-UDEBUG", "a.cc"}
            << QStringList{"avr-g++"} + head
                   + QStringList{"-fno-exceptions", "-funsigned-char", "-I", "inc", "-isystem", "sys", "-include",
                                 "pre.h", "-UDEBUG", "a.cc"};
    }
    void clangdArguments()
    {
        QFETCH(QStringList, in);
        QFETCH(QStringList, out);
        // ClangdArguments is a plain function of the list, so no server is needed here.
        QCOMPARE(ClangdArguments(in), out);
    }

    // The scripted server's answers in the editor's terms.
    void clangdSourceAnswers()
    {
        qputenv("FAKE_LSP_MODE", "normal");
        TClangdSource::TSetup setup;
        // The setup uses the fake server, a Key of the test folder (from which DatabaseFolder
        // below derives the cache path), and one compile command.
        setup.Program = FAKE_LSP;
        setup.Key = m_dir->path();
        setup.Commands = [] {
            return QList<TCompileCommand>{{"/p/a.cc", "/p", {"avr-g++", "-mmcu=atmega32", "-c", "-o", "a.o", "/p/a.cc"}}};
        };
        TClangdSource source(setup);
        const QByteArray text = "bobby.\n";
        QList<TCompletionItem> items;
        source.Complete(QStringLiteral("/p/a.cc"), text, {0, 6}, [&](const QList<TCompletionItem>& i) { items = i; });
        QTRY_COMPARE(items.size(), 2);
        QCOMPARE(items.at(0).Label, QStringLiteral("SetMotor"));
        QCOMPARE(items.at(0).Detail, QStringLiteral("void SetMotor(uint8_t motor, int speed)"));
        QCOMPARE(items.at(0).Kind, TCompletionItem::Function);
        QCOMPARE(items.at(1).Label, QStringLiteral("at 0:6"));
        // The same object again: its last list at once, clangd's new one
        // for the time after.
        const QByteArray more = "bobby.\nbobby.\nbobby.\n";
        items.clear();
        source.Complete(QStringLiteral("/p/a.cc"), more, {1, 6}, [&](const QList<TCompletionItem>& i) { items = i; });
        // This check is not wrapped in QTRY: the previous list must come back synchronously, still
        // labelled "at 0:6".
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(1).Label, QStringLiteral("at 0:6"));
        // The wait gives the request made for {1, 6} time to return, so the next call receives
        // that list, "at 1:6".
        QTest::qWait(200);
        source.Complete(QStringLiteral("/p/a.cc"), more, {2, 6}, [&](const QList<TCompletionItem>& i) { items = i; });
        QCOMPARE(items.at(1).Label, QStringLiteral("at 1:6"));
        TSignatureHelp help;
        source.Signature(QStringLiteral("/p/a.cc"), text, {0, 6}, [&](const TSignatureHelp& h) { help = h; });
        QTRY_VERIFY(help.IsValid());
        // The server gives the first parameter as offsets [14, 27] and the second as the text "int
        // speed", and both become (start, length) pairs. The first gives 27 − 14 = 13; "int speed"
        // is found at 29 in the label and is 9 long.
        QCOMPARE(help.Parameters, (QList<std::pair<int, int>>{{14, 13}, {29, 9}}));
        QCOMPARE(help.Active, 1);
        TSourceLocation where;
        source.Definition(QStringLiteral("/p/a.cc"), text, {0, 2}, [&](const TSourceLocation& l) { where = l; });
        QTRY_VERIFY(where.IsValid());
        // The percent-encoded URI comes back as a plain path: %20 becomes a space and %C3%BC the
        // UTF-8 of ü.
        QCOMPARE(where.File, QStringLiteral("/opt/lib/include/board hü.h"));
        // Line and column pass through as the server sends them, zero-based.
        QCOMPARE(where.Line, 17);
        QCOMPARE(where.Column, 9);
        QString hover;
        source.Hover(QStringLiteral("/p/a.cc"), text, {0, 2}, [&](const QString& h) { hover = h; });
        // The trailing newline of the server's hover text is dropped.
        QTRY_COMPARE(hover, QStringLiteral("void SetMotor(uint8_t, int)"));
        QList<TOutlineSymbol> symbols;
        source.Outline(QStringLiteral("/p/a.cc"), text, [&](const QList<TOutlineSymbol>& s) { symbols = s; });
        QTRY_COMPARE(symbols.size(), 1);
        QCOMPARE(symbols.at(0).Name, QStringLiteral("main"));
        QCOMPARE(symbols.at(0).Line, 5);
        QCOMPARE(symbols.at(0).Kind, TOutlineSymbol::Function);
        // The database went into the cache folder, with clangd's arguments.
        QFile db(TClangdSource::DatabaseFolder(m_dir->path()) + QStringLiteral("/compile_commands.json"));
        // The database lies under settings/cache/clangd, inside the VELTORA_SETTINGS_DIR that init
        // set.
        QVERIFY(db.fileName().startsWith(m_dir->filePath(QStringLiteral("settings/cache/clangd/"))));
        QVERIFY(db.open(QIODevice::ReadOnly));
        // The -std flag in the file shows that clangd's argument rewrite was applied before the
        // database was written.
        QVERIFY(db.readAll().contains("\"-std=gnu++98\""));
    }

    // The NQC API comes from the installed compiler itself, once: a second
    // ask answers from memory, a new run from the cache folder's copy.
    void nqcApiFromTheCompiler()
    {
        bool loaded = false;
        // A non-null catalogue comes back at once; the callback reports when loading has finished.
        std::shared_ptr<const TApiCatalog> api = NqcApi(QStringLiteral("nqc"), this, [&] { loaded = true; });
        QVERIFY(api);
        QTRY_VERIFY(loaded);
        // The second ask passes no callback and uses what is already loaded.
        api = NqcApi(QStringLiteral("nqc"), this, {});
        int functions = 0;
        for (const TApiEntry& e : api->Entries())
            functions += e.Kind == TCompletionItem::Function;
        // On failure the message shows the count that was found.
        QVERIFY2(functions >= 150, qPrintable(QString::number(functions)));
        const TApiEntry* mode = api->Find(QStringLiteral("SetSensorMode"));
        QVERIFY(mode);
        QCOMPARE(mode->Signature, QStringLiteral("void SetSensorMode(__sensor sensor, const int mode)"));
        QVERIFY(QFileInfo(mode->File).isFile());
        // The entry's file is a copy in the cache folder, so definitions open a file the program
        // wrote itself.
        QVERIFY(mode->File.startsWith(m_dir->filePath(QStringLiteral("settings/cache/"))));
        // Entry lines are zero-based, as ReadLine indexes them.
        QCOMPARE(QString::fromUtf8(ReadLine(mode->File, mode->Line)).contains(QStringLiteral("SetSensorMode")), true);
        QVERIFY(api->Find(QStringLiteral("OUT_A")));
        QCOMPARE(api->Find(QStringLiteral("OUT_A"))->Kind, TCompletionItem::Constant);
        QVERIFY(!api->Find(QStringLiteral("__ASM_SMALL_VALUE"))); // internal
        QVERIFY(api->Keywords().contains(QStringLiteral("task")));
        // Not there: no catalogue, no run.
        QVERIFY(!NqcApi(m_dir->filePath(QStringLiteral("nqc")), this, {}));
    }

    // Our NXC list: every function with its parameters, each name once.
    void nxcList()
    {
        TApiCatalog api;
        // VELTORA_ROOT is the source tree's root, a string literal fixed at build time.
        const QString file = QStringLiteral(VELTORA_ROOT "/nxc/nxc-api.nxh");
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        api.AddHeader(text, file);
        QCOMPARE(api.Find(QStringLiteral("OnFwd"))->Signature, QStringLiteral("void OnFwd(byte outputs, char pwr)"));
        QCOMPARE(api.Find(QStringLiteral("TextOut"))->Signature,
                 QStringLiteral("char TextOut(int x, int y, string str, unsigned long options)"));
        // A #define entry keeps its name and value as its signature.
        QCOMPARE(api.Find(QStringLiteral("OUT_AB"))->Signature, QStringLiteral("OUT_AB 0x03"));
        QStringList names;
        int functions = 0;
        for (const TApiEntry& e : api.Entries()) {
            names << e.Name;
            if (e.Kind == TCompletionItem::Function) {
                ++functions;
                QVERIFY2(e.Signature.contains(QLatin1Char('(')), qPrintable(e.Signature));
            }
        }
        QVERIFY2(functions >= 150, qPrintable(QString::number(functions)));
        // Every declaration line was read: none is lost to the scanner.
        QCOMPARE(functions, int(text.count(");\n")));
        // A duplicated name would make the set smaller than the list.
        QCOMPARE(names.size(), int(QSet<QString>(names.begin(), names.end()).size()));
    }

    // Completion, hints and definitions without a language server.
    void apiSource()
    {
        auto api = std::make_shared<TApiCatalog>();
        api->AddHeader("void OnFwd(byte outputs, char pwr);\n#define OUT_A 0x00\n"
                       "class Motor {\npublic:\n  void Run(int speed, bool forward);\n  int Speed() const;\n"
                       "private:\n  int m_speed;\n};\n",
                       QStringLiteral("/lib/api.h"));
        // The keywords make "task" a candidate too.
        api->AddKeywords(NqcKeywords());
        TApiSource source([api] { return api; });
        const QByteArray text = "int counter;\nMotor left;\ntask main()\n{\n  On\n  left.\n  OnFwd(OUT_A, \n"
                                "  Blink(1);\n}\nvoid Blink(int times)\n{\n}\n";
        QList<TCompletionItem> items;
        // {4, 4} is right after "On". The expected labels mix catalogue names, a keyword, the
        // file's own globals and a function defined further down the file.
        source.Complete(QStringLiteral("/p/prog.nqc"), text, {4, 4}, [&](const QList<TCompletionItem>& i) { items = i; });
        QStringList labels;
        for (const TCompletionItem& i : items)
            labels << i.Label;
        for (const char* name : {"OnFwd", "OUT_A", "task", "counter", "Blink", "Motor"})
            QVERIFY2(labels.contains(QLatin1String(name)), name);
        QVERIFY(!labels.contains(QStringLiteral("Run"))); // a member, not at the top
        // After "left.": the public members of its class only.
        source.Complete(QStringLiteral("/p/prog.nqc"), text, {5, 7}, [&](const QList<TCompletionItem>& i) { items = i; });
        labels.clear();
        for (const TCompletionItem& i : items)
            labels << i.Label;
        // The private m_speed is left out, and the order follows the class's declarations.
        QCOMPARE(labels, (QStringList{"Run", "Speed"}));
        QCOMPARE(items.at(0).Detail, QStringLiteral("void Run(int speed, bool forward)"));
        // The hint inside "OnFwd(OUT_A, ": the second parameter.
        TSignatureHelp help;
        // Column 15 is the end of "  OnFwd(OUT_A, " (2 + 6 + 7 characters), past one comma, so
        // parameter 1 is active.
        source.Signature(QStringLiteral("/p/prog.nqc"), text, {6, 15}, [&](const TSignatureHelp& h) { help = h; });
        QCOMPARE(help.Label, QStringLiteral("void OnFwd(byte outputs, char pwr)"));
        QCOMPARE(help.Active, 1);
        // Pairs are (start, length): "void OnFwd(" is 11 characters and "byte outputs" 12, so
        // after ", " the second starts at 25 and "char pwr" is 8 long.
        QCOMPARE(help.Parameters, (QList<std::pair<int, int>>{{11, 12}, {25, 8}}));
        // Definitions: in the file itself, and in the catalogue's header.
        TSourceLocation where;
        source.Definition(QStringLiteral("/p/prog.nqc"), text, {7, 3}, [&](const TSourceLocation& l) { where = l; });
        QCOMPARE(where.File, QStringLiteral("/p/prog.nqc"));
        QCOMPARE(where.Line, 9);
        source.Definition(QStringLiteral("/p/prog.nqc"), text, {6, 3}, [&](const TSourceLocation& l) { where = l; });
        QCOMPARE(where.File, QStringLiteral("/lib/api.h"));
        QCOMPARE(where.Line, 0);
        QString hover;
        // Column 9 lies inside OUT_A, so the hover shows its #define entry.
        source.Hover(QStringLiteral("/p/prog.nqc"), text, {6, 9}, [&](const QString& h) { hover = h; });
        QCOMPARE(hover, QStringLiteral("OUT_A 0x00"));
    }

    // The outline of each language, as our scanner reads it.
    void outline_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("symbols"); // kind letter, name, line
        // In NQC the #define and the local variable are not listed, and "sub" counts as a task
        // (T); lines are zero-based.
        QTest::newRow("NQC") << QByteArray("#define SPEED 7\nint counter = 0;\nsub turn()\n{\n  int local;\n}\n"
                                           "task main()\n{\n  start turn;\n}\nvoid beep(int n) { PlayTone(n, 10); }\n")
                             << QStringList{"V counter 1", "T turn 2", "T main 6", "F beep 10"};
        // In NXC the struct's members nest one level deeper. The commented-out task is not listed,
        // and the ";" and "{" inside the string literal do not disturb the scan.
        QTest::newRow("NXC") << QByteArray("struct Point { int x; int y; };\nPoint p;\nmutex m;\n/* task hidden() {} */\n"
                                           "string name = \"a;b{\";\ntask main() {\n  OnFwd(OUT_A, 75);\n}\n")
                             << QStringList{"K Point 0", "  V x 0", "  V y 0", "V p 1", "V m 2", "V name 4", "T main 5"};
        // In C++ the out-of-class definition Arm::Up appears at the top level under its plain
        // name, beside the member declaration.
        QTest::newRow("C++") << QByteArray("#include \"vizoRazuzIvoze.h\"\nRazuzIvoze bobby;\nclass Arm {\npublic:\n"
                                           "  void Up();\nprivate:\n  int angle;\n};\nvoid Arm::Up() {}\n"
                                           "int main()\n{\n  for (;;) {}\n}\n")
                             << QStringList{"V bobby 1", "K Arm 2", "  F Up 4", "  V angle 6", "F Up 8", "F main 9"};
    }
    void outline()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, symbols);
        QStringList found;
        // Each kind indexes this string, so the kinds' order must match the letters the data uses
        // for functions, tasks, classes and variables.
        const char letters[] = "FTKV?";
        // A std::function so the lambda can call itself; each level indents its children by two
        // more spaces.
        std::function<void(const QList<TOutlineSymbol>&, const QString&)> walk = [&](const QList<TOutlineSymbol>& list,
                                                                                     const QString& indent) {
            for (const TOutlineSymbol& s : list) {
                found << QStringLiteral("%1%2 %3 %4").arg(indent, QChar(letters[s.Kind])).arg(s.Name).arg(s.Line);
                walk(s.Children, indent + QStringLiteral("  "));
            }
        };
        walk(ScanOutline(text), QString());
        QCOMPARE(found, symbols);
    }

    // The real clangd on a vizo program, with the arguments the driver
    // passes: members of the board, the parameter hint, definitions in the
    // library's header and source, and diagnostics only where avr-g++
    // complains too (clangd's are never shown, but they tell whether it
    // parses as avr-g++ does).
    void realClangd()
    {
        const QString clangd = TClangdSource::FindProgram(QString());
        // An empty result means no clangd was found, so the test is skipped rather than failed.
        if (clangd.isEmpty())
            QSKIP("clangd is not installed");
        const QString lib = QStringLiteral(VELTORA_ROOT "/vizo/vizolib");
        const QString project = m_dir->filePath(QStringLiteral("robot"));
        QDir().mkpath(project);
        const QString main = project + QStringLiteral("/robot.cc");
        // The driver's own flags, including the -c, -o and caret switch that ClangdArguments
        // removes.
        const QStringList flags{"-Wall", "-fno-diagnostics-show-caret", "-mmcu=atmega644", "-O2", "-I" + lib + "/include",
                                "-DVIZO", "-DF_CPU=16000000UL", "-c", "-o", "robot.o.part", "-x", "c++"};
        TClangdSource::TSetup setup;
        setup.Program = clangd;
        setup.QueryDriver = QStringLiteral("/usr/bin/avr-g++");
        setup.Key = project;
        setup.RequestTimeoutMs = 30000;
        // The main program plus every library source, all with the same flags, so clangd can index
        // the library's definitions.
        setup.Commands = [=] {
            QList<TCompileCommand> commands;
            QStringList sources{main};
            for (const QString& name : QDir(lib + "/src").entryList({"*.cc"}))
                sources << lib + "/src/" + name;
            for (const QString& source : sources)
                commands.append({source, project, QStringList{"/usr/bin/avr-g++"} + flags + QStringList{source}});
            return commands;
        };
        TClangdSource source(setup);
        QHash<QString, QJsonArray> diagnostics;
        // Diagnostics are kept per file, and each later notification for a file replaces its list.
        connect(source.Client(), &TLspClient::ServerNotification, this, [&](const QString& method, const QJsonObject& p) {
            if (method == QLatin1String("textDocument/publishDiagnostics"))
                diagnostics[TLspClient::UriFile(p.value(QStringLiteral("uri")).toString())] =
                    p.value(QStringLiteral("diagnostics")).toArray();
        });
        const QByteArray text = "#include <vizoRazuzIvoze.h>\n#include <vizoTimer.h>\n#include <avr/pgmspace.h>\n"
                                "#include <avr/interrupt.h>\nconst char greeting[] PROGMEM = \"Hallo\";\n"
                                "ISR(TIMER1_OVF_vect) {}\nRazuzIvoze bobby;\nint main()\n{\n  bobby.LedOn(1);\n"
                                "  bobby.SetMotor(1, 2);\n  Wait(100);\n}\n";
        QList<TCompletionItem> items;
        // {9, 8} is right after "  bobby.".
        source.Complete(main, text, {9, 8}, [&](const QList<TCompletionItem>& i) { items = i; });
        QTRY_VERIFY_WITH_TIMEOUT(!items.isEmpty(), 30000);
        QStringList shown;
        for (const TCompletionItem& i : items)
            shown << i.Label + QLatin1Char('|') + i.Detail;
        QVERIFY2(shown.contains(QStringLiteral("SetMotor|void SetMotor(uint8_t motor, int speed)")), qPrintable(shown.join('\n')));
        TSignatureHelp help;
        // Column 20 is the end of "  bobby.SetMotor(1, " (8 + 9 + 3 characters), in the second
        // argument.
        source.Signature(main, text, {10, 20}, [&](const TSignatureHelp& h) { help = h; });
        QTRY_VERIFY_WITH_TIMEOUT(help.IsValid(), 30000);
        // The real clangd's label puts the return type after "->", unlike the fake server's label.
        QCOMPARE(help.Label, QStringLiteral("SetMotor(uint8_t motor, int speed) -> void"));
        QCOMPARE(help.Active, 1);
        // Parameters are (start, length) pairs into the label.
        QCOMPARE(help.Label.mid(help.Parameters.at(1).first, help.Parameters.at(1).second), QStringLiteral("int speed"));
        // The declaration in the library's header.
        TSourceLocation where;
        // {10, 10} lies inside "SetMotor".
        source.Definition(main, text, {10, 10}, [&](const TSourceLocation& l) { where = l; });
        QTRY_VERIFY_WITH_TIMEOUT(where.IsValid(), 30000);
        QCOMPARE(QFileInfo(where.File).canonicalFilePath(), QFileInfo(lib + "/include/vizoRazuzIvoze.h").canonicalFilePath());
        // The column counts characters into the zero-based line, and the declared name starts
        // there.
        QVERIFY(ReadLine(where.File, where.Line).mid(where.Column).startsWith("SetMotor"));
        // From the declaration on to the definition in the library's
        // source, once clangd has indexed it.
        const QByteArray header = ReadAll(where.File);
        QElapsedTimer clock;
        clock.start();
        QString defined;
        // The request is repeated every 300 ms for up to a minute, until the answer points to a
        // .cc file.
        while (clock.elapsed() < 60000 && !defined.endsWith(QLatin1String(".cc"))) {
            TSourceLocation w;
            bool answered = false;
            // Column + 2 puts the cursor inside the declared name.
            source.Definition(where.File, header, {where.Line, where.Column + 2}, [&](const TSourceLocation& l) {
                w = l;
                answered = true;
            });
            QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
            defined = w.File;
            if (!defined.endsWith(QLatin1String(".cc")))
                QTest::qWait(300);
        }
        QCOMPARE(QFileInfo(defined).canonicalFilePath(), QFileInfo(lib + "/src/vizoIo.cc").canonicalFilePath());
        // PROGMEM and ISR() pass as avr-g++ takes them.
        const auto errors = [&] {
            QStringList found;
            // Only severity 1, the errors, is collected; warnings are not counted.
            for (const QJsonValue& d : diagnostics.value(main))
                if (d.toObject().value(QStringLiteral("severity")).toInt() == 1)
                    found << d.toObject().value(QStringLiteral("message")).toString();
            return found;
        };
        // The test waits for the first diagnostics of main before requiring that none of them is
        // an error.
        QTRY_VERIFY_WITH_TIMEOUT(diagnostics.contains(main), 30000);
        QCOMPARE(errors(), QStringList());
        // C++11 is refused as by avr-g++ 5 in its default language.
        source.Hover(main, text + "int* p = nullptr;\nauto x = 5;\n", {0, 0}, [](const QString&) {});
        // Two errors are expected, in order: one about nullptr and one marking auto as C++11.
        QTRY_COMPARE_WITH_TIMEOUT(errors().size(), 2, 30000);
        QVERIFY2(errors().at(0).contains(QLatin1String("nullptr")), qPrintable(errors().join('|')));
        QVERIFY2(errors().at(1).contains(QLatin1String("C++11")), qPrintable(errors().join('|')));
    }

private:
    // The whole file, or empty when it cannot be opened.
    static QByteArray ReadAll(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The zero-based line, or empty for a missing file or a line past the end.
    static QByteArray ReadLine(const QString& file, int line)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll().split('\n').value(line);
    }

    // The fake server's options, with the test folder as its working folder and a 5 s request
    // timeout.
    TLspClient::TOptions Options() const
    {
        TLspClient::TOptions o;
        o.Program = FAKE_LSP;
        o.WorkDir = m_dir->path();
        o.RequestTimeoutMs = 5000;
        return o;
    }

    // A unique_ptr so that init can replace the folder for each test function; the old folder goes
    // when it is replaced.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_log;
};

QTEST_MAIN(TestCompletion)
#include "tst_completion.moc"
