#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/Personalities.h"
#include "Core/ProjectMan.h"
#include "Core/Startup.h"
#include "Help/Application.h"
#include "Help/Core/CrashHandler.h"
#include "Help/ExceptionDialog.h"
#include "Main/FormMain.h"
#include "Main/PersonalityFactories.h"
#include "Main/QtPrompt.h"
#include "Main/QtTranslation.h"

#include <QFile>
#include <cstdio>
#include <QTimer>

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltora"));
    InstallQtTranslation();
    TQtPrompt prompt;
    SetPrompt(&prompt);

    TIDEOptions options;
    auto* group = new TProjectGroup;
    SetProjectGroup(group);
    TIDEServices services(QCoreApplication::applicationDirPath(), &options);
    SetIDEServices(&services);
    InstallCrashHandler(CrashReportFileName(services.GetSettingsDir()),
                        QObject::tr("Veltora %1 wurde wegen eines schweren Fehlers beendet. Bitte legen Sie diesen "
                                    "Bericht einer Fehlermeldung bei.")
                            .arg(QLatin1String(VeltoraVersion)),
                        SystemReportBlock());
    Guarded([&] { RegisterPersonalities(services.GetRootDir(), PersonalityFactories()); });

    int result = 0;
    {
        TFormMain window;
        services.SetMainWindow(&window);
        services.SetMenuServices(window.MenuServices());
        window.FormCreate(&options);
        window.showMaximized();
        QTimer::singleShot(0, &window, [&window] {
            window.FormShow(QCoreApplication::arguments());
            // The start-up benchmark: report once the window is up, then leave.
            if (qEnvironmentVariableIsSet("VELTORA_BENCH_STARTUP")) {
                QFile status(QStringLiteral("/proc/self/status"));
                QByteArray rss;
                if (status.open(QIODevice::ReadOnly))
                    for (const QByteArray& line : status.readAll().split('\n'))
                        if (line.startsWith("VmRSS:"))
                            rss = line.mid(6).trimmed();
                fprintf(stdout, "shown rss=%s\n", rss.constData());
                fflush(stdout);
                window.close();
            }
        });
        result = app.exec();
        window.FormDestroy(&options);
        services.SetMenuServices(nullptr);
        services.SetMainWindow(nullptr);
    }
    // Projects hold their personality: the group goes first.
    SetProjectGroup(nullptr);
    group->Release();
    FreePersonalities();
    SetIDEServices(nullptr);
    SetPrompt(nullptr);
    RemoveCrashHandler();
    return result;
}
