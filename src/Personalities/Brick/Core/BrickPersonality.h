#pragma once
// What the NQC (RCX) and NXC (NXT) personalities share: one source file is
// the project, a new project starts from a program template, "Projekt
// übertragen" compiles and transfers it, and the syntax check compiles a
// temporary copy of the page. The window's side is the view, TBrickView.

#include "Core/PageIntf.h"
#include "Personalities/Brick/Core/BrickMsgHelper.h"
#include "Personalities/Common/Core/ToolPersonality.h"

#include <QPoint>
#include <functional>
#include <memory>

class TApiCatalog;
class TBrickCompiler;
class TBackgroundCheck;

struct TBrickTraits {
    QString Tag;        // "Nqc": part of the action, menu and tool-bar names
    QString Title;      // "NQC": macro, page title, project kind, defines, help index entry
    QString Ext;        // "nqc", without dot
    QString OutputExt;  // ".rcx"
    QString Id;
    TEchoStyle Echo = TEchoStyle::Nqc;
    // Where the caret goes after the template (column, line); (-1, -1): unmoved.
    QPoint TemplateCaret{-1, -1};
};

class TBrickPersonality : public TToolPersonality {
public:
    TBrickPersonality(const QString& name, const TBrickTraits& traits);
    ~TBrickPersonality() override;

    QString GetProjectFileExt() override { return m_traits.Ext; }
    bool OpensAsProject(const QString& fileName) override;
    void InstallServices() override;
    QString GetId() override { return m_traits.Id; }
    QString HelpSection() const override { return m_traits.Title; }
    void OpenProject(const QString& fileName) override;
    void InitNewProject(IProject* project) override;
    void ProjectOpened(IProject* project) override;
    void GetIncludeDirs(QStringList& list, IProject* project) override;
    void GetDefines(QStringList& list, IProject* project) override;
    void Compile(IProject* project, bool build) override;
    void CheckSyntax(IFilePage* filePage) override;
    std::shared_ptr<ICompletionSource> CompletionSource(IFilePage* filePage) override;
    void SetToolProgress(IToolProgress* progress) override;
    bool BuildProject(IProject* project, bool force) override;
    bool DownloadProject(IProject* project) override;
    QString PortOptionKey() const override;

    // The commands.
    void NewProject();
    void TransferCommand();
    bool CheckRunning() const override;
    void WhenCheckEnds(const QObject* context, std::function<void()> then) override;
    // Checks the page whose check came while the tool ran a command of the
    // user's (at the end of that command).
    void CheckAfterRun();
    struct TCheckAfterRun {
        TBrickPersonality* personality;
        ~TCheckAfterRun() { personality->CheckAfterRun(); }
    };
    // Whether the transfer commands can run: a project and a port.
    bool CanTransfer();
    bool PortSet();

    virtual TBrickCompiler& Driver() = 0;
    // The language's API for completion (null or empty while it is read).
    virtual std::shared_ptr<const TApiCatalog> CompletionApi() = 0;
    const TBrickTraits& Traits() const { return m_traits; }
    // "rbtmp." + extension in the program run's private temporary folder.
    QString SyntaxCheckFile() const;
    // The program a new project starts with (73 characters).
    static QString ProgramTemplate();

    // "Projekt kompilieren" (build: "Projekt erzeugen") of the active file,
    // without the boxes of Compile; true when it compiled.
    virtual TTask<bool> CompileActiveFile(bool build) = 0;
    // Transfers the project; shows what a failure needs. True when it went well.
    virtual TTask<bool> TransferProject() = 0;

protected:
    virtual void AddFileKinds() = 0;
    virtual void SetDefaultOptions() = 0;
    void ViewAttached() override;

    QString NotSourceMessage() const;
    QString ActiveSource() const;

private:
    TBrickTraits m_traits;
    // The project's source files of this kind; raises when there is none.
    QList<IntfRef<IFile>> SourceFiles(IProject* project) const;
    // Opens file as the active page, whose file the commands work on.
    static void ActivateFile(IFile* file);

    std::unique_ptr<TBackgroundCheck> m_check;
    // The progress a run without a window installed, instead of the view's.
    IToolProgress* m_installedProgress = nullptr;
    IntfRef<IFilePage> m_checkAfterRun;
    std::shared_ptr<ICompletionSource> m_completion;
};
