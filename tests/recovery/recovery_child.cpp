// Usage: recovery_child <file> <text>
// Starts the main window as the program does (settings from
// VELTORA_SETTINGS_DIR), opens file, types text into it and prints "COPY"
// once the recovery copy is on disk; then runs until it is killed or, on
// SIGTERM or SIGHUP, ends as the program does.

#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"
#include "Main/Core/Recovery.h"
#include "Main/Core/RecoveryWatcher.h"
#include "Main/FormMain.h"
#include "Main/Core/ProgramWiring.h"
#include "Pages/PageMan.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QtTest>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3)
        return 2;
    TProgramWiring wiring(QCoreApplication::applicationDirPath());
    TFormMain window;
    wiring.AttachWindow(&window, window.MenuServices());
    window.FormCreate(&wiring.Options());
    window.StartRecovery(TRecoveryStore::DefaultRoot(wiring.Services().GetSettingsDir()));
    window.EndOnSignals();
    window.show();
    window.FormShow({arguments.at(0), arguments.at(1)});
    auto* page = dynamic_cast<TFilePage*>(window.PageManager()->GetActivePage());
    if (!page)
        return 3;
    TEditorControl* editor = page->Frame()->Editor();
    editor->setFocus();
    QTest::keyClicks(editor, arguments.at(2));

    const QString session = window.Recovery()->Store().SessionDir();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!QDir(session).entryList({QStringLiteral("*.vrc")}, QDir::Files).isEmpty()) {
            poll.stop();
            std::fputs("COPY\n", stdout);
            std::fflush(stdout);
        }
    });
    poll.start(50);
    const int result = QApplication::exec();
    window.FormDestroy(&wiring.Options());
    wiring.DetachWindow();
    return result;
}
