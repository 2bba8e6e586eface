/*
 * Keeps the board sets read from the library's sets.xml and gives projects their AVR options,
 * include folders and defines. It starts the compile, download, simulation, slave and LCD flows of
 * AvrFlows as coroutines through StartFlow, and starts none while another runs. Settings must
 * arrive through SettingsLoaded or SettingsNotRead before the board sets are filled, and a
 * board-set change writes the set's name into the active project's Controller option. Completion
 * is cached per project: clangd until it fails, else a catalog of the project's and library's
 * headers. Runs without a window wait on the same flows through WaitForTask.
 */
#include "Personalities/Avr/Core/AvrPersonality.h"
#include "Completion/Core/ApiSource.h"
#include "Completion/Core/ClangdSource.h"
#include "Personalities/Avr/Core/AvrCompileAndDownload.h"
#include "Personalities/Avr/Core/AvrOptionKeys.h"
#include "Personalities/Avr/Core/AvrPorts.h"
#include "Personalities/Common/Core/BackgroundCheck.h"
#include "Personalities/Avr/Core/AvrCompiler.h"
#include "Personalities/Common/Core/StatusMessage.h"
#include "Core/EditorIntf.h"
#include "Core/IDEServices.h"
#include "Core/PageIntf.h"
#include "Core/ProjectMan.h"
#include "Core/Prompt.h"
#include "Utils/Exceptions.h"
#include "Utils/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

QString Tr(const char* text)
{
    // Every text is looked up under the context "AvrPersonality", whichever personality calls.
    return QCoreApplication::translate("AvrPersonality", text);
}

// The port every AVR personality starts with. The devices are looked at
// once per run (each look costs about a millisecond), unless a test has
// pointed the program at other ones since; a run without a window leaves
// the port open and looks only when it transfers.
QString StartPort(const TToolPersonality* p)
{
    // Without a view the result is empty, so CorrectOptions and InstallServices leave the port
    // option blank in such a run.
    if (!p->View())
        return QString();
    static QString roots;
    static QString port;
    // The key joins both roots with a newline, so changing either root forces a new look. Because
    // the key always contains that newline and roots starts empty, the first call always looks.
    const QString key = SerialRoots().Sys + QLatin1Char('\n') + SerialRoots().Dev;
    if (key != roots) {
        roots = key;
        port = DefaultSerialPort();
    }
    return port;
}

} // namespace

TAvrPersonality::TAvrPersonality(const QString& name, const TAvrTraits& traits)
    : TToolPersonality(name), m_traits(traits), m_check(std::make_unique<TBackgroundCheck>())
{
}

TAvrPersonality::~TAvrPersonality()
{
    // The flows use the board sets.
    StopFlow();
    // Clearing the handler keeps the list from calling BoardSetChanged on this object while its
    // members are torn down.
    m_boardSets.SetOnChange({});
}

TAvrPersonality* TAvrPersonality::OfProject(IProject* project)
{
    // A null project, or one whose personality is not an AVR one, gives null.
    if (!project)
        return nullptr;
    const IntfRef<IPersonality> p = project->Personality();
    return dynamic_cast<TAvrPersonality*>(p.get());
}

bool TAvrPersonality::ServesProject(IProject* project) const
{
    const TAvrPersonality* owner = OfProject(project);
    // Only Family is compared, so personalities sharing a family serve each other's projects.
    return owner && owner->m_traits.Family == m_traits.Family;
}

QString TAvrPersonality::Expand(const QString& text, IProject* project) const
{
    IIDEServices* s = IDEServices();
    // Without services the text stays unexpanded, but backslashes still become forward slashes.
    return ToForwardSlashes(s ? s->ExpandMacros(text, project) : text);
}

void TAvrPersonality::RegisterMacros(const QStringList& names)
{
    IIDEServices* s = IDEServices();
    if (!s)
        return;
    for (const QString& name : names) {
        // AVR and STK500 keep their own spelling; any other name maps to $(ROOT)/ plus its
        // lower-cased form, e.g. "VIZO" gives "$(ROOT)/vizo".
        if (name == QLatin1String("AVR"))
            s->SetMacro(name, QStringLiteral("$(ROOT)/avr"));
        else if (name == QLatin1String("STK500"))
            s->SetMacro(name, QStringLiteral("$(ROOT)/STK500"));
        else
            s->SetMacro(name, QStringLiteral("$(ROOT)/") + name.toLower());
    }
}

// ------------------------------------------------------------ settings

void TAvrPersonality::CorrectOptions()
{
    // Only an empty port is filled in; a port the user chose is never replaced here.
    if (!Options().ReadString(AvrKeys::Port, QString()).isEmpty())
        return;
    // "STK500" also matches, since the comparison ignores case; such a programmer gets "usb" as
    // its port.
    const bool stk500 =
        Options().ReadString(AvrKeys::Programmer, QString()).compare(QLatin1String("stk500"), Qt::CaseInsensitive) == 0;
    Options().SetValue(AvrKeys::Port, stk500 ? QStringLiteral("usb") : StartPort(this));
}

void TAvrPersonality::LoadBoardSets()
{
    const QString file = SetsFileName();
    // The flag is set before reading, so a missing file or an error in LoadFromFile leaves it
    // true. Only a successful read clears it and refreshes the view.
    m_boardSetsUnread = true;
    if (!QFileInfo::exists(file))
        throw EVeltoraError(Tr("Die Datei \"%1\" fehlt.").arg(QDir::toNativeSeparators(file)));
    m_boardSets.LoadFromFile(file);
    m_boardSetsUnread = false;
    StateChanged();
}

void TAvrPersonality::SettingsLoaded()
{
    TPersonality::SettingsLoaded();
    // The port is corrected before the sets are read, so a failing read cannot leave it unset.
    CorrectOptions();
    // A broken sets.xml is no reason to forget the settings just read.
    Guarded([this] { LoadBoardSets(); });
}

void TAvrPersonality::SettingsNotRead(bool)
{
    CorrectOptions();
    // Unlike SettingsLoaded, an error from reading sets.xml is not guarded here and reaches the
    // caller.
    LoadBoardSets();
}

// ------------------------------------------------------------ services

void TAvrPersonality::InstallServices()
{
    // From here on every change of the board-set list goes through BoardSetChanged.
    m_boardSets.SetOnChange(TNotifyEvent(this, [this](TNonIntfObject*) { BoardSetChanged(); }));
    // A parallel port is not to be had here: the usual programmer is a
    // serial one on a USB adapter.
    Options().SetValue(AvrKeys::Port, StartPort(this));
    Options().SetValue(AvrKeys::Programmer, QStringLiteral("avr910"));
    Options().SetValue(AvrKeys::IncludeDirectories, m_traits.DefaultIncludeDirs);
    Options().SetValue(AvrKeys::CompilerDirectory, QStringLiteral("$(AVR)/bin"));
    // The defaults just written are reset to unmodified.
    SetModified(false);
}

void TAvrPersonality::StateChanged()
{
    if (View())
        View()->StateChanged();
}

void TAvrPersonality::BoardSetChanged()
{
    StateChanged();
    IIDEServices* s = IDEServices();
    // During a flow the view is still refreshed, but the project's options are left alone.
    if (FlowRunning())
        return;
    const IntfRef<IProject> project = s ? s->GetActiveProject() : IntfRef<IProject>();
    TBoardSet* set = m_boardSets.CurrentSet();
    // The controller is written only to the active project of this very personality, and only when
    // its name differs from the current set's.
    if (project && set && OfProject(project.get()) == this
        && project->Options().ReadString(AvrKeys::Controller, QString()) != set->Name())
        project->Options().SetValue(AvrKeys::Controller, set->Name());
}

// ------------------------------------------------------------ projects

void TAvrPersonality::InitNewProject(IProject* project)
{
    TOptionList& o = project->Options();
    o.SetValue(AvrKeys::ObjOutDir, QStringLiteral("obj"));
    o.SetValue(AvrKeys::BinOutDir, QStringLiteral("bin"));
    // Without a default set the Controller option stays absent, and ProjectActivated then falls
    // back to the default, or "undefined" when there is none.
    if (TBoardSet* set = m_boardSets.DefaultSet())
        o.SetValue(AvrKeys::Controller, set->Name());
    o.SetValue(AvrKeys::Magnet, true);
    o.SetValue(AvrKeys::LCD, true);
    o.SetValue(AvrKeys::MasterSlave, true);
    o.SetValue(AvrKeys::Defines, m_traits.Define);
}

void TAvrPersonality::ProjectOpened(IProject* project)
{
    OpenSourcePages(project, {QStringLiteral(".cpp"), QStringLiteral(".c"), QStringLiteral(".cc")});
}

void TAvrPersonality::ProjectActivated(IProject* project)
{
    TPersonality::ProjectActivated(project);
    if (!project)
        return;
    const QString controller = project->Options().ReadString(AvrKeys::Controller, QString());
    TBoardSet* def = m_boardSets.DefaultSet();
    TBoardSet* set = m_boardSets.FindSet(
        project->Options().Find(AvrKeys::Controller) ? controller
                                                      : (def ? def->Name() : QStringLiteral("undefined")));
    // A name not in the list, e.g. a controller whose set was removed, selects the default set;
    // without a default, the current set becomes null.
    m_boardSets.SetCurrentSet(set ? set : def);
    StateChanged();
}

void TAvrPersonality::GetIncludeDirs(QStringList& list, IProject* project)
{
    TPersonality::GetIncludeDirs(list, project);
    if (project)
        SplitString(project->Options().ReadString(AvrKeys::IncludeDirectories, QString()), QLatin1Char(';'), list,
                    false);
    SplitString(Options().ReadString(AvrKeys::IncludeDirectories, QString()), QLatin1Char(';'), list, false);
    list << m_traits.LibrarySourceMacro;
    TAvrCompiler::AddDefaultIncludeDirs(list, Expand(Options().ReadString(AvrKeys::CompilerDirectory, QString()), project));
}

void TAvrPersonality::GetDefines(QStringList& list, IProject* project)
{
    TPersonality::GetDefines(list, project);
    if (project)
        SplitString(project->Options().ReadString(AvrKeys::Defines, QString()), QLatin1Char(';'), list, false);
    // These two defines let the parser read GCC's __inline__ and __attribute__ syntax.
    list << QStringLiteral("__inline__=__inline") << QStringLiteral("__attribute__(x)=");
}

void TAvrPersonality::Compile(IProject* project, bool build)
{
    if (!project)
        return;
    if (FlowRunning())
        return;
    // A project of another AVR personality is compiled by its own personality; otherwise this one
    // runs the flow.
    TAvrPersonality* owner = OfProject(project);
    ClearStatusMessage();
    // The lambda takes its arguments by value, so the coroutine keeps the personality pointer, the
    // project reference and the flag after Compile returns.
    StartFlow([](TAvrPersonality* p, IntfRef<IProject> project, bool build) -> TTask<void> {
        const bool built = co_await AvrFlows::CompileProject(p, project, false, build);
        if (built)
            ShowStatusMessage(Tr("Kompilierung erfolgreich"));
    }(owner ? owner : this, IntfRef<IProject>(project), build));
}

// Per project: clangd, or the headers' names when clangd is missing or gave up.
struct TAvrPersonality::TCompletion {
    struct TProjectSources {
        std::shared_ptr<TClangdSource> Clangd;
        std::shared_ptr<TApiSource> Fallback;
    };
    // Keyed by project folder and display name joined with '|'.
    QHash<QString, TProjectSources> Projects;
};

std::shared_ptr<ICompletionSource> TAvrPersonality::CompletionSource(IFilePage* filePage)
{
    IntfRef<IProject> project;
    if (filePage && filePage->GetFile())
        project = filePage->GetFile()->Project();
    if (!project && IDEServices())
        project = IDEServices()->GetActiveProject();
    // The page's own project wins; the active project is used only when the page has none.
    if (!project || !ServesProject(project.get()))
        return nullptr;
    static const QStringList cpp = {QStringLiteral(".c"),   QStringLiteral(".cc"), QStringLiteral(".cpp"),
                                    QStringLiteral(".cxx"), QStringLiteral(".h"),  QStringLiteral(".hh"),
                                    QStringLiteral(".hpp")};
    const QString ext = filePage ? ExtractFileExt(filePage->GetFileName()).toLower() : QString();
    // An empty extension, from no page or a file without one, still gets completion.
    if (!ext.isEmpty() && !cpp.contains(ext))
        return nullptr;
    if (!m_completion)
        m_completion = std::make_unique<TCompletion>();
    const QString key = project->ProjectDir() + QLatin1Char('|') + project->DisplayName();
    TCompletion::TProjectSources& sources = m_completion->Projects[key];
    AvrFlows::TCompletionSetup setup;
    // Nothing is cached when the setup fails, so the next request tries again.
    const auto readSetup = [&] {
        try {
            setup = AvrFlows::CompletionSetup(this, project.get());
            return true;
        } catch (const EVeltoraError&) {
            return false; // no board set: compiling says why
        }
    };
    const QString clangd = TClangdSource::FindProgram(
        IDEServices() ? IDEServices()->GetIDEOptions().ReadString(QStringLiteral("ClangdPath"), QString()) : QString());
    // Once the cached clangd client reports Failed, this project gets the header catalog from then
    // on.
    if (!clangd.isEmpty() && (!sources.Clangd || sources.Clangd->Client()->State() != TLspClient::TState::Failed)) {
        if (!sources.Clangd) {
            if (!readSetup())
                return nullptr;
            TClangdSource::TSetup s;
            s.Program = clangd;
            s.QueryDriver = setup.Compiler;
            s.Key = key;
            const QList<TCompileCommand> commands = setup.Commands;
            // The command list is copied at creation; later changes to the options do not reach
            // this clangd.
            s.Commands = [commands] { return commands; };
            s.FallbackFlags = setup.FallbackFlags;
            sources.Clangd = std::make_shared<TClangdSource>(s);
            // Each clangd failure message goes to the status line.
            QObject::connect(sources.Clangd.get(), &TClangdSource::Failed,
                             [](const QString& message) { ShowStatusMessage(message); });
        }
        return sources.Clangd;
    }
    if (!sources.Fallback) {
        if (!readSetup())
            return nullptr;
        // The classes and functions of the headers the build would find.
        auto catalog = std::make_shared<TApiCatalog>();
        QStringList folders = setup.HeaderFolders;
        if (!project->ProjectDir().isEmpty())
            folders.prepend(project->ProjectDir());
        for (const QString& folder : folders) {
            if (folder.contains(QLatin1String("/avr/include")))
                continue; // the C library's own headers: no classes to offer
            const QDir dir(folder);
            for (const QString& header : dir.entryList({QStringLiteral("*.h"), QStringLiteral("*.hpp")}, QDir::Files,
                                                       QDir::Name))
                catalog->AddHeader(ReadFileBytes(dir.filePath(header)), dir.filePath(header));
        }
        // The catalog is built once per project key, so headers added or changed later are not
        // read again.
        sources.Fallback = std::make_shared<TApiSource>([catalog] { return catalog; });
    }
    return sources.Fallback;
}

void TAvrPersonality::CheckSyntax(IFilePage* filePage)
{
    TPersonality::CheckSyntax(filePage);
    // The base check runs first, then the AVR check of the page.
    AvrFlows::CheckPageSyntax(this, filePage);
}

// ------------------------------------------------------------ runs without a window

void TAvrPersonality::SetToolProgress(IToolProgress* progress)
{
    // The progress goes to the flows, not to this object.
    AvrFlows::SetFlowProgress(progress);
}

bool TAvrPersonality::BuildProject(IProject* project, bool force)
{
    TAvrPersonality* owner = OfProject(project);
    // Blocks until the compile ends; force is passed as the build flag, and nothing is downloaded.
    return WaitForTask(AvrFlows::CompileProject(owner ? owner : this, IntfRef<IProject>(project), false, force));
}

bool TAvrPersonality::DownloadProject(IProject* project)
{
    TAvrPersonality* owner = OfProject(project);
    bool downloaded = false;
    const bool built =
        WaitForTask(AvrFlows::CompileProject(owner ? owner : this, IntfRef<IProject>(project), true, false, &downloaded));
    // True only when the compile succeeded and the download flow reported a transfer.
    return built && downloaded;
}

QString TAvrPersonality::PortOptionKey() const
{
    return AvrKeys::Port;
}

QString TAvrPersonality::ProgrammerOptionKey() const
{
    return AvrKeys::Programmer;
}

bool TAvrPersonality::CheckRunning() const
{
    return m_check->Running();
}

void TAvrPersonality::WhenCheckEnds(const QObject* context, std::function<void()> then)
{
    m_check->WhenDone(context, std::move(then));
}

// ------------------------------------------------------------ commands

void TAvrPersonality::NewProject()
{
    // The project made from the "cc" template becomes the active one.
    NewProjectFromTemplate(QStringLiteral("cc"), MainFileTemplate(),
                           [](IProject* project) { ProjectGroup()->SetActiveProject(project); });
}

void TAvrPersonality::OfferNewProjectChoices(TNewProjectRequest& request)
{
    // The preselection is the current set, else the default. An inactive one is neither listed nor
    // preselected, so request.BoardSet then keeps its earlier value.
    const TBoardSet* current = m_boardSets.CurrentSet() ? m_boardSets.CurrentSet() : m_boardSets.DefaultSet();
    for (int i = 0; i < m_boardSets.SetCount(); ++i) {
        const TBoardSet* set = m_boardSets.Sets(i);
        if (!set->Active())
            continue;
        request.BoardSets << set->Caption();
        if (set == current)
            request.BoardSet = set->Caption();
    }
}

void TAvrPersonality::TakeNewProjectChoices(IProject* project, const TNewProjectRequest& request)
{
    for (int i = 0; i < m_boardSets.SetCount(); ++i) {
        TBoardSet* set = m_boardSets.Sets(i);
        // The first active set with the chosen caption wins; with no match, neither the project
        // nor the current set changes.
        if (!set->Active() || set->Caption() != request.BoardSet)
            continue;
        project->Options().SetValue(AvrKeys::Controller, set->Name());
        m_boardSets.SetCurrentSet(set);
        return;
    }
}

TAvrPersonality* TAvrPersonality::PrepareFlowForActiveProject(IntfRef<IProject>& project)
{
    IIDEServices* s = IDEServices();
    // A failed SaveAll stops the flow before the active project is even looked at.
    if (!s || FlowRunning() || !s->SaveAll())
        return nullptr;
    project = s->GetActiveProject();
    if (!project)
        return nullptr;
    TAvrPersonality* owner = OfProject(project.get());
    ClearStatusMessage();
    return owner ? owner : this;
}

void TAvrPersonality::DownloadCommand()
{
    IntfRef<IProject> project;
    TAvrPersonality* p = PrepareFlowForActiveProject(project);
    if (!p)
        return;
    StartFlow([](TAvrPersonality* p, IntfRef<IProject> project) -> TTask<void> {
        // Download is the compile flow with its download flag set.
        co_await AvrFlows::CompileProject(p, project, true, false);
    }(p, project));
}

void TAvrPersonality::SimulateCommand(std::function<void(const AvrFlows::TSimulationTarget&)> started)
{
    IntfRef<IProject> project;
    TAvrPersonality* owner = PrepareFlowForActiveProject(project);
    if (!owner)
        return;
    StartFlow([](TAvrPersonality* p, IntfRef<IProject> project,
                 std::function<void(const AvrFlows::TSimulationTarget&)> started) -> TTask<void> {
        // A failed compile ends the flow silently; the compile flow has already reported why.
        const bool built = co_await AvrFlows::CompileProject(p, project, false, false);
        if (!built)
            co_return;
        AvrFlows::TSimulationTarget target;
        QString error;
        try {
            target = AvrFlows::SimulationTarget(p, project.get());
        } catch (const EVeltoraError& e) {
            error = e.Message();
        }
        if (!error.isEmpty())
            ShowErrorBox(QCoreApplication::applicationName(), error);
        else
            Guarded([&] { started(target); });
    }(owner, project, std::move(started)));
}

void TAvrPersonality::DownloadSlaveCommand(IntfRef<IProject> project, int slaveId)
{
    // Only positive slave ids start a flow.
    if (FlowRunning() || slaveId <= 0 || !project)
        return;
    TAvrPersonality* owner = OfProject(project.get());
    ClearStatusMessage();
    StartFlow([](TAvrPersonality* p, IntfRef<IProject> project, int id) -> TTask<void> {
        co_await AvrFlows::DownloadSlaveProgram(p, project, id);
    }(owner ? owner : this, project, slaveId));
}

void TAvrPersonality::DownloadLcdCommand()
{
    if (FlowRunning())
        return;
    ClearStatusMessage();
    // The LCD firmware needs no project and always runs on this personality.
    StartFlow(AvrFlows::DownloadLcdFirmware(this));
}

bool TAvrPersonality::CanDownload()
{
    IIDEServices* s = IDEServices();
    // Only checks that a port is named, not that the device exists.
    return s && s->GetActiveProject() && !Options().ReadString(AvrKeys::Port, QString()).isEmpty();
}
