#pragma once
// The main window: menu, tool bars, page area, dock areas and status bar.
// The file and project-group commands the rest of the program reaches
// through the service object are carried out by its document flows.

#include "Core/IDEServices.h"
#include "DockTools/DockHost.h"
#include "Main/Core/DocumentFlows.h"
#include "Main/MenuServices.h"
#include "Utils/GuiUtils.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QDockWidget;
class QLabel;
class QStatusBar;
class QTimer;
class TAboutDlg;
class TFilePage;
class TFormCodeExplorer;
class TFormMessages;
class TFormProjectMan;
class TFormSerialMonitor;
class TPageManager;
class TProjectGroup;
class TIDEOptions;
class TOneInstance;
class TRecoveryWatcher;
class ITextEditor;
struct TSession;

class TFormMain : public QMainWindow, public IIDEMainWindow, public IDockHost {
    Q_OBJECT
public:
    // The remembered answer of a series of close prompts.
    using TCloseAnswer = TDocumentFlows::TCloseAnswer;

    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // Start-up after construction: settings, personalities' user interfaces,
    // tool bars, tool windows. options/services may be none in tests.
    void FormCreate(TIDEOptions* options);
    // Keeps recovery copies of modified pages in a session below root; the
    // first showing then offers what an unclean end left there.
    void StartRecovery(const QString& root);
    // Logout and shutdown send SIGTERM or SIGHUP: the window then ends as a
    // close does, but without its questions: the open files are noted for
    // the next start, the recovery copies of modified pages kept, the
    // settings written (FormDestroy). A second signal ends it at once.
    void EndOnSignals();
    TRecoveryWatcher* Recovery() const { return m_recovery; }
    // Before the first showing: the window's size, place and docks as they
    // were at the last close, when that is to be restored. False: nothing
    // restored (the caller chooses the size).
    bool RestoreWindowLayout();
    // First showing: reopens the last session when the command line names
    // no file, offers recovery, then opens what the command line names.
    void FormShow(const QStringList& arguments);
    // Shut-down: releases the pages, deactivates the personalities, writes
    // modified settings.
    void FormDestroy(TIDEOptions* options);
    // How long after a change of the settings they are written.
    static constexpr int SaveOptionsDelayMs = 2000;
    // Opens every existing file of arguments (the first entry, the program, is skipped).
    void HandleParameters(const QStringList& arguments);
    // Opens an existing file in a page and puts it on the recent list.
    void OpenFilePage(const QString& fileName);

    // The recently opened groups and files, newest first ("Datei" >
    // "Zuletzt geöffnet"), kept in the IDE options.
    QStringList RecentFiles() const;
    void AddRecentFile(const QString& fileName);
    // Opens an entry of the list as group or page; a file that is gone
    // leaves the list with a message.
    void OpenRecentFile(const QString& fileName);
    TMenuItem* RecentMenu() const { return m_recentMenu; }

    // IIDEMainWindow
    IPageManager* GetPageManager() override;
    QStatusBar* GetStatusBar() override;
    void ShowStatusText(const QString& text, int timeoutMs) override;
    bool OpenProjectGroup(const QString& fileName) override;
    bool SaveProjectGroup(bool saveAs) override;
    bool CloseProjectGroup() override;
    bool SaveActiveFile() override { return SaveActiveFile(false); }
    bool SaveAll() override;
    bool SaveProjectFiles() override;
    bool CloseAll() override;
    IntfRef<IFilePage> NewProjectFile(const QString& extWithDot) override;
    bool ShowNewProjectDialog(QString& name) override;
    bool ShowNewProjectDialog(TNewProjectRequest& request) override;
    void UpdateEditorOptions() override;

    // IDockHost
    void DockToolWindow(QWidget* form, int side, bool closeButton) override;
    void ShowToolWindow(QWidget* form) override;
    // Puts a message window at the bottom behind the one shown there.
    void ShareBottom(QDockWidget* dock);

    bool SaveActiveFile(bool saveAs);
    bool SaveFilePage(TFilePage* page, bool saveAs);
    bool QueryCloseFilePage(TFilePage* page, TCloseAnswer& answer);
    // The question of QueryCloseFilePage without closing: false when cancelled.
    bool QuerySaveFilePage(TFilePage* page, TCloseAnswer& answer);
    // Asks for every modified page of a project file before the group closes.
    bool QueryGroupPages();
    void OpenFiles();
    // The filter and default extension of the file dialogs.
    void PrepareFileDialog(QString& filter, QString& defaultExt) const;

    // The file and group commands without the window.
    TDocumentFlows& DocumentFlows() { return m_flows; }
    TMenuServices* MenuServices() const { return m_menuServices; }
    // Receives the files of later starts once activated.
    TOneInstance* OneInstance() const { return m_oneInstance; }
    TActionList* ActionList() const { return m_actionList; }
    TMainMenu* MainMenu() const { return m_mainMenu; }
    TImageList& ImageList() { return m_images; }
    QAction* Action(const QString& name) const { return m_actionList->Find(name); }
    QWidget* PanelPageClient() const { return m_panelPageClient; }
    TPageManager* PageManager() const { return m_pageManager; }
    TFormProjectMan* ProjectManager() const { return m_projectMan; }
    TFormCodeExplorer* CodeExplorer() const { return m_codeExplorer; }
    // The four panels of the status bar.
    QLabel* StatusPanel(int index) const { return m_statusPanels.value(index); }

    // "Datei > Neu" lists the personalities' new-project entries in the
    // order of the welcome page.
    void OrderNewProjectItems();
    // Creates the three tool bars through the menu services.
    void BuildToolBars();
    // Docks a tool window: side 1 top, 2 bottom, 3 left, 4 right.
    QDockWidget* AutoHardDock(QWidget* form, int side, bool closeButton);
    // Recomputes every action's enabled state (also run after user input).
    void UpdateActions();
    // The group, the active page and the program's name.
    void UpdateWindowTitle();
    // F8 / Umschalt+F8: the next or previous message of the last run, at its line.
    void GoToMessage(int step);
    TFormMessages* MessagesWindow() const;
    // The message windows, in the order they were made.
    QList<TFormMessages*> MessageForms() const;
    // The window of the last run's list, shown or not (none before a run).
    TFormMessages* LastMessagesWindow() const;
    // Shows the dock and puts the focus into its list.
    void FocusMessages();
    void FocusProjectManager();
    // Opens the serial monitor's dock (made on first use) with the focus
    // in its send line.
    void ShowSerialMonitor();
    TFormSerialMonitor* SerialMonitor() const;
    // The virtual board docks at the right and feeds the serial monitor.
    void WireVirtualBoard();
    // Completion in every editor, its definitions opened here, the outline dock.
    void WireCompletion();
    void UnwireCompletion();
    void FocusOutline();
    // Font size of every editor: step points more or less, 0 back to the
    // size of the options. Kept in the options.
    void Zoom(int step);

    // Deferred work behind the current event, in the order posted.
    void PostExecuteAction(QAction* action);
    void PostFreeObject(QObject* object);
    void PostShowWelcomePage();
    // Opens the welcome page and brings it to the front.
    void ShowWelcomePage();
    // The about box of the "Über..." command.
    TAboutDlg* AboutDlg() const { return m_aboutDlg; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Getting the focus back looks at the open files: another program may
    // have changed them meanwhile.
    void changeEvent(QEvent* event) override;

private:
    struct TActionDef {
        const char* name;
        QString caption;
        QString hint;
        QList<QKeySequence> shortcuts;
        int imageIndex;
        std::function<void()> execute;
        std::function<bool()> enabled;
    };
    void CreateActions();
    void CreateMainMenu();
    void CreateStatusBar();
    QAction* AddAction(const TActionDef& def);
    TMenuItem* MenuItem(TMenuItem* parent, const QString& name, const QString& caption, const char* actionName);
    void ScheduleActionUpdate();
    bool eventFilter(QObject* watched, QEvent* event) override;

    void ReleasePageManager();
    TFilePage* ActiveFilePage() const;
    QList<TFilePage*> FilePages() const;
    ITextEditor* FocusedEditor() const;
    IntfRef<IProject> ActiveProject() const;
    void NewUnsavedFile(const QString& ext);
    void Compile(bool build);
    void ShowCompilerMessages();
    void EnvironmentOptions();
    void UpdateRecentMenu();
    // Whether File > Open would open fileName as a project group.
    bool OpensAsGroup(const QString& fileName) const;

    TImageList m_images;
    TDocumentFlows m_flows;
    TActionList* m_actionList;
    TMainMenu* m_mainMenu;
    TMenuServices* m_menuServices;
    QWidget* m_panelPageClient;
    // The pages' own panel inside the page area: with no page open it goes,
    // and the area stays where it is, empty.
    QWidget* m_panelPages;
    TAboutDlg* m_aboutDlg;
    QList<QLabel*> m_statusPanels;
    TPageManager* m_pageManager = nullptr;
    TFormProjectMan* m_projectMan = nullptr;
    QPointer<TFormSerialMonitor> m_serialMonitor;
    TFormCodeExplorer* m_codeExplorer = nullptr;
    TMenuItem* m_recentMenu = nullptr;
    TOneInstance* m_oneInstance = nullptr;
    TRecoveryWatcher* m_recovery = nullptr;
    QHash<QAction*, std::function<bool()>> m_enabledRules;
    QHash<QAction*, std::function<void()>> m_handlers;
    bool m_updatePending = false;
    bool m_shown = false;
    // Whether the last session is reopened at start (option "Allgemein").
    bool OpensLastSession() const;
    // Written when the window closes.
    void WriteSession(TSession session);
    // Writes the settings shortly after they change, so a crash loses none.
    QTimer* m_saveOptions = nullptr;
    TIDEOptions* m_options = nullptr;
};
