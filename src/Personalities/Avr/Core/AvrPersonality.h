#pragma once
// What the AVR personalities (vizo and the three DuriVedov generations)
// share: the board sets of their library's sets.xml, a new project from a
// template, "Projekt übertragen", the slave program, the options and the
// syntax check. The compile and download flows behind the commands are in
// AvrCompileAndDownload; the window's side (tool bar with the board-set
// selector, actions, dialogs) is the view, TAvrView.

#include "Personalities/Avr/Core/AvrCompileAndDownload.h"
#include "Personalities/Avr/Core/AvrBoardSets.h"
#include "Personalities/Common/Core/BackgroundCheck.h"
#include "Personalities/Common/Core/ToolPersonality.h"

#include <memory>

struct TAvrTraits {
    QString Id;
    QString Tag;              // "vizo", "Gb2": part of the action, menu and tool-bar names
    QString Family;           // "vizo", "Gb": in the internal error texts; checks serve the family
    QString Define;           // "VIZO", "DURIVEDOV"
    QString SlaveTarget;      // "vizoi2cSlave", "GbI2cSlave"
    QString BoardPageCaption; // the hidden page of the project options
    QString NewProjectCaption;
    QString NewProjectHint;
    QString ToolBarCaption;
    QString DefaultIncludeDirs;
    QString LibrarySourceMacro; // the library's source folder as the editor's parser sees it
    QString HelpSection;        // the help index's entry of the library's commands
    bool HasLcdAndHelp = false;
};

class TAvrPersonality : public TToolPersonality {
public:
    TAvrPersonality(const QString& name, const TAvrTraits& traits);
    ~TAvrPersonality() override;

    void SettingsLoaded() override;
    void SettingsNotRead(bool firstStart) override;
    void InstallServices() override;
    QString GetId() override { return m_traits.Id; }
    QString HelpSection() const override { return m_traits.HelpSection; }
    void InitNewProject(IProject* project) override;
    void ProjectOpened(IProject* project) override;
    void ProjectActivated(IProject* project) override;
    void GetIncludeDirs(QStringList& list, IProject* project) override;
    void GetDefines(QStringList& list, IProject* project) override;
    void Compile(IProject* project, bool build) override;
    void CheckSyntax(IFilePage* filePage) override;
    // clangd when it is there (and keeps running), else the names of the
    // project's and library's headers.
    std::shared_ptr<ICompletionSource> CompletionSource(IFilePage* filePage) override;
    void SetToolProgress(IToolProgress* progress) override;
    bool BuildProject(IProject* project, bool force) override;
    bool DownloadProject(IProject* project) override;
    QString PortOptionKey() const override;
    QString ProgrammerOptionKey() const override;
    bool CheckRunning() const override;
    void WhenCheckEnds(const QObject* context, std::function<void()> then) override;

    const TAvrTraits& Traits() const { return m_traits; }
    TBoardSetList& BoardSets() { return m_boardSets; }
    // The installation folder of the library ("$(VIZO)", "$(ROOT)/DuriVedov2"), expanded.
    virtual QString RootFolder() const = 0;
    // Where sets.xml, src/ and include/ lie.
    virtual QString LibraryFolder() const = 0;
    virtual QString LibraryArchive() const = 0;
    // Appends the slave program's own source.
    virtual void AddSlaveSource(QStringList& list) const = 0;
    virtual QString MainFileTemplate() const = 0;
    // text with its macros expanded for project, as this personality's
    // folders name them ("/" inside).
    virtual QString Expand(const QString& text, IProject* project) const;
    // Whether project belongs to this personality's family (a DuriVedov check
    // serves every generation).
    bool ServesProject(IProject* project) const;
    // The personality of project when it is an AVR one.
    static TAvrPersonality* OfProject(IProject* project);
    QString SetsFileName() const { return LibraryFolder() + QStringLiteral("/sets.xml"); }
    // Reads sets.xml; raises "Die Datei ... fehlt." when it is missing.
    void LoadBoardSets();
    // The last LoadBoardSets failed: what is listed is not what the file says.
    bool BoardSetsUnread() const { return m_boardSetsUnread; }

    // The commands (the view asks its questions first).
    void NewProject();
    void OfferNewProjectChoices(TNewProjectRequest& request) override;
    void TakeNewProjectChoices(IProject* project, const TNewProjectRequest& request) override;
    void DownloadCommand();
    // The active project (saved) and the personality whose flow handles it;
    // null when no flow may start now.
    TAvrPersonality* PrepareFlowForActiveProject(IntfRef<IProject>& project);
    // Compiles the active project and, when that succeeded, hands what the
    // virtual board needs to started.
    void SimulateCommand(std::function<void(const AvrFlows::TSimulationTarget&)> started);
    void DownloadSlaveCommand(IntfRef<IProject> project, int slaveId);
    void DownloadLcdCommand();
    // Whether the transfer commands can run: a project and a port.
    bool CanDownload();

    TBackgroundCheck& SyntaxCheckRun() { return *m_check; }

protected:
    virtual void CorrectOptions();
    void RegisterMacros(const QStringList& names);

private:
    void BoardSetChanged();
    void StateChanged();

    TAvrTraits m_traits;
    TBoardSetList m_boardSets;
    bool m_boardSetsUnread = false;
    std::unique_ptr<TBackgroundCheck> m_check;
    struct TCompletion;
    std::unique_ptr<TCompletion> m_completion;
};
