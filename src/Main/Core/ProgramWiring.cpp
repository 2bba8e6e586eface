/*
 * Installs the program's global prompt, project group, service hub and message services, and
 * restores the globals it replaced when it is destroyed. The constructor saves the old globals
 * before setting its own. The destructor detaches the window, closes and releases the group, runs
 * deferred deletions, frees the personalities and only then brings back the old services and
 * prompt.
 */
#include "Main/Core/ProgramWiring.h"
#include "Core/MessageLists.h"
#include "Core/Personalities.h"
#include "Core/ProjectMan.h"
#include "Core/Prompt.h"
#include "Core/Startup.h"
#include "Help/Core/HelpServices.h"

#include <QCoreApplication>
#include <QEvent>

// The old globals are read in the initializer list, before the body replaces them.
TProgramWiring::TProgramWiring(const QString& appDir, const QString& settingsDir, IPrompt* prompt)
    : m_oldGroup(ProjectGroup()), m_oldServices(IDEServices()), m_oldMessages(MessageServices())
{
    if (prompt) {
        m_oldPrompt = SetPrompt(prompt);
        m_promptSet = true;
    }
    m_group = new TProjectGroup;
    SetProjectGroup(m_group);
    // The services keep the address of m_options, which lives exactly as long as the wiring.
    m_services = std::make_unique<TIDEServices>(appDir, &m_options, settingsDir);
    m_help = std::make_unique<THelpServices>(m_services.get());
    // The help services are built on the service hub and then handed back to it.
    m_services->SetHelpServices(m_help.get());
    SetMessageServices(m_services->GetMessageServices());
    SetIDEServices(m_services.get());
}

TProgramWiring::~TProgramWiring()
{
    // The window and the menus are unhooked before anything they could call goes away.
    DetachWindow();
    // Projects refer to their personalities, and the personalities' actions
    // may still wait for their deferred disposal: the group goes first, then
    // what was disposed, then the personalities.
    if (m_group->Opened())
        Guarded([this] { m_group->Close(); });
    // The previous group is back in place before this one is released.
    SetProjectGroup(m_oldGroup);
    m_group->Release();
    // Pending deferred deletions run now, while the personalities still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FreePersonalities();
    SetPersonalityUIInstalled(false);
    SetIDEServices(m_oldServices);
    SetMessageServices(m_oldMessages);
    m_services.reset();
    m_help.reset();
    // Only a prompt that the constructor installed is put back.
    if (m_promptSet)
        SetPrompt(m_oldPrompt);
}

void TProgramWiring::RegisterPersonalities(const QList<QPair<QString, TPersonalityFactory>>& factories)
{
    Guarded([&] { ::RegisterPersonalities(m_services->GetRootDir(), factories); });
}

void TProgramWiring::AttachWindow(IIDEMainWindow* window, IMenuServices* menus)
{
    m_services->SetMainWindow(window);
    m_services->SetMenuServices(menus);
}

void TProgramWiring::DetachWindow()
{
    m_services->SetMenuServices(nullptr);
    m_services->SetMainWindow(nullptr);
}
