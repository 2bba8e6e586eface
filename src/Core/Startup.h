#pragma once
// The start-up and shut-down steps that concern the personalities. The main
// window calls them in this order; every step guards each personality on
// its own, so one failure is shown and the next personality goes on.

#include <QList>
#include <QString>
#include <functional>

class TPersonality;

// Creates and registers one personality (typically CreatePersonality<T>()).
using TPersonalityFactory = std::function<TPersonality*()>;

struct TPersonalitySlot {
    QString Name;    // display name of the personality
    QString Folder;  // below RootDir, without delimiters
};

// The fixed registration order: vizo, Nqc, NXC, DuriVedov, DuriVedov2, DuriVedov3.
const QList<TPersonalitySlot>& PersonalitySlots();

// Registers, in the fixed order, each personality whose folder exists below
// rootDir and for which factories has an entry (keyed by display name).
void RegisterPersonalities(const QString& rootDir,
                           const QList<QPair<QString, TPersonalityFactory>>& factories);

// Every registered personality installs its services and then its user
// interface; afterwards personalities install theirs when they register.
void InstallPersonalityUIs();

// A run without a window: every registered personality installs only its
// services (no action, menu or image is made).
void InstallPersonalityServices();

// SettingsDir + "/Personality." + name + ".xml".
QString PersonalitySettingsFile(const QString& settingsDir, const QString& name);

// Reads the settings file of each registered personality that has one.
// A file that cannot be read, or whose document element is neither
// "Personality" nor holds options, is reported; the personality keeps its
// defaults and the file is not overwritten with them at shut-down. When a
// setting changes later, the file is kept as "<name>.bak" before it is
// rewritten.
void LoadPersonalitySettings(const QString& settingsDir);

// Shut-down: the active personality becomes none (deactivating it).
void DeactivatePersonalities();

// Shut-down: writes the settings file of each modified personality
// (folder created when missing; the old file stays until the new one is complete).
void SavePersonalitySettings(const QString& settingsDir);
// One personality's settings file; raises on failure.
void SavePersonalitySettingsFile(TPersonality* p, const QString& settingsDir);
