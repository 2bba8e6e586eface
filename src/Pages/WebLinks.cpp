/*
 * Decides where a clicked link may go outside the program and hands it there. ClassifyLink works
 * only from the URL and the file system. OpenLinkOutside acts on that verdict: it passes the URL
 * to QDesktopServices or shows an error box through Refuse. A local file passes only if it is on
 * this machine, exists, is a regular file and has one of four document suffixes.
 */
#include "Pages/WebLinks.h"
#include "Core/Prompt.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QObject>

namespace {

// Compares the lowercased text after the last dot, so "Guide.PDF" gives "pdf" and passes,
// "notes.txt.exe" gives "exe" and fails, and a name with no dot has an empty suffix and fails.
bool IsDocumentName(const QString& fileName)
{
    static const QStringList suffixes = {QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("pdf"),
                                         QStringLiteral("txt")};
    return suffixes.contains(QFileInfo(fileName).suffix().toLower());
}

void Refuse(const QString& text)
{
    Prompt().Ask(TPromptKind::Error, QCoreApplication::applicationName(), text, pbOK);
}

} // namespace

TLinkKind ClassifyLink(const QUrl& url)
{
    if (!url.isValid())
        return TLinkKind::Refused;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url.host().isEmpty() ? TLinkKind::Refused : TLinkKind::Web;
    if (scheme == QLatin1String("mailto"))
        return url.path().isEmpty() ? TLinkKind::Refused : TLinkKind::Mail;
    if (scheme != QLatin1String("file"))
        return TLinkKind::Refused;
    // Files on other machines are not documents of ours.
    if (!url.host().isEmpty() && url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return TLinkKind::Refused;
    const QString fileName = url.toLocalFile();
    if (fileName.isEmpty() || !IsDocumentName(fileName))
        return TLinkKind::Refused;
    const QFileInfo info(fileName);
    // exists() follows links, so a link whose target is gone counts as refused, not as a missing
    // document.
    if (!info.exists())
        return info.isSymLink() ? TLinkKind::Refused : TLinkKind::MissingDocument;
    // A document's name on a link to something else does not count.
    if (!info.isFile() || !IsDocumentName(info.canonicalFilePath()))
        return TLinkKind::Refused;
    return TLinkKind::LocalDocument;
}

bool OpenLinkOutside(const QUrl& url)
{
    switch (ClassifyLink(url)) {
    // Web, Mail and LocalDocument share one path; a failed open falls through to its own message
    // and returns before the generic one.
    case TLinkKind::Web:
    case TLinkKind::Mail:
    case TLinkKind::LocalDocument:
        if (QDesktopServices::openUrl(url))
            return true;
        Refuse(QObject::tr("Die Adresse \"%1\" konnte nicht geöffnet werden.")
                   .arg(url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toDisplayString()));
        return false;
    case TLinkKind::MissingDocument:
        Refuse(QObject::tr("Die Datei \"%1\" wurde nicht gefunden.").arg(QDir::toNativeSeparators(url.toLocalFile())));
        return false;
    case TLinkKind::Refused:
        // Refused leaves the switch and gets the generic "not available" box below.
        break;
    }
    Refuse(QObject::tr("Die Funktion ist nicht verfügbar."));
    return false;
}
