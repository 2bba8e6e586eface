#pragma once
// The running program in a test: an installation root with personality
// folders ("nqc" and "nxc" unless others are named), the program's wiring
// on it with the personalities registered as at start-up, and the real main
// window.

#include "NextDialog.h"
#include "ScriptedPrompt.h"

#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/MessageLists.h"
#include "Core/ParserServices.h"
#include "Core/Personalities.h"
#include "Core/ProjectMan.h"
#include "Core/Startup.h"
#include "DockTools/FrmMessages.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"
#include "Main/FormMain.h"
#include "Main/Core/ProgramWiring.h"
#include "Main/PersonalityFactories.h"
#include "Pages/PageMan.h"
#include "Personalities/nqc/Core/NqcPersonality.h"
#include "Personalities/nxc/Core/NxcPersonality.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

class TBrickTestEnv {
public:
    // prepare(root, settings folder) runs before anything is read from them.
    explicit TBrickTestEnv(const QStringList& folders = {QStringLiteral("nqc"), QStringLiteral("nxc")},
                           const std::function<void(const QString&, const QString&)>& prepare = {})
        : m_root(QDir(m_dir.path()).absolutePath() + QStringLiteral("/root")),
          m_wiring(m_root + QStringLiteral("/bin"), m_dir.path() + QStringLiteral("/settings")),
          options(m_wiring.Options()), group(m_wiring.Group()), services(&m_wiring.Services())
    {
        QDir().mkpath(m_root + QStringLiteral("/bin"));
        QDir().mkpath(m_dir.path() + QStringLiteral("/settings"));
        for (const QString& f : folders)
            QDir().mkpath(m_root + QLatin1Char('/') + f);
        if (prepare)
            prepare(m_root, m_dir.path() + QStringLiteral("/settings"));
        // New projects go into the test's folder, never the user's.
        options.Options().SetValue(QStringLiteral("NewProjectLocation"), Dir());
        m_wiring.RegisterPersonalities(PersonalityFactories());
        window = std::make_unique<TFormMain>();
        m_wiring.AttachWindow(window.get(), window->MenuServices());
        window->FormCreate(&options);
        window->resize(1000, 700);
        window->show();
    }

    ~TBrickTestEnv()
    {
        window->FormDestroy(&options);
        m_wiring.DetachWindow();
        window.reset();
    }

    const QString& Root() const { return m_root; }
    QString Dir() const { return QDir(m_dir.path()).absolutePath(); }

    TPersonalityNqc* Nqc() const { return dynamic_cast<TPersonalityNqc*>(FindPersonality(TPersonalityNqc::Id())); }
    TPersonalityNxc* Nxc() const { return dynamic_cast<TPersonalityNxc*>(FindPersonality(TPersonalityNxc::Id())); }
    TPageManager* Pages() const { return window->PageManager(); }
    TParserServices* Parser() const { return dynamic_cast<TParserServices*>(services->GetParserServices()); }
    TFilePage* ActivePage() const { return dynamic_cast<TFilePage*>(Pages()->GetActivePage()); }
    QAction* Action(const QString& name) const { return window->MenuServices()->FindAction(name); }

    // Answers the next modal dialog with f (run inside its event loop).
    static void OnNextDialog(std::function<void(QDialog*)> f) { ::OnNextDialog(std::move(f)); }
    // Names the project in the new-project dialog that opens next; its
    // folder goes into location ("": a project not saved yet).
    static void AnswerNewProjectDialog(const QString& name, const QString& location = QString())
    {
        OnNextDialog([name, location](QDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("edtProjectName"))->setText(name);
            d->findChild<QLineEdit*>(QStringLiteral("edtLocation"))->setText(location);
            d->findChild<QPushButton*>(QStringLiteral("BtnOk"))->click();
        });
    }

    TScriptedPrompt prompt;

private:
    QTemporaryDir m_dir;
    QString m_root;
    TProgramWiring m_wiring;

public:
    TIDEOptions& options;
    TProjectGroup* group;
    TIDEServices* services;
    std::unique_ptr<TFormMain> window;
};
