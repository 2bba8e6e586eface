#include "Core/ProjectFiles.h"
#include "Utils/Exceptions.h"
#include "Utils/Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>

const char* const ProjectGroupNamespace = "http://www.tamberlo.de/xml/projectgroup";
const char* const ProjectNamespace = "http://www.tamberlo.de/xml/project";
const char* const PersonalityNamespace = "http://www.tamberlo.de/Veltora/Personality";

namespace {

// A default-constructed QDomDocument is a null node until the first node is
// created in it; copies taken before that stay null.
QDomDocument EmptyDocument()
{
    QDomDocument doc;
    doc.createDocumentFragment();
    return doc;
}

QString FormatError(const QString& fileName, qint64 line, qint64 column, const QString& message)
{
    return QStringLiteral("Die Datei \"%1\" ist kein gültiges XML (Zeile %2, Spalte %3): %4")
        .arg(QDir::toNativeSeparators(fileName)).arg(line).arg(column).arg(message);
}

bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
        || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

QString XmlSafe(const QString& text)
{
    bool clean = true;
    for (QChar c : text) {
        if (c.unicode() < 0x20 ? !(c == u'\t' || c == u'\n' || c == u'\r')
                               : (c.isSurrogate() || c.unicode() >= 0xFFFE)) {
            clean = false;
            break;
        }
    }
    if (clean)
        return text;
    QString result;
    result.reserve(text.size());
    const QList<uint> codes = text.toUcs4();
    for (uint c : codes)
        result += IsXmlChar(c) ? QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1)
                               : QString(QChar(0xFFFD));
    return result;
}

void WriteElement(QXmlStreamWriter& w, const QDomElement& e, const QString& defaultNs)
{
    w.writeStartElement(ElementName(e));
    QString childNs = defaultNs;
    if (!e.namespaceURI().isEmpty() && e.namespaceURI() != defaultNs) {
        childNs = e.namespaceURI();
        w.writeDefaultNamespace(childNs);
    }
    const QDomNamedNodeMap attributes = e.attributes();
    QList<QPair<QString, QString>> sorted;
    sorted.reserve(attributes.count());
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr a = attributes.item(i).toAttr();
        if (a.name() == QLatin1String("xmlns") || a.name().startsWith(QLatin1String("xmlns:")))
            continue;
        sorted.append({a.name(), a.value()});
    }
    std::sort(sorted.begin(), sorted.end());
    for (const auto& a : sorted)
        w.writeAttribute(a.first, XmlSafe(a.second));
    for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement())
            WriteElement(w, n.toElement(), childNs);
        else if (n.isCDATASection())
            w.writeCDATA(XmlSafe(n.nodeValue()));
        else if (n.isText())
            w.writeCharacters(XmlSafe(n.nodeValue()));
    }
    w.writeEndElement();
}

// The few element and attribute names of a file, each allocated once.
class TNameCache {
public:
    QString Get(QStringView name)
    {
        for (const QString& n : std::as_const(m_names))
            if (n == name)
                return n;
        if (m_names.size() > 64)
            m_names.removeFirst();
        m_names.append(name.toString());
        return m_names.last();
    }

private:
    QList<QString> m_names;
};

} // namespace

QByteArray XmlDocumentToBytes(const QDomDocument& doc)
{
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument(QStringLiteral("1.0"));
    WriteElement(w, doc.documentElement(), QString());
    w.writeEndDocument();
    return bytes;
}

QDomDocument ParseXmlDocument(const QByteArray& data, const QString& fileName)
{
    QDomDocument doc = EmptyDocument();
    QXmlStreamReader reader(data);
    reader.setNamespaceProcessing(true);
    struct Level {
        QDomNode node;
        bool hasElements = false;
        QString blank; // whitespace seen since the last element: kept only in a leaf
    };
    QList<Level> stack;
    stack.append({doc, false, QString()});
    TNameCache names;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            Level& parent = stack.last();
            // Indentation between elements is no content.
            parent.blank.clear();
            parent.hasElements = true;
            QDomElement e = reader.namespaceUri().isEmpty()
                ? doc.createElement(names.Get(reader.name()))
                : doc.createElementNS(names.Get(reader.namespaceUri()), names.Get(reader.name()));
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute& a : attributes) {
                if (a.namespaceUri().isEmpty())
                    e.setAttribute(names.Get(a.name()), a.value().toString());
                else
                    e.setAttributeNS(a.namespaceUri().toString(), a.qualifiedName().toString(),
                                     a.value().toString());
            }
            parent.node.appendChild(e);
            stack.append({e, false, QString()});
            break;
        }
        case QXmlStreamReader::EndElement: {
            Level& level = stack.last();
            if (!level.hasElements && !level.blank.isEmpty())
                level.node.appendChild(doc.createTextNode(level.blank));
            stack.removeLast();
            break;
        }
        case QXmlStreamReader::Characters:
            if (stack.size() > 1) {
                Level& level = stack.last();
                if (reader.isWhitespace()) {
                    if (!level.hasElements)
                        level.blank += reader.text();
                    break;
                }
                if (!level.blank.isEmpty()) {
                    level.node.appendChild(doc.createTextNode(level.blank));
                    level.blank.clear();
                }
                const QString text = reader.text().toString();
                if (reader.isCDATA())
                    level.node.appendChild(doc.createCDATASection(text));
                else
                    level.node.appendChild(doc.createTextNode(text));
            }
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        throw EFileFormatError(FormatError(fileName, reader.lineNumber(), reader.columnNumber(),
                                           reader.errorString()));
    if (doc.documentElement().isNull())
        throw EFileFormatError(FormatError(fileName, reader.lineNumber(), reader.columnNumber(),
                                           QStringLiteral("Kein Dokumentelement")));
    return doc;
}

QDomDocument ReadXmlDocument(const QString& fileName)
{
    const QByteArray data = ReadFileOrRaise(fileName);
    return ParseXmlDocument(data, fileName);
}

QDomDocument NewXmlDocumentNS(const QString& rootName, const QString& ns)
{
    // The declaration is written by XmlDocumentToBytes.
    QDomDocument doc = EmptyDocument();
    doc.appendChild(doc.createElementNS(ns, rootName));
    return doc;
}

QDomElement AppendChildElement(QDomElement& parent, const QString& name)
{
    QDomElement e = parent.ownerDocument().createElement(name);
    parent.appendChild(e);
    return e;
}

QString ElementName(const QDomElement& e)
{
    const QString local = e.localName();
    return local.isEmpty() ? e.tagName() : local;
}

bool ElementNameIs(const QDomElement& e, const QString& name)
{
    return ElementName(e).compare(name, Qt::CaseInsensitive) == 0;
}

QDomElement FindChildElement(const QDomElement& parent, const QString& name)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (ElementNameIs(e, name))
            return e;
    return QDomElement();
}

void WriteXmlDocument(const QString& fileName, const QDomDocument& doc, bool createDir)
{
    if (createDir) {
        const QString dir = QFileInfo(fileName).absolutePath();
        if (!QDir().mkpath(dir))
            throw EOSError(QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.")
                               .arg(QDir::toNativeSeparators(dir)));
    }
    WriteFileAtomic(fileName, XmlDocumentToBytes(doc));
}
