/*
 * Opens help pages outside the program. A local file that does not exist is reported by its native
 * path. Only existing local .html or .htm files go to QDesktopServices; other URLs, and pages the
 * system fails to open, get a refusal message.
 */
#include "Help/HelpDocuments.h"
#include "Core/Prompt.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

bool IsLocalHelpPage(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QFileInfo file(url.toLocalFile());
    const QString suffix = file.suffix().toLower();
    // The suffix check ignores case, so "INDEX.HTM" qualifies.
    return file.isFile() && (suffix == QLatin1String("html") || suffix == QLatin1String("htm"));
}

void OpenHelpDocument(const QUrl& url)
{
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
        ShowMessage(QCoreApplication::translate("HelpDocuments", "Die Hilfeseite \"%1\" fehlt.")
                        .arg(QDir::toNativeSeparators(url.toLocalFile())));
        return;
    }
    if (!IsLocalHelpPage(url) || !QDesktopServices::openUrl(url))
        ShowMessage(QCoreApplication::translate("HelpDocuments", "Die Funktion ist nicht verfügbar."));
}
