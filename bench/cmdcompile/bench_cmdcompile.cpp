// A class of 30 small vizo projects in one group, built from the command
// line project by project (30 `veltora --compile klasse.tpr --project pNN`
// calls) and as one group, against the bare tool commands the driver runs
// for them, both with clean outputs (cold) and with nothing out of date.
//
//   bench_cmdcompile [rounds]
//
// The bare commands are the driver's own: a first pass runs veltora with
// small wrappers of avr-c++, avr-objcopy and avr-size first on PATH that log
// their working folder and arguments; those commands, with the real tools,
// become one shell script per case. The wrappers are not used while timing.
// Prints medians of the rounds and the ratios veltora / bare commands.

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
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

const int Projects = 30;
const QStringList Tools = {QStringLiteral("avr-c++"), QStringLiteral("avr-objcopy"), QStringLiteral("avr-size")};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Write(const QString& fileName, const QByteArray& text, bool executable = false)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(fileName));
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

QString Name(int i)
{
    return QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0'));
}

// A pupil's program: the board, a timer, a loop with a little arithmetic.
QByteArray Program(int i)
{
    const QByteArray n = QByteArray::number(i);
    return "#include \"vizoRazuzIvoze.h\"\n#include \"vizoTimer.h\"\n\n"
           "RazuzIvoze bobby;\n\nstatic int Step(int x)\n{\n  return (x * " + n + " + 3) % 17;\n}\n\n"
           "int main()\n{\n  int x = " + n + ";\n  while (true)\n  {\n    x = Step(x);\n"
           "    bobby.ToggleLed(x & 1);\n    Wait(100 + x);\n  }\n}\n";
}

QByteArray Group()
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<ProjectGroup xmlns=\"http://www.tamberlo.de/xml/projectgroup\" ActiveProject=\"p01\">\n"
                      "  <Projects>\n";
    for (int i = 1; i <= Projects; ++i) {
        const QByteArray n = Name(i).toUtf8();
        text += "    <Project Name=\"" + n + "\" Personality=\"{1849B4EC-6ADB-41FD-85CB-E66D7A66D7A4}\">\n"
                "      <Files><File Name=\"" + n + ".cc\"/></Files>\n"
                "      <Options>\n        <Option Name=\"ObjOutDir\">obj/" + n + "</Option>\n"
                "        <Option Name=\"BinOutDir\">bin</Option>\n"
                "        <Option Name=\"Controller\">RazuzIvoze</Option>\n      </Options>\n    </Project>\n";
    }
    return text + "  </Projects>\n</ProjectGroup>\n";
}

QString ShellQuoted(const QString& s)
{
    QString q = s;
    q.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return u'\'' + q + u'\'';
}

class TBench {
public:
    bool Setup();
    // The outputs go, the folders stay (the bare commands do not make them).
    void Clean();
    bool Veltora(const QStringList& args, const QString& extraPath = QString());
    bool ThirtyCalls();
    bool OneCall() { return Veltora({QStringLiteral("--compile"), QStringLiteral("klasse.tpr")}); }
    bool Bare(const QString& script);
    // Runs the 30 calls through the wrappers; the commands they logged as a script.
    QString Capture(const QString& scriptName);

    QTemporaryDir m_dir;
    QString m_root, m_class, m_settings, m_shims, m_log;
};

bool TBench::Setup()
{
    m_root = QDir(m_dir.path()).canonicalPath();
    m_class = m_root + QStringLiteral("/klasse");
    m_settings = m_root + QStringLiteral("/settings");
    m_shims = m_root + QStringLiteral("/shims");
    m_log = m_root + QStringLiteral("/commands.log");
    QDir().mkpath(m_settings);
    for (int i = 1; i <= Projects; ++i) {
        Write(m_class + u'/' + Name(i) + QStringLiteral(".cc"), Program(i));
        QDir().mkpath(m_class + QStringLiteral("/obj/") + Name(i));
    }
    QDir().mkpath(m_class + QStringLiteral("/bin"));
    Write(m_class + QStringLiteral("/klasse.tpr"), Group());
    for (const QString& tool : Tools) {
        const QString real = QStandardPaths::findExecutable(tool);
        if (real.isEmpty()) {
            std::fprintf(stderr, "%s is needed on PATH\n", qPrintable(tool));
            return false;
        }
        // One record: the number of arguments, the folder, the tool, the arguments.
        Write(m_shims + u'/' + tool,
              "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$PWD\" " + ShellQuoted(real).toUtf8() + " \"$@\" >> "
                  + ShellQuoted(m_log).toUtf8() + "\nexec " + ShellQuoted(real).toUtf8() + " \"$@\"\n",
              true);
    }
    return true;
}

void TBench::Clean()
{
    for (const QString& dir : {QStringLiteral("/obj"), QStringLiteral("/bin")}) {
        QDirIterator it(m_class + dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            QFile::remove(it.next());
    }
}

bool TBench::Bare(const QString& script)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("/bin/sh"), {script});
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool TBench::Veltora(const QStringList& args, const QString& extraPath)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELTORA_SETTINGS_DIR"), m_settings);
    if (!extraPath.isEmpty())
        env.insert(QStringLiteral("PATH"), extraPath + u':' + env.value(QStringLiteral("PATH")));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(m_class);
    p.start(QStringLiteral(VELTORA_PROGRAM), args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "veltora %s failed:\n%s%s\n", qPrintable(args.join(u' ')),
                     p.readAllStandardOutput().constData(), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

bool TBench::ThirtyCalls()
{
    for (int i = 1; i <= Projects; ++i)
        if (!Veltora({QStringLiteral("--compile"), QStringLiteral("klasse.tpr"), QStringLiteral("--project"), Name(i)}))
            return false;
    return true;
}

QString TBench::Capture(const QString& scriptName)
{
    QFile::remove(m_log);
    for (int i = 1; i <= Projects; ++i)
        if (!Veltora({QStringLiteral("--compile"), QStringLiteral("klasse.tpr"), QStringLiteral("--project"), Name(i)},
                     m_shims))
            return QString();
    QFile log(m_log);
    if (!log.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> fields = log.readAll().split('\0');
    QByteArray script = "set -e\n";
    int commands = 0;
    for (qsizetype i = 0; i + 2 < fields.size();) {
        const int count = fields.at(i).toInt();
        const QByteArray dir = fields.at(i + 1);
        QStringList command{QString::fromUtf8(fields.at(i + 2))};
        for (int k = 0; k < count; ++k)
            command << QString::fromUtf8(fields.at(i + 3 + k));
        i += 3 + count;
        // Questions to the compiler are no build step.
        if (count == 1 && (command.at(1).startsWith(QLatin1String("-dump")) || command.at(1).startsWith(QLatin1String("-print-"))))
            continue;
        QStringList quoted;
        for (const QString& word : command)
            quoted << ShellQuoted(word);
        script += "cd " + ShellQuoted(QString::fromUtf8(dir)).toUtf8() + "\n" + quoted.join(u' ').toUtf8() + "\n";
        ++commands;
    }
    const QString file = m_root + u'/' + scriptName;
    Write(file, script);
    std::printf("  %s: %d commands\n", qPrintable(scriptName), commands);
    return file;
}

double Time(const std::function<bool()>& run)
{
    QElapsedTimer t;
    t.start();
    if (!run())
        qFatal("a build failed");
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    TBench b;
    if (!b.Setup())
        return 1;

    std::printf("%d small vizo projects (RazuzIvoze) in one group, median of %d rounds\n", Projects, rounds);
    // The commands of a cold and of an up-to-date pass, as the driver runs them.
    b.Clean();
    const QString coldScript = b.Capture(QStringLiteral("cold.sh"));
    const QString upToDateScript = b.Capture(QStringLiteral("uptodate.sh"));
    if (coldScript.isEmpty() || upToDateScript.isEmpty()) {
        std::fprintf(stderr, "the tool commands were not captured\n");
        return 1;
    }
    // Once without wrappers, so that both sides start with warm files.
    b.Clean();
    if (!b.ThirtyCalls() || !b.Bare(coldScript))
        return 1;

    // Alternating, so that all see the same load of the machine.
    std::vector<double> bareCold, bareUp, callsCold, callsUp, groupCold, groupUp;
    for (int r = 0; r < rounds; ++r) {
        b.Clean();
        bareCold.push_back(Time([&] { return b.Bare(coldScript); }));
        bareUp.push_back(Time([&] { return b.Bare(upToDateScript); }));
        b.Clean();
        callsCold.push_back(Time([&] { return b.ThirtyCalls(); }));
        callsUp.push_back(Time([&] { return b.ThirtyCalls(); }));
        b.Clean();
        groupCold.push_back(Time([&] { return b.OneCall(); }));
        groupUp.push_back(Time([&] { return b.OneCall(); }));
    }
    const double bc = Median(bareCold), bu = Median(bareUp);
    const double cc = Median(callsCold), cu = Median(callsUp);
    const double gc = Median(groupCold), gu = Median(groupUp);
    std::printf("                                        cold    up to date\n");
    std::printf("  bare tool commands               %8.0f ms  %8.0f ms\n", bc, bu);
    std::printf("  30 calls veltora --compile -p    %8.0f ms  %8.0f ms\n", cc, cu);
    std::printf("  1 call veltora --compile group   %8.0f ms  %8.0f ms\n", gc, gu);
    std::printf("  per call over the bare commands  %8.1f ms  %8.1f ms\n", (cc - bc) / Projects, (cu - bu) / Projects);
    std::printf("ratio 30 calls  cold %.2f  up to date %.2f\n", cc / bc, cu / bu);
    std::printf("ratio one group cold %.2f  up to date %.2f\n", gc / bc, gu / bu);
    return 0;
}
