#include "Main/Core/CommandLineBuild.h"
#include "Main/SingleInstance.h"
#include "Diagnostics/Application.h"
#include "Diagnostics/Core/CrashHandler.h"
#include "Diagnostics/ExceptionDialog.h"
#include "Main/Core/Recovery.h"
#include "Main/FormMain.h"
#include "Main/Core/ProgramWiring.h"
#include "Main/PersonalityFactories.h"
#include "Main/QtPrompt.h"
#include "Main/Core/QtTranslation.h"

#include <QFile>
#include <QIcon>
#include <cstdio>
#include <QTimer>

namespace {

// The window start, once the application exists.
int RunWindow(IPrompt* prompt)
{
    TProgramWiring wiring(QCoreApplication::applicationDirPath(), QString(), prompt);
    InstallCrashHandler(CrashReportFileName(wiring.Services().GetSettingsDir()),
                        QObject::tr("Veltora %1 wurde wegen eines schweren Fehlers beendet. Bitte legen Sie diesen "
                                    "Bericht einer Fehlermeldung bei.")
                            .arg(QLatin1String(VeltoraVersion)),
                        SystemReportBlock());
    wiring.RegisterPersonalities(PersonalityFactories());

    // A window start with files hands them to the running window, if any,
    // and ends once that window has read them.
    // Only to a window of this user on this display with these settings.
    const QStringList arguments = QCoreApplication::arguments();
    const QString instanceId =
        SessionInstanceId(QString::fromLatin1(VeltoraInstanceId), wiring.Services().GetSettingsDir());
    if (arguments.size() > 1 && !instanceId.isEmpty() && !SearchOtherInstance(instanceId, arguments))
        return 0;

    TFormMain window;
    wiring.AttachWindow(&window, window.MenuServices());
    window.FormCreate(&wiring.Options());
    window.StartRecovery(TRecoveryStore::DefaultRoot(wiring.Services().GetSettingsDir()));
    window.EndOnSignals();
    if (!instanceId.isEmpty()) {
        window.OneInstance()->SetId(instanceId);
        window.OneInstance()->SetActive(true);
    }
    if (window.RestoreWindowLayout())
        window.show();
    else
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
    const int result = QApplication::exec();
    window.FormDestroy(&wiring.Options());
    wiring.DetachWindow();
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    // Decided before anything else: a build without a window needs no
    // display and never talks to a running window. (veltora itself runs
    // those without loading this program.)
    if (IsCommandLineRun(argc, argv))
        return RunCommandLine(argc, argv);
    if (const int refused = RefuseWindowStart(argc, argv); refused >= 0)
        return refused;

    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltora"));
    Q_INIT_RESOURCE(app);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/veltora.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("veltora"));
    InstallQtTranslation();
    TQtPrompt prompt;
    const int result = RunWindow(&prompt);
    // After the wiring is taken apart: a fault there is reported too.
    RemoveCrashHandler();
    return result;
}
