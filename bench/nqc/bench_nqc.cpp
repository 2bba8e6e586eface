// "Projekt kompilieren" of a 1,000-line NQC program through the driver
// against the same nqc command started directly, and the longest stall of
// the event loop while the background check compiles that file.
//
//   bench_nqc [runs]
//
// Prints medians of several runs. Needs nqc on PATH.

#include "../../tests/common/BrickTestEnv.h"
#include "../../tests/common/FakeTool.h"

#include "Core/MessageLists.h"
#include "Personalities/Brick/Core/BrickMsgHelper.h"

#include <QElapsedTimer>
#include <QStandardPaths>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

extern char** environ;

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double MedianMs(int runs, const std::function<void()>& run)
{
    run(); // warm the caches
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return Median(times);
}

QByteArray Program()
{
    QByteArray text = "int x;\ntask main()\n{\n";
    for (int i = 0; i < 996; ++i)
        text += i % 3 ? QByteArray("  x = x + ") + QByteArray::number(i % 7 + 1) + ";\n"
                      : QByteArray("  Wait(") + QByteArray::number(i % 50 + 1) + ");\n";
    return text + "}\n";
}

// The command started with posix_spawn in the current folder; its exit code.
int Spawn(const QByteArray& program, const QList<QByteArray>& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.constData()));
    for (const QByteArray& a : args)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.constData(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 31;
    QTemporaryDir settings;
    qputenv("VELTORA_SETTINGS_DIR", settings.path().toUtf8());
    const QString nqcPath = QStandardPaths::findExecutable(QStringLiteral("nqc"));
    if (nqcPath.isEmpty()) {
        std::fprintf(stderr, "nqc not found on PATH\n");
        return 1;
    }

    TBrickTestEnv env;
    const QString file = env.Dir() + QStringLiteral("/big.nqc");
    WriteText(file, Program());
    TNQCc& nqc = env.Nqc()->Compiler();
    env.options.Options().SetValue(QStringLiteral("Editor.ErrorInsight"), false);

    // 1. nqc started directly with the driver's arguments.
    nqc.PrepareOptions();
    QList<QByteArray> args{"-E", "-Susb", "-TRCX2"};
    for (const QString& o : nqc.CompilerOptions())
        args << o.toLocal8Bit();
    args << "-Obig.rcx" << "big.nqc";
    QDir::setCurrent(env.Dir());
    if (Spawn(nqcPath.toLocal8Bit(), args) != 0) {
        std::fprintf(stderr, "the program does not compile\n");
        return 1;
    }
    const double direct = MedianMs(runs, [&] { Spawn(nqcPath.toLocal8Bit(), args); });

    // 2. The driver: compile and post the output.
    const IntfRef<IMessageList> list(new TMessageList(QStringLiteral("NQC Compiler")));
    const double driver = MedianMs(runs, [&] {
        list->Clear();
        const bool ok = nqc.CompileFile(file, true);
        PostCompilerOutput(list.get(), nqc.OutputLines(), file, ok);
        if (!ok)
            std::fprintf(stderr, "driver compile failed\n");
    });

    // 3. The menu command "Projekt kompilieren" on the open project: saving
    // check, message list, progress window, compile, posting, end of
    // compile. The program file is removed first so that it compiles.
    env.window->OpenProjectGroup(file);
    env.window->UpdateActions();
    QAction* compile = env.Action(QStringLiteral("ActionProjectCompileProject"));
    const QString output = TNQCc::OutputFileName(file);
    const double command = MedianMs(runs, [&] {
        QFile::remove(output);
        compile->trigger();
        if (!QFile::exists(output))
            std::fprintf(stderr, "the command did not compile\n");
    });

    std::printf("1,000-line NQC program, median of %d runs\n", runs);
    std::printf("  nqc started directly             %7.2f ms\n", direct);
    std::printf("  driver (compile + post output)   %7.2f ms   ratio %.2f\n", driver, driver / direct);
    std::printf("  \"Projekt kompilieren\" command   %7.2f ms   ratio %.2f\n", command, command / direct);

    // 4. The longest gap between two ticks of a 1 ms timer while the
    // background check compiles the file (typing stays fluid when short).
    env.options.Options().SetValue(QStringLiteral("Editor.ErrorInsight"), true);
    auto* page = env.ActivePage();
    std::vector<double> stalls;
    double worst = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed(), longest = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        tick.start(1);
        QTimer::singleShot(5, [&] { env.Parser()->CheckPage(page, false); });
        while (clock.elapsed() < 60)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        tick.stop();
        stalls.push_back(double(longest) / 1e6);
        worst = std::max(worst, double(longest) / 1e6);
    }
    const double check = MedianMs(runs, [&] { env.Parser()->CheckPage(page, false); });
    std::printf("background check of the file %7.2f ms; longest event-loop stall: median %.2f ms, worst %.2f ms\n",
                check, Median(stalls), worst);
    return 0;
}
