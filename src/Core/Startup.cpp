/*
 * Runs the personality steps of start-up and shut-down: registration from a fixed slot table,
 * installation of services and UI, and reading and writing each personality's XML settings file.
 * Every step walks the registered personalities by index and wraps each one's work in Guarded, so
 * an exception is shown and the loop continues. A file that fails to load is recorded on its
 * personality, and a later save checks that record so it can keep a backup before overwriting the
 * file.
 */
#include "Core/Startup.h"
#include "Utils/Exceptions.h"
#include "Core/Personalities.h"
#include "Core/ProjectFiles.h"
#include "Core/Prompt.h"

#include <QDir>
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
        // The slot's folder is checked, not its display name: "Nqc" looks for "nqc" below rootDir.
        // A slot whose folder is missing is skipped even when a factory for it exists.
        if (!QFileInfo(rootDir + QLatin1Char('/') + slot.Folder).isDir())
            continue;
        for (const auto& f : factories) {
            // Only the first factory with the slot's display name runs, and an empty std::function
            // is passed over.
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
        // Services and UI run in one guarded call, so when InstallServices raises, InstallUI of
        // that personality is skipped.
        Guarded([p] {
            p->InstallServices();
            p->InstallUI();
        });
    }
    SetPersonalityUIInstalled(true);
}

void InstallPersonalityServices()
{
    for (int i = 0; i < PersonalityCount(); ++i) {
        TPersonality* p = PersonalityAt(i);
        Guarded([p] { p->InstallServices(); });
    }
}

QString PersonalitySettingsFile(const QString& settingsDir, const QString& name)
{
    return settingsDir + QStringLiteral("/Personality.") + name + QStringLiteral(".xml");
}

namespace {

// The document element of a settings file may have any name, but it must
// hold options: a file with neither is somebody else's.
bool HoldsPersonalitySettings(const QDomElement& root)
{
    // Accepts a root named "Personality" or "Options", or any root that has an "Options" child.
    // Any other root raises, and the loader then handles it like an unreadable file.
    return ElementNameIs(root, QStringLiteral("Personality")) || ElementNameIs(root, QStringLiteral("Options"))
        || !FindChildElement(root, QStringLiteral("Options")).isNull();
}

void LoadPersonalitySettingsFile(TPersonality* p, const QString& fileName)
{
    const QDomDocument doc = ReadXmlDocument(fileName);
    const QDomElement root = doc.documentElement();
    if (!HoldsPersonalitySettings(root))
        throw EFileFormatError(
            QStringLiteral("Die Datei \"%1\" enthält keine Einstellungen der Personality \"%2\" "
                           "(Wurzelelement \"%3\"); es gelten die Voreinstellungen.")
                .arg(QDir::toNativeSeparators(fileName), p->Name(), root.tagName()));
    p->LoadSettings(root);
}

} // namespace

void LoadPersonalitySettings(const QString& settingsDir)
{
    for (int i = 0; i < PersonalityCount(); ++i) {
        TPersonality* p = PersonalityAt(i);
        const QString fileName = PersonalitySettingsFile(settingsDir, p->Name());
        // A missing file is no error. The personality is told so with true, keeps its defaults,
        // and no unread file is recorded.
        if (!QFileInfo::exists(fileName)) {
            Guarded([p] { p->SettingsNotRead(true); });
            continue;
        }
        if (Guarded([&] { LoadPersonalitySettingsFile(p, fileName); })) {
            // Clearing the record after a good read means a later save overwrites the file without
            // first keeping a copy.
            p->SetUnreadSettingsFile(QString());
        } else {
            Guarded([p] { p->SettingsNotRead(false); });
            // Keep the unreadable file for the user instead of replacing it
            // with the defaults at shut-down; a setting changed later is
            // written, after a copy of the file is kept aside.
            p->SetModified(false);
            p->SetUnreadSettingsFile(fileName);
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
    // Kept because SaveSettings may change the flag. Restoring it on failure leaves the
    // personality marked as still needing a save.
    const bool wasModified = p->Modified();
    p->SaveSettings(root);
    const QString fileName = PersonalitySettingsFile(settingsDir, p->Name());
    try {
        const QString& unread = p->UnreadSettingsFile();
        // The copy is made only when this same file failed to load and still exists. The record is
        // cleared only after the write succeeds, so a failed write keeps it for the next attempt.
        if (!unread.isEmpty() && QFileInfo(unread) == QFileInfo(fileName) && QFileInfo::exists(fileName))
            BackupUnreadFile(fileName);
        WriteXmlDocument(fileName, doc, true);
    } catch (...) {
        p->SetModified(wasModified);
        throw;
    }
    p->SetUnreadSettingsFile(QString());
}

void SavePersonalitySettings(const QString& settingsDir)
{
    for (int i = 0; i < PersonalityCount(); ++i) {
        TPersonality* p = PersonalityAt(i);
        if (p->Modified())
            Guarded([&] { SavePersonalitySettingsFile(p, settingsDir); });
    }
}
