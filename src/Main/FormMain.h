#pragma once
// The main window: menu, tool bars, page area, dock areas and status bar.

#include "Core/IDEServices.h"
#include "Main/MenuServices.h"
#include "Utils/GuiUtils.h"

#include <QHash>
#include <QMainWindow>
#include <functional>

class QDockWidget;
class QLabel;
class QStatusBar;

class TFormMain : public QMainWindow, public IIDEMainWindow {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // IIDEMainWindow
    IPageManager* GetPageManager() override { return nullptr; }
    QStatusBar* GetStatusBar() override;
    bool OpenProjectGroup(const QString& fileName) override;
    bool SaveProjectGroup(bool saveAs) override;
    bool CloseProjectGroup() override;
    bool SaveActiveFile() override;
    bool SaveAll() override;
    bool SaveProjectFiles() override;
    bool CloseAll() override;
    IntfRef<IFilePage> NewProjectFile(const QString& extWithDot) override;
    bool ShowNewProjectDialog(QString& name) override;
    void UpdateEditorOptions() override;

    TMenuServices* MenuServices() const { return m_menuServices; }
    TActionList* ActionList() const { return m_actionList; }
    TMainMenu* MainMenu() const { return m_mainMenu; }
    TImageList& ImageList() { return m_images; }
    QAction* Action(const QString& name) const { return m_actionList->Find(name); }
    QWidget* PanelPageClient() const { return m_panelPageClient; }
    // The four panels of the status bar.
    QLabel* StatusPanel(int index) const { return m_statusPanels.value(index); }

    // Creates the three tool bars through the menu services.
    void BuildToolBars();
    // Docks a tool window: side 1 top, 2 bottom, 3 left, 4 right.
    QDockWidget* AutoHardDock(QWidget* form, int side, bool closeButton);
    // Recomputes every action's enabled state (also run after user input).
    void UpdateActions();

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

    TImageList m_images;
    TActionList* m_actionList;
    TMainMenu* m_mainMenu;
    TMenuServices* m_menuServices;
    QWidget* m_panelPageClient;
    QList<QLabel*> m_statusPanels;
    QHash<QAction*, std::function<bool()>> m_enabledRules;
    QHash<QAction*, std::function<void()>> m_handlers;
    bool m_updatePending = false;
};
