/*
 * Implements an AVR personality: default settings, its images, menu and toolbar actions, a
 * board-set selector, project options, and the compile and download flows. Board sets are loaded
 * from the sets file once settings are read, and they fill the selector combo. A change of the
 * current set updates the selector and the active project's controller option. Commands start
 * asynchronous flows through StartFlow unless one is already running; BuildProject and
 * DownloadProject wait on the same flows for runs without a window. Work on a project goes to the
 * personality that owns it, or to this one if none does.
 */
#include "Personalities/Avr/AvrPersonality.h"
#include "Core/HelpIntf.h"
#include "Personalities/Avr/AvrCompileAndDownload.h"
#include "Personalities/Avr/Core/AvrOptionKeys.h"
#include "Personalities/Avr/Core/AvrPorts.h"
#include "Personalities/Avr/FrmAvrLcdDownload.h"
#include "Personalities/Avr/FrmAvrProjectOptions.h"
#include "Personalities/Avr/FrmAvrSlaveBoardDownload.h"
#include "Personalities/Common/Core/BackgroundCheck.h"
#include "Personalities/Avr/Core/AvrCompiler.h"
#include "Personalities/Common/StatusMessage.h"
#include "Core/EditorIntf.h"
#include "Core/IDEServices.h"
#include "Core/MenuIntf.h"
#include "Core/PageIntf.h"
#include "Core/ProjectMan.h"
#include "Core/Prompt.h"
#include "Utils/Exceptions.h"
#include "Utils/GuiUtils.h"
#include "Utils/Utils.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QToolBar>

namespace {

QString Tr(const char* text)
{
    // Uses the "AvrPersonality" translation context for every string in this file.
    return QCoreApplication::translate("AvrPersonality", text);
}

// The personality's images: new project, help, download, slave, LCD and the
// board of the selector items (at 0, 1, 2, 6, 10 and 11; the rest unused).
class TAvrDataModule : public QObject {
public:
    TAvrDataModule(const QString& name, QObject* parent) : QObject(parent)
    {
        setObjectName(name);
        // Images are drawn in kind order, so a position in Images equals its kind. The image
        // numbers 1, 2, 6 and 10 given to CreateAction, and the offset 11 used in FillSelector,
        // refer to these positions.
        for (int i = 0; i < 12; ++i)
            Images.Add(Draw(i));
    }
    TImageList Images;

private:
    // A green board with a dark 5 by 4 chip centred on it.
    static void Board(QPainter& p, const QRectF& r)
    {
        p.setPen(QPen(QColor(0, 80, 0), 1));
        p.setBrush(QColor(30, 140, 60));
        p.drawRect(r);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 40));
        p.drawRect(QRectF(r.center().x() - 2.5, r.center().y() - 2, 5, 4));
    }
    // A downward arrow from y 0 to a tip at y 9, drawn above a board that starts at y 10.5.
    static void Arrow(QPainter& p, const QColor& colour)
    {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPolygon(QPolygonF({QPointF(6, 0), QPointF(10, 0), QPointF(10, 4), QPointF(13, 4), QPointF(8, 9),
                                 QPointF(3, 4), QPointF(6, 4)}));
    }
    static QImage Draw(int kind)
    {
        // Starts fully transparent, so unused kinds still give a 16 by 16 image that keeps its
        // place in the list.
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        switch (kind) {
        case 0: // new project
            p.setPen(QPen(Qt::darkGray, 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(2.5, 0.5, 10, 14));
            Board(p, QRectF(4.5, 8.5, 8, 6));
            break;
        case 1: // help
            p.setPen(QPen(QColor(0, 70, 170), 1));
            p.setBrush(QColor(60, 120, 220));
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            p.setPen(QPen(Qt::white, 2));
            p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, QStringLiteral("?"));
            break;
        case 2: // download
            Board(p, QRectF(1.5, 10.5, 13, 5));
            Arrow(p, QColor(0, 90, 200));
            break;
        case 6: // slave program
            Board(p, QRectF(1.5, 10.5, 13, 5));
            Arrow(p, QColor(200, 120, 0));
            break;
        case 10: // LCD firmware
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(QColor(150, 200, 90));
            p.drawRect(QRectF(0.5, 3.5, 15, 9));
            p.setPen(QPen(QColor(30, 60, 20), 1));
            p.drawLine(QPointF(2.5, 6.5), QPointF(12.5, 6.5));
            p.drawLine(QPointF(2.5, 9.5), QPointF(9.5, 9.5));
            break;
        case 11: // board of a board set
            Board(p, QRectF(1.5, 3.5, 13, 9));
            break;
        default:
            break;
        }
        return image;
    }
};

// The port every AVR personality starts with. The devices are looked at
// once per run (each look costs about a millisecond), unless a test has
// pointed the program at other ones since.
QString StartPort()
{
    static QString roots;
    static QString port;
    // The key always contains the newline, so it never matches the initially empty roots. The
    // first call therefore always looks up the port, and later calls look again only when either
    // root changes.
    const QString key = SerialRoots().Sys + QLatin1Char('\n') + SerialRoots().Dev;
    if (key != roots) {
        roots = key;
        port = DefaultSerialPort();
    }
    return port;
}

} // namespace

TAvrPersonality::TAvrPersonality(const QString& name, const TAvrTraits& traits)
    : TPersonalityShell(name), m_traits(traits), m_check(std::make_unique<TBackgroundCheck>())
{
}

TAvrPersonality::~TAvrPersonality()
{
    // The flows use the board sets.
    StopFlow();
    // OnChange is emptied so no BoardSetChanged runs during destruction. The toolbar's QPointer is
    // null if the bar has already gone, and deleting null does nothing.
    m_boardSets.SetOnChange({});
    delete m_toolBar.data();
}

TAvrPersonality* TAvrPersonality::OfProject(IProject* project)
{
    if (!project)
        return nullptr;
    const IntfRef<IPersonality> p = project->Personality();
    // Gives null for a project whose personality is not an AVR one.
    return dynamic_cast<TAvrPersonality*>(p.get());
}

bool TAvrPersonality::ServesProject(IProject* project) const
{
    const TAvrPersonality* owner = OfProject(project);
    // Another AVR personality instance of the same family also counts as serving the project.
    return owner && owner->m_traits.Family == m_traits.Family;
}

QString TAvrPersonality::Expand(const QString& text, IProject* project) const
{
    IIDEServices* s = IDEServices();
    // Without IDE services the text is not expanded, but its slashes are still converted.
    return ToForwardSlashes(s ? s->ExpandMacros(text, project) : text);
}

void TAvrPersonality::RegisterMacros(const QStringList& names)
{
    IIDEServices* s = IDEServices();
    if (!s)
        return;
    for (const QString& name : names) {
        // AVR and STK500 map to fixed folders; any other name maps to its lowercase form, so "Foo"
        // gives "$(ROOT)/foo".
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
    // Only an empty port is filled in. The programmer "stk500", in any case, gets "usb"; any other
    // programmer gets the detected start port.
    if (!Options().ReadString(AvrKeys::Port, QString()).isEmpty())
        return;
    const bool stk500 =
        Options().ReadString(AvrKeys::Programmer, QString()).compare(QLatin1String("stk500"), Qt::CaseInsensitive) == 0;
    Options().SetValue(AvrKeys::Port, stk500 ? QStringLiteral("usb") : StartPort());
}

void TAvrPersonality::LoadBoardSets()
{
    const QString file = SetsFileName();
    // A missing sets file throws before anything is loaded, and the selector keeps its old items.
    if (!QFileInfo::exists(file))
        throw EVeltoraError(Tr("Die Datei \"%1\" fehlt.").arg(QDir::toNativeSeparators(file)));
    m_boardSets.LoadFromFile(file);
    FillSelector();
}

void TAvrPersonality::SettingsLoaded()
{
    TPersonality::SettingsLoaded();
    CorrectOptions();
    // A broken sets.xml is no reason to forget the settings just read.
    Guarded([this] { LoadBoardSets(); });
}

void TAvrPersonality::SettingsNotRead(bool)
{
    CorrectOptions();
    LoadBoardSets();
}

// ------------------------------------------------------------ user interface

void TAvrPersonality::InstallServices()
{
    // The change handler keeps the selector and the active project in step with the current set.
    m_boardSets.SetOnChange(TNotifyEvent(this, [this](TNonIntfObject*) { BoardSetChanged(); }));
    // A parallel port is not to be had here: the usual programmer is a
    // serial one on a USB adapter.
    Options().SetValue(AvrKeys::Port, StartPort());
    Options().SetValue(AvrKeys::Programmer, QStringLiteral("avr910"));
    Options().SetValue(AvrKeys::IncludeDirectories, m_traits.DefaultIncludeDirs);
    Options().SetValue(AvrKeys::CompilerDirectory, QStringLiteral("$(AVR)/bin"));
    // These defaults are written and the options are then marked unmodified.
    SetModified(false);
}

void TAvrPersonality::InstallUI()
{
    IMenuServices* ms = MenuServices();
    // The data module is parented to the owner component, so that component's lifetime decides how
    // long the images last.
    auto* module = new TAvrDataModule(QStringLiteral("TDataModule") + m_traits.Tag, OwnerComponent());
    InstallImages(module->Images);
    InstallNewProjectAction(m_traits.Tag, m_traits.NewProjectCaption, m_traits.NewProjectHint, [this] { NewProject(); });
    if (m_traits.HasLcdAndHelp) {
        // m_help exists only for personalities with LCD and help; ActivateUI adds its tool button
        // only if it is set.
        m_help = CreateAction(QStringLiteral("ActionHelp%1").arg(m_traits.Tag), Tr("%1 Hilfe").arg(m_traits.Tag),
                              Tr("Hilfe zur %1 Bibliothek...").arg(m_traits.Tag), 1);
        // The library brings no help set of its own: the program's help has a page on it.
        QObject::connect(m_help, &QAction::triggered, OwnerComponent(), [this] {
            ReservedQuery();
            Guarded([this] { ShowProgramHelp(m_traits.Tag, Tr("%1 Hilfe").arg(m_traits.Tag)); });
        });
        if (ms)
            ms->AddMenuItemForAction(QStringLiteral("MenuHelp"), m_help, true, false,
                                     QStringLiteral("MenuHelp%1").arg(m_traits.Tag));
    }
}

void TAvrPersonality::ActivateUI(TActivationScope& scope)
{
    IMenuServices* ms = scope.Menus();
    const QString& tag = m_traits.Tag;
    m_download = scope.Keep(CreateAction(QStringLiteral("ActionProjectDownload%1Project").arg(tag), Tr("Projekt ü&bertragen"),
                              Tr("Projekt übertragen"), 2));
    m_download->setShortcut(QKeySequence(Qt::Key_F9));
    QObject::connect(m_download, &QAction::triggered, OwnerComponent(), [this] { Guarded([this] { DownloadCommand(); }); });
    m_downloadSlave = scope.Keep(CreateAction(QStringLiteral("ActionProjectDownload%1SlaveProgram").arg(tag),
                                              Tr("&Slave-Programm übertragen"), Tr("Slave-Programm übertragen"), 6));
    QObject::connect(m_downloadSlave, &QAction::triggered, OwnerComponent(),
                     [this] { Guarded([this] { DownloadSlaveCommand(); }); });
    // The menu items form a chain, each placed after the previous one by name: build, download,
    // slave, then LCD. The LCD item therefore needs the slave item added first.
    ms->AddMenuItemForAction(QStringLiteral("MenuProjectBuildProject"), m_download, false, true,
                             QStringLiteral("MenuProjectDownload%1Project").arg(tag));
    ms->AddMenuItemForAction(QStringLiteral("MenuProjectDownload%1Project").arg(tag), m_downloadSlave, false, true,
                             QStringLiteral("MenuProjectDownload%1SlaveProgram").arg(tag));
    if (m_traits.HasLcdAndHelp) {
        m_downloadLcd = scope.Keep(CreateAction(QStringLiteral("ActionProjectDownload%1LCD").arg(tag),
                                                Tr("&LCD-Firmware übertragen"), Tr("LCD-Firmware übertragen"), 10));
        QObject::connect(m_downloadLcd, &QAction::triggered, OwnerComponent(),
                         [this] { Guarded([this] { DownloadLcdCommand(); }); });
        ms->AddMenuItemForAction(QStringLiteral("MenuProjectDownload%1SlaveProgram").arg(tag), m_downloadLcd, false,
                                 true, QStringLiteral("MenuProjectDownload%1LCD").arg(tag));
    }
    ms->AddToolButton(QStringLiteral("ToolBarCompile"), QStringLiteral("ToolBarCompile%1Download").arg(tag), false,
                      QStringLiteral("ToolBarButtonCompileCompileProject"), false, m_download);
    const QString bar = QStringLiteral("ToolBar") + tag;
    // AddToolBar may give no bar; the selector and its label are made only when a bar exists.
    m_toolBar = scope.AddToolBar(bar, m_traits.ToolBarCaption);
    ms->AddToolButton(bar, QStringLiteral("ToolButtonProjectDownload%1SlaveProgram").arg(tag), false, QString(), false,
                      m_downloadSlave);
    if (m_help)
        ms->AddToolButton(bar, QStringLiteral("ToolButtonHelp%1").arg(tag), false, QString(), false, m_help);
    if (m_toolBar) {
        m_selector = scope.Keep(new QComboBox(m_toolBar));
        m_selector->setObjectName(QStringLiteral("BoardSetSelector"));
        // Wide enough for the name and the controller of every set.
        m_selector->setMinimumWidth(160);
        m_selector->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        m_selector->setToolTip(Tr("Board-Set: das Board, für das das aktive Projekt kompiliert und übertragen wird"));
        auto* label = scope.Keep(new QLabel(Tr("Board-Set:"), m_toolBar));
        label->setObjectName(QStringLiteral("BoardSetLabel"));
        label->setBuddy(m_selector);
        label->setContentsMargins(4, 0, 4, 0);
        m_toolBar->addWidget(label);
        m_toolBar->addWidget(m_selector);
        FillSelector();
        // itemData holds the set's index in m_boardSets, not the row. Inactive sets have no row,
        // so the two can differ; the range check drops stale data.
        QObject::connect(m_selector, &QComboBox::activated, OwnerComponent(), [this](int index) {
            if (!m_selector)
                return;
            const int set = m_selector->itemData(index).toInt();
            if (set >= 0 && set < m_boardSets.SetCount())
                m_boardSets.SetCurrentSet(m_boardSets.Sets(set));
        });
        QAction* divider = m_toolBar->addSeparator();
        divider->setObjectName(QStringLiteral("ToolButton%1Divider").arg(tag));
    }
}

void TAvrPersonality::FillSelector()
{
    if (!m_selector)
        return;
    // Blocking signals while the items are rebuilt and reselected keeps the intermediate index
    // changes from reaching listeners.
    const QSignalBlocker block(m_selector);
    m_selector->clear();
    QIcon icon;
    IMenuServices* ms = MenuServices();
    // The board icon is used only if the shared image list reaches ImageBase()+11; otherwise items
    // get no icon.
    if (ImageBase() >= 0 && ms && ms->GetImageList() && ImageBase() + 11 < ms->GetImageList()->Count())
        icon = QIcon(QPixmap::fromImage(ms->GetImageList()->Image(ImageBase() + 11)));
    for (int i = 0; i < m_boardSets.SetCount(); ++i) {
        const TBoardSet* set = m_boardSets.Sets(i);
        if (!set->Active())
            continue;
        // For example, with set 0 active, set 1 inactive and set 2 active, rows 0 and 1 carry the
        // data 0 and 2.
        m_selector->addItem(icon, set->Caption(), i);
        if (!set->Comment().isEmpty())
            m_selector->setItemData(m_selector->count() - 1, set->Comment(), Qt::ToolTipRole);
    }
    SelectCurrentSet();
}

void TAvrPersonality::SelectCurrentSet()
{
    if (!m_selector)
        return;
    const QSignalBlocker block(m_selector);
    // When the current set has no row, findData gives -1 and the combo shows no selection.
    m_selector->setCurrentIndex(m_selector->findData(m_boardSets.IndexOfSet(m_boardSets.CurrentSet())));
}

void TAvrPersonality::BoardSetChanged()
{
    SelectCurrentSet();
    IIDEServices* s = IDEServices();
    // During a flow only the selector follows the set. Otherwise the active project's controller
    // is written only if this personality owns the project and the value actually differs.
    if (FlowRunning())
        return;
    const IntfRef<IProject> project = s ? s->GetActiveProject() : IntfRef<IProject>();
    TBoardSet* set = m_boardSets.CurrentSet();
    if (project && set && OfProject(project.get()) == this
        && project->Options().ReadString(AvrKeys::Controller, QString()) != set->Name())
        project->Options().SetValue(AvrKeys::Controller, set->Name());
}

void TAvrPersonality::UpdateActions()
{
    IIDEServices* s = IDEServices();
    // Downloads need an active project and a configured port. Null pointers are skipped, such as
    // the LCD action on personalities without it.
    const bool enabled = s && s->GetActiveProject() && !Options().ReadString(AvrKeys::Port, QString()).isEmpty();
    for (QAction* action : {m_download.data(), m_downloadSlave.data(), m_downloadLcd.data()})
        if (action)
            action->setEnabled(enabled);
}

// ------------------------------------------------------------ projects

bool TAvrPersonality::ShowProjectOptions(IProject* project)
{
    return TFormAvrProjectOptions::ShowProjectOptions(project, m_traits.BoardPageCaption, MainWindowWidget());
}

void TAvrPersonality::InitNewProject(IProject* project)
{
    TOptionList& o = project->Options();
    o.SetValue(AvrKeys::ObjOutDir, QStringLiteral("obj"));
    o.SetValue(AvrKeys::BinOutDir, QStringLiteral("bin"));
    // With no default set, the controller option stays unset; ProjectActivated then falls back to
    // the default name or "undefined".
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
    // An existing Controller option is used even when its value is empty. A name that matches no
    // set falls back to the default set, which may itself be null.
    TBoardSet* set = m_boardSets.FindSet(
        project->Options().Find(AvrKeys::Controller) ? controller
                                                      : (def ? def->Name() : QStringLiteral("undefined")));
    m_boardSets.SetCurrentSet(set ? set : def);
    SelectCurrentSet();
}

void TAvrPersonality::GetIncludeDirs(QStringList& list, IProject* project)
{
    // The order of the list is: base directories, the project's, this personality's, the library
    // source macro, then the compiler's own directories. Entries are split on ';'.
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
    // The definitions follow the NAME=VALUE form, so "__attribute__(x)" expands to nothing.
    list << QStringLiteral("__inline__=__inline") << QStringLiteral("__attribute__(x)=");
}

void TAvrPersonality::Compile(IProject* project, bool build)
{
    if (!project)
        return;
    // Only one flow runs at a time; a request made during a flow is dropped silently.
    if (FlowRunning())
        return;
    TAvrPersonality* owner = OfProject(project);
    ClearStatusMessage();
    // The coroutine is a lambda with no captures that is called at once. Its parameters are copied
    // into the coroutine frame, which outlives the temporary lambda, and the IntfRef keeps the
    // project alive until the flow ends.
    StartFlow([](TAvrPersonality* p, IntfRef<IProject> project, bool build) -> TTask<void> {
        // false here, against true in DownloadCommand and DownloadProject, selects compiling
        // without a download.
        const bool built = co_await AvrFlows::CompileProject(p, project, false, build);
        if (built)
            ShowStatusMessage(Tr("Kompilierung erfolgreich"));
    }(owner ? owner : this, IntfRef<IProject>(project), build));
}

void TAvrPersonality::CheckSyntax(IFilePage* filePage)
{
    TPersonality::CheckSyntax(filePage);
    AvrFlows::CheckPageSyntax(this, filePage);
}

// ------------------------------------------------------------ runs without a window

void TAvrPersonality::SetToolProgress(IToolProgress* progress)
{
    AvrFlows::SetFlowProgress(progress);
}

bool TAvrPersonality::BuildProject(IProject* project, bool force)
{
    TAvrPersonality* owner = OfProject(project);
    // There is no FlowRunning check here; the result is whatever the compile flow returns through
    // WaitForTask.
    return WaitForTask(AvrFlows::CompileProject(owner ? owner : this, IntfRef<IProject>(project), false, force));
}

bool TAvrPersonality::DownloadProject(IProject* project)
{
    TAvrPersonality* owner = OfProject(project);
    bool downloaded = false;
    const bool built =
        WaitForTask(AvrFlows::CompileProject(owner ? owner : this, IntfRef<IProject>(project), true, false, &downloaded));
    // Succeeds only when the build succeeded and the flow reported the download as done.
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
    NewProjectFromTemplate(QStringLiteral("cc"), MainFileTemplate(),
                           [](IProject* project) { ProjectGroup()->SetActiveProject(project); });
}

void TAvrPersonality::OfferNewProjectChoices(TNewProjectRequest& request)
{
    // The current set is preselected, or the default set when there is no current one; inactive
    // sets are not offered.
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
        // Sets are matched by caption among the active ones, and the first match wins. With no
        // match, the project's controller and the current set stay unchanged.
        if (!set->Active() || set->Caption() != request.BoardSet)
            continue;
        project->Options().SetValue(AvrKeys::Controller, set->Name());
        m_boardSets.SetCurrentSet(set);
        return;
    }
}

void TAvrPersonality::DownloadCommand()
{
    IIDEServices* s = IDEServices();
    // A failed SaveAll cancels the download before any flow starts.
    if (!s || FlowRunning() || !s->SaveAll())
        return;
    const IntfRef<IProject> project = s->GetActiveProject();
    if (!project)
        return;
    TAvrPersonality* owner = OfProject(project.get());
    ClearStatusMessage();
    StartFlow([](TAvrPersonality* p, IntfRef<IProject> project) -> TTask<void> {
        co_await AvrFlows::CompileProject(p, project, true, false);
    }(owner ? owner : this, project));
}

void TAvrPersonality::DownloadSlaveCommand()
{
    IIDEServices* s = IDEServices();
    if (FlowRunning())
        return;
    const IntfRef<IProject> project = s ? s->GetActiveProject() : IntfRef<IProject>();
    // The slave id is asked for before the project is checked. A result of zero or less ends the
    // command.
    const int id = TFormAvrSlaveBoardDownload::AskSlaveId(project.get(), MainWindowWidget());
    if (id <= 0 || !project)
        return;
    TAvrPersonality* owner = OfProject(project.get());
    ClearStatusMessage();
    StartFlow([](TAvrPersonality* p, IntfRef<IProject> project, int id) -> TTask<void> {
        co_await AvrFlows::DownloadSlaveProgram(p, project, id);
    }(owner ? owner : this, project, id));
}

void TAvrPersonality::DownloadLcdCommand()
{
    // The LCD flow needs no project and runs on this personality itself.
    if (FlowRunning() || !TFormAvrLcdDownload::ConfirmLcdDownload(MainWindowWidget()))
        return;
    ClearStatusMessage();
    StartFlow(AvrFlows::DownloadLcdFirmware(this));
}
