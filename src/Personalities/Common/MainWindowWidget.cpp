/*
 * Finds the main window as a widget, or returns null when there are no IDE services or the window
 * is not a widget.
 */
#include "Personalities/Common/MainWindowWidget.h"
#include "Core/IDEServices.h"

#include <QWidget>

QWidget* MainWindowWidget()
{
    if (auto* services = dynamic_cast<TIDEServices*>(IDEServices()))
        if (auto* w = dynamic_cast<QWidget*>(services->MainWindow()))
            return w;
    return nullptr;
}
