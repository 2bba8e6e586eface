#pragma once
// The program's services with the sample installation's personalities, for
// benchmarks that run the real main window: set up on construction, taken
// apart on destruction. Every question is answered No, so nothing is saved.

#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/Personalities.h"
#include "Core/ProjectMan.h"
#include "Core/Prompt.h"
#include "Main/PersonalityFactories.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

class TNoPrompt : public IPrompt {
public:
    TPromptAnswer Ask(TPromptKind, const QString&, const QString&, unsigned) override { return TPromptAnswer::No; }
    void ShowError(const QString& className, const QString& message) override
    {
        std::fprintf(stderr, "error: %s: %s\n", qPrintable(className), qPrintable(message));
    }
    QStringList OpenFileNames(const QString&, const QString&, const QString&, bool) override { return {}; }
    QString SaveFileName(const QString&, const QString&, const QString&, const QString&, const QString&) override
    {
        return {};
    }
};

// A window benchmark runs offscreen unless a platform is chosen, with its
// settings in settings (called before the application is made).
inline void PrepareWindowBench(const QTemporaryDir& settings)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VELTORA_SETTINGS_DIR", settings.path().toUtf8());
}

class TBenchProgram {
public:
    explicit TBenchProgram(const QString& appDir)
    {
        m_oldPrompt = SetPrompt(&m_prompt);
        m_group = new TProjectGroup;
        SetProjectGroup(m_group);
        services = new TIDEServices(appDir, &options, m_settings.path());
        SetIDEServices(services);
        Guarded([&] { RegisterPersonalities(services->GetRootDir(), PersonalityFactories()); });
    }
    ~TBenchProgram()
    {
        SetProjectGroup(nullptr);
        m_group->Release();
        FreePersonalities();
        SetIDEServices(nullptr);
        delete services;
        SetPrompt(m_oldPrompt);
    }
    // The main window takes part as the program's does, until DetachWindow.
    template <class TWindow>
    void AttachWindow(TWindow& window)
    {
        services->SetMainWindow(&window);
        services->SetMenuServices(window.MenuServices());
        window.FormCreate(&options);
    }
    template <class TWindow>
    void DetachWindow(TWindow& window)
    {
        window.FormDestroy(&options);
        services->SetMenuServices(nullptr);
        services->SetMainWindow(nullptr);
    }
    TBenchProgram(const TBenchProgram&) = delete;
    TBenchProgram& operator=(const TBenchProgram&) = delete;

    TIDEOptions options;
    TIDEServices* services = nullptr;

private:
    TNoPrompt m_prompt;
    IPrompt* m_oldPrompt = nullptr;
    QTemporaryDir m_settings;
    TProjectGroup* m_group = nullptr;
};

// Shows the window at the benchmarks' size, active, and waits until it is
// on the screen.
template <class TWindow>
void ShowBenchWindow(TWindow& window)
{
    window.resize(1280, 900);
    window.show();
    QApplication::setActiveWindow(&window);
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "window not exposed\n");
}

// Takes "name VALUE" out of args and answers VALUE ("" when not given).
inline QString TakeValueOption(QStringList& args, const QString& name)
{
    const int at = args.indexOf(name);
    if (at < 0)
        return {};
    const QString value = args.value(at + 1);
    args.remove(at, qMin(2, int(args.size()) - at));
    return value;
}
