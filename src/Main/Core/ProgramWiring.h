#pragma once
// What every run of the program wires together before its first step: the
// prompt, the options, the project group, the service hub with its message
// and help services, and the personalities. The window start, the run
// without a window and the tests use this one object, so all of them take
// the wiring apart in the one order that is safe. The global objects it
// replaces are restored at the end.

#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/Startup.h"

#include <QString>
#include <memory>

class IIDEMainWindow;
class IMenuServices;
class IMessageServices;
class IPrompt;
class THelpServices;
class TProjectGroup;

class TProgramWiring {
public:
    // appDir: the program's own folder (its parent is RootDir); settingsDir
    // "": the user's settings folder. A prompt given is installed for the
    // lifetime of the wiring (not owned).
    explicit TProgramWiring(const QString& appDir, const QString& settingsDir = QString(), IPrompt* prompt = nullptr);
    ~TProgramWiring();
    TProgramWiring(const TProgramWiring&) = delete;
    TProgramWiring& operator=(const TProgramWiring&) = delete;

    // Registers the personalities of factories whose folders exist below
    // RootDir; a failure is shown and the others still register.
    void RegisterPersonalities(const QList<QPair<QString, TPersonalityFactory>>& factories);

    // A main window (and its menus, if it has any) takes part until
    // DetachWindow, which the destructor calls too.
    void AttachWindow(IIDEMainWindow* window, IMenuServices* menus = nullptr);
    void DetachWindow();

    TIDEOptions& Options() { return m_options; }
    TProjectGroup* Group() const { return m_group; }
    TIDEServices& Services() { return *m_services; }

private:
    IPrompt* m_oldPrompt = nullptr;
    bool m_promptSet = false;
    TProjectGroup* m_oldGroup;
    IIDEServices* m_oldServices;
    IMessageServices* m_oldMessages;
    TIDEOptions m_options;
    TProjectGroup* m_group = nullptr;
    std::unique_ptr<TIDEServices> m_services;
    std::unique_ptr<THelpServices> m_help;
};
