/*
 * Finds the program's own help set below the root folder and opens it through the global service
 * object's help services.
 */
#include "Core/HelpIntf.h"
#include "Core/IDEServices.h"

#include <QCoreApplication>

QString ProgramHelpDir(IIDEServices* services)
{
    return services ? services->GetRootDir() + QStringLiteral("/help") : QString();
}

void ShowProgramHelp(const QString& keyword, const QString& caption, const QString& section)
{
    IIDEServices* services = IDEServices();
    // Without a service object or its help services, no help is shown.
    if (!services || !services->GetHelpServices())
        return;
    services->GetHelpServices()->DoxygenHelp(
        ProgramHelpDir(services), caption.isEmpty() ? QCoreApplication::translate("HelpServices", "Hilfe") : caption,
        keyword, section);
}
