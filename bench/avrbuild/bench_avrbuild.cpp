// Build of a 20-file AVR project through TAvrCompiler against a shell script
// that runs the same avr-c++ and avr-objcopy commands one after the other.
//
//   bench_avrbuild [runs]
//
// Prints medians of several runs; the last line is "ratio <driver/script>"
// of the full build. Needs avr-c++ and avr-objcopy on PATH.

#include "Personalities/Avr/Core/AvrBoardSets.h"
#include "Personalities/Avr/Core/AvrCompiler.h"
#include "Utils/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Takes the samples by copy, so sorting leaves the caller's vector alone. For an even count it
// picks the upper of the two middle values: four samples 1, 2, 3, 4 give index 2, so the result is
// 3. main always passes at least three samples.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Write(const QString& fileName, const QByteArray& text)
{
    // Makes the file's folder first, so that the first file written into prj inside the fresh
    // temporary folder can be opened.
    QDir().mkpath(ExtractFileDir(fileName));
    QFile f(fileName);
    // A file that cannot be opened ends the whole benchmark through qFatal rather than timing a
    // project with files missing.
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(fileName));
    f.write(text);
}

// One module of the project: a small driver class for one port pin with
// some arithmetic, about what a pupil's file holds.
QByteArray Module(int i)
{
    // Each module defines Part<i> with one static instance, eight helpers and Run<i>, which
    // main.cc calls. For i = 2 and f = 1, Helper1 loops 3 + 1 = 4 times with the multiplier 7 * 1
    // + 2 = 9. The helpers call Mix, so common.h must sit beside the modules.
    const QByteArray n = QByteArray::number(i);
    QByteArray text = "#include <avr/io.h>\n#include <stdint.h>\n#include \"common.h\"\n\n"
                      "class Part" + n + " {\npublic:\n  Part" + n + "() : m_count(0) {}\n"
                      "  void Step(uint8_t v) { m_count += v; if (m_count > 200) m_count = 0; PORTB = m_count; }\n"
                      "  uint16_t Count() const { return m_count; }\nprivate:\n  uint16_t m_count;\n};\n\n"
                      "static Part" + n + " part;\n\n";
    for (int f = 0; f < 8; ++f) {
        const QByteArray fn = QByteArray::number(f);
        text += "static uint16_t Helper" + fn + "(uint16_t x)\n{\n  uint16_t r = 0;\n"
                "  for (uint8_t k = 0; k < " + QByteArray::number(3 + f) + "; ++k)\n"
                "    r = Mix(r, x + k * " + QByteArray::number(7 * f + i) + ");\n  return r;\n}\n\n";
    }
    // Run<i> adds the part's count to all eight helpers. Its name has to match the declarations
    // written into main.cc.
    text += "uint16_t Run" + n + "(uint16_t x)\n{\n  part.Step(x & 0xff);\n  return part.Count()";
    for (int f = 0; f < 8; ++f)
        text += " + Helper" + QByteArray::number(f) + "(x)";
    return text + ";\n}\n";
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // A given count is raised to at least 3, so "1", or text that atoi reads as 0, still gives 3
    // runs. Without an argument there are 7.
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 7;
    QTemporaryDir settings;
    // Points VELTORA_SETTINGS_DIR at a temporary folder that lives until main returns. It is set
    // before the compiler object is made.
    qputenv("VELTORA_SETTINGS_DIR", settings.path().toUtf8());
    if (QStandardPaths::findExecutable(QStringLiteral("avr-c++")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("avr-objcopy")).isEmpty()) {
        std::fprintf(stderr, "avr-c++ and avr-objcopy are needed on PATH\n");
        return 1;
    }

    QTemporaryDir dir;
    // An absolute path, so the commands still find their files after the script's cd.
    const QString d = QDir(dir.path()).absolutePath();
    Write(d + "/prj/common.h", "#pragma once\n#include <stdint.h>\n"
                               "static inline uint16_t Mix(uint16_t a, uint16_t b) { return (a << 3) ^ (a >> 5) ^ b; }\n");
    QByteArray main = "#include <stdint.h>\n";
    // Modules 1 to 19 plus main.cc make the 20 files. main.cc declares every Run<i> and calls each
    // one in an endless loop into the volatile sink.
    for (int i = 1; i < 20; ++i) {
        Write(d + QStringLiteral("/prj/module%1.cc").arg(i), Module(i));
        main += "uint16_t Run" + QByteArray::number(i) + "(uint16_t);\n";
    }
    main += "volatile uint16_t sink;\nint main()\n{\n  for (uint16_t x = 0;; ++x) {\n";
    for (int i = 1; i < 20; ++i)
        main += "    sink = Run" + QByteArray::number(i) + "(x);\n";
    Write(d + "/prj/main.cc", main + "  }\n}\n");

    TBoardSetList sets;
    sets.LoadFromData(R"(<sets><boards><board name="atmega32" id="0x1e9502"/></boards>
                         <set name="m32" board="atmega32"/></sets>)",
                      QStringLiteral("sets.xml"));
    // FindSet looks the set up by the name given in the XML above, so both must say "m32".
    TAvrCompiler compiler(sets.FindSet(QStringLiteral("m32")));
    compiler.WorkDir = d + "/prj";
    compiler.ObjOutDir = d + "/prj/obj";
    compiler.BinOutDir = d + "/prj/bin";
    compiler.Defines = QStringList{QStringLiteral("VIZO")};
    compiler.SourceFiles << d + "/prj/main.cc";
    for (int i = 1; i < 20; ++i)
        compiler.SourceFiles << d + QStringLiteral("/prj/module%1.cc").arg(i);

    // The commands of a full build, as the driver announces them, become the script.
    QStringList commands;
    // Collects every command line the driver announces during this first full build. The same
    // build checks that the project compiles at all and warms the files.
    compiler.OnCommand = [&](TAvrCompiler*, const QString& line) { commands << line; };
    if (!compiler.Build(QStringLiteral("robot"), true)) {
        std::fprintf(stderr, "the project does not build:\n%s\n", qPrintable(compiler.Output.join('\n')));
        return 1;
    }
    // Cleared before timing, so the timed builds do not add to commands, whose size is printed as
    // the count of one full build.
    compiler.OnCommand = nullptr;
    const QString script = d + "/build.sh";
    // With set -e the script stops at the first failing command, so sh exits non-zero and the
    // timing aborts. The commands run from WorkDir, as the driver's do.
    Write(script, "set -e\ncd '" + compiler.WorkDir.toUtf8() + "'\n" + commands.join('\n').toUtf8() + "\nrm -f '"
                      + compiler.ElfFileName().toUtf8() + "'\n");

    // Returns milliseconds: 1,234,000,000 ns gives 1234.0 ms. A failed build stops the benchmark
    // instead of recording its time.
    const auto time = [](const std::function<bool()>& run) {
        QElapsedTimer t;
        t.start();
        if (!run())
            qFatal("a build failed");
        return double(t.nsecsElapsed()) / 1e6;
    };
    // QProcess::execute answers sh's exit code, or a negative value when sh cannot start. Only 0
    // counts as success.
    const auto runScript = [&] { return QProcess::execute(QStringLiteral("/bin/sh"), {script}) == 0; };
    const auto fullBuild = [&] { return compiler.Build(QStringLiteral("robot"), true); };
    const auto upToDate = [&] { return compiler.Build(QStringLiteral("robot"), false); };

    // Alternating, so that both see the same load of the machine.
    std::vector<double> shell, driver, unchanged;
    // Each round runs the script, then a full build, then a build that directly follows that full
    // build, so nothing is out of date for the third.
    for (int i = 0; i < runs; ++i) {
        shell.push_back(time(runScript));
        driver.push_back(time(fullBuild));
        unchanged.push_back(time(upToDate));
    }
    // b / s above 1 means the driver is slower than the bare script. For example, 900 ms against
    // 1000 ms prints "ratio 0.900".
    const double s = Median(shell), b = Median(driver);
    std::printf("20-file AVR project (atmega32), %d commands, median of %d runs\n", int(commands.size()), runs);
    std::printf("  shell script, one command after the other  %8.1f ms\n", s);
    std::printf("  TAvrCompiler::Build, everything compiled   %8.1f ms\n", b);
    std::printf("  TAvrCompiler::Build, nothing out of date   %8.1f ms (link and convert only)\n", Median(unchanged));
    std::printf("ratio %.3f\n", b / s);
    return 0;
}
