#include "Core/IDEServices.h"
#include "Main/FormMain.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltora"));
    TFormMain window;
    window.show();
    return app.exec();
}
