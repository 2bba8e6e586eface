#include "Main/FormMain.h"
#include "Core/PageIntf.h"
#include "Core/Prompt.h"

#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QImageReader>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

static void InitIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace {
const int ImageCount = 22;
}

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent), m_images(QSize(16, 16))
{
    InitIconResources();
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(tr("Veltora %1").arg(QLatin1String(VeltoraVersion)));
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    resize(1100, 750);

    for (int i = 0; i < ImageCount; ++i) {
        QImageReader reader(QStringLiteral(":/icons/%1.svg").arg(i, 2, 10, QLatin1Char('0')));
        reader.setScaledSize(m_images.ImageSize());
        QImage image = reader.read();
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
    m_menuServices = new TMenuServices(this, m_mainMenu, m_actionList, &m_images, this);

    m_panelPageClient = new QWidget(this);
    m_panelPageClient->setObjectName(QStringLiteral("PanelPageClient"));
    auto* layout = new QVBoxLayout(m_panelPageClient);
    layout->setContentsMargins(0, 2, 0, 0); // the 2-pixel splitter strip at the top
    setCentralWidget(m_panelPageClient);

    CreateActions();
    CreateMainMenu();
    CreateStatusBar();
    qApp->installEventFilter(this);
}

TFormMain::~TFormMain()
{
    qApp->removeEventFilter(this);
}

QAction* TFormMain::AddAction(const TActionDef& def)
{
    auto* action = new QAction(def.caption, this);
    action->setObjectName(QLatin1String(def.name));
    action->setToolTip(QString(def.hint));
    action->setStatusTip(def.hint);
    action->setShortcuts(def.shortcuts);
    action->setShortcutContext(Qt::WindowShortcut);
    if (def.imageIndex >= 0) {
        action->setIcon(m_menuServices->Icon(def.imageIndex));
        action->setProperty("imageIndex", def.imageIndex);
    }
    m_actionList->Add(action);
    if (def.enabled)
        m_enabledRules.insert(action, def.enabled);
    m_handlers.insert(action, def.execute);
    connect(action, &QAction::triggered, this, [this, action] {
        // Hidden actions are refused.
        if (m_menuServices->IsActionHidden(action->objectName()))
            return;
        if (const std::function<void()> handler = m_handlers.value(action))
            Guarded(handler);
        ScheduleActionUpdate();
    });
    return action;
}

void TFormMain::CreateActions()
{
    const auto always = [] { return true; };
    const auto never = std::function<bool()>();
    Q_UNUSED(never);
    const QList<TActionDef> defs = {
        {"ActionFileNewUnit", tr("&Unit"), tr("Header und Quellcode-Datei erstellen"), {}, 0, [] {}, always},
        {"ActionFileNewProject", tr("&Projekt..."), tr("Neues Projekt erstellen"), {}, 17, [] {}, always},
        {"ActionFileNewCppFile", tr("Neue C++ Datei"), tr("Eine neue C++ Datei erstellen"), {}, -1, [] {}, always},
        {"ActionFileNewHeaderFile", tr("Neue Header Datei"), tr("Eine neue Header-Datei erstellen"), {}, -1, [] {}, always},
        {"ActionFileOpen", tr("Ö&ffnen..."), tr("Dateien öffnen"), {}, 1, [] {}, always},
        {"ActionFileSave", tr("&Speichern"), tr("Aktuelle Datei speichern"), {QKeySequence(Qt::CTRL | Qt::Key_S)}, 2, [] {}, always},
        {"ActionFileSaveAs", tr("Speichern &unter..."), tr("Aktuelle Datei speichern unter..."), {}, 3, [] {}, always},
        {"ActionFileOpenProject", tr("Proje&kt öffnen..."), tr("Projekt öffnen"), {QKeySequence(Qt::CTRL | Qt::Key_F11)}, 10,
         [this] { OpenProjectGroup(QString()); }, always},
        {"ActionFileSaveProjectAs", tr("&Projekt speichern unter..."), tr("Das Projekt speichern unter..."), {}, 11,
         [this] { SaveProjectGroup(true); }, always},
        {"ActionFileClose", tr("S&chließen"), tr("Aktuelle Datei schließen"), {QKeySequence(Qt::CTRL | Qt::Key_F4)}, 12, [] {}, always},
        {"ActionFileCloseAll", tr("Alles sc&hließen"), tr("Alle Dateien schließen"), {}, 9, [this] { CloseAll(); }, always},
        {"ActionFileSaveAll", tr("&Alles speichern"), tr("Alle geänderten Dateien speichern"),
         {QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_S)}, 13, [this] { SaveAll(); }, always},
        {"ActionFileQuit", tr("&Beenden"), tr("Programm beenden"), {}, 8, [this] { close(); }, always},
        {"ActionEditUndo", tr("&Rückgängig"), tr("Letzte Eingabe rückgängig machen"),
         {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)}, 6, [] {}, always},
        {"ActionEditCut", tr("&Ausschneiden"), tr("In die Zwischenablage ausschneiden"), {QKeySequence(Qt::CTRL | Qt::Key_X)}, 21, [] {}, always},
        {"ActionEditCopy", tr("&Kopieren"), tr("In die Zwischenablage kopieren"), {QKeySequence(Qt::CTRL | Qt::Key_C)}, 18, [] {}, always},
        {"ActionEditPaste", tr("&Einfügen"), tr("Aus der Zwischenablage einfügen"), {QKeySequence(Qt::CTRL | Qt::Key_V)}, 19, [] {}, always},
        {"ActionEditSelectAll", tr("Alles &markieren"), tr("Alles markieren"), {QKeySequence(Qt::CTRL | Qt::Key_A)}, -1, [] {}, always},
        {"ActionEditSearch", tr("&Suchen..."), tr("Suchen"), {QKeySequence(Qt::CTRL | Qt::Key_F)}, 20, [] {}, always},
        {"ActionEditSearchNext", tr("Suche &wiederholen"), tr("Suche wiederholen"), {QKeySequence(Qt::Key_F3)}, -1, [] {}, always},
        {"ActionEditReplace", tr("&Ersetzen..."), tr("Ersetzen"), {QKeySequence(Qt::CTRL | Qt::Key_R)}, 20, [] {}, always},
        {"ActionEditGoto", tr("&Zeilennummer..."), tr("Zur Zeilennummer gehen"), {QKeySequence(Qt::ALT | Qt::Key_G)}, -1, [] {}, always},
        {"ActionViewShowWelcomePage", tr("&Willkommenseite"), tr("Willkommensseite anzeigen"), {}, 0, [] {}, always},
        {"ActionViewCompilerMessages", tr("Compilier-&Meldungen"), tr("Compiler-Meldungen anzeigen"), {}, -1, [] {}, always},
        {"ActionProjectCompileProject", tr("Projekt &kompilieren"), tr("Projekt kompilieren"), {QKeySequence(Qt::CTRL | Qt::Key_F9)}, 14, [] {}, always},
        {"ActionProjectBuildProject", tr("Projekt er&zeugen"), tr("Projekt erzeugen"), {QKeySequence(Qt::SHIFT | Qt::Key_F9)}, 15, [] {}, always},
        {"ActionProjectOptions", tr("Projekt&optionen..."), tr("Projektoptionen..."), {QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F11)}, 16, [] {}, always},
        {"ActionToolsEnvironmentOptions", tr("Umgebungsoptionen..."), tr("Umgebungsoptionen..."), {}, -1, [] {}, always},
        {"ActionHelpAbout", tr("Über..."), tr("Über das Programm"), {}, -1,
         [] { ShowMessage(QObject::tr("Veltora\nVersion %1").arg(QLatin1String(VeltoraVersion))); }, always},
    };
    for (const TActionDef& def : defs)
        AddAction(def);
    Action(QStringLiteral("ActionFileNewProject"))->setVisible(false);
}

TMenuItem* TFormMain::MenuItem(TMenuItem* parent, const QString& name, const QString& caption, const char* actionName)
{
    auto* item = new TMenuItem(name, this);
    if (actionName) {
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
    connect(unit->Action(), &QAction::changed, unit, [unit] { unit->setText(tr("&Modul")); });
    unit->setText(tr("&Modul"));
    MenuItem(fileNew, QString(), QString(), nullptr);
    MenuItem(fileNew, QStringLiteral("NeueCDatei1"), QString(), "ActionFileNewCppFile");
    MenuItem(fileNew, QStringLiteral("NeueHeaderDatei1"), QString(), "ActionFileNewHeaderFile");
    TMenuItem* open = MenuItem(file, QStringLiteral("MenuFileOpen"), QString(), "ActionFileOpen");
    connect(open->Action(), &QAction::changed, open, [open] { open->setText(tr("Ö&ffnen")); });
    open->setText(tr("Ö&ffnen"));
    MenuItem(file, QStringLiteral("MenuFileOpenProject"), QString(), "ActionFileOpenProject");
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

    TMenuItem* view = MenuItem(nullptr, QStringLiteral("MenuView"), tr("&Ansicht"), nullptr);
    MenuItem(view, QStringLiteral("MenuViewWelcomepage"), QString(), "ActionViewShowWelcomePage");
    MenuItem(view, QStringLiteral("MenuViewCompilerMessages"), QString(), "ActionViewCompilerMessages");

    TMenuItem* project = MenuItem(nullptr, QStringLiteral("MenuProject"), tr("&Projekt"), nullptr);
    MenuItem(project, QStringLiteral("MenuProjectCompileProject"), QString(), "ActionProjectCompileProject");
    MenuItem(project, QStringLiteral("MenuProjectBuildProject"), QString(), "ActionProjectBuildProject");
    MenuItem(project, QString(), QString(), nullptr);
    MenuItem(project, QStringLiteral("MenuProjectOptions"), QString(), "ActionProjectOptions");

    TMenuItem* tools = MenuItem(nullptr, QStringLiteral("MenuTools"), tr("&Tools"), nullptr);
    MenuItem(tools, QStringLiteral("MenuToolsEnvironmentOptions"), QString(), "ActionToolsEnvironmentOptions");

    TMenuItem* help = MenuItem(nullptr, QStringLiteral("MenuHelp"), tr("&Hilfe"), nullptr);
    MenuItem(help, QString(), QString(), nullptr);
    MenuItem(help, QStringLiteral("MenuHelpAbout"), QString(), "ActionHelpAbout");
}

void TFormMain::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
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
    ms->AddToolBar(QStringLiteral("ToolBarFile"), tr("Datei"), false, QString());
    ms->AddToolBar(QStringLiteral("ToolBarEdit"), tr("Bearbeiten"), false, QStringLiteral("ToolBarFile"));
    ms->AddToolBar(QStringLiteral("ToolBarCompile"), tr("Kompilierung"), false, QStringLiteral("ToolBarEdit"));
    for (const auto& b : buttons)
        ms->AddToolButton(QLatin1String(b.bar), QLatin1String(b.button), false, QString(), b.action == nullptr,
                          b.action ? Action(QLatin1String(b.action)) : nullptr);
}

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
    auto* dock = form->parentWidget() ? qobject_cast<QDockWidget*>(form->parentWidget()) : nullptr;
    if (!dock) {
        dock = new QDockWidget(form->windowTitle(), this);
        dock->setObjectName(QStringLiteral("AutoHardDock"));
        QDockWidget::DockWidgetFeatures features = QDockWidget::DockWidgetMovable;
        if (closeButton)
            features |= QDockWidget::DockWidgetClosable;
        dock->setFeatures(features);
        dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
        dock->setWidget(form);
        connect(form, &QWidget::windowTitleChanged, dock, &QDockWidget::setWindowTitle);
    }
    addDockWidget(area, dock);
    dock->show();
    form->show();
    return dock;
}

QStatusBar* TFormMain::GetStatusBar()
{
    return statusBar();
}

void TFormMain::ScheduleActionUpdate()
{
    if (m_updatePending)
        return;
    m_updatePending = true;
    QTimer::singleShot(0, this, [this] {
        m_updatePending = false;
        UpdateActions();
    });
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::FocusIn:
    case QEvent::Show:
        ScheduleActionUpdate();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFormMain::UpdateActions()
{
    for (QAction* action : m_actionList->Actions()) {
        if (m_menuServices->IsActionHidden(action->objectName())) {
            action->setVisible(false);
            action->setEnabled(false);
            continue;
        }
        const std::function<bool()> rule = m_enabledRules.value(action);
        if (rule)
            action->setEnabled(rule());
    }
}

bool TFormMain::OpenProjectGroup(const QString&) { return false; }
bool TFormMain::SaveProjectGroup(bool) { return false; }
bool TFormMain::CloseProjectGroup() { return true; }
bool TFormMain::SaveActiveFile() { return false; }
bool TFormMain::SaveAll() { return false; }
bool TFormMain::SaveProjectFiles() { return false; }
bool TFormMain::CloseAll() { return CloseProjectGroup(); }
IntfRef<IFilePage> TFormMain::NewProjectFile(const QString&) { return {}; }
bool TFormMain::ShowNewProjectDialog(QString&) { return false; }
void TFormMain::UpdateEditorOptions() {}
