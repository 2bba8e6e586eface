#include "Personalities/vizo/Core/VizoPersonality.h"
#include "Personalities/Avr/Core/AvrOptionKeys.h"
#include "Core/BaseClasses.h"
#include "Utils/Utils.h"

#include <QCoreApplication>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("VizoPersonality", text);
}

TAvrTraits VizoTraits()
{
    TAvrTraits t;
    t.Id = TPersonalityvizo::Id();
    t.Tag = QStringLiteral("vizo");
    t.Family = QStringLiteral("vizo");
    t.Define = QStringLiteral("VIZO");
    t.SlaveTarget = QStringLiteral("vizoi2cSlave");
    t.BoardPageCaption = QStringLiteral("vizo Board");
    t.NewProjectCaption = Tr("vizo-Projekt");
    t.NewProjectHint = Tr("Neues vizo-Projekt erstellen");
    t.ToolBarCaption = QStringLiteral("vizo");
    t.DefaultIncludeDirs = QStringLiteral("$(VIZO)/vizolib/include");
    t.LibrarySourceMacro = QStringLiteral("$(VIZO)/vizolib/src");
    t.HelpSection = QStringLiteral("vizo");
    t.HasLcdAndHelp = true;
    return t;
}

} // namespace

TPersonalityvizo::TPersonalityvizo() : TAvrPersonality(QStringLiteral("vizo"), VizoTraits()) {}

QString TPersonalityvizo::MainTemplate()
{
    return QStringLiteral("#include \"vizoRazuzIvoze.h\"\n#include \"vizoTimer.h\"\n\n/* Boards instanzieren */\n"
                          "RazuzIvoze bobby;\n//LCD lcd;\n\nint main()\n{\n  while (true)\n  {\n"
                          "    /* Hier den Code einfügen */\n  }\n}\n\n");
}

void TPersonalityvizo::InstallServices()
{
    RegisterMacros({QStringLiteral("VIZO"), QStringLiteral("AVR"), QStringLiteral("STK500")});
    TAvrPersonality::InstallServices();
}

QString TPersonalityvizo::RootFolder() const
{
    return Expand(QStringLiteral("$(VIZO)"), nullptr);
}

QString TPersonalityvizo::LibraryFolder() const
{
    return RootFolder() + QStringLiteral("/vizolib");
}

QString TPersonalityvizo::LibraryArchive() const
{
    return LibraryFolder() + QStringLiteral("/lib/vizolib.a");
}

void TPersonalityvizo::AddSlaveSource(QStringList& list) const
{
    list << LibraryFolder() + QStringLiteral("/src/vizoi2cSlave.cc");
}

void TPersonalityvizo::CorrectOptions()
{
    TAvrPersonality::CorrectOptions();
    const QString dir = ToForwardSlashes(Options().ReadString(AvrKeys::CompilerDirectory, QString()));
    if (dir.compare(QLatin1String("$(VIZO)/avr/bin"), Qt::CaseInsensitive) == 0)
        Options().SetValue(AvrKeys::CompilerDirectory, QStringLiteral("$(AVR)/bin"));
}
