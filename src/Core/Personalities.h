#pragma once
// The personality base class, the registry of personalities and the active
// personality.

#include "Core/BaseClasses.h"
#include "Core/CompletionIntf.h"
#include "Core/ProjectIntf.h"

#include <QObject>
#include <functional>
#include <memory>

class QDomElement;
class IFilePage;
class IToolProgress;
class TPersonality;

enum TOperation { opInsert, opRemove };

// Owner of every component a personality creates (actions, menu entries,
// data modules): children inserted into it or removed from it are reported
// to the personality's Notification.
class TOwnerRoleComponent : public QObject {
    Q_OBJECT
public:
    explicit TOwnerRoleComponent(TPersonality* personality);
    ~TOwnerRoleComponent() override;
    TPersonality* Personality() const { return m_personality; }

protected:
    void childEvent(QChildEvent* event) override;

private:
    friend class TPersonality;
    TPersonality* m_personality;
};

struct TSupportedFileExt {
    QString Description;
    QString Extension; // without dot
};

class TPersonality : public TModifyObject, public virtual IPersonality {
public:
    // Not registered yet: CreatePersonality<T>() constructs and registers.
    explicit TPersonality(const QString& name);
    // Leaves the registry; stops being the active personality (without
    // Deactivate: the derived part is gone by now).
    ~TPersonality() override;

    // Virtual operations in slot order (Changed comes from TModifyObject).
    virtual void SettingsLoaded() {}
    // At start-up, when no settings file was read: firstStart when there is
    // none, otherwise it could not be read (the defaults stay).
    virtual void SettingsNotRead(bool firstStart) {}
    virtual void Notification(QObject* component, TOperation operation) {}
    QString GetProjectFileExt() override { return QStringLiteral("tpr"); }
    bool OpensAsProject(const QString& fileName) override { return true; }
    bool GetImplicitGroupFile(QString& name) override { return false; }
    // What the personality gives the program without any user interface:
    // macros, project and source file kinds, default options. Runs before
    // InstallUI; a run without a window runs only this.
    virtual void InstallServices() {}
    virtual void InstallUI() {}
    virtual void SaveSettings(QDomElement& element);
    virtual void LoadSettings(const QDomElement& element);
    virtual void Activate() { m_active = true; }
    virtual void Deactivate() { m_active = false; }
    QString GetId() override = 0;
    virtual bool ShowProjectOptions(IProject* project) = 0;
    // The caller owns the page.
    virtual TTreePage* CreateEnvironmentPage() = 0;
    // The project group reads fileName.
    void OpenProject(const QString& fileName) override;
    void InitNewProject(IProject* project) override = 0;
    void ProjectOpened(IProject* project) override = 0;
    void ProjectActivated(IProject* project) override {}
    void GetIncludeDirs(QStringList& list, IProject* project) override {}
    void GetDefines(QStringList& list, IProject* project) override {}
    virtual void Compile(IProject* project, bool build) = 0;
    virtual void CheckSyntax(IFilePage* filePage) {}
    // Completion, hints, definitions and the outline for the page's file
    // (null: none).
    virtual std::shared_ptr<ICompletionSource> CompletionSource(IFilePage* filePage)
    {
        (void)filePage;
        return nullptr;
    }

    // What a run without a window asks of the personality.
    // Progress shows the personality's compiles and transfers (not owned;
    // nullptr: its own progress window again).
    virtual void SetToolProgress(IToolProgress* progress) {}
    // Compiles project without a box; true when it compiled.
    virtual bool BuildProject(IProject* project, bool force) { return false; }
    // Compiles and transfers project; true when the program reached the board.
    virtual bool DownloadProject(IProject* project) { return false; }
    // The option keys of the port and the programmer a run may set for
    // itself ("": the personality has none).
    virtual QString PortOptionKey() const { return QString(); }
    virtual QString ProgrammerOptionKey() const { return QString(); }
    // A background check (CheckSyntax) is still running.
    virtual bool CheckRunning() const { return false; }
    // Calls then when the running syntax check has ended (at once when none
    // runs; never once context is gone).
    virtual void WhenCheckEnds(const QObject* context, std::function<void()> then)
    {
        (void)context;
        then();
    }
    TNonIntfObject* ReservedQuery() override { return nullptr; }
    // The entry of the program's help index that holds this personality's
    // commands ("vizo", "NXC"): F1 looks a word up there first. "" for none.
    virtual QString HelpSection() const { return QString(); }

    // IPersonality operations without a slot of their own.
    void GetFileFilter(QString& masks, QString& defaultExt, QString& filter) override;
    QString GetDefaultSourceExt() override;

    void AddSupportedFileExt(const QString& description, const QString& extension);
    const QList<TSupportedFileExt>& SupportedFileExts() const { return m_supportedFileExts; }
    // Adopts another personality's option list (not owned; must not be none).
    void SetOptionList(TOptionList* list);
    TOptionList& Options() { return *m_options; }
    const QString& Name() const { return m_name; }
    bool Active() const { return m_active; }
    TOwnerRoleComponent* OwnerComponent() const { return m_ownerComponent.get(); }
    // A settings file that could not be read: kept as "<name>.bak" before
    // it is overwritten.
    const QString& UnreadSettingsFile() const { return m_unreadSettingsFile; }
    void SetUnreadSettingsFile(const QString& fileName) { m_unreadSettingsFile = fileName; }

private:
    std::unique_ptr<TOwnerRoleComponent> m_ownerComponent;
    TOptionList* m_options;
    std::unique_ptr<TOptionList> m_ownOptions;
    bool m_active = false;
    QString m_name;
    QList<TSupportedFileExt> m_supportedFileExts;
    QString m_unreadSettingsFile;
};

// Registry, in registration order. The registry owns the personalities.
int PersonalityCount();
TPersonality* PersonalityAt(int index);
// Exact, case-sensitive comparison of the Id.
TPersonality* FindPersonality(const QString& id);
// Raises EPersonalityError "Es ist keine Personality aktiv" when there is none.
TPersonality* ActivePersonality();
bool HasActivePersonality();
// Deactivates the old one and activates p; failures of either are shown and
// the switch completes. The status text names p.
void SetActivePersonality(IPersonality* p);

// Appends p to the registry (raises "Die Personality \"%s\" ist bereits
// installiert" when its Id is registered already; p is not registered then)
// and, once the user interface exists, runs its InstallServices and InstallUI.
void RegisterPersonality(TPersonality* p);

template <class T, class... Args>
T* CreatePersonality(Args&&... args)
{
    std::unique_ptr<T> p(new T(std::forward<Args>(args)...));
    RegisterPersonality(p.get());
    return p.release();
}

// Deactivates the active personality and destroys every registered one, last first.
void FreePersonalities();

// Whether the main window has installed the personalities' user interfaces;
// personalities registered afterwards install theirs at once.
bool PersonalityUIInstalled();
void SetPersonalityUIInstalled(bool value);

// The text the status bar shows for the personality p (name and four blanks).
QString PersonalityStatusText(TPersonality* p);
