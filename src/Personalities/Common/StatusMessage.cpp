/*
 * Shows and clears transient status-bar text through the IDE services, and does nothing when there
 * are no services or no status bar.
 */
#include "Personalities/Common/StatusMessage.h"
#include "Core/IDEServices.h"

#include <QStatusBar>

void ShowStatusMessage(const QString& text)
{
    IIDEServices* services = IDEServices();
    if (QStatusBar* bar = services ? services->GetStatusBar() : nullptr)
        bar->showMessage(text, StatusMessageTimeoutMs);
}

void ClearStatusMessage()
{
    IIDEServices* services = IDEServices();
    if (QStatusBar* bar = services ? services->GetStatusBar() : nullptr)
        bar->clearMessage();
}

QWidget* MainWindowWidget()
{
    if (auto* services = dynamic_cast<TIDEServices*>(IDEServices()))
        if (auto* w = dynamic_cast<QWidget*>(services->MainWindow()))
            return w;
    return nullptr;
}
