/*
 * Runs the program without a window: it tells from the raw arguments whether a command-line run is
 * asked for, reads and checks the options into a TRequest, and then compiles, downloads,
 * syntax-checks or simulates on the virtual board. Control goes from IsCommandLineRun to
 * RunCommandLine, then ParseArguments, then TCommandLineRun::Execute, which builds the program
 * wiring, reads the window's settings, installs signal handlers and a polling timer, and calls the
 * one mode method through Dispatch. Messages go to standard output and progress to standard error.
 * A TUsageError thrown anywhere below Execute ends the run with the usage status, any other
 * exception or a cancellation with the failure status. RefuseWindowStart serves the windowed start
 * instead: it rejects unknown options and a missing display.
 */
#include "Main/Core/CommandLineBuild.h"
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/MessageLists.h"
#include "Core/Personalities.h"
#include "Core/ProjectMan.h"
#include "Core/Startup.h"
#include "Diagnostics/Core/CrashHandler.h"
#include "Diagnostics/Core/ErrorReport.h"
#include "Main/Core/ConsoleHost.h"
#include "Main/Core/PersonalityFactories.h"
#include "Main/Core/ProgramWiring.h"
#include "Main/Core/QtTranslation.h"
#include "Personalities/Avr/Core/AvrCompileAndDownload.h"
#include "Personalities/Avr/Core/AvrPersonality.h"
#include "Serial/Core/SerialText.h"
#include "Simulator/Core/SimBoard.h"
#include "Utils/Exceptions.h"
#include "Utils/Utils.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <tuple>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Every text is looked up under the "CommandLineBuild" context, so the German source strings are
// what a translation file must match.
QString Tr(const char* text)
{
    return QCoreApplication::translate("CommandLineBuild", text);
}

// Raw option names that IsCommandLineRun looks for in argv before any Qt object exists; a name
// here makes its option start a run without a window.
const char* const ModeNames[] = {"compile", "download", "check", "simulate", "help", "version"};
// Options that take a value; each is registered with the parser under the value name "x", and the
// pre-scan in ParseArguments uses this list to report a missing value.
const QStringList ValueOptions = {QStringLiteral("compile"), QStringLiteral("download"), QStringLiteral("check"),
                                  QStringLiteral("simulate"), QStringLiteral("project"), QStringLiteral("port"),
                                  QStringLiteral("programmer"), QStringLiteral("seconds"), QStringLiteral("press"),
                                  QStringLiteral("analog")};
// Options that may be given more than once.
const QStringList RepeatedOptions = {QStringLiteral("press"), QStringLiteral("analog")};
// Options without a value; the pre-scan rejects a form such as "--force=1".
const QStringList FlagOptions = {QStringLiteral("force"), QStringLiteral("trace"), QStringLiteral("help"),
                                 QStringLiteral("version")};

// Help is the default, so a request that is never filled in shows the help.
enum class TMode { Compile, Download, Check, Simulate, Help, Version };

// A button held on the virtual board from From until To (seconds; To < 0:
// to the end).
struct TPress {
    // Button number as typed, from 1 to 99 by the pattern of --press; the simulation uses Button -
    // 1.
    int Button = 0;
    double From = 0;
    // -1 marks a button that is never released.
    double To = -1;
};

// A voltage put on an analog input of the virtual board from At (seconds).
struct TAnalog {
    // Channel 0 to 7 and Volts 0 to 5, as the pattern and range check of --analog allow.
    int Channel = 0;
    double Volts = 0;
    // Seconds of simulated time, from the milliseconds given.
    double At = 0;
};

struct TRequest {
    TMode Mode = TMode::Help;
    QString Path;
    QString Project;
    QString Port;
    QString Programmer;
    bool Force = false;
    // Simulated seconds when --seconds is absent, as the help text says.
    double Seconds = 10;
    QList<TPress> Presses;
    QList<TAnalog> Analogs;
    bool Trace = false;
};

// Printed to standard output for --help; the program name and the option list are fixed in the
// translated source text.
QString HelpText()
{
    return Tr("Aufruf: veltora [DATEI ...]\n"
              "        veltora --compile PFAD [--project NAME] [--force]\n"
              "        veltora --download PFAD [--project NAME] [--port PORT] [--programmer NAME]\n"
              "        veltora --check DATEI\n"
              "        veltora --simulate PFAD [--project NAME] [--seconds N] [--press TASTER@MS[:MS]]...\n"
              "                [--analog KANAL=VOLT@MS]... [--trace]\n"
              "        veltora --help | --version\n"
              "\n"
              "Ohne Option öffnet Veltora die Dateien im Fenster. Die Optionen arbeiten\n"
              "ohne Fenster und ohne Bildschirm, mit den Einstellungen des Fensters:\n"
              "\n"
              "  --compile PFAD      kompiliert jedes Projekt einer Projektgruppe (.tpr),\n"
              "                      ein Projekt oder eine Quelldatei, die als Projekt öffnet\n"
              "  --download PFAD     kompiliert das aktive Projekt und überträgt es\n"
              "  --check DATEI       prüft die Syntax einer Quelldatei\n"
              "  --simulate PFAD     kompiliert das aktive AVR-Projekt und lässt es auf dem\n"
              "                      virtuellen Board laufen; die serielle Ausgabe erscheint\n"
              "                      auf der Standardausgabe\n"
              "  --seconds N         so viele simulierte Sekunden (Standard 10)\n"
              "  --press T@MS[:MS]   hält Taster T ab MS Millisekunden (bis MS)\n"
              "  --analog K=V@MS     legt ab MS Millisekunden V Volt an den Analogeingang K\n"
              "  --trace             meldet jede LED und jeden Motor, der sich ändert\n"
              "  --project NAME      nur dieses Projekt der Projektgruppe\n"
              "  --force             alles neu kompilieren (Projekt erzeugen)\n"
              "  --port PORT         Anschluss für die Übertragung statt des eingestellten\n"
              "  --programmer NAME   Programmer eines AVR-Boards statt des eingestellten\n"
              "  --help              zeigt diese Hilfe\n"
              "  --version           zeigt die Version\n"
              "\n"
              "Meldungen erscheinen auf der Standardausgabe als\n"
              "  Datei:Zeile:Spalte: Fehler|Warnung|Hinweis: Text\n"
              "der Fortschritt auf der Standardfehlerausgabe, wenn sie ein Terminal ist.\n"
              "Exit-Status: 0 Erfolg, 1 Kompilieren, Prüfen oder Übertragen schlug fehl\n"
              "oder das simulierte Programm stürzte ab,\n"
              "2 fehlerhafter Aufruf, Eingabe fehlt oder ist nicht lesbar.");
}

// Checks and reads the arguments; false with error for a usage error.
bool ParseArguments(const QStringList& arguments, TRequest& r, QString& error)
{
    // QCommandLineParser's own texts are English and cannot name the option
    // of a missing value: these two cases are caught first.
    for (int i = 1; i < arguments.size(); ++i) {
        // The scan stops at "--", since everything after it is positional, and looks only at
        // arguments in the "--name" form.
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--"))
            break;
        if (!a.startsWith(QLatin1String("--")))
            continue;
        // The option name without "--" and without any "=value": "--seconds=5" gives "seconds".
        const QString name = a.mid(2).section(QLatin1Char('='), 0, 0);
        if (FlagOptions.contains(name) && a.contains(QLatin1Char('='))) {
            error = Tr("Die Option --%1 erwartet keinen Wert.").arg(name);
            return false;
        }
        // A missing value is caught here only when the option is the last argument; otherwise the
        // parser takes the next argument as its value.
        if (ValueOptions.contains(name) && !a.contains(QLatin1Char('=')) && i + 1 == arguments.size()) {
            error = Tr("Nach der Option --%1 fehlt ein Wert.").arg(name);
            return false;
        }
    }

    // parse() is used instead of process(), so errors come back here to be worded in the program's
    // own texts and no exit happens inside Qt.
    QCommandLineParser parser;
    for (const QString& name : ValueOptions)
        parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("x")));
    for (const QString& name : FlagOptions)
        parser.addOption(QCommandLineOption(name));
    if (!parser.parse(arguments)) {
        // An unknown one-letter name came in a single-dash form, so it is shown with "-", any
        // longer one with "--".
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            error = Tr("Unbekannte Option: %1")
                        .arg((unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + unknown.first());
        else
            error = Tr("Fehlerhafter Aufruf: %1").arg(parser.errorText());
        return false;
    }
    // --help and --version win over every other check, even a missing or doubled mode.
    if (parser.isSet(QStringLiteral("help"))) {
        r.Mode = TMode::Help;
        return true;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        r.Mode = TMode::Version;
        return true;
    }
    // Only press and analog may be repeated, and no value may be empty: "--project=" is refused
    // here.
    for (const QString& name : ValueOptions) {
        const QStringList values = parser.values(name);
        if (values.size() > 1 && !RepeatedOptions.contains(name)) {
            error = Tr("Die Option --%1 ist mehrfach angegeben.").arg(name);
            return false;
        }
        if (values.size() == 1 && values.first().isEmpty()) {
            error = Tr("Die Option --%1 braucht einen Wert.").arg(name);
            return false;
        }
    }
    // Counts the mode options; more than one is refused below, so the mode and path kept from the
    // last match matter only when exactly one is set.
    int modes = 0;
    for (const auto& [name, mode] : {std::pair{QStringLiteral("compile"), TMode::Compile},
                                     std::pair{QStringLiteral("download"), TMode::Download},
                                     std::pair{QStringLiteral("check"), TMode::Check},
                                     std::pair{QStringLiteral("simulate"), TMode::Simulate}}) {
        if (parser.isSet(name)) {
            ++modes;
            r.Mode = mode;
            r.Path = parser.value(name);
        }
    }
    if (modes != 1) {
        error = modes == 0 ? Tr("Geben Sie --compile, --download, --check oder --simulate an.")
                           : Tr("Nur eine der Optionen --compile, --download, --check und --simulate ist erlaubt.");
        return false;
    }
    r.Project = parser.value(QStringLiteral("project"));
    r.Port = parser.value(QStringLiteral("port"));
    r.Programmer = parser.value(QStringLiteral("programmer"));
    r.Force = parser.isSet(QStringLiteral("force"));
    // The cross checks below tie each option to the modes it belongs to, so an option that a mode
    // would ignore is reported instead.
    if (r.Force && r.Mode != TMode::Compile) {
        error = Tr("Die Option --force gilt nur zusammen mit --compile.");
        return false;
    }
    for (const QString& name : {QStringLiteral("port"), QStringLiteral("programmer")}) {
        if (parser.isSet(name) && r.Mode != TMode::Download) {
            error = Tr("Die Option --%1 gilt nur zusammen mit --download.").arg(name);
            return false;
        }
    }
    if (!r.Project.isEmpty() && r.Mode == TMode::Check) {
        error = Tr("Die Option --project gilt nur zusammen mit --compile, --download oder --simulate.");
        return false;
    }
    r.Trace = parser.isSet(QStringLiteral("trace"));
    for (const QString& name :
         {QStringLiteral("seconds"), QStringLiteral("press"), QStringLiteral("analog"), QStringLiteral("trace")}) {
        if (parser.isSet(name) && r.Mode != TMode::Simulate) {
            error = Tr("Die Option --%1 gilt nur zusammen mit --simulate.").arg(name);
            return false;
        }
    }
    // Accepted range is above 0 up to 86400 seconds; the test is written as !(Seconds > 0) so that
    // a NaN also fails.
    if (parser.isSet(QStringLiteral("seconds"))) {
        bool ok = false;
        r.Seconds = parser.value(QStringLiteral("seconds")).toDouble(&ok);
        if (!ok || !(r.Seconds > 0) || r.Seconds > 86400) {
            error = Tr("--seconds erwartet eine Zahl von Sekunden über 0, nicht \"%1\".")
                        .arg(parser.value(QStringLiteral("seconds")));
            return false;
        }
    }
    // Button 1 to 99, a start in milliseconds and an optional end that must be later: "3@500:1500"
    // gives Button 3, From 0.5, To 1.5, while "3@500" gives To -1.
    static const QRegularExpression pressForm(QStringLiteral("^([1-9][0-9]?)@([0-9]+)(?::([0-9]+))?$"));
    for (const QString& value : parser.values(QStringLiteral("press"))) {
        const QRegularExpressionMatch m = pressForm.match(value);
        if (!m.hasMatch() || (m.hasCaptured(3) && m.captured(3).toLongLong() <= m.captured(2).toLongLong())) {
            error = Tr("--press erwartet TASTER@MS oder TASTER@MS:MS (bis nach ab), nicht \"%1\".").arg(value);
            return false;
        }
        r.Presses.append({m.captured(1).toInt(), m.captured(2).toLongLong() / 1000.0,
                          m.hasCaptured(3) ? m.captured(3).toLongLong() / 1000.0 : -1});
    }
    // Channel 0 to 7 and volts with a dot or comma as decimal mark: "2=3,3@1000" gives Channel 2,
    // 3.3 volts, At 1.0 seconds.
    static const QRegularExpression analogForm(QStringLiteral("^([0-7])=([0-9]+(?:[.,][0-9]+)?)@([0-9]+)$"));
    for (const QString& value : parser.values(QStringLiteral("analog"))) {
        const QRegularExpressionMatch m = analogForm.match(value);
        // The pattern admits no sign, so only the upper limit of 5 volts is left to test; -1 is
        // only the value kept for a string that does not match.
        const double volts = m.hasMatch() ? QString(m.captured(2)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble() : -1;
        if (!m.hasMatch() || volts > 5) {
            error = Tr("--analog erwartet KANAL=VOLT@MS mit einem Kanal von 0 bis 7 und 0 bis 5 Volt, nicht \"%1\".")
                        .arg(value);
            return false;
        }
        r.Analogs.append({m.captured(1).toInt(), volts, m.captured(3).toLongLong() / 1000.0});
    }
    // A run without a window takes no file names; those belong to the windowed start.
    if (!parser.positionalArguments().isEmpty()) {
        error = Tr("Unerwartetes Argument: \"%1\"").arg(parser.positionalArguments().first());
        return false;
    }
    return true;
}

// A name as one line of output: a line break in it would split the result
// line that scripts read, so control characters are written as escapes.
QString PrintableName(const QString& name)
{
    // "a\nb" becomes "a\\nb", and another control character such as code 7 becomes "\x07".
    QString text;
    for (const QChar c : name) {
        if (c == QLatin1Char('\n'))
            text += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            text += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            text += QStringLiteral("\\t");
        else if (c.category() == QChar::Other_Control)
            text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            text += c;
    }
    return text;
}

// Written only by OnInterrupt; read by the polling timer in Execute and by the simulation loop,
// which turn it into m_cancelled.
volatile std::sig_atomic_t g_interrupted = 0;

// Handler for SIGINT and SIGTERM: the first signal only sets the flag, so the run can stop its
// tool, print its messages and return the failure status.
void OnInterrupt(int signal)
{
    // A second signal ends the program at once.
    if (g_interrupted) {
        // The default action is restored and the signal raised again, so the process ends as that
        // signal would end it.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    g_interrupted = 1;
}

// Thrown for a usage error or missing input: the run ends with status 2.
struct TUsageError {
    QString Message;
};

// One command-line run: Execute sets up and takes down everything around the mode method that
// Dispatch picks; the pointer members are valid only while Execute runs.
class TCommandLineRun {
public:
    TCommandLineRun(TConsole& console, const TRequest& request) : m_console(console), m_request(request) {}
    int Execute();

private:
    int Dispatch();
    // The absolute name of an existing, readable file; raises TUsageError otherwise.
    QString InputFile(const QString& path) const;
    // Opens name as the window opens it: a group, or a project file of a personality.
    void OpenGroupOrProject(const QString& name);
    // Finds the project holding name among the groups beside it.
    TProject* FindOwningProject(const QString& name);
    // With activeOnly, at most one project is returned; without it, every project of the group
    // unless --project names one.
    QList<TProject*> SelectedProjects(bool activeOnly);
    int CompileAll();
    int Download();
    int Check();
    int Simulate();
    // Runs body for project with the project active and its messages printed.
    bool RunForProject(TProject* project, const std::function<bool(TPersonality*)>& body);
    // Prints one result line on standard output, with the project name escaped so that the line
    // stays a single line.
    void Result(TProject* project, bool ok, const QString& done, const QString& failed);
    // Called from the polling timer once the interrupt flag is set.
    void Interrupted();

    TConsole& m_console;
    TRequest m_request;
    // Owned by the wiring; set and cleared within Execute.
    TProjectGroup* m_group = nullptr;
    // Points to a local of Execute, as do m_messages and m_progress.
    TConsoleMainWindow* m_host = nullptr;
    TConsoleMessages* m_messages = nullptr;
    TConsoleProgress* m_progress = nullptr;
    // Once true, it stays true: loops stop, RunForProject reports failure and Execute prints the
    // cancellation.
    bool m_cancelled = false;
    // Ends the wait for a syntax check.
    std::function<void()> m_stopWaiting;
};

// Order matters: the console objects outlive the wiring block, the personalities get the console
// progress after the settings are read, and on the way out the progress is detached from each
// personality before it is destroyed.
int TCommandLineRun::Execute()
{
    TConsolePrompt prompt(m_console);
    TConsoleMessages messages(m_console);
    TConsoleProgress progress(m_console);
    m_messages = &messages;
    m_progress = &progress;

    // Kept when nothing assigns a result, for example when the wiring throws.
    int result = CommandLineExit::Failed;
    {
        // The block ends the wiring, the host window and the timer before the result is returned;
        // host is declared after wiring and so is destroyed before it.
        TProgramWiring wiring(QCoreApplication::applicationDirPath(), QString(), &prompt);
        TIDEServices& services = wiring.Services();
        // A fault of a run without a window is reported as one of the window.
        InstallCrashHandler(CrashReportFileName(services.GetSettingsDir()),
                            Tr("Veltora %1 wurde wegen eines schweren Fehlers beendet. Bitte legen Sie diesen "
                               "Bericht einer Fehlermeldung bei.")
                                .arg(QLatin1String(VeltoraVersion)),
                            (SystemLines() << ReportSeparator()).join(QLatin1Char('\n')));
        // Removes the crash handler when the block ends, whichever way it ends.
        struct RemoveHandler {
            ~RemoveHandler() { RemoveCrashHandler(); }
        } removeHandler;
        m_group = wiring.Group();
        TConsoleMainWindow host;
        m_host = &host;
        wiring.AttachWindow(&host);
        // Every message window the message services create is a console one, so compiler messages
        // reach messages and from there standard output.
        if (auto* ms = dynamic_cast<TMessageServices*>(services.GetMessageServices()))
            ms->SetWindowFactory([&messages] { return messages.NewWindow(); });

        // The window's start-up steps, without the user interface; nothing
        // is written back at the end.
        wiring.RegisterPersonalities(HeadlessPersonalityFactories());
        // The settings are read from the window's settings folder, so a run uses the same options
        // as the window.
        ReadIDEOptions(wiring.Options(), services.GetSettingsDir());
        InstallPersonalityServices();
        Guarded([&] { LoadPersonalitySettings(services.GetSettingsDir()); });
        // Each personality reports its tool progress to the console; this is undone for each one
        // before the block ends.
        for (int i = 0; i < PersonalityCount(); ++i)
            PersonalityAt(i)->SetToolProgress(&progress);

        // The handlers in place before the run are saved so that they can be put back once the
        // mode method returns.
        struct sigaction action {}, oldInt{}, oldTerm{};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &oldInt);
        sigaction(SIGTERM, &action, &oldTerm);
        // A signal handler may only set the flag, so this timer checks it every 100 ms from the
        // event loop; it fires only while events are being processed.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [this] {
            if (g_interrupted && !m_cancelled)
                Interrupted();
        });
        watch.start(100);

        try {
            result = Dispatch();
        } catch (const TUsageError& e) {
            m_console.Err(QStringLiteral("veltora: ") + e.Message);
            result = CommandLineExit::Usage;
        } catch (...) {
            ShowCurrentException();
            result = CommandLineExit::Failed;
        }
        // A cancellation turns any result into the failure status, even when the mode method
        // reported success.
        if (m_cancelled) {
            m_console.Err(QStringLiteral("veltora: ") + Tr("Abgebrochen."));
            result = CommandLineExit::Failed;
        }
        watch.stop();
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);

        // Pending messages are written and the progress line is ended before the pages and the
        // group go away.
        messages.Flush();
        m_console.EndProgress();
        // Pages hold files, files their projects: they go before the group.
        host.Pages().Clear();
        // The group is open only when a mode method opened one.
        if (m_group->Opened())
            Guarded([this] { m_group->Close(); });
        for (int i = 0; i < PersonalityCount(); ++i)
            PersonalityAt(i)->SetToolProgress(nullptr);
        m_group = nullptr;
        wiring.DetachWindow();
    }
    return result;
}

// The timer's test of m_cancelled makes this run once per run.
void TCommandLineRun::Interrupted()
{
    m_cancelled = true;
    // The running compile or transfer stops its tool.
    m_progress->Cancel();
    // Set only while Check waits for a syntax check to end.
    if (m_stopWaiting)
        m_stopWaiting();
}

// Help and Version are handled in RunCommandLine before a run is built, so the default branch is
// not reached from there.
int TCommandLineRun::Dispatch()
{
    switch (m_request.Mode) {
    case TMode::Compile: return CompileAll();
    case TMode::Download: return Download();
    case TMode::Check: return Check();
    case TMode::Simulate: return Simulate();
    default: return CommandLineExit::Usage;
    }
}

// A relative path is taken from the current folder, turned into forward slashes and cleaned:
// "src/../a.tpr" becomes "<current folder>/a.tpr". The tests run in this order: folder, existence,
// readability.
QString TCommandLineRun::InputFile(const QString& path) const
{
    const QString name = QDir::cleanPath(ToForwardSlashes(QFileInfo(path).absoluteFilePath()));
    const QFileInfo info(name);
    if (info.isDir())
        throw TUsageError{Tr("\"%1\" ist ein Ordner, keine Datei.").arg(name)};
    if (!info.exists())
        throw TUsageError{Tr("Die Datei \"%1\" wurde nicht gefunden.").arg(name)};
    // The file is opened only to prove it can be read; it closes again when file goes out of
    // scope.
    QFile file(name);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        throw TUsageError{Tr("Die Datei \"%1\" kann nicht gelesen werden.").arg(name)};
    return name;
}

void TCommandLineRun::OpenGroupOrProject(const QString& name)
{
    // The extension without its first character, the dot: "x.tpr" gives "tpr".
    const QString ext = ExtractFileExt(name).mid(1);
    const IntfRef<IPersonality> personality = IDEServices()->FindPersonalityByProjectExt(ext);
    try {
        // A personality that owns the extension gets the first choice, so a project file is opened
        // as a project even when a group shares the extension.
        if (personality && personality->OpensAsProject(name))
            personality->OpenProject(name);
        else if (ext.compare(QLatin1String("tpr"), Qt::CaseInsensitive) == 0)
            m_group->LoadFromFile(name);
        else
            throw TUsageError{Tr("Die Datei \"%1\" ist weder eine Projektgruppe noch ein Projekt.").arg(name)};
    } catch (const EVeltoraError& e) {
        // A failed load leaves no half-open group behind, and the error is reported as a usage
        // error with the usage status.
        if (m_group->Opened())
            m_group->Close();
        throw TUsageError{e.Message()};
    }
}

// Rules: an empty group is a usage error; --project selects exactly that project or lists the
// names found; otherwise the active project, or the only one, when activeOnly is set.
QList<TProject*> TCommandLineRun::SelectedProjects(bool activeOnly)
{
    if (m_group->ProjectCount() == 0)
        throw TUsageError{Tr("Die Projektgruppe \"%1\" enthält kein Projekt.").arg(m_group->FileName())};
    if (!m_request.Project.isEmpty()) {
        const IntfRef<IProject> found = m_group->FindProject(m_request.Project);
        if (!found) {
            QStringList names;
            for (int i = 0; i < m_group->ProjectCount(); ++i)
                names << QLatin1Char('"') + m_group->ProjectAt(i)->DisplayName() + QLatin1Char('"');
            throw TUsageError{Tr("Das Projekt \"%1\" gibt es in \"%2\" nicht; vorhanden: %3.")
                                  .arg(m_request.Project, m_group->FileName(), names.join(QStringLiteral(", ")))};
        }
        return {dynamic_cast<TProject*>(found.get())};
    }
    if (activeOnly) {
        if (TProject* active = m_group->ActiveTProject())
            return {active};
        // A group of a single project needs no active project.
        if (m_group->ProjectCount() == 1)
            return {m_group->ProjectAt(0)};
        throw TUsageError{Tr("Die Projektgruppe \"%1\" hat kein aktives Projekt; wählen Sie eines mit --project.")
                              .arg(m_group->FileName())};
    }
    QList<TProject*> all;
    for (int i = 0; i < m_group->ProjectCount(); ++i)
        all << m_group->ProjectAt(i);
    return all;
}

// Each project's messages are printed with the project folder as base, and the project is made
// active before body runs. The result is false when the personality is missing, when body fails or
// throws, or when the run was cancelled meanwhile.
bool TCommandLineRun::RunForProject(TProject* project, const std::function<bool(TPersonality*)>& body)
{
    m_messages->Flush();
    m_messages->SetBaseDir(project->ProjectDir());
    if (!project->MissingPersonalityId().isEmpty()) {
        m_console.Err(QStringLiteral("veltora: ")
                      + Tr("Für das Projekt \"%1\" ist die Personality %2 nicht installiert.")
                            .arg(project->DisplayName(), project->MissingPersonalityId()));
        return false;
    }
    m_group->SetActiveProject(project);
    const IntfRef<IPersonality> personality = project->Personality();
    // Without a personality instance, body is not run and the result stays false.
    auto* p = personality ? dynamic_cast<TPersonality*>(personality->GetInstance()) : nullptr;
    bool ok = false;
    if (p) {
        try {
            ok = body(p);
        } catch (...) {
            ShowCurrentException();
            ok = false;
        }
    }
    m_messages->Flush();
    m_console.EndProgress();
    return ok && !m_cancelled;
}

void TCommandLineRun::Result(TProject* project, bool ok, const QString& done, const QString& failed)
{
    const IntfRef<IPersonality> personality = project->Personality();
    // A project whose personality is missing is shown with the missing personality's id instead of
    // a name.
    auto* p = personality ? dynamic_cast<TPersonality*>(personality->GetInstance()) : nullptr;
    m_console.Out(Tr("Projekt \"%1\" (%2): %3")
                      .arg(PrintableName(project->DisplayName()), p ? p->Name() : project->MissingPersonalityId(),
                           ok ? done : failed));
}

// Builds every selected project in group order, stopping before the next one once cancelled. Three
// projects with two built give "2 von 3 Projekten kompiliert." and the failure status; success
// needs every project built and no cancellation.
int TCommandLineRun::CompileAll()
{
    OpenGroupOrProject(InputFile(m_request.Path));
    const QList<TProject*> projects = SelectedProjects(false);
    int good = 0;
    for (TProject* project : projects) {
        if (m_cancelled)
            break;
        const bool ok =
            RunForProject(project, [&](TPersonality* p) { return p->BuildProject(project, m_request.Force); });
        if (ok)
            ++good;
        Result(project, ok, Tr("kompiliert."), Tr("Kompilieren fehlgeschlagen."));
    }
    if (projects.size() > 1)
        m_console.Out(Tr("%1 von %2 Projekten kompiliert.").arg(good).arg(projects.size()));
    // A cancellation fails the run even when every project built before it succeeded.
    return good == projects.size() && !m_cancelled ? CommandLineExit::Success : CommandLineExit::Failed;
}

// Builds and transfers the active or named project; --programmer is refused for a personality
// without a programmer option before anything is built.
int TCommandLineRun::Download()
{
    OpenGroupOrProject(InputFile(m_request.Path));
    TProject* project = SelectedProjects(true).first();
    const IntfRef<IPersonality> personality = project->Personality();
    auto* own = personality ? dynamic_cast<TPersonality*>(personality->GetInstance()) : nullptr;
    // The check uses the same personality instance that RunForProject passes to body.
    if (own && own->ProgrammerOptionKey().isEmpty() && !m_request.Programmer.isEmpty())
        throw TUsageError{Tr("Die Option --programmer gilt nur für AVR-Projekte; \"%1\" ist keines.")
                              .arg(project->DisplayName())};
    // --port is applied only when the personality has a port option, and is otherwise left unused
    // without a message.
    const bool ok = RunForProject(project, [&](TPersonality* p) {
        // For this run only: the settings are not written.
        if (!m_request.Port.isEmpty() && !p->PortOptionKey().isEmpty())
            p->Options().SetValue(p->PortOptionKey(), m_request.Port);
        if (!m_request.Programmer.isEmpty() && !p->ProgrammerOptionKey().isEmpty())
            p->Options().SetValue(p->ProgrammerOptionKey(), m_request.Programmer);
        return p->DownloadProject(project);
    });
    Result(project, ok, Tr("übertragen."), Tr("Übertragen fehlgeschlagen."));
    return ok ? CommandLineExit::Success : CommandLineExit::Failed;
}

// Only an AVR project can run: it is built without --force, loaded on a virtual board, and run to
// the requested number of simulated seconds while button and voltage changes are applied at their
// moments.
int TCommandLineRun::Simulate()
{
    OpenGroupOrProject(InputFile(m_request.Path));
    TProject* project = SelectedProjects(true).first();
    const IntfRef<IPersonality> personality = project->Personality();
    auto* avr = personality ? dynamic_cast<TAvrPersonality*>(personality->GetInstance()) : nullptr;
    if (!avr)
        throw TUsageError{Tr("Nur AVR-Projekte laufen auf dem virtuellen Board; \"%1\" ist keines.")
                              .arg(project->DisplayName())};
    const bool built = RunForProject(project, [&](TPersonality* p) { return p->BuildProject(project, false); });
    if (!built) {
        Result(project, false, QString(), Tr("Kompilieren fehlgeschlagen."));
        return CommandLineExit::Failed;
    }

    TSimBoard board;
    QByteArray line;
    // Serial bytes are gathered until a line break and decoded a line at a time; a carriage return
    // is dropped, so "\r\n" ends a line once.
    auto flushLine = [&] {
        m_console.Out(DecodeSerialBytes(line));
        line.clear();
    };
    board.OnSerial = [&](char c) {
        if (c == '\n')
            flushLine();
        else if (c != '\r')
            line += c;
    };
    if (m_request.Trace) {
        // LEDs are shown from 1 and time with three decimals: "t=1.250s LED1 an".
        board.OnLed = [&](double time, int led, bool on) {
            m_console.Out(QStringLiteral("t=%1s LED%2 %3").arg(time, 0, 'f', 3).arg(led + 1).arg(on ? Tr("an") : Tr("aus")));
        };
        board.OnMotor = [&](double time, int motor) {
            const int duty = board.MotorDuty(motor);
            // A duty of 0 is shown as off; any other as its percentage and direction.
            const QString state = duty == 0 ? Tr("aus")
                                            : QStringLiteral("%1% %2").arg(duty).arg(board.MotorBackwards(motor)
                                                                                          ? Tr("rückwärts")
                                                                                          : Tr("vorwärts"));
            m_console.Out(QStringLiteral("t=%1s Motor%2 %3").arg(time, 0, 'f', 3).arg(motor + 1).arg(state));
        };
    }
    try {
        // The built program, its controller type, clock frequency and pin file come from the
        // project; an error here fails the run before any simulated time passes.
        const AvrFlows::TSimulationTarget target = AvrFlows::SimulationTarget(avr, project);
        board.Load(target.Elf, target.Mmcu, target.Frequency, ReadBoardPins(target.PinsFile));
    } catch (const EVeltoraError& e) {
        m_console.Err(QStringLiteral("veltora: ") + Tr("Fehler") + QStringLiteral(": ") + e.Message());
        return CommandLineExit::Failed;
    }

    // The moments where a button goes down or up or a voltage changes, in
    // order: (time, button or -1 - channel, down or volts).
    QList<std::tuple<double, int, double>> moments;
    for (const TPress& press : m_request.Presses) {
        // Buttons are stored from 0; -1 - channel gives channel 0 as -1 and channel 7 as -8, so
        // the sign tells buttons and channels apart.
        moments.append({press.From, press.Button - 1, 1});
        if (press.To >= 0)
            moments.append({press.To, press.Button - 1, 0});
    }
    for (const TAnalog& analog : m_request.Analogs)
        moments.append({analog.At, -1 - analog.Channel, analog.Volts});
    // Tuples sort by time, then part, then value: "--press 2@1000:2000 --analog 0=2.5@1000" gives
    // (1.0, -1, 2.5), (1.0, 1, 1), (2.0, 1, 0), so at one moment voltages change before buttons.
    std::sort(moments.begin(), moments.end());
    // In slices of a tenth of a second, so that Ctrl+C ends a long run soon.
    auto runUntil = [&](double end) {
        TSimBoard::TState state = TSimBoard::TState::Running;
        while (state == TSimBoard::TState::Running && board.Time() < end && !m_cancelled) {
            state = board.RunUntil(std::min(end, board.Time() + 0.1));
            if (g_interrupted)
                m_cancelled = true;
        }
        return state;
    };
    TSimBoard::TState state = TSimBoard::TState::Running;
    for (const auto& [time, part, value] : moments) {
        // Moments at or after the end time are dropped; since the list is sorted, no later one can
        // fall inside it.
        if (time >= m_request.Seconds)
            break;
        state = runUntil(time);
        // A program that stopped, crashed or was cancelled gets no further inputs.
        if (state != TSimBoard::TState::Running || m_cancelled)
            break;
        if (part >= 0)
            board.SetButton(part, value != 0);
        else
            board.SetAnalog(-1 - part, value);
    }
    // After the last moment the board runs on to the end time.
    if (state == TSimBoard::TState::Running && !m_cancelled)
        state = runUntil(m_request.Seconds);
    // Serial output left without a final line break is still printed.
    if (!line.isEmpty())
        flushLine();
    // A crash fails the run with the crash address in four hexadecimal digits; a program that
    // ended on its own is only reported and still counts as success.
    if (state == TSimBoard::TState::Crashed) {
        m_console.Err(QStringLiteral("veltora: ") + Tr("Fehler") + QStringLiteral(": ")
                      + Tr("Der Simulator hat einen ungültigen Befehl bei 0x%1 gefunden.")
                            .arg(board.CrashAddress(), 4, 16, QLatin1Char('0')));
        return CommandLineExit::Failed;
    }
    if (state == TSimBoard::TState::Done)
        m_console.Err(QStringLiteral("veltora: ") + Tr("Programm beendet nach %1 s.").arg(board.Time(), 0, 'f', 3));
    return m_cancelled ? CommandLineExit::Failed : CommandLineExit::Success;
}

// Loads each group file in the file's folder in name order and returns the first project that
// holds the file, leaving its group open; a group that fails to load gives only a warning, and a
// group without the file is closed before the next one.
TProject* TCommandLineRun::FindOwningProject(const QString& name)
{
    const QDir dir(ExtractFileDir(name));
    for (const QString& entry : dir.entryList({QStringLiteral("*.tpr")}, QDir::Files, QDir::Name)) {
        const QString groupFile = dir.absoluteFilePath(entry);
        bool loaded = false;
        try {
            m_group->LoadFromFile(groupFile);
            loaded = true;
        } catch (const EVeltoraError& e) {
            m_console.Err(QStringLiteral("veltora: ") + Tr("Warnung") + QStringLiteral(": ") + e.Message());
        }
        if (loaded)
            for (int i = 0; i < m_group->ProjectCount(); ++i)
                if (m_group->ProjectAt(i)->FindFile(name))
                    return m_group->ProjectAt(i);
        if (m_group->Opened())
            m_group->Close();
    }
    return nullptr;
}

// A project file that a personality opens as a project is checked as one; a group file is refused;
// any other file needs a project holding it in a group in its folder.
int TCommandLineRun::Check()
{
    const QString name = InputFile(m_request.Path);
    const QString ext = ExtractFileExt(name).mid(1);
    TProject* project = nullptr;
    const IntfRef<IPersonality> own = IDEServices()->FindPersonalityByProjectExt(ext);
    if (own && own->OpensAsProject(name)) {
        OpenGroupOrProject(name);
        project = m_group->ActiveTProject();
    } else if (ext.compare(QLatin1String("tpr"), Qt::CaseInsensitive) == 0) {
        throw TUsageError{Tr("--check prüft eine Quelldatei, keine Projektgruppe: \"%1\".").arg(name)};
    } else {
        project = FindOwningProject(name);
    }
    if (!project)
        throw TUsageError{Tr("Die Datei \"%1\" gehört zu keinem Projekt einer Projektgruppe in ihrem Ordner; "
                             "ohne Projekt lässt sie sich nicht prüfen.")
                              .arg(name)};
    // A file that is not part of the project is opened as a plain file by name.
    const IntfRef<IFile> file = project->FindFile(name);
    bool ok = true;
    const bool ran = RunForProject(project, [&](TPersonality* p) {
        const IntfRef<IFilePage> page =
            file ? m_host->Pages().OpenProjectFile(file.get()) : m_host->Pages().OpenFile(name);
        m_host->Pages().SetActivePage(page.get());
        auto* consolePage = dynamic_cast<TConsoleFilePage*>(page.get());
        if (!consolePage)
            return false;
        p->CheckSyntax(page.get());
        // A check that did not start counts as success only for a blank file, with nothing
        // printed.
        if (!p->CheckRunning()) {
            if (IsBlank(page->GetLines().join(QLatin1Char('\n'))))
                return true;
            m_console.Err(QStringLiteral("veltora: ")
                          + Tr("Die Syntaxprüfung von \"%1\" lief nicht: der Compiler von %2 wurde nicht gefunden "
                               "oder das Projekt ist nicht vollständig eingerichtet.")
                                .arg(name, p->Name()));
            return false;
        }
        // Progress with a range of 0 to 0, since a syntax check reports no steps.
        m_console.Progress(Tr("Prüfen: ") + ExtractFileName(name), 0, 0);
        // The loop ends when the check ends or when Interrupted calls m_stopWaiting; CheckRunning
        // is tested again because the check may already have ended.
        QEventLoop loop;
        p->WhenCheckEnds(&loop, [&loop] { loop.quit(); });
        m_stopWaiting = [&loop] { loop.quit(); };
        if (p->CheckRunning() && !m_cancelled)
            loop.exec();
        // Cleared so that a later interrupt does not reach the loop after it is gone.
        m_stopWaiting = nullptr;
        m_console.EndProgress();
        // Each editor mark becomes an error line with line and column counted from 1, such as
        // "a.c:3:5: Fehler: text"; any mark fails the check.
        for (const TConsoleEditor::TMark& mark : consolePage->Editor().Marks()) {
            ok = false;
            m_console.Out(QStringLiteral("%1:%2:%3: %4: %5")
                              .arg(name)
                              .arg(mark.Line + 1)
                              .arg(mark.Column + 1)
                              .arg(Tr("Fehler"), mark.Text));
        }
        return true;
    });
    // Success needs the check to have run, no mark and no cancellation.
    return ran && ok ? CommandLineExit::Success : CommandLineExit::Failed;
}

} // namespace

// Works on the raw argv before Qt has seen it: "--compile" and "--compile=x" start a run without a
// window, "--compiler" does not, and nothing after "--" counts.
bool IsCommandLineRun(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--") == 0)
            return false;
        if (std::strncmp(a, "--", 2) != 0)
            continue;
        for (const char* mode : ModeNames) {
            const size_t n = std::strlen(mode);
            if (std::strncmp(a + 2, mode, n) == 0 && (a[2 + n] == '\0' || a[2 + n] == '='))
                return true;
        }
    }
    return false;
}

// Returns -1 when the window may start, otherwise the usage status after printing why.
int RefuseWindowStart(int argc, char** argv)
{
    // Options of Qt's own a window may be given; a file whose name starts
    // with "--" comes after "--".
    static const char* const windowOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                                "display", "geometry", "style", "stylesheet", "reverse",
                                                "session", "name", "title"};
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--") == 0)
            break;
        if (std::strncmp(a, "--", 2) != 0)
            continue;
        // The option name before any "=": "--style=fusion" gives "style".
        const std::string name = std::string(a + 2).substr(0, std::string(a + 2).find('='));
        bool known = false;
        for (const char* option : windowOptions)
            known = known || name == option;
        if (known) {
            // A Qt window option is taken to be followed by its value, so the next argument is
            // passed over.
            ++i; // its value
            continue;
        }
        std::fprintf(stderr, "veltora: Unbekannte Option: %s\nveltora: \"veltora --help\" zeigt alle Optionen.\n",
                     a);
        return CommandLineExit::Usage;
    }
#if defined(Q_OS_LINUX)
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as unset.
        return value && *value;
    };
    // On Linux, with no display, no Wayland display and no Qt platform named, the window cannot
    // start, so the command-line build is suggested instead.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "veltora: Kein Bildschirm verfügbar. Ohne Fenster baut `veltora --compile …`.\n");
        return CommandLineExit::Usage;
    }
#endif
    return -1;
}

// A core application without a user interface suffices for every mode; help and version are
// answered before the current folder is checked and any settings are read.
int RunCommandLine(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Veltora"));
    QCoreApplication::setApplicationVersion(QLatin1String(VeltoraVersion));
    InstallQtTranslation();
    TConsole console(stdout, stderr, true);
    TRequest request;
    QString error;
    if (!ParseArguments(QCoreApplication::arguments(), request, error)) {
        console.Err(QStringLiteral("veltora: ") + error);
        console.Err(Tr("\"veltora --help\" zeigt alle Optionen."));
        return CommandLineExit::Usage;
    }
    if (request.Mode == TMode::Help) {
        console.Out(HelpText());
        return CommandLineExit::Success;
    }
    if (request.Mode == TMode::Version) {
        console.Out(QStringLiteral("Veltora ") + QLatin1String(VeltoraVersion));
        return CommandLineExit::Success;
    }
    // Every path is taken from the current folder: one the system cannot
    // name (deeper than it allows, or removed) would make paths name
    // something else, or nothing.
    QByteArray cwd(PATH_MAX + 1, '\0');
    if (!::getcwd(cwd.data(), size_t(cwd.size()))) {
        console.Err(QStringLiteral("veltora: ")
                    + Tr("Der aktuelle Ordner lässt sich nicht bestimmen: %1. Rufen Sie veltora aus einem "
                         "anderen Ordner auf.")
                          .arg(qt_error_string(errno)));
        return CommandLineExit::Usage;
    }
    // The request is copied into the run, which then does all the work of the chosen mode.
    TCommandLineRun run(console, request);
    return run.Execute();
}
