#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Main/FormMain.h"
#include "Main/QtPrompt.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltora"));
    TQtPrompt prompt;
    SetPrompt(&prompt);

    TIDEOptions options;
    TIDEServices services(QCoreApplication::applicationDirPath(), &options);
    SetIDEServices(&services);

    int result = 0;
    {
        TFormMain window;
        services.SetMainWindow(&window);
        services.SetMenuServices(window.MenuServices());
        ReadIDEOptions(options, services.GetSettingsDir());
        window.MenuServices()->BeginUpdate();
        window.BuildToolBars();
        window.MenuServices()->EndUpdate();
        window.showMaximized();
        result = app.exec();
        services.SetMenuServices(nullptr);
        services.SetMainWindow(nullptr);
    }
    WriteIDEOptions(options, services.GetSettingsDir());
    SetIDEServices(nullptr);
    SetPrompt(nullptr);
    return result;
}
