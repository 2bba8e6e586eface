/*
 * Reads and writes the program-wide option list as an XML document, and provides the start-up and
 * shut-down steps for the settings folder's Config.xml. TIDEOptions remembers a file it failed to
 * read, so the next save over it first keeps a backup.
 */
#include "Core/IDEOptionConfig.h"
#include "Utils/Exceptions.h"
#include "Core/ProjectFiles.h"
#include "Core/Prompt.h"
#include "Utils/Utils.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

const char* const IDEOptionsNamespace = "http://www.tamberlo.de/Veltora/IDEOptions";

TIDEOptions::TIDEOptions() : m_options(this) {}

void TIDEOptions::LoadFromFile(const QString& fileName)
{
    // The destructor runs on every way out, including when an exception leaves, so Modified is
    // false after any load.
    struct ClearModified {
        TIDEOptions* o;
        ~ClearModified() { o->SetModified(false); }
    } clear{this};
    // Set before reading and cleared only after success, so a failed load leaves the name for
    // SaveToFile.
    m_unreadFile = fileName;
    const QDomDocument doc = ReadXmlDocument(fileName);
    QDomElement root = doc.documentElement();
    if (root.tagName().compare(QLatin1String("IDEOptions"), Qt::CaseInsensitive) != 0) {
        QDomElement child;
        for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            if (e.tagName().compare(QLatin1String("IDEOptions"), Qt::CaseInsensitive) == 0) {
                child = e;
                break;
            }
        }
        root = child;
    }
    // Raises when neither the document element nor any of its children is named IDEOptions.
    if (root.isNull())
        throw EFileFormatError(QStringLiteral("Die Datei \"%1\" enthält keine Veltora-Einstellungen "
                                              "(Wurzelelement \"%2\"); es gelten die Voreinstellungen.")
                                   .arg(QDir::toNativeSeparators(fileName), doc.documentElement().tagName()));
    // EndUpdate is called on both the failing and the normal path, so each BeginUpdate is matched.
    BeginUpdate();
    try {
        m_options.LoadFromXML(root);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    m_unreadFile.clear();
}

QDomDocument TIDEOptions::ToDocument() const
{
    QDomDocument doc = NewXmlDocumentNS(QStringLiteral("IDEOptions"), QLatin1String(IDEOptionsNamespace));
    QDomElement root = doc.documentElement();
    m_options.SaveToXML(root);
    return doc;
}

QByteArray TIDEOptions::ToXml() const
{
    return XmlDocumentToBytes(ToDocument());
}

void TIDEOptions::SaveToFile(const QString& fileName)
{
    // A backup is made only when saving over the same file that failed to load, and only if it
    // still exists.
    if (!m_unreadFile.isEmpty() && QFileInfo(m_unreadFile) == QFileInfo(fileName) && QFile::exists(fileName))
        BackupUnreadFile(fileName);
    WriteXmlDocument(fileName, ToDocument(), true);
    m_unreadFile.clear();
    SetModified(false);
}

QString ConfigFileName(const QString& settingsDir)
{
    return settingsDir + QStringLiteral("/Config.xml");
}

void ReadIDEOptions(TIDEOptions& options, const QString& settingsDir)
{
    const QString fileName = ConfigFileName(settingsDir);
    if (!QFile::exists(fileName))
        return;
    Guarded([&] { options.LoadFromFile(fileName); });
    options.SetModified(false);
}

void WriteIDEOptions(TIDEOptions& options, const QString& settingsDir)
{
    // Unchanged options leave the file untouched.
    if (!options.Modified())
        return;
    Guarded([&] { options.SaveToFile(ConfigFileName(settingsDir)); });
}
