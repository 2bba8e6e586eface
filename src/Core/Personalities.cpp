/*
 * Keeps the process-wide registry of personalities, the single active personality and the flag
 * that the main window has installed their user interfaces. Each personality owns a
 * TOwnerRoleComponent, which forwards child insertions and removals to Notification, and an option
 * list that it may swap for another personality's list. Registration rejects duplicate Ids and,
 * once the UI flag is set, installs services and UI right away. Activation runs the old
 * personality's Deactivate before the new one's Activate and updates the status bar text.
 * FreePersonalities empties the registry from the last entry to the first.
 */
#include "Core/Personalities.h"
#include "Utils/Exceptions.h"
#include "Core/IDEServices.h"
#include "Core/ProjectMan.h"
#include "Core/Prompt.h"

#include <QChildEvent>
#include <QDomElement>

namespace {

// Owning list in registration order; a personality's destructor removes its own entry.
QList<TPersonality*> g_personalities;
TPersonality* g_activePersonality = nullptr;
// Set by the main window; RegisterPersonality reads it to decide whether a late personality
// installs its UI at once.
bool g_uiInstalled = false;

void ShowStatus(TPersonality* p)
{
    if (IIDEServices* services = IDEServices())
        services->SetPersonalityStatusText(PersonalityStatusText(p));
}

} // namespace

// -------------------------------------------------------- TOwnerRoleComponent

TOwnerRoleComponent::TOwnerRoleComponent(TPersonality* personality) : m_personality(personality)
{
    setObjectName(QStringLiteral("OwnerComponent"));
}

TOwnerRoleComponent::~TOwnerRoleComponent()
{
    // The personality is being destroyed: its components go without telling it.
    m_personality = nullptr;
}

void TOwnerRoleComponent::childEvent(QChildEvent* event)
{
    // Once m_personality is null, child events only reach the QObject base and are not reported.
    if (m_personality) {
        if (event->added())
            m_personality->Notification(event->child(), opInsert);
        else if (event->removed())
            m_personality->Notification(event->child(), opRemove);
    }
    QObject::childEvent(event);
}

// --------------------------------------------------------------- TPersonality

TPersonality::TPersonality(const QString& name)
    : m_ownerComponent(std::make_unique<TOwnerRoleComponent>(this)),
      m_ownOptions(std::make_unique<TOptionList>(this)),
      m_name(name)
{
    // Options start out as the personality's own list; SetOptionList can point m_options at
    // another list.
    m_options = m_ownOptions.get();
}

TPersonality::~TPersonality()
{
    // Only the global pointer and the status text are reset here; no virtual call is made on the
    // half-destroyed object.
    if (g_activePersonality == this) {
        g_activePersonality = nullptr;
        ShowStatus(nullptr);
    }
    // Members are destroyed in reverse order of declaration, so without this reset the owner
    // component, which is declared first, would go last. Resetting it here destroys it and its
    // children while the options and the name still exist.
    m_ownerComponent.reset();
    g_personalities.removeAll(this);
}

void TPersonality::SaveSettings(QDomElement& element)
{
    element.setAttribute(QStringLiteral("Name"), m_name);
    m_options->SaveToXML(element);
    SetModified(false);
}

void TPersonality::LoadSettings(const QDomElement& element)
{
    BeginUpdate();
    try {
        m_options->LoadFromXML(element);
    } catch (...) {
        // The modified flag is cleared and the update ended before rethrowing, so BeginUpdate and
        // EndUpdate stay paired; SettingsLoaded runs only after a successful load.
        SetModified(false);
        EndUpdate();
        throw;
    }
    SetModified(false);
    EndUpdate();
    SettingsLoaded();
}

void TPersonality::OpenProject(const QString& fileName)
{
    TProjectGroup* group = ProjectGroup();
    // Only asserts; group is used regardless of the assertion.
    VASSERT_MSG(group, "Es gibt keine Projektgruppe");
    group->LoadFromFile(fileName);
}

void TPersonality::GetFileFilter(QString& masks, QString& defaultExt, QString& filter)
{
    // With no registered extensions, a fixed set of C source and header masks applies, and the
    // default extension is cc.
    if (m_supportedFileExts.isEmpty()) {
        filter = QStringLiteral("Quelldateien (*.cc;*.c;*.cpp)|*.cc;*.c;*.cpp|"
                                "Header-Dateien (*.h;*.hpp;*.inc)|*.h;*.hpp;*.inc");
        defaultExt = QStringLiteral("cc");
        masks = QStringLiteral("*.cc;*.c;*.cpp;*.h;*.hpp;*.inc");
        return;
    }
    QStringList maskList, pieces;
    for (const TSupportedFileExt& t : std::as_const(m_supportedFileExts)) {
        maskList << QStringLiteral("*.") + t.Extension;
        // Each extension adds a "description (*.ext)" entry followed by its mask; for instance, a
        // single entry {"Src", "abc"} gives filter "Src (*.abc)|*.abc", masks "*.abc" and default
        // "abc".
        pieces << QStringLiteral("%1 (*.%2)").arg(t.Description, t.Extension) << QStringLiteral("*.") + t.Extension;
    }
    masks = maskList.join(QLatin1Char(';'));
    filter = pieces.join(QLatin1Char('|'));
    defaultExt = m_supportedFileExts.first().Extension;
}

QString TPersonality::GetDefaultSourceExt()
{
    return m_supportedFileExts.isEmpty() ? QStringLiteral("cc") : m_supportedFileExts.first().Extension;
}

void TPersonality::AddSupportedFileExt(const QString& description, const QString& extension)
{
    m_supportedFileExts.append({description, extension});
}

void TPersonality::SetOptionList(TOptionList* list)
{
    VASSERT(list);
    // Adopting the list already in use is a no-op, so the own list is not freed while m_options
    // still points at it.
    if (list == m_options)
        return;
    m_options = list;
    // Once a foreign list is adopted, the own list is destroyed, and the personality cannot return
    // to it.
    if (list != m_ownOptions.get())
        m_ownOptions.reset();
}

// ------------------------------------------------------------------- Registry

int PersonalityCount()
{
    return g_personalities.size();
}

TPersonality* PersonalityAt(int index)
{
    VASSERT(index >= 0 && index < g_personalities.size());
    return g_personalities.at(index);
}

TPersonality* FindPersonality(const QString& id)
{
    for (TPersonality* p : std::as_const(g_personalities))
        if (p->GetId() == id)
            return p;
    return nullptr;
}

TPersonality* ActivePersonality()
{
    // Throws rather than returning null; HasActivePersonality is the check that does not throw.
    if (!g_activePersonality)
        throw EPersonalityError(QStringLiteral("Es ist keine Personality aktiv"));
    return g_activePersonality;
}

bool HasActivePersonality()
{
    return g_activePersonality != nullptr;
}

void SetActivePersonality(IPersonality* personality)
{
    // An interface that is not a TPersonality casts to null, so passing one deactivates the
    // current personality.
    TPersonality* p = dynamic_cast<TPersonality*>(personality);
    if (p == g_activePersonality)
        return;
    // The old personality is deactivated while it is still the active one; p becomes active before
    // its Activate runs.
    if (TPersonality* old = g_activePersonality)
        Guarded([old] { old->Deactivate(); });
    g_activePersonality = p;
    if (p)
        Guarded([p] { p->Activate(); });
    ShowStatus(p);
}

void RegisterPersonality(TPersonality* p)
{
    VASSERT(p);
    // The duplicate check comes before the append, so a rejected p never enters the registry;
    // CreatePersonality's unique_ptr then deletes it.
    if (FindPersonality(p->GetId()))
        throw EPersonalityError(QStringLiteral("Die Personality \"%1\" ist bereits installiert").arg(p->Name()));
    g_personalities.append(p);
    // Personalities registered before the flag is set are not installed here.
    if (g_uiInstalled) {
        p->InstallServices();
        p->InstallUI();
    }
}

void FreePersonalities()
{
    SetActivePersonality(nullptr);
    // takeLast runs before delete, so the destructor's removeAll finds nothing left to remove; the
    // last one registered is destroyed first.
    while (!g_personalities.isEmpty())
        delete g_personalities.takeLast();
}

bool PersonalityUIInstalled()
{
    return g_uiInstalled;
}

void SetPersonalityUIInstalled(bool value)
{
    g_uiInstalled = value;
}

QString PersonalityStatusText(TPersonality* p)
{
    return p ? p->Name() + QStringLiteral("    ") : QString();
}
