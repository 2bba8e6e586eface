#pragma once
// What the fuzz targets share: a private folder for the files they read,
// the service object with one personality, and a way to stop at a broken
// promise so that libFuzzer keeps the input.

#include "Utils/Exceptions.h"
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/Personalities.h"
#include "Core/Prompt.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

class TFuzzPersonality : public TPersonality {
public:
    TFuzzPersonality() : TPersonality(QStringLiteral("Fuzz")) {}
    QString GetId() override { return QStringLiteral("{6F0D5A31-2C1E-4D8B-9A77-0B1F3C5E7D90}"); }
    bool ShowProjectOptions(IProject*) override { return false; }
    TTreePage* CreateEnvironmentPage() override { return nullptr; }
    void InitNewProject(IProject*) override {}
    void ProjectOpened(IProject*) override {}
    void Compile(IProject*, bool) override {}
};

// Counts the reports instead of printing them.
class TFuzzPrompt : public IPrompt {
public:
    int errors = 0;
    TPromptAnswer Ask(TPromptKind, const QString&, const QString&, unsigned) override { return TPromptAnswer::Cancel; }
    void ShowError(const QString&, const QString&) override { ++errors; }
    QStringList OpenFileNames(const QString&, const QString&, const QString&, bool) override { return {}; }
    QString SaveFileName(const QString&, const QString&, const QString&, const QString&, const QString&) override
    {
        return {};
    }
};

struct TFuzzEnv {
    TFuzzPrompt prompt;
    QCoreApplication* app = nullptr;
    QTemporaryDir* dir = nullptr;
    TIDEOptions* options = nullptr;
    TIDEServices* services = nullptr;
    TPersonality* personality = nullptr;
};

inline TFuzzEnv& FuzzEnv()
{
    static TFuzzEnv env;
    return env;
}

// Called from LLVMFuzzerInitialize. Everything lives until the process ends.
inline void FuzzInit(int* argc, char*** argv, bool withServices = true)
{
    TFuzzEnv& env = FuzzEnv();
    env.app = new QCoreApplication(*argc, *argv);
    // Saving syncs to disk; in memory that costs nothing.
    env.dir = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
        ? new QTemporaryDir(QStringLiteral("/dev/shm/veltora-fuzz-XXXXXX"))
        : new QTemporaryDir;
    if (!env.dir->isValid())
        std::abort();
    qputenv("VELTORA_SETTINGS_DIR", env.dir->filePath(QStringLiteral("settings")).toUtf8());
    SetPrompt(&env.prompt);
    if (!withServices)
        return;
    env.options = new TIDEOptions;
    env.services = new TIDEServices(env.dir->filePath(QStringLiteral("root/bin")), env.options,
                                    env.dir->filePath(QStringLiteral("settings")));
    SetIDEServices(env.services);
    env.personality = CreatePersonality<TFuzzPersonality>();
}

inline QString FuzzPath(const QString& name)
{
    return FuzzEnv().dir->filePath(name);
}

// Writes the input as the file name in the private folder.
inline QString FuzzFile(const QString& name, const uint8_t* data, size_t size)
{
    const QString fileName = FuzzPath(name);
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    return fileName;
}

// Runs f; a program error (bad input, reported to the user) answers false,
// anything else escapes and is a finding.
template <class F>
bool ProgramErrorOnly(F&& f)
{
    try {
        f();
        return true;
    } catch (const EVeltoraError&) {
        return false;
    }
}

[[noreturn]] inline void Broken(const char* promise, const QString& detail = QString())
{
    std::fprintf(stderr, "broken promise: %s\n%s\n", promise, qPrintable(detail));
    std::abort();
}
