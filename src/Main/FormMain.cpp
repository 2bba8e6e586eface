/*
 * The main window: it builds its actions from a table, then menus, tool bars, status bar and dock
 * windows, and delegates page, project and recent-file work to m_flows and its page manager.
 * Enabled states come from per-action rules that UpdateActions runs, batched through
 * ScheduleActionUpdate from an application-wide event filter on key, mouse, focus and show events.
 * The start and stop order is the constructor, FormCreate (options, page manager, personalities,
 * docks, completion hooks), FormShow (session, recovery, command line), then closeEvent (session
 * captured, pages closed) and FormDestroy (recovery finished, manager released, options written).
 * It also installs the callbacks of the serial monitor, the virtual board and the completion
 * controller, and ends the program on SIGTERM or SIGHUP after saving the session.
 */
#include "Main/FormMain.h"
#include "Process/CaptureProcess.h"
#include "Core/CompilerServices.h"
#include "Core/EditorIntf.h"
#include "Help/Core/HelpServices.h"
#include "Core/IDEOptionConfig.h"
#include "Core/MessageLists.h"
#include "Core/PageIntf.h"
#include "Core/ParserServices.h"
#include "Core/Personalities.h"
#include "Core/ProjectMan.h"
#include "Core/Prompt.h"
#include "Core/Startup.h"
#include "DockTools/FormEnvironmentOptions.h"
#include "DockTools/FrmCodeExplorer.h"
#include "DockTools/FrmMessages.h"
#include "DockTools/FrmProjectMan.h"
#include "DockTools/NewProjectDlg.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"
#include "Completion/CompletionController.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"
#include "Editor/FrmeSearch.h"
#include "Help/AboutDlg.h"
#include "Help/HintWindow.h"
#include "DockTools/FrmeGeneralOptions.h"
#include "Main/Core/Recovery.h"
#include "Main/Core/Session.h"
#include "Main/Core/RecoveryWatcher.h"
#include "Main/SingleInstance.h"
#include "Help/HelpDocuments.h"
#include "Pages/PageMan.h"
#include "Pages/WebPage.h"
#include "Personalities/Avr/Core/AvrOptionKeys.h"
#include "Personalities/Avr/Core/AvrPorts.h"
#include "Serial/FrmSerialMonitor.h"
#include "Simulator/FrmVirtualBoard.h"
#include "Utils/Utils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// One counter for the whole run: File1.cc, File2.h, ...
int g_newFileCounter = 0;

// The page area accepts files dropped on it.
class TPanelPageClient : public QWidget {
public:
    // Called with the local paths of a drop; the window's constructor sets it to open each file.
    std::function<void(const QStringList&)> OnDrop;
    // Without accepting drops the widget would receive no drag events at all.
    explicit TPanelPageClient(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        // Only drags that carry URLs are accepted; for others the cursor shows no drop.
        if (e->mimeData()->hasUrls())
            e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override
    {
        QStringList files;
        // Non-local URLs are skipped.
        for (const QUrl& url : e->mimeData()->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
        // The drop is accepted only with at least one local file and a handler set; Guarded shows
        // a failure of the handler instead of letting it escape the event.
        if (!files.isEmpty() && OnDrop) {
            e->acceptProposedAction();
            Guarded([&] { OnDrop(files); });
        }
    }
};
} // namespace

static void InitIconResources()
{
    // Registers the compiled-in resources, so the ":/icons" and ":/app" paths resolve; this is
    // needed when they live in a static library.
    Q_INIT_RESOURCE(icons);
    Q_INIT_RESOURCE(app);
}

namespace {
// Icons 00 to 21 are loaded into m_images; the image indices in the action table refer to these
// positions.
const int ImageCount = 22;
}

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent), m_images(QSize(16, 16))
{
    // Resources first, since icons are read from them just below.
    InitIconResources();
    THtHintWindow::Install();
    // The program icon is set only when the application has none of its own.
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/veltora.svg")));
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Veltora"));
    // The board's host callbacks capture this window; the destructor clears them.
    WireVirtualBoard();
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    resize(1100, 750);

    // Names are padded to two digits: i=7 reads ":/icons/07.svg".
    for (int i = 0; i < ImageCount; ++i) {
        QImageReader reader(QStringLiteral(":/icons/%1.svg").arg(i, 2, 10, QLatin1Char('0')));
        // The SVG is rendered at the list's 16x16 size.
        reader.setScaledSize(m_images.ImageSize());
        QImage image = reader.read();
        // A missing icon is replaced by a transparent image, so the later icons keep their index.
        if (image.isNull()) {
            image = QImage(m_images.ImageSize(), QImage::Format_ARGB32);
            image.fill(Qt::transparent);
        }
        m_images.Add(image);
    }

    m_actionList = new TActionList(this);
    m_actionList->setObjectName(QStringLiteral("ActionList"));
    m_mainMenu = new TMainMenu(menuBar(), this);
    menuBar()->setObjectName(QStringLiteral("ActionMainMenuBar"));
    // Menu services need the action list and images made just before; actions are added to it
    // afterwards.
    m_menuServices = new TMenuServices(this, m_mainMenu, m_actionList, &m_images, this);

    auto* panel = new TPanelPageClient(this);
    // Folders and missing paths are skipped; each file opens on its own.
    panel->OnDrop = [this](const QStringList& files) {
        for (const QString& file : files)
            if (QFileInfo(file).isFile())
                OpenFilePage(file);
    };
    m_panelPageClient = panel;
    m_panelPageClient->setObjectName(QStringLiteral("PanelPageClient"));
    auto* layout = new QVBoxLayout(m_panelPageClient);
    layout->setContentsMargins(0, 2, 0, 0); // the 2-pixel splitter strip at the top
    m_panelPages = new QWidget(m_panelPageClient);
    m_panelPages->setObjectName(QStringLiteral("PanelPages"));
    layout->addWidget(m_panelPages);
    setCentralWidget(m_panelPageClient);

    m_aboutDlg = new TAboutDlg(this);
    m_aboutDlg->setObjectName(QStringLiteral("AboutDlg"));
    m_aboutDlg->AppName = QStringLiteral("Veltora");
    // Shown in the about dialog; the version comes from a build constant.
    m_aboutDlg->Description = tr("Veltora ist eine Integrierte Entwicklungsumgebung zum Entwickeln von Programmen "
                                 "für DuriVedov, vizo, RCX und NXT.");
    m_aboutDlg->Version = tr("Version %1").arg(QLatin1String(VeltoraVersion));
    m_aboutDlg->Copyright = QString::fromUtf8(VeltoraCopyright);
    m_aboutDlg->CustomButton = tr("Lizenzen...");
    // The licence notices open over the dialog's own form.
    m_aboutDlg->OnCustomClick = [](TAboutDlg* dlg) { ShowLicenceNotices(dlg->Form()); };
    m_aboutDlg->IconStyle = TAboutIconStyle::isStandard;

    // The recent menu is rebuilt whenever the flows change their list.
    m_flows.OnRecentFilesChanged = [this] { UpdateRecentMenu(); };

    // Actions first, since menu items and tool buttons look actions up by name.
    CreateActions();
    CreateMainMenu();
    CreateStatusBar();
    // Hidden until an editor page asks for it.
    TFrameSearch::Instance();
    // Filtering the whole application lets events in any widget trigger an update; the destructor
    // removes the filter.
    qApp->installEventFilter(this);

    // Files of later starts; the program activates it (tests do not listen).
    m_oneInstance = new TOneInstance(this);
    m_oneInstance->setObjectName(QStringLiteral("OneInstance"));
    m_oneInstance->SetId(QString::fromLatin1(VeltoraInstanceId));
    // Arguments of a later start are handled like this run's own command line, with failures
    // shown.
    connect(m_oneInstance, &TOneInstance::GetParams, this,
            [this](const QStringList& arguments) { Guarded([&] { HandleParameters(arguments); }); });
}

TFormMain::~TFormMain()
{
    // The board host callbacks capture this window and are cleared before it goes.
    TFormVirtualBoard::Host() = {};
    // The global completion hooks also lead into this window.
    UnwireCompletion();
    qApp->removeEventFilter(this);
    // Does nothing when FormDestroy already released the manager, since the member is then null.
    ReleasePageManager();
    TFrameSearch::DestroyInstance();
}

void TFormMain::ReleasePageManager()
{
    // FormCreate holds a reference of its own besides the owner's Release.
    m_flows.SetPageManager(nullptr);
    // The watcher must not keep a pointer to a manager that is about to be freed.
    if (m_recovery)
        m_recovery->SetPageManager(nullptr);
    // The member is nulled before Release runs, so a repeated or nested call finds nothing to
    // release.
    if (TPageManager* pm = std::exchange(m_pageManager, nullptr)) {
        pm->Release();
        pm->Unref();
    }
}

QAction* TFormMain::AddAction(const TActionDef& def)
{
    // The action belongs to the window and lives as long as it does.
    auto* action = new QAction(def.caption, this);
    action->setObjectName(QLatin1String(def.name));
    action->setToolTip(QString(def.hint));
    action->setStatusTip(def.hint);
    action->setShortcuts(def.shortcuts);
    // The shortcut works while any widget of this window has focus.
    action->setShortcutContext(Qt::WindowShortcut);
    // A negative index means no icon.
    if (def.imageIndex >= 0) {
        action->setIcon(m_menuServices->Icon(def.imageIndex));
        action->setProperty("imageIndex", def.imageIndex);
    }
    m_actionList->Add(action);
    // An action without a rule keeps whatever enabled state it has; UpdateActions leaves it alone.
    if (def.enabled)
        m_enabledRules.insert(action, def.enabled);
    m_handlers.insert(action, def.execute);
    // One path for menu entries, shortcuts and tool buttons alike.
    connect(action, &QAction::triggered, this, [this, action] {
        // Hidden actions are refused.
        if (m_menuServices->IsActionHidden(action->objectName()))
            return;
        // An empty handler is skipped; Guarded shows a failure instead of letting it escape the
        // slot.
        if (const std::function<void()> handler = m_handlers.value(action))
            Guarded(handler);
        // After every action the enabled states are brought up to date.
        ScheduleActionUpdate();
    });
    return action;
}

void TFormMain::CreateActions()
{
    // Rule helpers shared by many entries of the table below.
    const auto always = [] { return true; };
    const auto projectActive = [this] { return bool(ActiveProject()); };
    const auto filePage = [this] { return ActiveFilePage() != nullptr; };
    // Search actions need an active file page whose editor holds text.
    const auto textPage = [this] {
        TFilePage* page = ActiveFilePage();
        return page && page->GetEditor() && !page->GetEditor()->IsEmpty();
    };
    // Edit rules require the editor to have focus, so cut, copy and the like are disabled while
    // focus is in a dock.
    const auto editor = [this](std::function<bool(ITextEditor*)> can) {
        return [this, can] {
            ITextEditor* e = FocusedEditor();
            return e && can(e);
        };
    };
    // The handlers act on the active page's editor whether or not it has focus; the rules above
    // decide when they can run.
    const auto onEditor = [this](std::function<void(ITextEditor*)> f) {
        return [this, f] {
            if (TFilePage* page = ActiveFilePage(); page && page->GetEditor())
                f(page->GetEditor());
        };
    };
    // Each entry: object name, caption, hint, shortcuts, image index (-1 none), handler, enabled
    // rule.
    const QList<TActionDef> defs = {
        {"ActionFileNewUnit", tr("&Unit"), tr("Header und Quellcode-Datei erstellen"), {}, 0,
         [this] {
             // The new file takes the default source extension of the active project's
             // personality, with a dot put in front.
             if (const IntfRef<IProject> p = ActiveProject())
                 NewProjectFile(QLatin1Char('.') + p->Personality()->GetDefaultSourceExt());
         },
         projectActive},
        {"ActionFileNewProject", tr("&Projekt..."), tr("Neues Projekt erstellen"), {}, 17, [] {}, always},
        {"ActionFileNewCppFile", tr("Neue C++-Datei"), tr("Eine neue C++-Datei erstellen"), {}, -1,
         [this] { NewUnsavedFile(QStringLiteral(".cc")); }, always},
        {"ActionFileNewHeaderFile", tr("Neue Header-Datei"), tr("Eine neue Header-Datei erstellen"), {}, -1,
         [this] { NewUnsavedFile(QStringLiteral(".h")); }, always},
        {"ActionFileOpen", tr("Ö&ffnen..."), tr("Dateien öffnen"), {QKeySequence(Qt::CTRL | Qt::Key_O)}, 1,
         [this] { OpenFiles(); }, always},
        {"ActionFileSave", tr("&Speichern"), tr("Aktuelle Datei speichern"), {QKeySequence(Qt::CTRL | Qt::Key_S)}, 2,
         [this] { SaveActiveFile(false); },
         [this] {
             // Save is enabled only for a file page with unsaved changes.
             TFilePage* page = ActiveFilePage();
             return page && page->GetModified();
         }},
        {"ActionFileSaveAs", tr("Speichern &unter..."), tr("Aktuelle Datei speichern unter..."), {}, 3,
         [this] { SaveActiveFile(true); }, filePage},
        {"ActionFileOpenProject", tr("Proje&kt öffnen..."), tr("Projekt öffnen"), {QKeySequence(Qt::CTRL | Qt::Key_F11)},
         10, [this] { OpenProjectGroup(QString()); }, always},
        {"ActionFileSaveProjectAs", tr("&Projekt speichern unter..."), tr("Das Projekt speichern unter..."), {}, 11,
         [this] { SaveProjectGroup(true); }, [] { return ProjectGroup() && ProjectGroup()->Opened(); }},
        {"ActionFileClose", tr("S&chließen"), tr("Aktuelle Datei schließen"), {QKeySequence(Qt::CTRL | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_W)}, 12,
         [this] {
             // Closing goes through the page itself, which may ask first.
             if (ITabPage* page = m_pageManager ? m_pageManager->GetActivePage() : nullptr)
                 page->Close();
         },
         [this] {
             ITabPage* page = m_pageManager ? m_pageManager->GetActivePage() : nullptr;
             return page && page->CanClose();
         }},
        {"ActionFileCloseAll", tr("Alles sc&hließen"), tr("Alle Dateien schließen"), {}, 9, [this] { CloseAll(); },
         [this] { return (ProjectGroup() && ProjectGroup()->Opened()) || !FilePages().isEmpty(); }},
        {"ActionFileSaveAll", tr("&Alles speichern"), tr("Alle geänderten Dateien speichern"),
         {QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_S)}, 13, [this] { SaveAll(); },
         [this] {
             // Save all is enabled when the group or any file page is modified.
             if (ProjectGroup() && ProjectGroup()->Modified())
                 return true;
             for (TFilePage* page : FilePages())
                 if (page->GetModified())
                     return true;
             return false;
         }},
        {"ActionFileQuit", tr("&Beenden"), tr("Programm beenden"), {}, 8, [this] { close(); }, always},
        {"ActionEditUndo", tr("&Rückgängig"), tr("Letzte Eingabe rückgängig machen"),
         {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)}, 6,
         onEditor([](ITextEditor* e) { e->Undo(); }), editor([](ITextEditor* e) { return e->CanUndo(); })},
        {"ActionEditRedo", tr("&Wiederherstellen"), tr("Rückgängig gemachte Eingabe wiederherstellen"),
         {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}, -1,
         onEditor([](ITextEditor* e) { e->Redo(); }), editor([](ITextEditor* e) { return e->CanRedo(); })},
        {"ActionEditCut", tr("&Ausschneiden"), tr("In die Zwischenablage ausschneiden"), {QKeySequence(Qt::CTRL | Qt::Key_X)},
         21, onEditor([](ITextEditor* e) { e->Cut(); }), editor([](ITextEditor* e) { return e->CanCut(); })},
        {"ActionEditCopy", tr("&Kopieren"), tr("In die Zwischenablage kopieren"), {QKeySequence(Qt::CTRL | Qt::Key_C)}, 18,
         onEditor([](ITextEditor* e) { e->Copy(); }), editor([](ITextEditor* e) { return e->CanCopy(); })},
        {"ActionEditPaste", tr("&Einfügen"), tr("Aus der Zwischenablage einfügen"), {QKeySequence(Qt::CTRL | Qt::Key_V)}, 19,
         onEditor([](ITextEditor* e) { e->Paste(); }), editor([](ITextEditor* e) { return e->CanPaste(); })},
        {"ActionEditSelectAll", tr("Alles &markieren"), tr("Alles markieren"), {QKeySequence(Qt::CTRL | Qt::Key_A)}, -1,
         onEditor([](ITextEditor* e) { e->SelectAll(); }), editor([](ITextEditor*) { return true; })},
        {"ActionEditSearch", tr("&Suchen..."), tr("Suchen"), {QKeySequence(Qt::CTRL | Qt::Key_F)}, 20,
         onEditor([](ITextEditor* e) { e->ShowSearch(); }), textPage},
        {"ActionEditSearchNext", tr("Suche &wiederholen"), tr("Suche wiederholen"), {QKeySequence(Qt::Key_F3)}, -1,
         onEditor([](ITextEditor* e) { e->SearchAgain(); }), textPage},
        {"ActionEditReplace", tr("&Ersetzen..."), tr("Ersetzen"), {QKeySequence(Qt::CTRL | Qt::Key_R)}, 20,
         onEditor([](ITextEditor* e) { e->Replace(); }), textPage},
        {"ActionEditGoto", tr("&Zeilennummer..."), tr("Zur Zeilennummer gehen"), {QKeySequence(Qt::ALT | Qt::Key_G)}, -1,
         onEditor([](ITextEditor* e) { e->GotoLine(); }), textPage},
        {"ActionEditReindent", tr("Code &neu einrücken"), tr("Den ganzen Text nach seinen Klammern neu einrücken"),
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)}, -1, onEditor([](ITextEditor* e) { e->ReindentText(); }),
         textPage},
        {"ActionEditToggleComment", tr("Zei&le aus-/einkommentieren"),
         tr("Die Zeile mit // auskommentieren oder die // wieder entfernen"), {QKeySequence(Qt::CTRL | Qt::Key_Slash)},
         -1, onEditor([](ITextEditor* e) { e->ToggleLineComment(); }), textPage},
        // Where "+" needs Umschalt it arrives with it, or as "=".
        {"ActionViewZoomIn", tr("Schrift ver&größern"), tr("Die Schrift aller Editoren vergrößern"),
         {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Equal)},
         -1, [this] { Zoom(1); }, always},
        {"ActionViewZoomOut", tr("Schrift ver&kleinern"), tr("Die Schrift aller Editoren verkleinern"),
         {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, -1, [this] { Zoom(-1); }, always},
        {"ActionViewZoomReset", tr("&Originalgröße"), tr("Die Schrift aller Editoren in ihrer eingestellten Größe"),
         {QKeySequence(Qt::CTRL | Qt::Key_0)}, -1, [this] { Zoom(0); }, always},
        {"ActionViewProjectManager", tr("&Projektmanager"), tr("Zum Projektmanager"),
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)}, -1, [this] { FocusProjectManager(); }, always},
        {"ActionViewMessages", tr("Meldungs&liste"), tr("Zur Meldungsliste des letzten Laufs"),
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)}, -1, [this] { FocusMessages(); },
         [this] { return LastMessagesWindow() != nullptr; }},
        {"ActionViewOutline", tr("&Gliederung"), tr("Zur Gliederung der Datei: Funktionen, Tasks, Klassen, Variablen"),
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)}, -1, [this] { FocusOutline(); }, always},
        {"ActionViewSerialMonitor", tr("&Serielle Konsole"),
         tr("Die serielle Konsole: was das Board sendet, als Text und als Kurven"),
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M)}, -1, [this] { ShowSerialMonitor(); }, always},
        {"ActionViewShowWelcomePage", tr("&Willkommenseite"), tr("Willkommensseite anzeigen"), {}, 0,
         [this] { ShowWelcomePage(); },
         [this] { return m_pageManager && !m_pageManager->IsPageClassOpen<TWelcomePage>(); }},
        {"ActionViewNextMessage", tr("&Nächste Meldung"), tr("Zur nächsten Meldung und ihrer Zeile"),
         {QKeySequence(Qt::Key_F8)}, -1, [this] { GoToMessage(1); }, [this] { return MessagesWindow() != nullptr; }},
        {"ActionViewPreviousMessage", tr("&Vorige Meldung"), tr("Zur vorigen Meldung und ihrer Zeile"),
         {QKeySequence(Qt::SHIFT | Qt::Key_F8)}, -1, [this] { GoToMessage(-1); },
         [this] { return MessagesWindow() != nullptr; }},
        {"ActionViewCompilerMessages", tr("Compiler-&Meldungen"), tr("Compiler-Meldungen anzeigen"), {}, -1,
         [this] { ShowCompilerMessages(); },
         [] {
             // Enabled only when the compiler list exists and holds at least one message.
             IMessageServices* ms = MessageServices();
             const IntfRef<IMessageList> list = ms ? ms->FindList(QStringLiteral("CompilerMessages")) : nullptr;
             return list && list->Count() > 0;
         }},
        {"ActionProjectCompileProject", tr("Projekt &kompilieren"), tr("Projekt kompilieren"),
         {QKeySequence(Qt::CTRL | Qt::Key_F9)}, 14, [this] { Compile(false); }, projectActive},
        {"ActionProjectBuildProject", tr("Projekt er&zeugen"), tr("Projekt erzeugen"), {QKeySequence(Qt::SHIFT | Qt::Key_F9)},
         15, [this] { Compile(true); }, projectActive},
        {"ActionProjectOptions", tr("Projekt&optionen..."), tr("Projektoptionen..."),
         {QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F11)}, 16,
         [this] {
             // Options of the active project, shown by the active personality.
             if (const IntfRef<IProject> p = ActiveProject())
                 ActivePersonality()->ShowProjectOptions(p.get());
         },
         projectActive},
        {"ActionViewNextPage", tr("&Nächste Seite"), tr("Zur nächsten Seite wechseln"),
         {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, -1,
         [this] {
             // Without a page manager the keys do nothing.
             if (m_pageManager)
                 m_pageManager->ActivateNeighbourPage(1);
         },
         always},
        {"ActionViewPreviousPage", tr("&Vorherige Seite"), tr("Zur vorherigen Seite wechseln"),
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
          QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
         -1,
         [this] {
             if (m_pageManager)
                 m_pageManager->ActivateNeighbourPage(-1);
         },
         always},
        {"ActionToolsEnvironmentOptions", tr("Umgebungsoptionen..."), tr("Umgebungsoptionen..."), {}, -1,
         [this] { EnvironmentOptions(); }, always},
        {"ActionHelpContents", tr("Veltora &Hilfe"), tr("Hilfe zum Programm anzeigen"), {QKeySequence(Qt::Key_F1)}, -1,
         [] { ShowProgramHelp(QString()); }, always},
        {"ActionHelpAbout", tr("Über..."), tr("Über das Programm"), {}, -1, [this] { m_aboutDlg->Execute(this); },
         always},
    };
    // Added in table order, which is also the action list's order.
    for (const TActionDef& def : defs)
        AddAction(def);
    // Kept as an anchor for the personalities' project entries; its own handler does nothing.
    Action(QStringLiteral("ActionFileNewProject"))->setVisible(false);
    // Keys without a menu entry: the window carries them.
    addAction(Action(QStringLiteral("ActionViewNextPage")));
    // Added to the window itself so their keys work with no menu entry to carry them.
    addAction(Action(QStringLiteral("ActionViewPreviousPage")));
}

// An item with an action takes the action's caption unless one is given; with no action, an empty
// name makes a separator and any other name a plain item or submenu; every item goes at the end of
// its parent.
TMenuItem* TFormMain::MenuItem(TMenuItem* parent, const QString& name, const QString& caption, const char* actionName)
{
    auto* item = new TMenuItem(name, this);
    if (actionName) {
        // The action must exist in the list by this name.
        item->SetAction(Action(QLatin1String(actionName)));
        if (!caption.isEmpty())
            item->setText(caption);
    } else if (name.isEmpty()) {
        item->setSeparator(true);
    } else {
        item->setText(caption);
    }
    m_mainMenu->InsertItem(parent, -1, item);
    return item;
}

void TFormMain::CreateMainMenu()
{
    TMenuItem* file = MenuItem(nullptr, QStringLiteral("MenuFile"), tr("&Datei"), nullptr);
    TMenuItem* fileNew = MenuItem(file, QStringLiteral("MenuFileNew"), tr("&Neu"), nullptr);
    MenuItem(fileNew, QStringLiteral("MenuFileNewProject"), QString(), "ActionFileNewProject");
    // The entry shows its own caption, so keep it when the action changes.
    TMenuItem* unit = MenuItem(fileNew, QStringLiteral("Unit1"), QString(), "ActionFileNewUnit");
    // Any change of the action would reset the entry's text, so the entry's own caption is set
    // again after each change.
    connect(unit->Action(), &QAction::changed, unit, [unit] { unit->setText(tr("&Modul")); });
    unit->setText(tr("&Modul"));
    MenuItem(fileNew, QString(), QString(), nullptr);
    MenuItem(fileNew, QStringLiteral("NeueCDatei1"), QString(), "ActionFileNewCppFile");
    MenuItem(fileNew, QStringLiteral("NeueHeaderDatei1"), QString(), "ActionFileNewHeaderFile");
    TMenuItem* open = MenuItem(file, QStringLiteral("MenuFileOpen"), QString(), "ActionFileOpen");
    // The menu entry shows its caption without the action's ellipsis, kept the same way as the
    // unit entry.
    connect(open->Action(), &QAction::changed, open, [open] { open->setText(tr("Ö&ffnen")); });
    open->setText(tr("Ö&ffnen"));
    MenuItem(file, QStringLiteral("MenuFileOpenProject"), QString(), "ActionFileOpenProject");
    m_recentMenu = MenuItem(file, QStringLiteral("MenuFileReopen"), tr("&Zuletzt geöffnet"), nullptr);
    // The submenu is made now so UpdateRecentMenu can fill it; it stays disabled until the list
    // has entries.
    m_recentMenu->SubMenu(true);
    m_recentMenu->setEnabled(false);
    MenuItem(file, QString(), QString(), nullptr);
    MenuItem(file, QStringLiteral("MenuFileSaveFile"), QString(), "ActionFileSave");
    MenuItem(file, QStringLiteral("MenuFileSaveFileAs"), QString(), "ActionFileSaveAs");
    MenuItem(file, QStringLiteral("MenuFileSaveProjectAs"), QString(), "ActionFileSaveProjectAs");
    MenuItem(file, QStringLiteral("MenuFileSaveAll"), QString(), "ActionFileSaveAll");
    MenuItem(file, QString(), QString(), nullptr);
    MenuItem(file, QStringLiteral("MenuFileClose"), QString(), "ActionFileClose");
    MenuItem(file, QStringLiteral("MenuFileCloseAll"), QString(), "ActionFileCloseAll");
    MenuItem(file, QString(), QString(), nullptr);
    MenuItem(file, QStringLiteral("MenuFileQuit"), QString(), "ActionFileQuit");

    TMenuItem* edit = MenuItem(nullptr, QStringLiteral("MenuEdit"), tr("&Bearbeiten"), nullptr);
    MenuItem(edit, QStringLiteral("MenuEditUndo"), QString(), "ActionEditUndo");
    MenuItem(edit, QStringLiteral("MenuEditRedo"), QString(), "ActionEditRedo");
    MenuItem(edit, QString(), QString(), nullptr);
    MenuItem(edit, QStringLiteral("MenuEditCut"), QString(), "ActionEditCut");
    MenuItem(edit, QStringLiteral("MenuEditCopy"), QString(), "ActionEditCopy");
    MenuItem(edit, QStringLiteral("MenuEditPaste"), QString(), "ActionEditPaste");
    MenuItem(edit, QStringLiteral("Allesmarkieren1"), QString(), "ActionEditSelectAll");
    MenuItem(edit, QString(), QString(), nullptr);
    MenuItem(edit, QStringLiteral("MenuEditFind"), QString(), "ActionEditSearch");
    MenuItem(edit, QStringLiteral("Suchewiederholen1"), QString(), "ActionEditSearchNext");
    MenuItem(edit, QStringLiteral("MenuEditReplace"), QString(), "ActionEditReplace");
    MenuItem(edit, QStringLiteral("MenuEditGoto"), QString(), "ActionEditGoto");
    MenuItem(edit, QString(), QString(), nullptr);
    MenuItem(edit, QStringLiteral("MenuEditReindent"), QString(), "ActionEditReindent");
    MenuItem(edit, QStringLiteral("MenuEditToggleComment"), QString(), "ActionEditToggleComment");

    TMenuItem* view = MenuItem(nullptr, QStringLiteral("MenuView"), tr("&Ansicht"), nullptr);
    MenuItem(view, QStringLiteral("MenuViewWelcomepage"), QString(), "ActionViewShowWelcomePage");
    MenuItem(view, QStringLiteral("MenuViewCompilerMessages"), QString(), "ActionViewCompilerMessages");
    MenuItem(view, QStringLiteral("MenuViewNextMessage"), QString(), "ActionViewNextMessage");
    MenuItem(view, QStringLiteral("MenuViewPreviousMessage"), QString(), "ActionViewPreviousMessage");
    MenuItem(view, QString(), QString(), nullptr);
    MenuItem(view, QStringLiteral("MenuViewProjectManager"), QString(), "ActionViewProjectManager");
    MenuItem(view, QStringLiteral("MenuViewOutline"), QString(), "ActionViewOutline");
    MenuItem(view, QStringLiteral("MenuViewMessages"), QString(), "ActionViewMessages");
    MenuItem(view, QStringLiteral("MenuViewSerialMonitor"), QString(), "ActionViewSerialMonitor");
    MenuItem(view, QString(), QString(), nullptr);
    MenuItem(view, QStringLiteral("MenuViewZoomIn"), QString(), "ActionViewZoomIn");
    MenuItem(view, QStringLiteral("MenuViewZoomOut"), QString(), "ActionViewZoomOut");
    MenuItem(view, QStringLiteral("MenuViewZoomReset"), QString(), "ActionViewZoomReset");

    TMenuItem* project = MenuItem(nullptr, QStringLiteral("MenuProject"), tr("&Projekt"), nullptr);
    MenuItem(project, QStringLiteral("MenuProjectCompileProject"), QString(), "ActionProjectCompileProject");
    MenuItem(project, QStringLiteral("MenuProjectBuildProject"), QString(), "ActionProjectBuildProject");
    MenuItem(project, QString(), QString(), nullptr);
    MenuItem(project, QStringLiteral("MenuProjectOptions"), QString(), "ActionProjectOptions");

    TMenuItem* tools = MenuItem(nullptr, QStringLiteral("MenuTools"), tr("&Tools"), nullptr);
    MenuItem(tools, QStringLiteral("MenuToolsEnvironmentOptions"), QString(), "ActionToolsEnvironmentOptions");

    TMenuItem* help = MenuItem(nullptr, QStringLiteral("MenuHelp"), tr("&Hilfe"), nullptr);
    MenuItem(help, QStringLiteral("MenuHelpContents"), QString(), "ActionHelpContents");
    MenuItem(help, QString(), QString(), nullptr);
    MenuItem(help, QStringLiteral("MenuHelpAbout"), QString(), "ActionHelpAbout");
}

void TFormMain::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    // Four panels of fixed width; panel 2 is centred and shows the personality status text that
    // FormCreate connects.
    const int widths[] = {300, 50, 120, 50};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(bar);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFixedWidth(widths[i]);
        if (i == 2)
            label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::StyledPanel);
        bar->addWidget(label); // hints temporarily cover the panels
        m_statusPanels << label;
    }
}

void TFormMain::BuildToolBars()
{
    // Tool bars are made after the personalities installed their UIs, in FormCreate.
    IMenuServices* ms = m_menuServices;
    const struct {
        const char* bar;
        const char* button;
        const char* action; // none: separator
    } buttons[] = {
        {"ToolBarFile", "ToolBarButtonFileNewUnit", "ActionFileNewUnit"},
        {"ToolBarFile", "ToolBarButtonFileOpen", "ActionFileOpen"},
        {"ToolBarFile", "ToolBarButtonFileSave", "ActionFileSave"},
        {"ToolBarFile", "TollBarButtonFileDivider1", nullptr},
        {"ToolBarFile", "ToolBarButtonFileSaveAll", "ActionFileSaveAll"},
        {"ToolBarFile", "ToolBarButtonFileOpenProject", "ActionFileOpenProject"},
        {"ToolBarFile", "ToolBarButtonFileDivider2", nullptr},
        {"ToolBarFile", "ToolBarButtonFileClose", "ActionFileClose"},
        {"ToolBarEdit", "ToolBarButtonEditUndo", "ActionEditUndo"},
        {"ToolBarEdit", "ToolBarButtonEditCut", "ActionEditCut"},
        {"ToolBarEdit", "ToolBarButtonEditCopy", "ActionEditCopy"},
        {"ToolBarEdit", "ToolBarButtonEditPaste", "ActionEditPaste"},
        {"ToolBarEdit", "ToolBarButtonEditDivider1", nullptr},
        {"ToolBarEdit", "ToolBarButtonEditSearch", "ActionEditSearch"},
        {"ToolBarCompile", "ToolBarButtonCompileCompileProject", "ActionProjectCompileProject"},
        {"ToolBarCompile", "ToolBarButtonCompileBuildProject", "ActionProjectBuildProject"},
    };
    // Each bar is placed after the named one; the first has none.
    ms->AddToolBar(QStringLiteral("ToolBarFile"), tr("Datei"), false, QString());
    ms->AddToolBar(QStringLiteral("ToolBarEdit"), tr("Bearbeiten"), false, QStringLiteral("ToolBarFile"));
    ms->AddToolBar(QStringLiteral("ToolBarCompile"), tr("Kompilierung"), false, QStringLiteral("ToolBarEdit"));
    // An entry without an action becomes a separator.
    for (const auto& b : buttons)
        ms->AddToolButton(QLatin1String(b.bar), QLatin1String(b.button), false, QString(), b.action == nullptr,
                          b.action ? Action(QLatin1String(b.action)) : nullptr);
}

// Side 1 to 4 maps to top, bottom, left and right; any other value docks nothing and returns null.
QDockWidget* TFormMain::AutoHardDock(QWidget* form, int side, bool closeButton)
{
    Qt::DockWidgetArea area;
    switch (side) {
    case 1: area = Qt::TopDockWidgetArea; break;
    case 2: area = Qt::BottomDockWidgetArea; break;
    case 3: area = Qt::LeftDockWidgetArea; break;
    case 4: area = Qt::RightDockWidgetArea; break;
    default: return nullptr;
    }
    // A form already in a dock from an earlier call keeps that dock.
    auto* dock = form->parentWidget() ? qobject_cast<QDockWidget*>(form->parentWidget()) : nullptr;
    const bool created = !dock;
    if (created) {
        dock = new QDockWidget(form->windowTitle(), this);
        // Unique names: the saved window state finds each dock by its name.
        QString name = QStringLiteral("Dock") + form->objectName();
        // For a form named "FormMessages" the first dock is "DockFormMessages", the next
        // "DockFormMessages2", then "DockFormMessages3".
        for (int n = 2; findChild<QDockWidget*>(name, Qt::FindDirectChildrenOnly); ++n)
            name = QStringLiteral("Dock%1%2").arg(form->objectName()).arg(n);
        dock->setObjectName(name);
        QDockWidget::DockWidgetFeatures features = QDockWidget::DockWidgetMovable;
        if (closeButton)
            features |= QDockWidget::DockWidgetClosable;
        dock->setFeatures(features);
        dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
        dock->setWidget(form);
        // The dock's title follows the form's title from now on.
        connect(form, &QWidget::windowTitleChanged, dock, &QDockWidget::setWindowTitle);
    }
    // A dock made after the window state was restored takes its place
    // and size from that state.
    if (!created || !restoreDockWidget(dock))
        addDockWidget(area, dock);
    // A dock on the bottom joins a matching message window there as a tab.
    ShareBottom(dock);
    dock->show();
    form->show();
    // Raising after showing brings the dock's tab to the front.
    dock->raise();
    return dock;
}

void TFormMain::ShareBottom(QDockWidget* dock)
{
    // Message windows of several lists share the bottom as tabs: one panel
    // at full width, the one shown last in front.
    if (dockWidgetArea(dock) != Qt::BottomDockWidgetArea || dock->isFloating() || !dock->widget())
        return;
    // Docks already tabbed with this one, so they are not tabbed a second time.
    const QList<QDockWidget*> tabs = tabifiedDockWidgets(dock);
    // The first visible, docked bottom dock whose widget has the same object name is the partner;
    // only one is joined.
    for (QDockWidget* other : findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (other != dock && other->isVisible() && !other->isFloating() && other->widget()
            && other->widget()->objectName() == dock->widget()->objectName()
            && dockWidgetArea(other) == Qt::BottomDockWidgetArea) {
            if (!tabs.contains(other))
                tabifyDockWidget(other, dock);
            return;
        }
}

QStatusBar* TFormMain::GetStatusBar()
{
    return statusBar();
}

void TFormMain::ShowStatusText(const QString& text, int timeoutMs)
{
    // Empty text clears the message instead of showing an empty one; a timeout of 0 keeps it until
    // replaced.
    if (text.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(text, timeoutMs);
}

void TFormMain::ScheduleActionUpdate()
{
    // Any number of calls before the event loop runs lead to one UpdateActions.
    if (m_updatePending)
        return;
    m_updatePending = true;
    // A zero timer runs after the current events; with this as context it never runs after the
    // window is gone.
    QTimer::singleShot(0, this, [this] {
        m_updatePending = false;
        UpdateActions();
    });
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    // Any widget shown, dialogs included, can change what is enabled.
    case QEvent::Show:
        // No dialog shows a cut-off title ("Neues Pr… t anlegen").
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow())
            FitWindowTitle(dialog);
        ScheduleActionUpdate();
        break;
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::FocusIn:
        ScheduleActionUpdate();
        break;
    default:
        break;
    }
    // The filter only watches: events always go on to their targets.
    return QMainWindow::eventFilter(watched, event);
}

void TFormMain::UpdateActions()
{
    for (QAction* action : m_actionList->Actions()) {
        // Hidden actions are forced invisible and disabled on every update, whatever their rule
        // says.
        if (m_menuServices->IsActionHidden(action->objectName())) {
            action->setVisible(false);
            action->setEnabled(false);
            continue;
        }
        // The rule's result sets the enabled state; actions without a rule keep theirs.
        const std::function<bool()> rule = m_enabledRules.value(action);
        if (rule)
            action->setEnabled(rule());
    }
    // The personalities' own actions.
    m_menuServices->RunActionUpdateHandlers();
    UpdateWindowTitle();
}

QList<TFormMessages*> TFormMain::MessageForms() const
{
    // Each lives in a dock of the window or, before it was first shown, in
    // the window itself: a look at the window's own children is enough
    // (the pages' widgets are many, and this runs at every action update).
    QList<TFormMessages*> forms;
    // Only the window's direct children and the widgets of its docks are looked at.
    for (QObject* child : children()) {
        if (auto* form = qobject_cast<TFormMessages*>(child))
            forms << form;
        else if (auto* dock = qobject_cast<QDockWidget*>(child))
            if (auto* docked = qobject_cast<TFormMessages*>(dock->widget()))
                forms << docked;
    }
    return forms;
}

TFormMessages* TFormMain::MessagesWindow() const
{
    // The list of the last run is the one shown last.
    TFormMessages* shown = nullptr;
    // In child order, the last visible form is the one shown last.
    for (TFormMessages* form : MessageForms())
        if (form->isVisible())
            shown = form;
    return shown;
}

void TFormMain::OrderNewProjectItems()
{
    // The welcome page's order: the boards, then the bricks.
    static const char* const tags[] = {"vizo", "Gb", "Gb2", "Gb3", "Nqc", "Nxc"};
    // The hidden project entry is the anchor; the personalities' project entries are put after it.
    TMenuItem* anchor = m_mainMenu->FindItem(QStringLiteral("MenuFileNewProject"));
    TMenuItem* parent = anchor ? anchor->ParentItem() : nullptr;
    // Without the anchor or its submenu nothing is moved.
    if (!parent)
        return;
    QMenu* menu = parent->SubMenu(true);
    QAction* previous = anchor;
    // Each entry found goes right after the one placed before it, so the found entries end in tag
    // order; tags without an entry are skipped.
    for (const char* tag : tags) {
        TMenuItem* item = m_mainMenu->FindItem(QStringLiteral("MenuFileNew%1Project").arg(QLatin1String(tag)));
        if (!item || item->ParentItem() != parent)
            continue;
        menu->removeAction(item);
        // The item is removed first, so the index of previous is counted without it.
        parent->Insert(int(menu->actions().indexOf(previous)) + 1, item);
        previous = item;
    }
}

TFormMessages* TFormMain::LastMessagesWindow() const
{
    // A list whose window was closed still counts: the key brings it back.
    if (TFormMessages* shown = MessagesWindow())
        return shown;
    // Otherwise the last form in child order that still holds a list.
    TFormMessages* last = nullptr;
    for (TFormMessages* form : MessageForms())
        if (form->MessageList())
            last = form;
    return last;
}

void TFormMain::FocusMessages()
{
    TFormMessages* form = LastMessagesWindow();
    if (!form)
        return;
    ShowToolWindow(form);
    QTreeWidget* tree = form->MsgTreeView();
    // The first row is selected if none is, so the keys act on something at once.
    if (!tree->currentItem() && tree->topLevelItemCount() > 0)
        tree->setCurrentItem(tree->topLevelItem(0));
    tree->setFocus(Qt::ShortcutFocusReason);
}

namespace {

// The rate the monitor last used with a personality, in its options.
const QString SerialMonitorBaudKey = QStringLiteral("SerialMonitorBaud");
// The lines the monitor's view keeps, in the program's options.
const QString SerialMonitorLinesKey = QStringLiteral("SerialMonitor.Lines");

// Fills the monitor's static host with callbacks; each looks up the active personality when
// called, so they follow personality changes.
void WireSerialMonitor()
{
    // The active personality, if there is one.
    auto active = []() -> TPersonality* { return HasActivePersonality() ? ActivePersonality() : nullptr; };
    TSerialMonitorHost& host = TFormSerialMonitor::Host();
    host.Ports = [] {
        QStringList ports;
        // Every serial device found gives its path, in the order listed.
        for (const TSerialDevice& device : SerialDevices())
            ports << device.Path;
        return ports;
    };
    host.ConfiguredPort = [active] {
        TPersonality* p = active();
        // The port set in the personality's options, or "" without a personality.
        return p ? p->Options().ReadString(AvrKeys::Port, QString()) : QString();
    };
    host.Baud = [active] {
        TPersonality* p = active();
        // 0 when the rate was never stored or no personality is active.
        return p ? p->Options().ReadInteger(SerialMonitorBaudKey, 0) : 0;
    };
    // Without an active personality the rate is not stored.
    host.RememberBaud = [active](int baud) {
        if (TPersonality* p = active())
            p->Options().SetValue(SerialMonitorBaudKey, baud);
    };
    host.Lines = [] {
        IIDEServices* s = IDEServices();
        // 0 when no IDE services exist or no count was stored.
        return s ? s->GetIDEOptions().ReadInteger(SerialMonitorLinesKey, 0) : 0;
    };
    host.RememberLines = [](int lines) {
        if (IIDEServices* s = IDEServices())
            s->GetIDEOptions().SetValue(SerialMonitorLinesKey, lines);
    };
}

} // namespace

TFormSerialMonitor* TFormMain::SerialMonitor() const
{
    return m_serialMonitor;
}

void TFormMain::WireVirtualBoard()
{
    TVirtualBoardHost& host = TFormVirtualBoard::Host();
    // The board is docked on the right, with a close button.
    host.Show = [this](QWidget* form) { AutoHardDock(form, 4, true); };
    // The monitor is shown first, so m_serialMonitor exists before the source is attached.
    host.AttachSerial = [this](IByteSource* source) {
        ShowSerialMonitor();
        m_serialMonitor->Attach(source);
    };
}

void TFormMain::ShowSerialMonitor()
{
    // Made once; the host is wired before the first monitor is created.
    if (!m_serialMonitor) {
        WireSerialMonitor();
        m_serialMonitor = new TFormSerialMonitor(this);
    }
    // Docked at the bottom each time, and the send line gets focus.
    AutoHardDock(m_serialMonitor, 2, true);
    m_serialMonitor->SendLine()->setFocus(Qt::ShortcutFocusReason);
}

void TFormMain::FocusOutline()
{
    if (!m_codeExplorer)
        return;
    ShowToolWindow(m_codeExplorer);
    // The outline is refreshed for the active file page when it has an editor frame with a
    // controller.
    if (auto* page = dynamic_cast<TFilePage*>(m_pageManager ? m_pageManager->GetActivePage() : nullptr);
        page && page->HasFrame())
        if (TCompletionController* c = TCompletionController::Of(page->Frame()))
            c->RefreshOutline();
    m_codeExplorer->TreeView()->setFocus(Qt::ShortcutFocusReason);
}

// Installs global hooks that capture this window; UnwireCompletion clears them. m_codeExplorer and
// m_pageManager must exist, as FormCreate makes them first.
void TFormMain::WireCompletion()
{
    // Every editor frame made from now on gets a completion controller.
    TFrameEditor::Created() = [](TFrameEditor* frame) { new TCompletionController(frame); };
    // A page without a personality gets no completion source.
    TCompletionController::SourceFinder() = [](TFrameEditor* frame) -> std::shared_ptr<ICompletionSource> {
        TPersonality* p = PersonalityOfPage(frame->Page());
        return p ? p->CompletionSource(frame->Page()) : nullptr;
    };
    TCompletionController::LocationOpener() = [this](const TSourceLocation& where) {
        if (!m_pageManager)
            return;
        // Opens the file, or finds it already open, then activates its page.
        const IntfRef<IFilePage> opened = m_pageManager->OpenFile(where.File);
        auto* page = opened ? dynamic_cast<TFilePage*>(opened->GetInstance()) : nullptr;
        if (!page)
            return;
        m_pageManager->SetActivePage(page);
        // The column counts bytes; the page counts characters.
        const QStringList lines = page->GetLines();
        // Line "grün x" with byte column 6 takes the bytes "grün " (2+2+1+1), which are 5
        // characters, so the caret goes to column 5; a line past the end reads as "" and gives 0.
        const int column = QString::fromUtf8(lines.value(where.Line).toUtf8().left(where.Column)).size();
        page->SetCaretPosition(QPoint(column, where.Line));
        // The caret is scrolled into view before the editor takes focus.
        if (page->HasFrame())
            page->Frame()->Editor()->SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
        if (page->HasFrame())
            page->Frame()->FocusEditor();
    };
    TCompletionController::OutlineReceiver() = [this](TFrameEditor* frame, const QList<TOutlineSymbol>& symbols) {
        auto* page = dynamic_cast<TFilePage*>(m_pageManager ? m_pageManager->GetActivePage() : nullptr);
        // Symbols count only for the frame of the active page; results from any other frame are
        // dropped.
        if (m_codeExplorer && page && page->HasFrame() && page->Frame() == frame)
            m_codeExplorer->SetSymbols(frame->GetFileName(), symbols);
    };
    m_codeExplorer->OnJump = [this](int line) {
        auto* page = dynamic_cast<TFilePage*>(m_pageManager ? m_pageManager->GetActivePage() : nullptr);
        if (!page || !page->HasFrame())
            return;
        // The jump puts the caret at column 0 of the symbol's line.
        page->Frame()->SetCaret(0, line);
        page->Frame()->FocusEditor();
    };
    // On a page switch the outline is refreshed, or cleared for a page without a controller.
    m_pageManager->ActivePageChanged = [this](ITabPage* active) {
        auto* page = dynamic_cast<TFilePage*>(active);
        TCompletionController* c = page && page->HasFrame() ? TCompletionController::Of(page->Frame()) : nullptr;
        if (c)
            c->RefreshOutline();
        else if (m_codeExplorer)
            m_codeExplorer->ClearTree();
    };
}

void TFormMain::UnwireCompletion()
{
    // The completion's hooks lead into this window.
    TFrameEditor::Created() = nullptr;
    TCompletionController::SourceFinder() = nullptr;
    TCompletionController::LocationOpener() = nullptr;
    TCompletionController::OutlineReceiver() = nullptr;
}

void TFormMain::FocusProjectManager()
{
    if (!m_projectMan)
        return;
    ShowToolWindow(m_projectMan);
    QTreeWidget* tree = m_projectMan->TreeView();
    if (!tree->currentItem() && tree->topLevelItemCount() > 0)
        tree->setCurrentItem(tree->topLevelItem(0));
    tree->setFocus(Qt::ShortcutFocusReason);
}

// Step 0 resets to 0; any other step is added and clamped. At MaxZoom, +1 leaves the value
// unchanged.
void TFormMain::Zoom(int step)
{
    IIDEServices* services = IDEServices();
    if (!services)
        return;
    TOptionList& options = services->GetIDEOptions();
    const int now = options.ReadInteger(EditorKeys::Zoom, 0);
    const int next = step == 0 ? 0 : qBound(TEditorSettings::MinZoom, now + step, TEditorSettings::MaxZoom);
    // The option is written only when it changes or is not stored yet.
    if (next != now || !options.Find(EditorKeys::Zoom))
        options.SetValue(EditorKeys::Zoom, next);
    // Every editor already made takes the new zoom.
    UpdateEditorOptions();
}

void TFormMain::GoToMessage(int step)
{
    if (TFormMessages* form = MessagesWindow())
        form->GoToMessage(step);
}

void TFormMain::UpdateWindowTitle()
{
    // "Klasse7b – roboter.nqc – Veltora": what is open, most general first.
    QStringList parts;
    TProjectGroup* group = ProjectGroup();
    // The group's name appears only for a group that is open, stored and named.
    if (group && group->Opened() && group->Persistent() && !group->Name().isEmpty())
        parts << group->Name();
    if (ITabPage* page = m_pageManager ? m_pageManager->GetActivePage() : nullptr)
        parts << page->GetCaption();
    parts << QStringLiteral("Veltora");
    const QString title = parts.join(QStringLiteral(" \u2013 "));
    // Set only on change, since this runs at every action update.
    if (windowTitle() != title)
        setWindowTitle(title);
}

// ------------------------------------------------------------ start and stop

void TFormMain::FormCreate(TIDEOptions* options)
{
    // Runs once, after construction: options, page manager, personalities, tool bars and docks, in
    // that order.
    IIDEServices* services = IDEServices();
    if (options && services) {
        // Options are read before anything below consults them.
        ReadIDEOptions(*options, services->GetSettingsDir());
        m_options = options;
        const QString settingsDir = services->GetSettingsDir();
        // Saving is delayed: each change restarts a single-shot timer, and the options are written
        // once no change came for SaveOptionsDelayMs.
        m_saveOptions = new QTimer(this);
        m_saveOptions->setSingleShot(true);
        m_saveOptions->setInterval(SaveOptionsDelayMs);
        // The settings folder is captured by value for the delayed write.
        connect(m_saveOptions, &QTimer::timeout, this, [options, settingsDir] { WriteIDEOptions(*options, settingsDir); });
        // Registered with this window as key; FormDestroy removes it with the same key.
        options->NotifyList()->Add(
            TNotifyEvent(static_cast<const void*>(this), [this](TNonIntfObject*) { m_saveOptions->start(); }), this);
    }

    // Help pages open in a page of the program; without one, the system shows them.
    SetHelpDocumentOpener(OpenHelpDocument);
    // The extra reference taken here is given back in ReleasePageManager.
    m_pageManager = new TPageManager(m_panelPages, statusBar());
    m_pageManager->AddRef();
    m_flows.SetPageManager(m_pageManager);
    // StartRecovery may run before or after this; either order leaves the watcher with the
    // manager.
    if (m_recovery)
        m_recovery->SetPageManager(m_pageManager);
    // Each close asks through the flows, starting with no earlier answer.
    m_pageManager->QueryCloseFilePage = [this](TFilePage* page) {
        TCloseAnswer answer = TCloseAnswer::None;
        return QueryCloseFilePage(page, answer);
    };
    // A project whose options changed has its open file checked again.
    TProject::SetRecheckActivePageHandler([this](IProject* project) {
        TFilePage* page = ActiveFilePage();
        IIDEServices* s = IDEServices();
        // Rechecked only when the active page's file belongs to the changed project.
        if (page && page->GetFile() && page->GetFile()->Project().get() == project && s && s->GetParserServices())
            s->GetParserServices()->CheckPage(page, false);
    });

    // Message windows are made as children of this window, where MessageForms finds them.
    if (auto* ms = dynamic_cast<TMessageServices*>(MessageServices()))
        ms->SetWindowFactory([this]() -> IMessageWindow* { return new TFormMessages(this, this); });
    if (auto* s = dynamic_cast<TIDEServices*>(services)) {
        // Panel 2 follows the personality status text, starting with the current text.
        connect(s, &TIDEServices::PersonalityStatusTextChanged, StatusPanel(2), &QLabel::setText);
        StatusPanel(2)->setText(s->PersonalityStatusText());
    }

    // Menu changes by personalities are bracketed in one update; each step is guarded, so one
    // failing does not stop the rest.
    m_menuServices->BeginUpdate();
    Guarded([] { InstallPersonalityUIs(); });
    if (services)
        Guarded([&] { LoadPersonalitySettings(services->GetSettingsDir()); });
    Guarded([this] { BuildToolBars(); });
    // After the personalities added their project entries.
    OrderNewProjectItems();
    m_menuServices->EndUpdate();

    // The project manager docks on the right without a close button.
    m_projectMan = new TFormProjectMan(ProjectGroup(), this);
    QDockWidget* projectDock = AutoHardDock(m_projectMan, 4, false);
    // The outline shares the project manager's place, as a tab behind it.
    m_codeExplorer = new TFormCodeExplorer(this);
    QDockWidget* outlineDock = AutoHardDock(m_codeExplorer, 4, true);
    // Tabbed only when both landed in the same area and a restored state did not already tab the
    // project dock.
    if (projectDock && outlineDock && dockWidgetArea(outlineDock) == dockWidgetArea(projectDock)
        && tabifiedDockWidgets(projectDock).isEmpty())
        tabifyDockWidget(projectDock, outlineDock);
    // The project manager stays in front of the outline.
    if (projectDock)
        projectDock->raise();
    WireCompletion();
    UpdateRecentMenu();
    UpdateActions();
}

void TFormMain::FormShow(const QStringList& arguments)
{
    // Runs once; later calls do nothing.
    if (m_shown)
        return;
    m_shown = true;
    // Before the command line: a file named there and restored too is
    // found open and stays in its restored page.
    // What the last close left, unless files are named: a start with
    // files is about those files.
    bool namesFiles = false;
    // arguments[0] is the program; any other nonempty argument but "--" counts as a file. {"prog",
    // "--"} names none, {"prog", "a.cc"} names one.
    for (int i = 1; i < arguments.size(); ++i)
        namesFiles = namesFiles || (!arguments.at(i).isEmpty() && arguments.at(i) != QLatin1String("--"));
    IIDEServices* services = IDEServices();
    // The session is restored only without files named and when the option allows it.
    if (!namesFiles && services && OpensLastSession())
        Guarded([&] { m_flows.RestoreSession(ReadSession(SessionFileName(services->GetSettingsDir()))); });
    // After the session: a recovered file already open gets its text in
    // that page.
    if (m_recovery)
        Guarded([this] { m_recovery->OfferRecovery(); });
    // The command line comes after session and recovery.
    Guarded([&] { HandleParameters(arguments); });
    // Queued, so the welcome page comes after the pages opened here.
    PostShowWelcomePage();
}

bool TFormMain::OpensLastSession() const
{
    IIDEServices* services = IDEServices();
    // Missing option counts as true.
    return services && services->GetIDEOptions().ReadBool(GeneralKeys::OpenLastGroup, true);
}

bool TFormMain::RestoreWindowLayout()
{
    IIDEServices* services = IDEServices();
    // Without services, or with session restoring off, the window keeps its default layout.
    if (!services || !OpensLastSession())
        return false;
    const TSession session = ReadSession(SessionFileName(services->GetSettingsDir()));
    // True only when geometry was stored and restored; the dock state then follows.
    if (session.Geometry.isEmpty() || !restoreGeometry(session.Geometry))
        return false;
    if (!session.DockState.isEmpty())
        restoreState(session.DockState);
    return true;
}

// Taken by value, so the window's geometry and dock state are filled in on a copy.
void TFormMain::WriteSession(TSession session)
{
    IIDEServices* services = IDEServices();
    if (!services)
        return;
    session.Geometry = saveGeometry();
    session.DockState = saveState();
    ::WriteSession(session, SessionFileName(services->GetSettingsDir()));
}

namespace {

// Self-pipe: the signal handler writes, the event loop reads; both ends stay -1 until created.
int g_endSignalPipe[2] = {-1, -1};

// Only write() is called here, which may be used in a signal handler; the signal number goes in as
// one byte, and a failed write is ignored.
void OnEndSignal(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_endSignalPipe[1], &byte, 1);
}

} // namespace

void TFormMain::EndOnSignals()
{
    // The pipe is made once; if making it fails no handler is installed and the signals keep their
    // default action.
    if (g_endSignalPipe[0] < 0 && ::pipe2(g_endSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_endSignalPipe[0], QSocketNotifier::Read, this);
    // Reads until the non-blocking pipe is empty, since several signals may have arrived.
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte;
        while (::read(g_endSignalPipe[0], &byte, 1) > 0) {
        }
        // The session is captured while the pages are still open.
        const TSession session = m_flows.CaptureSession();
        Guarded([&] { WriteSession(session); });
        SetApplicationShuttingDown(true);
        // Not quit(): that closes the windows first, with the close's questions.
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    // SA_RESETHAND makes the handler run once: a second such signal takes its default action.
    // SA_RESTART resumes system calls the signal interrupted.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

void TFormMain::StartRecovery(const QString& root)
{
    // Only one watcher per window.
    if (m_recovery)
        return;
    // The watcher is a child of the window and begins its session in its constructor; the page
    // manager may still be null here and comes in FormCreate.
    m_recovery = new TRecoveryWatcher(std::make_unique<TRecoveryStore>(root), this);
    m_recovery->setObjectName(QStringLiteral("RecoveryWatcher"));
    m_recovery->SetPageManager(m_pageManager);
    // The flows report saved or dropped pages, whose copies then go at once.
    m_flows.OnPageSettled = [this](IFilePage* page) {
        if (m_recovery)
            m_recovery->PageSettled(page);
    };
}

void TFormMain::PostExecuteAction(QAction* action)
{
    // Queued: the action runs after the current event; a deleted action is not triggered.
    QPointer<QAction> target(action);
    QMetaObject::invokeMethod(this, [target] {
        if (target)
            target->trigger();
    }, Qt::QueuedConnection);
}

void TFormMain::PostFreeObject(QObject* object)
{
    // Deleted later by the event loop, never at once; null is ignored.
    if (object)
        object->deleteLater();
}

void TFormMain::PostShowWelcomePage()
{
    QMetaObject::invokeMethod(this, [this] {
        Guarded([this] {
            // Files named on the command line stay in front of it.
            ITabPage* front = m_pageManager ? m_pageManager->GetActivePage() : nullptr;
            // Adding the welcome page may bring it to the front; the page in front before is put
            // back.
            ShowWelcomePage();
            if (front)
                m_pageManager->SetActivePage(front);
        });
    }, Qt::QueuedConnection);
}

void TFormMain::ShowWelcomePage()
{
    if (!m_pageManager)
        return;
    // Adds a new welcome page on each call; the menu rule refuses a second one.
    m_pageManager->AddPage(TWelcomePage::Create(m_pageManager));
    ScheduleActionUpdate();
}

void TFormMain::HandleParameters(const QStringList& arguments)
{
    m_flows.HandleParameters(arguments);
}

void TFormMain::FormDestroy(TIDEOptions* options)
{
    // A start from now on opens a window of its own.
    m_oneInstance->SetActive(false);
    // Help documents are no longer opened in pages of this window.
    SetHelpDocumentOpener(nullptr);
    // Finish reads the pages, so it runs before the page manager is released.
    if (m_recovery)
        Guarded([this] { m_recovery->Finish(); });
    // Pages go first, then the personalities are deactivated.
    Guarded([this] {
        ReleasePageManager();
        DeactivatePersonalities();
    });
    // The hooks lead into this window and are cleared before it goes.
    UnwireCompletion();
    IIDEServices* services = IDEServices();
    if (services) {
        // The listener goes and the delay timer stops before the final write, so no delayed write
        // follows this one.
        Guarded([&] { SavePersonalitySettings(services->GetSettingsDir()); });
        if (m_options)
            m_options->NotifyList()->Remove(TNotifyEvent(static_cast<const void*>(this), {}), this);
        if (m_saveOptions)
            m_saveOptions->stop();
        if (options)
            WriteIDEOptions(*options, services->GetSettingsDir());
    }
}

void TFormMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Each time the window becomes active the page manager checks its files.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_pageManager)
        m_pageManager->CheckFiles();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // Stays false when CloseAll throws, so the close is then refused.
    bool ok = false;
    // Taken before the pages close: what the next start reopens.
    const TSession session = m_flows.CaptureSession();
    // The user may decline a close; the window then stays and no session is written.
    Guarded([&] { ok = CloseAll(); });
    if (ok) {
        Guarded([&] { WriteSession(session); });
        // Set only after everything closed.
        SetApplicationShuttingDown(true);
        event->accept();
    } else {
        event->ignore();
    }
}

// ------------------------------------------------------------ pages

IPageManager* TFormMain::GetPageManager()
{
    return m_pageManager;
}

TFilePage* TFormMain::ActiveFilePage() const
{
    if (!m_pageManager)
        return nullptr;
    // Null for any active page that is not a file page.
    return dynamic_cast<TFilePage*>(m_pageManager->GetActivePage());
}

QList<TFilePage*> TFormMain::FilePages() const
{
    QList<TFilePage*> pages;
    if (m_pageManager)
        for (int i = 0; i < m_pageManager->GetPageCount(); ++i)
            if (auto* page = dynamic_cast<TFilePage*>(m_pageManager->GetPage(i)))
                pages << page;
    return pages;
}

ITextEditor* TFormMain::FocusedEditor() const
{
    TFilePage* page = ActiveFilePage();
    ITextEditor* editor = page ? page->GetEditor() : nullptr;
    // Null unless the active page's editor has focus.
    return editor && editor->IsFocused() ? editor : nullptr;
}

IntfRef<IProject> TFormMain::ActiveProject() const
{
    // Null without a group or without an active project in it.
    return ProjectGroup() ? ProjectGroup()->ActiveProject() : IntfRef<IProject>();
}

void TFormMain::NewUnsavedFile(const QString& ext)
{
    // With an active project the file goes into the project instead.
    if (ActiveProject()) {
        NewProjectFile(ext);
        return;
    }
    // One counter for both paths, so names never repeat in a run: File1.cc, then File2.h.
    if (m_pageManager)
        m_pageManager->NewFile(QStringLiteral("File%1%2").arg(++g_newFileCounter).arg(ext));
}

IntfRef<IFilePage> TFormMain::NewProjectFile(const QString& extWithDot)
{
    const IntfRef<IProject> project = ActiveProject();
    if (!project || !m_pageManager)
        return {};
    IntfRef<IFile> file;
    // Names the project already has are skipped: with File3.cc present the counter moves on to
    // File4.cc.
    for (;;) {
        const QString name = QStringLiteral("File%1%2").arg(++g_newFileCounter).arg(extWithDot);
        if (!project->FindFile(name)) {
            file = project->AddFile(name);
            break;
        }
    }
    // The new project file is opened in a page.
    return m_pageManager->OpenProjectFile(file.get());
}

void TFormMain::PrepareFileDialog(QString& filter, QString& defaultExt) const
{
    m_flows.PrepareFileDialog(filter, defaultExt);
}

void TFormMain::OpenFiles()
{
    m_flows.OpenFiles();
}

bool TFormMain::SaveActiveFile(bool saveAs)
{
    return m_flows.SaveActiveFile(saveAs);
}

bool TFormMain::SaveFilePage(TFilePage* page, bool saveAs)
{
    return m_flows.SaveFilePage(page, saveAs);
}

bool TFormMain::SaveAll()
{
    return m_flows.SaveAll();
}

bool TFormMain::SaveProjectFiles()
{
    return m_flows.SaveProjectFiles();
}

bool TFormMain::SaveProjectGroup(bool saveAs)
{
    return m_flows.SaveProjectGroup(saveAs);
}

bool TFormMain::OpenProjectGroup(const QString& fileName)
{
    return m_flows.OpenProjectGroup(fileName);
}

bool TFormMain::QueryCloseFilePage(TFilePage* page, TCloseAnswer& answer)
{
    return m_flows.QueryCloseFilePage(page, answer);
}

bool TFormMain::QuerySaveFilePage(TFilePage* page, TCloseAnswer& answer)
{
    return m_flows.QuerySaveFilePage(page, answer);
}

bool TFormMain::QueryGroupPages()
{
    return m_flows.QueryGroupPages();
}

bool TFormMain::CloseAll()
{
    // When the flows refuse, nothing else changes.
    if (!m_flows.CloseAll())
        return false;
    // With nothing open no personality is active: its tool bar and status
    // text go too. (Closing the group alone keeps it, for the next project.)
    if (!ProjectGroup() || !ProjectGroup()->Opened())
        Guarded([] { SetActivePersonality(nullptr); });
    // The personality is cleared only with no group open.
    return true;
}

bool TFormMain::CloseProjectGroup()
{
    return m_flows.CloseProjectGroup();
}

bool TFormMain::ShowNewProjectDialog(QString& name)
{
    return TNewProjectDlgForm::Execute(name, this);
}

bool TFormMain::ShowNewProjectDialog(TNewProjectRequest& request)
{
    return TNewProjectDlgForm::Execute(request, this);
}

// Only editors already made are updated.
void TFormMain::UpdateEditorOptions()
{
    // A page not shown yet takes the settings when its editor is made.
    for (TFilePage* page : FilePages())
        if (ITextEditor* editor = page->CreatedEditor())
            editor->ApplySettings();
}

// ------------------------------------------------------------ commands

void TFormMain::Compile(bool build)
{
    const IntfRef<IProject> project = ActiveProject();
    // The project's files are saved first; a declined or failed save stops the compile.
    if (!project || !SaveProjectFiles())
        return;
    ActivePersonality()->Compile(project.get(), build);
}

void TFormMain::ShowCompilerMessages()
{
    if (IMessageServices* ms = MessageServices())
        if (const IntfRef<IMessageList> list = ms->FindList(QStringLiteral("CompilerMessages")))
            list->ShowWindow();
}

void TFormMain::EnvironmentOptions()
{
    // Settings are saved only when the dialog was accepted.
    if (!ExecuteTreePages<TFormEnvironmentOptions>(this))
        return;
    if (IIDEServices* s = IDEServices())
        SavePersonalitySettings(s->GetSettingsDir());
}

void TFormMain::DockToolWindow(QWidget* form, int side, bool closeButton)
{
    AutoHardDock(form, side, closeButton);
}

void TFormMain::ShowToolWindow(QWidget* form)
{
    // Only a form already in a dock gets its dock shown and raised.
    auto* dock = qobject_cast<QDockWidget*>(form->parentWidget());
    if (dock) {
        ShareBottom(dock);
        dock->show();
    }
    form->show();
    if (dock)
        dock->raise();
}

// ------------------------------------------------------------ recent files

void TFormMain::OpenFilePage(const QString& fileName)
{
    m_flows.OpenFilePage(fileName);
}

QStringList TFormMain::RecentFiles() const
{
    return m_flows.RecentFiles();
}

void TFormMain::AddRecentFile(const QString& fileName)
{
    m_flows.AddRecentFile(fileName);
}

bool TFormMain::OpensAsGroup(const QString& fileName) const
{
    return m_flows.OpensAsGroup(fileName);
}

void TFormMain::OpenRecentFile(const QString& fileName)
{
    m_flows.OpenRecentFile(fileName);
}

void TFormMain::UpdateRecentMenu()
{
    // Does nothing before CreateMainMenu made the entry.
    if (!m_recentMenu)
        return;
    // An entry may be the one being chosen right now: it goes later.
    for (TMenuItem* item : m_recentMenu->Items()) {
        // Removed from the menu now; the item itself is deleted by the event loop.
        m_recentMenu->SubMenu(true)->removeAction(item);
        item->deleteLater();
    }
    const QStringList files = RecentFiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString file = files.at(i);
        const int n = i + 1;
        // Item 3 reads "&3"; item 12 reads "1&2", so the accelerator is the last digit.
        const QString number = n < 10 ? QStringLiteral("&%1").arg(n) : QStringLiteral("%1&%2").arg(n / 10).arg(n % 10);
        const QString folder = QDir::toNativeSeparators(ExtractFileDir(file));
        // Only the number is an accelerator; a "&" in a name is shown as it is.
        const QString text =
            number + QLatin1Char(' ') + MnemonicSafe(QStringLiteral("%1 (%2)").arg(ExtractFileName(file), folder));
        // Entries are named MenuFileReopen1, MenuFileReopen2, and so on, after their position.
        auto* item = new TMenuItem(QStringLiteral("MenuFileReopen%1").arg(n), this);
        item->setText(text);
        item->setStatusTip(QDir::toNativeSeparators(file));
        // The path is captured by value for this entry alone.
        item->OnClick = [this, file] { Guarded([&] { OpenRecentFile(file); }); };
        m_mainMenu->InsertItem(m_recentMenu, -1, item);
    }
    // The submenu is enabled only when the list has entries.
    m_recentMenu->setEnabled(!files.isEmpty());
}
