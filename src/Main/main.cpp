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
        ReadIDEOptions(options, services.GetSettingsDir());
        TFormMain window;
        window.show();
        result = app.exec();
    }
    WriteIDEOptions(options, services.GetSettingsDir());
    SetIDEServices(nullptr);
    SetPrompt(nullptr);
    return result;
}
