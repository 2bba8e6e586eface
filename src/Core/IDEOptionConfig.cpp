#include "Core/IDEOptionConfig.h"
#include "Core/Exceptions.h"
#include "Core/Prompt.h"
#include "Utils/Utils.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

const char* const IDEOptionsNamespace = "http://www.tamberlo.de/Veltora/IDEOptions";

QDomDocument ReadXmlFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EOSError(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2")
                           .arg(QDir::toNativeSeparators(fileName), f.errorString()));
    QDomDocument doc;
    QString message;
    int line = 0, column = 0;
    if (!doc.setContent(f.readAll(), true, &message, &line, &column))
        throw EFileFormatError(QStringLiteral("Die Datei \"%1\" ist kein gültiges XML (Zeile %2, Spalte %3): %4")
                                   .arg(QDir::toNativeSeparators(fileName))
                                   .arg(line).arg(column).arg(message));
    return doc;
}

QByteArray XmlDocumentBytes(const QDomDocument& doc)
{
    return doc.toByteArray(2);
}

QDomDocument NewXmlDocument(const QString& rootName, const QString& ns)
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    doc.appendChild(doc.createElementNS(ns, rootName));
    return doc;
}

void WriteXmlFile(const QString& fileName, const QDomDocument& doc)
{
    const QString dir = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(dir))
        throw EOSError(QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.")
                           .arg(QDir::toNativeSeparators(dir)));
    WriteFileAtomic(fileName, XmlDocumentBytes(doc));
}

TIDEOptions::TIDEOptions() : m_options(this) {}

void TIDEOptions::LoadFromFile(const QString& fileName)
{
    struct ClearModified {
        TIDEOptions* o;
        ~ClearModified() { o->SetModified(false); }
    } clear{this};
    m_unreadFile = fileName;
    const QDomDocument doc = ReadXmlFile(fileName);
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
    if (root.isNull())
        throw EFileFormatError(QStringLiteral("Die Datei \"%1\" enthält keine Veltora-Einstellungen "
                                              "(Wurzelelement \"%2\"); es gelten die Voreinstellungen.")
                                   .arg(QDir::toNativeSeparators(fileName), doc.documentElement().tagName()));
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

QByteArray TIDEOptions::ToXml() const
{
    QDomDocument doc = NewXmlDocument(QStringLiteral("IDEOptions"), QLatin1String(IDEOptionsNamespace));
    QDomElement root = doc.documentElement();
    m_options.SaveToXML(root);
    return XmlDocumentBytes(doc);
}

void TIDEOptions::SaveToFile(const QString& fileName)
{
    const QString dir = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(dir))
        throw EOSError(QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.")
                           .arg(QDir::toNativeSeparators(dir)));
    if (!m_unreadFile.isEmpty() && QFileInfo(m_unreadFile) == QFileInfo(fileName) && QFile::exists(fileName)) {
        const QString backup = fileName + QStringLiteral(".bak");
        QFile::remove(backup);
        if (!QFile::copy(fileName, backup))
            throw EOSError(QStringLiteral("Die unlesbare Datei \"%1\" kann nicht gesichert werden.")
                               .arg(QDir::toNativeSeparators(fileName)));
    }
    WriteFileAtomic(fileName, ToXml());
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
    if (!options.Modified())
        return;
    Guarded([&] { options.SaveToFile(ConfigFileName(settingsDir)); });
}
