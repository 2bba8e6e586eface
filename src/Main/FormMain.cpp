#include "Main/FormMain.h"
#include "Core/IDEServices.h"

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(tr("Veltora %1").arg(QLatin1String(VeltoraVersion)));
}
