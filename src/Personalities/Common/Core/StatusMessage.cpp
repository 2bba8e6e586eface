/*
 * Both functions reach the main window through TIDEServices and do nothing without it; clearing
 * sends empty text with timeout 0.
 */
#include "Personalities/Common/Core/StatusMessage.h"
#include "Core/IDEServices.h"

namespace {

IIDEMainWindow* Window()
{
    auto* services = dynamic_cast<TIDEServices*>(IDEServices());
    return services ? services->MainWindow() : nullptr;
}

} // namespace

void ShowStatusMessage(const QString& text)
{
    if (IIDEMainWindow* window = Window())
        window->ShowStatusText(text, StatusMessageTimeoutMs);
}

void ClearStatusMessage()
{
    if (IIDEMainWindow* window = Window())
        window->ShowStatusText(QString(), 0);
}
