#include "Core/Startup.h"
#include "Core/Personalities.h"
#include "Core/ProjectFiles.h"
#include "Core/Prompt.h"

#include <QFileInfo>

const QList<TPersonalitySlot>& PersonalitySlots()
{
    static const QList<TPersonalitySlot> table = {
        {QStringLiteral("vizo"), QStringLiteral("vizo")},
        {QStringLiteral("Nqc"), QStringLiteral("nqc")},
        {QStringLiteral("NXC"), QStringLiteral("nxc")},
        {QStringLiteral("DuriVedov"), QStringLiteral("DuriVedov")},
        {QStringLiteral("DuriVedov2"), QStringLiteral("DuriVedov2")},
        {QStringLiteral("DuriVedov3"), QStringLiteral("DuriVedov3")},
    };
    return table;
}

void RegisterPersonalities(const QString& rootDir,
                           const QList<QPair<QString, TPersonalityFactory>>& factories)
{
    for (const TPersonalitySlot& slot : PersonalitySlots()) {
        if (!QFileInfo(rootDir + QLatin1Char('/') + slot.Folder).isDir())
            continue;
        for (const auto& f : factories) {
            if (f.first == slot.Name && f.second) {
                Guarded([&] { f.second(); });
                break;
            }
        }
    }
}

void InstallPersonalityUIs()
{
    for (int i = 0; i < PersonalityCount(); ++i) {
        TPersonality* p = PersonalityAt(i);
        Guarded([p] { p->InstallUI(); });
    }
    SetPersonalityUIInstalled(true);
}

QString PersonalitySettingsFile(const QString& settingsDir, const QString& name)
{
    return settingsDir + QStringLiteral("/Personality.") + name + QStringLiteral(".xml");
}

void LoadPersonalitySettings(const QString& settingsDir)
{
    for (int i = 0; i < PersonalityCount(); ++i) {
        TPersonality* p = PersonalityAt(i);
        const QString fileName = PersonalitySettingsFile(settingsDir, p->Name());
        if (!QFileInfo::exists(fileName))
            continue;
        if (!Guarded([&] { p->LoadSettings(ReadXmlDocument(fileName).documentElement()); })) {
            // Keep the unreadable file for the user instead of replacing it
            // with the defaults at shut-down; a setting changed later is written.
            p->SetModified(false);
        }
    }
}

void DeactivatePersonalities()
{
    Guarded([] { SetActivePersonality(nullptr); });
}

void SavePersonalitySettingsFile(TPersonality* p, const QString& settingsDir)
{
    QDomDocument doc = NewXmlDocumentNS(QStringLiteral("Personality"), QLatin1String(PersonalityNamespace));
    QDomElement root = doc.documentElement();
    const bool wasModified = p->Modified();
    p->SaveSettings(root);
    try {
        WriteXmlDocument(PersonalitySettingsFile(settingsDir, p->Name()), doc, true);
    } catch (...) {
        p->SetModified(wasModified);
        throw;
    }
}

void SavePersonalitySettings(const QString& settingsDir)
{
    for (int i = 0; i < PersonalityCount(); ++i) {
        TPersonality* p = PersonalityAt(i);
        if (p->Modified())
            Guarded([&] { SavePersonalitySettingsFile(p, settingsDir); });
    }
}
