/*
 * Configures the three DuriVedov board generations as AVR personalities that differ by a suffix of
 * their name. GbTraits turns the name into the traits handed to the AVR base. The suffix also
 * picks the root folder, which $(DuriVedov) expands to and which Activate sets as a global macro.
 * The second and third generations borrow the first one's option list through ShareOptions and
 * write no settings of their own.
 */
#include "Personalities/DuriVedov/Core/GbPersonality.h"
#include "Core/IDEServices.h"
#include "Core/ProjectMan.h"
#include "Utils/Exceptions.h"
#include "Core/BaseClasses.h"
#include "Utils/Utils.h"

#include <QCoreApplication>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("GbPersonality", text);
}

QString SuffixOf(const QString& name)
{
    // The first nine characters are the family name, so DuriVedov gives an empty suffix,
    // DuriVedov2 gives 2 and DuriVedov3 gives 3.
    return name.mid(9);
}

TAvrTraits GbTraits(const QString& name)
{
    const QString suffix = SuffixOf(name);
    TAvrTraits t;
    t.Tag = QStringLiteral("Gb") + suffix;
    t.Family = QStringLiteral("Gb");
    t.Define = QStringLiteral("DURIVEDOV");
    t.SlaveTarget = QStringLiteral("GbI2cSlave");
    t.BoardPageCaption = QStringLiteral("Gb Board");
    // For DuriVedov2 this reads DuriVedov-2- followed by the translated word; the first generation
    // has no middle part.
    t.NewProjectCaption = QStringLiteral("DuriVedov-") + (suffix.isEmpty() ? QString() : suffix + QLatin1Char('-')) + Tr("Projekt");
    t.NewProjectHint = Tr("Neues DuriVedov-Projekt erstellen");
    t.ToolBarCaption = name;
    t.DefaultIncludeDirs = QStringLiteral("$(DuriVedov)/lib/include");
    t.LibrarySourceMacro = QStringLiteral("$(DuriVedov)/lib/src");
    // One reference page for the three generations.
    t.HelpSection = QStringLiteral("DuriVedov");
    t.HasLcdAndHelp = false;
    // An empty suffix selects the first generation's id, 2 selects the second's, and any other
    // suffix the third's.
    if (suffix.isEmpty())
        t.Id = TPersonalityGb::Id();
    else if (suffix == QLatin1String("2"))
        t.Id = TPersonalityGb2::Id();
    else
        t.Id = TPersonalityGb3::Id();
    return t;
}

} // namespace

TPersonalityGb::TPersonalityGb(const QString& name) : TAvrPersonality(name, GbTraits(name)), m_suffix(SuffixOf(name))
{
}

void TPersonalityGb::InstallServices()
{
    // The comparison ignores case, so the family name in any spelling of letter case passes.
    VASSERT(Name().startsWith(QLatin1String("Durivedov"), Qt::CaseInsensitive));
    RegisterMacros({QStringLiteral("AVR"), QStringLiteral("STK500")});
    TAvrPersonality::InstallServices();
}

void TPersonalityGb::ShareOptions()
{
    // Shares only when the first generation is installed and is a different object; otherwise the
    // personality keeps its own options.
    if (auto* first = dynamic_cast<TPersonalityGb*>(FindPersonality(TPersonalityGb::Id())); first && first != this)
        SetOptionList(&first->Options());
}

void TPersonalityGb::Activate()
{
    if (IIDEServices* s = IDEServices()) {
        // Removing before setting replaces any value an earlier active generation left, so the
        // macro names this generation's folder.
        s->RemoveMacro(QStringLiteral("DuriVedov"));
        s->SetMacro(QStringLiteral("DuriVedov"), RootFolder());
    }
    TAvrPersonality::Activate();
}

bool TPersonalityGb::GetImplicitGroupFile(QString& name)
{
    TProjectGroup* group = ProjectGroup();
    // Only a group of exactly one project holding exactly one file has an implicit group file.
    if (!group || group->ProjectCount() != 1)
        return false;
    const IntfRef<IProject> project = group->Project(0);
    if (!project || project->FileCount() != 1)
        return false;
    // For a project whose file is blink.c, the group file becomes blink.tpr beside it.
    name = ChangeFileExt(project->GetFile(0)->FileName(), QStringLiteral(".tpr"));
    return true;
}

QString TPersonalityGb::RootFolder() const
{
    // For DuriVedov3 this expands $(ROOT)/DuriVedov3. The base Expand is called directly, so this
    // class's own $(DuriVedov) replacement is not used here.
    return TAvrPersonality::Expand(QStringLiteral("$(ROOT)/DuriVedov") + m_suffix, nullptr);
}

QString TPersonalityGb::LibraryFolder() const
{
    return RootFolder() + QStringLiteral("/lib");
}

QString TPersonalityGb::LibraryArchive() const
{
    return LibraryFolder() + QStringLiteral("/lib/Gblib.a");
}

void TPersonalityGb::AddSlaveSource(QStringList& list) const
{
    list << LibraryFolder() + QStringLiteral("/src/GbI2cSlave.cc");
}

QString TPersonalityGb::MainFileTemplate() const
{
    return QStringLiteral("#include \"") + MainHeader()
        + QStringLiteral("\"\n#include \"gbTimer.h\"\n\n/* Boards instanzieren */\nBoard board;\n\nint main()\n{\n"
                         "  while (true)\n  {\n    /* Hier den Code einfügen */\n  }\n}\n\n");
}

QString TPersonalityGb::Expand(const QString& text, IProject* project) const
{
    QString own = text;
    // The replacement ignores case and is done first, so the AVR expansion already sees a plain
    // path.
    own.replace(QStringLiteral("$(DuriVedov)"), RootFolder(), Qt::CaseInsensitive);
    return TAvrPersonality::Expand(own, project);
}

void TPersonalityGb2::InstallServices()
{
    TPersonalityGb::InstallServices();
    // Sharing is done after the common installation has run.
    ShareOptions();
}

void TPersonalityGb2::SaveSettings(QDomElement&)
{
    // Nothing is written, since the options belong to the first generation.
    SetModified(false);
}

void TPersonalityGb2::LoadSettings(const QDomElement&)
{
    SetModified(false);
    // Reports the load as finished although nothing was read.
    SettingsLoaded();
}

void TPersonalityGb3::AddSlaveSource(QStringList& list) const
{
    // The third generation uses a different slave source from the same library folder.
    list << LibraryFolder() + QStringLiteral("/src/GbI2cSlave3.cc");
}
