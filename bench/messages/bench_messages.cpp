// A compile that floods the message list: "Projekt kompilieren" of a vizo
// project in the real main window, with a compiler that answers with
// 20,000 errors, each with a heading line and a note (a small script in
// place of avr-c++). Prints the time until all messages are listed and the
// flow has ended, and the longest stretch the window could not answer
// meanwhile. Then nbc's answer with as many errors in a source of 2,000
// lines, posted into the message list as the NXC personality posts it.
//
//   bench_messages [lines]

#include "../common/BenchProgram.h"
#include "../common/StallMeter.h"
#include "Core/MessageLists.h"
#include "Main/FormMain.h"
#include "Personalities/Brick/Core/BrickMsgHelper.h"
#include "Personalities/Avr/Core/AvrOptionKeys.h"
#include "Personalities/vizo/Core/VizoPersonality.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

// Exits with status 1 if the file cannot be opened or fewer bytes than given are written. The
// executable flag adds the owner execute bit so the script can run as the compiler.
void Write(const QString& fileName, const QByteArray& text, bool executable = false)
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        std::exit(1);
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir settings;
    PrepareWindowBench(settings);
    QApplication app(argc, argv);
    // The error count comes from the first argument, at least 1, with 20,000 as the default.
    const int lines = argc > 1 ? std::max(1, atoi(argv[1])) : 20000;

    QTemporaryDir dir;
    const QString tools = dir.path() + QStringLiteral("/tools");
    QDir().mkpath(tools);
    // The script answers -dumpversion with a version and exit code 0. For any other call it writes
    // three stderr lines for each number from 1 to lines (heading, error, note) and exits with 1,
    // so 3 × lines messages are expected.
    Write(tools + QStringLiteral("/avr-c++"),
          "#!/bin/sh\n[ \"$1\" = -dumpversion ] && { echo 5.4.0; exit 0; }\n"
          "seq 1 " + QByteArray::number(lines) + " | sed 's/.*/robot.cc: In function \\x27int f&()\\x27:\\nrobot.cc:&:1: error: Fehler Nummer &\\nrobot.cc:&:2: note: Hinweis &/' >&2\nexit 1\n",
          true);
    Write(dir.path() + QStringLiteral("/robot.cc"), "int main() { return 0; }\n");
    const QString tpr = dir.path() + QStringLiteral("/klasse.tpr");
    // A group with a single active vizo project holding robot.cc, with object and binary output
    // directories set.
    Write(tpr, QStringLiteral("<ProjectGroup xmlns=\"http://www.tamberlo.de/xml/projectgroup\" ActiveProject=\"robot\">"
                              "<Projects><Project Name=\"robot\" Personality=\"%1\"><Files><File Name=\"robot.cc\"/>"
                              "</Files><Options><Option Name=\"ObjOutDir\">obj</Option><Option Name=\"BinOutDir\">bin"
                              "</Option></Options></Project></Projects></ProjectGroup>")
                   .arg(TPersonalityvizo::Id())
                   .toUtf8());

    TBenchProgram program(QStringLiteral(VELTORA_APP_DIR));
    // The vizo personality is used through its TAvrPersonality interface for its options and its
    // flow state; the benchmark stops with 1 if the cast fails.
    auto* vizo = dynamic_cast<TAvrPersonality*>(FindPersonality(TPersonalityvizo::Id()));
    if (!vizo)
        return 1;
    double total = 0, longest = 0;
    int listed = 0;
    {
        TFormMain window;
        program.AttachWindow(window);
        // The compiler directory points at the tools folder, so the script above is run instead of
        // a real compiler.
        vizo->Options().SetValue(AvrKeys::CompilerDirectory, tools);
        ShowBenchWindow(window);
        window.OpenProjectGroup(tpr);
        QTest::qWait(100);
        // After the wait, the actions are updated so the compile action's enabled state reflects
        // the opened project before it is checked.
        window.UpdateActions();
        QAction* compile = window.findChild<QAction*>(QStringLiteral("ActionProjectCompileProject"));
        if (!compile || !compile->isEnabled()) {
            std::fprintf(stderr, "\"Projekt kompilieren\" is not there\n");
            return 1;
        }

        TStallMeter meter;
        QElapsedTimer clock;
        clock.start();
        // The meter is reset right before the trigger. Turn is called after the trigger returns
        // and again after the final event pass, so both blocking stretches count toward Longest.
        meter.Reset();
        compile->trigger();
        meter.Turn();
        IntfRef<IMessageList> list;
        // The list is looked up on every pass because it may not exist at first. The loop ends
        // only when the flow has stopped and the list holds all 3 × lines messages, or after
        // 600,000 ms.
        while (vizo->FlowRunning() || !list || list->Count() < 3 * lines) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            list = program.services->GetMessageServices()->FindList(QStringLiteral("CompilerMessages"));
            if (clock.elapsed() > 600000)
                break;
        }
        QCoreApplication::processEvents();
        meter.Turn();
        total = clock.nsecsElapsed() / 1e6;
        longest = meter.Longest();
        // Zero is reported if the list was never found.
        listed = list ? list->Count() : 0;
        program.DetachWindow(window);
    }
    std::printf("%d compiler errors, each with its heading and a note: %d messages listed in %.0f ms, "
                "longest stall %.1f ms\n",
                lines, listed, total, longest);

    const QString nxc = dir.path() + QStringLiteral("/robot.nxc");
    QByteArray source;
    for (int i = 0; i < 2000; ++i)
        source += "task t" + QByteArray::number(i) + "() {\n\tx = 3 y;\n}\n";
    Write(nxc, source);
    QStringList nbc;
    for (int i = 0; i < lines; ++i)
        nbc << QStringLiteral("# Error: ';' expected") << QStringLiteral("File \"%1\" ; line %2").arg(nxc).arg(3 * (i % 2000) + 2)
            << QStringLiteral("#   x = 3 y;") << QStringLiteral("#----------------------------------------------------------");
    IntfRef<IMessageList> nxcList = CompilerMessageList(QStringLiteral("CompilerMessages"));
    // The count before posting is kept, so only the messages this posting adds are printed.
    const int before = nxcList ? nxcList->Count() : 0;
    QElapsedTimer clock;
    clock.start();
    PostCompilerOutput(nxcList.get(), nbc, nxc, false, TEchoStyle::Nxc);
    std::printf("nbc output with %d errors posted in %.0f ms (%d messages)\n", lines, clock.nsecsElapsed() / 1e6,
                nxcList ? nxcList->Count() - before : 0);
    return 0;
}
