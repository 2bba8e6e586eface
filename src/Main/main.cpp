#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/Personalities.h"
#include "Core/ProjectMan.h"
#include "Core/Startup.h"
#include "Main/CommandLineBuild.h"
#include "Main/SingleInstance.h"
#include "Diagnostics/Application.h"
#include "Diagnostics/Core/CrashHandler.h"
#include "Diagnostics/ExceptionDialog.h"
#include "Main/FormMain.h"
#include "Main/PersonalityFactories.h"
#include "Main/QtPrompt.h"
#include "Main/QtTranslation.h"

#include <QFile>
#include <QIcon>
#include <cstdio>
#include <QTimer>

int main(int argc, char* argv[])
{
    // Decided before anything else: a build without a window needs no
    // display and never talks to a running window.
    if (IsCommandLineRun(argc, argv))
        return RunCommandLine(argc, argv);

    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltora"));
    Q_INIT_RESOURCE(app);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/veltora.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("veltora"));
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

    // A window start with files hands them to the running window, if any,
    // and ends once that window has read them.
    const QStringList arguments = QCoreApplication::arguments();
    const bool handedOver = arguments.size() > 1 && !SearchOtherInstance(QString::fromLatin1(VeltoraInstanceId), arguments);

    int result = 0;
    if (!handedOver) {
        TFormMain window;
        services.SetMainWindow(&window);
        services.SetMenuServices(window.MenuServices());
        window.FormCreate(&options);
        window.OneInstance()->SetActive(true);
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
