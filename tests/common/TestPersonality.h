/*
 * A personality whose framework callbacks each append "Name.Event" to a list the test owns. Its
 * service install, UI install, activate, deactivate and new-project steps throw EPersonalityError
 * when the matching fail flag is set. Steps that succeed leave a trace the test can check:
 * InstallUI writes Default = 7 to the personality's options, and InitNewProject writes the
 * upper-cased name as the project's Defines. Compiling, the options dialog and the environment
 * page do nothing.
 */
#pragma once
// A personality for tests: records what the framework asks of it and can be
// told to fail.

#include "Utils/Exceptions.h"
#include "Core/Personalities.h"

#include <QStringList>

class TTestPersonality : public TPersonality {
public:
    // log may be null, in which case nothing is recorded; the list must outlive the personality.
    TTestPersonality(const QString& name, const QString& id, QStringList* log = nullptr)
        : TPersonality(name), m_id(id), m_log(log) {}

    QString GetId() override { return m_id; }
    bool ShowProjectOptions(IProject*) override { return false; }
    TTreePage* CreateEnvironmentPage() override { return nullptr; }
    void Compile(IProject*, bool) override {}

    void SettingsLoaded() override { Log(QStringLiteral("SettingsLoaded")); }
    // Any operation other than opInsert is logged as "Remove", followed by the component's
    // objectName.
    void Notification(QObject* component, TOperation operation) override
    {
        Log((operation == opInsert ? QStringLiteral("Insert ") : QStringLiteral("Remove "))
            + component->objectName());
    }
    void InstallServices() override
    {
        Log(QStringLiteral("InstallServices"));
        // The step is logged before the fail check, so the log shows the attempt even when it
        // throws.
        if (failInstallServices)
            throw EPersonalityError(QStringLiteral("InstallServices von %1 schlug fehl").arg(Name()));
    }
    void InstallUI() override
    {
        Log(QStringLiteral("InstallUI"));
        if (failInstallUI)
            throw EPersonalityError(QStringLiteral("InstallUI von %1 schlug fehl").arg(Name()));
        // Reached only when InstallUI does not fail, so the option's presence shows the step went
        // through.
        Options().SetValue(QStringLiteral("Default"), 7);
    }
    void Activate() override
    {
        // The base class runs before the log and the throw, so a failing Activate has already done
        // the base work.
        TPersonality::Activate();
        Log(QStringLiteral("Activate"));
        if (failActivate)
            throw EPersonalityError(QStringLiteral("Activate von %1 schlug fehl").arg(Name()));
    }
    void Deactivate() override
    {
        // As with Activate, the base deactivation has already run when the failure is thrown.
        TPersonality::Deactivate();
        Log(QStringLiteral("Deactivate"));
        if (failDeactivate)
            throw EPersonalityError(QStringLiteral("Deactivate von %1 schlug fehl").arg(Name()));
    }
    void InitNewProject(IProject* project) override
    {
        Log(QStringLiteral("InitNewProject"));
        if (failInitNewProject)
            throw EPersonalityError(QStringLiteral("InitNewProject schlug fehl"));
        // The value depends on the personality's name, e.g. a personality named "nqc" stores
        // "NQC", so a test can tell which personality set up the project.
        project->Options().SetValue(QStringLiteral("Defines"), Name().toUpper());
    }
    void ProjectOpened(IProject* project) override { Log(QStringLiteral("ProjectOpened ") + project->DisplayName()); }
    void ProjectActivated(IProject* project) override
    {
        Log(QStringLiteral("ProjectActivated ") + project->DisplayName());
    }

    bool failInstallServices = false;
    bool failInstallUI = false;
    bool failActivate = false;
    bool failDeactivate = false;
    bool failInitNewProject = false;

private:
    // Each entry is prefixed with the personality's name, e.g. "A.SettingsLoaded" for a
    // personality named "A".
    void Log(const QString& text)
    {
        if (m_log)
            m_log->append(Name() + QLatin1Char('.') + text);
    }
    QString m_id;
    QStringList* m_log;
};

// Two fixed ids, distinct from each other, for the id argument of test personalities.
inline const QString TestIdA = QStringLiteral("{1849B4EC-6ADB-41FD-85CB-E66D7A66D7A4}");
inline const QString TestIdB = QStringLiteral("{F7331E15-2132-401C-AD09-12AC34101611}");
