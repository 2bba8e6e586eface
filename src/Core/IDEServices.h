#pragma once
// The service hub through which every part of the program reaches the others.

#include "Core/BaseClasses.h"
#include "Core/ProjectIntf.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class QStatusBar;
class IMessageServices;
class ICompilerServices;
class IMenuServices;
class IParserServices;
class IHelpServices;
class IPageManager;
class IFilePage;
class TOptionList;
class TMessageServices;
class TCompilerServices;
class TParserServices;

// The build's project version (CMake's project(VERSION)).
inline constexpr const char* VeltoraVersion = VELTORA_VERSION;
// UTF-8.
inline constexpr const char* VeltoraCopyright = "Copyright © 2026 Tamberlo";
inline constexpr const char* VeltoraRegistryKey = "\\Software\\Tamberlo\\Veltora\\1.0";
inline constexpr const char* VeltoraInstanceId = "Tamberlo\\Veltora";

// Receives every history file found by EnumHistoryFiles.
class IHistoryFileTarget {
public:
    virtual ~IHistoryFileTarget() = default;
    virtual void AddHistoryFile(const QString& fileName, int number) = 0;
};

// The operations of the service object that the main window carries out.
// What the new-project dialog asks: the name, where the project's folder
// goes and, for boards, the board set.
struct TNewProjectRequest {
    QString Name;
    // The folder the project's own folder is made in ("": none, the
    // project stays unsaved until the user saves it).
    QString Location;
    // Board sets to choose from ("" entries never; empty: no choice).
    QStringList BoardSets;
    QString BoardSet;
    // The project's folder: Location/Name.
    QString Folder() const { return Location.isEmpty() ? QString() : Location + QLatin1Char('/') + Name.trimmed(); }
};

class IIDEMainWindow {
public:
    virtual ~IIDEMainWindow() = default;
    virtual IPageManager* GetPageManager() = 0;
    virtual QStatusBar* GetStatusBar() = 0;
    // A short note in the status bar that goes by itself after timeoutMs.
    virtual void ShowStatusText(const QString& text, int timeoutMs)
    {
        Q_UNUSED(text);
        Q_UNUSED(timeoutMs);
    }
    virtual bool OpenProjectGroup(const QString& fileName) = 0;
    virtual bool SaveProjectGroup(bool saveAs) = 0;
    virtual bool CloseProjectGroup() = 0;
    virtual bool SaveActiveFile() = 0;
    virtual bool SaveAll() = 0;
    virtual bool SaveProjectFiles() = 0;
    virtual bool CloseAll() = 0;
    virtual IntfRef<IFilePage> NewProjectFile(const QString& extWithDot) = 0;
    virtual bool ShowNewProjectDialog(QString& name) = 0;
    // The full dialog; windows that know only the name ask only for it.
    virtual bool ShowNewProjectDialog(TNewProjectRequest& request)
    {
        QString name = request.Name;
        if (!ShowNewProjectDialog(name))
            return false;
        request.Name = name;
        request.Location.clear();
        return true;
    }
    virtual void UpdateEditorOptions() = 0;
};

class IIDEServices : public virtual IInterface {
public:
    virtual IMessageServices* GetMessageServices() = 0;
    virtual ICompilerServices* GetCompilerServices() = 0;
    virtual IMenuServices* GetMenuServices() = 0;
    virtual IParserServices* GetParserServices() = 0;
    virtual IHelpServices* GetHelpServices() = 0;
    virtual IPageManager* GetPageManager() = 0;
    virtual IntfRef<IProject> GetActiveProject() = 0;
    virtual QStatusBar* GetStatusBar() = 0;
    virtual QString GetAppDir() = 0;
    virtual QString GetRootDir() = 0;
    virtual QString GetSettingsDir() = 0;
    virtual QString GetRegistryKey() = 0;
    virtual TOptionList& GetIDEOptions() = 0;
    virtual QString ExpandMacros(const QString& text, IProject* project) = 0;
    virtual QString ContractMacros(const QString& text, IProject* project) = 0;
    virtual void SetMacro(const QString& name, const QString& value) = 0;
    virtual void RemoveMacro(const QString& name) = 0;
    virtual void RegisterProjectFileExt(const QString& description, const QString& ext,
                                        IPersonality* personality) = 0;
    virtual IntfRef<IPersonality> FindPersonalityByProjectExt(const QString& ext) = 0;
    virtual QString GetProjectFileFilter() = 0;
    virtual QString GetHistoryBase(const QString& fileName) = 0;
    virtual void EnumHistoryFiles(const QString& fileName, IHistoryFileTarget* target) = 0;
    virtual int GetMaxHistoryBackups() = 0;
    virtual bool OpenProjectGroup(const QString& fileName) = 0;
    virtual bool SaveProjectGroup(bool saveAs) = 0;
    virtual bool CloseProjectGroup() = 0;
    virtual bool SaveActiveFile() = 0;
    virtual bool SaveAll() = 0;
    virtual bool SaveProjectFiles() = 0;
    virtual bool CloseAll() = 0;
    virtual IntfRef<IFilePage> NewProjectFile(const QString& extWithDot) = 0;
    virtual bool ShowNewProjectDialog(QString& name) = 0;
    // Asks for the project (request: what to offer; afterwards what was
    // chosen); none when cancelled. With a location, the project's folder
    // exists afterwards.
    virtual IntfRef<IProject> NewProject(IPersonality* personality, TNewProjectRequest* request = nullptr) = 0;
    virtual void UpdateEditorOptions() = 0;
    // The status bar's third panel: the active personality ("" for none).
    // Not abstract, so fake hubs of tests need not care.
    virtual void SetPersonalityStatusText(const QString& text) {}
    virtual QString PersonalityStatusText() { return QString(); }
};

struct TProjectFileExt {
    QString PersonalityId;
    QString Extension;
    QString Description;
};

class TIDEOptions;

class TIDEServices : public QObject, public IIDEServices {
    Q_OBJECT
public:
    // appDir: the program's folder; settingsDir: empty = the user's folder
    // (VELTORA_SETTINGS_DIR overrides it).
    TIDEServices(const QString& appDir, TIDEOptions* options, const QString& settingsDir = QString(),
                 QObject* parent = nullptr);
    ~TIDEServices() override;

    int AddRef() override { return -1; }
    int Unref() override { return -1; }

    IMessageServices* GetMessageServices() override { return m_messageServices; }
    ICompilerServices* GetCompilerServices() override { return m_compilerServices; }
    IMenuServices* GetMenuServices() override { return m_menuServices; }
    IParserServices* GetParserServices() override { return m_parserServices; }
    IHelpServices* GetHelpServices() override { return m_helpServices; }
    IPageManager* GetPageManager() override;
    IntfRef<IProject> GetActiveProject() override;
    QStatusBar* GetStatusBar() override;
    QString GetAppDir() override { return m_appDir; }
    QString GetRootDir() override;
    QString GetSettingsDir() override { return m_settingsDir; }
    QString GetRegistryKey() override { return QLatin1String(VeltoraRegistryKey); }
    TOptionList& GetIDEOptions() override;
    QString ExpandMacros(const QString& text, IProject* project) override;
    QString ContractMacros(const QString& text, IProject* project) override;
    void SetMacro(const QString& name, const QString& value) override;
    void RemoveMacro(const QString& name) override;
    void RegisterProjectFileExt(const QString& description, const QString& ext,
                                IPersonality* personality) override;
    IntfRef<IPersonality> FindPersonalityByProjectExt(const QString& ext) override;
    QString GetProjectFileFilter() override;
    QString GetHistoryBase(const QString& fileName) override;
    void EnumHistoryFiles(const QString& fileName, IHistoryFileTarget* target) override;
    int GetMaxHistoryBackups() override { return 15; }
    bool OpenProjectGroup(const QString& fileName) override;
    bool SaveProjectGroup(bool saveAs) override;
    bool CloseProjectGroup() override;
    bool SaveActiveFile() override;
    bool SaveAll() override;
    bool SaveProjectFiles() override;
    bool CloseAll() override;
    IntfRef<IFilePage> NewProjectFile(const QString& extWithDot) override;
    bool ShowNewProjectDialog(QString& name) override;
    IntfRef<IProject> NewProject(IPersonality* personality, TNewProjectRequest* request = nullptr) override;
    void UpdateEditorOptions() override;
    void SetPersonalityStatusText(const QString& text) override;
    QString PersonalityStatusText() override { return m_personalityStatusText; }

    // The main window attaches itself here; until then its operations do nothing.
    void SetMainWindow(IIDEMainWindow* window) { m_mainWindow = window; }
    IIDEMainWindow* MainWindow() const { return m_mainWindow; }

    // Sub-services are plugged in by their owners (not owned here unless noted there).
    void SetMessageServices(IMessageServices* s) { m_messageServices = s; }
    void SetCompilerServices(ICompilerServices* s) { m_compilerServices = s; }
    void SetMenuServices(IMenuServices* s) { m_menuServices = s; }
    void SetParserServices(IParserServices* s) { m_parserServices = s; }
    void SetHelpServices(IHelpServices* s) { m_helpServices = s; }

    const QList<TProjectFileExt>& ProjectFileExts() const { return m_projectFileExts; }
    const QStringList& Macros() const { return m_macros; }

    // The default settings folder: VELTORA_SETTINGS_DIR, else the user's
    // configuration folder + "/Veltora", else appDir + "/AppData/Veltora".
    static QString DefaultSettingsDir(const QString& appDir);

private:
    QString m_appDir;
    QString m_settingsDir;
    TIDEOptions* m_options;
    IIDEMainWindow* m_mainWindow = nullptr;
    IMessageServices* m_messageServices = nullptr;
    ICompilerServices* m_compilerServices = nullptr;
    IMenuServices* m_menuServices = nullptr;
    IParserServices* m_parserServices = nullptr;
    IHelpServices* m_helpServices = nullptr;
    // Created here; the message services also become the global ones when none are set.
    std::unique_ptr<TMessageServices> m_ownMessageServices;
    std::unique_ptr<TCompilerServices> m_ownCompilerServices;
    std::unique_ptr<TParserServices> m_ownParserServices;
    QList<TProjectFileExt> m_projectFileExts;
    QStringList m_macros; // name, value, name, value, ...
    QString m_personalityStatusText;

signals:
    // The main window shows text in the status bar's third panel.
    void PersonalityStatusTextChanged(const QString& text);
};

// The one service object of the running program (none before start-up).
IIDEServices* IDEServices();
void SetIDEServices(IIDEServices* services);
