/*
 * Reads and writes the XML files of projects, project groups and personality settings as QDom
 * documents. Reading takes the raw bytes through a linear limit scan (nesting depth, attributes
 * per element, namespaces in scope, DTD declarations), then a namespace-aware QXmlStreamReader.
 * The reader builds the tree bottom-up, attaching each element to its parent only when the element
 * ends. Every failure is raised as EFileFormatError carrying the file name and a line. Writing
 * serializes the document recursively, with sorted attributes, a namespace declaration only where
 * the namespace changes, and characters XML cannot hold replaced, then writes the file atomically.
 */
#include "Core/ProjectFiles.h"
#include "Utils/Exceptions.h"
#include "Utils/Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>

const char* const ProjectGroupNamespace = "http://www.tamberlo.de/xml/projectgroup";
const char* const ProjectNamespace = "http://www.tamberlo.de/xml/project";
const char* const PersonalityNamespace = "http://www.tamberlo.de/Veltora/Personality";

namespace {

// A default-constructed QDomDocument is a null node until the first node is
// created in it; copies taken before that stay null.
QDomDocument EmptyDocument()
{
    QDomDocument doc;
    // The fragment itself is discarded; creating it is what gives doc a document node that later
    // copies share.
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
    // The Char production of XML 1.0: tab, line feed, carriage return and the listed ranges;
    // everything else is replaced before writing.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
        || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

QString XmlSafe(const QString& text)
{
    bool clean = true;
    // Fast path over UTF-16 units: any surrogate, even one half of a valid pair, sends the text
    // down the slower code-point path, which keeps valid pairs intact.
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
    // Each code point IsXmlChar rejects becomes U+FFFD; for example, "a", U+0001, "b" comes out as
    // "a", U+FFFD, "b".
    for (uint c : codes)
        result += IsXmlChar(c) ? QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1)
                               : QString(QChar(0xFFFD));
    return result;
}

void WriteElement(QXmlStreamWriter& w, const QDomElement& e, const QString& defaultNs)
{
    // Only the local name is written; a prefix in the tree is dropped.
    w.writeStartElement(ElementName(e));
    QString childNs = defaultNs;
    // A default namespace is declared only where an element's namespace differs from the one it
    // inherits. An element without a namespace declares nothing and is therefore written inside
    // its parent's default namespace.
    if (!e.namespaceURI().isEmpty() && e.namespaceURI() != defaultNs) {
        childNs = e.namespaceURI();
        w.writeDefaultNamespace(childNs);
    }
    const QDomNamedNodeMap attributes = e.attributes();
    QList<QPair<QString, QString>> sorted;
    sorted.reserve(attributes.count());
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr a = attributes.item(i).toAttr();
        // Namespace declarations stored as attributes are skipped; declarations come only from the
        // elements' namespaces.
        if (a.name() == QLatin1String("xmlns") || a.name().startsWith(QLatin1String("xmlns:")))
            continue;
        sorted.append({a.name(), a.value()});
    }
    // Sorting by name, then by value, makes the output independent of the order of QDom's
    // attribute map.
    std::sort(sorted.begin(), sorted.end());
    for (const auto& a : sorted)
        w.writeAttribute(a.first, XmlSafe(a.second));
    // Only elements, CDATA sections and text are written; comments and processing instructions in
    // the tree are dropped.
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
        // Linear search; a hit returns a copy that shares the cached string's data, so equal names
        // are not allocated again.
        for (const QString& n : std::as_const(m_names))
            if (n == name)
                return n;
        // Bounded at 65 entries: at 65, the oldest is dropped before the new name is appended.
        if (m_names.size() > 64)
            m_names.removeFirst();
        m_names.append(name.toString());
        return m_names.last();
    }

private:
    QList<QString> m_names;
};

QString LimitError(const QString& fileName, qint64 line, const QString& reason)
{
    return QStringLiteral("Die Datei \"%1\" wird nicht gelesen (Zeile %2): %3")
        .arg(QDir::toNativeSeparators(fileName)).arg(line).arg(reason);
}

QString DepthReason()
{
    return QStringLiteral("Ihre Elemente sind tiefer als %1 Ebenen verschachtelt.").arg(XmlMaxDepth);
}

QString AttributesReason()
{
    return QStringLiteral("Ein Element hat mehr als %1 Attribute.").arg(XmlMaxAttributes);
}

struct TLimitViolation {
    QString Reason; // empty: none
    // Offset of the '<' that opens the offending construct, later turned into a line by LineAt.
    qsizetype Offset = 0;
};

// A first pass over the raw text that only follows the markup: it finds a
// document beyond the limits in linear time, before the parser spends
// quadratic time on it. Only ASCII characters are examined, so it works on
// the bytes of any ASCII-compatible encoding and on UTF-16 code units.
template <class Unit>
class TLimitScan {
public:
    TLimitScan(const Unit* data, qsizetype size) : m_p(data), m_n(size) {}

    TLimitViolation Run()
    {
        // One entry per open element, holding how many namespaces its start tag declared;
        // namespaces is their sum, the count in scope.
        QList<int> declared; // namespace declarations of each open element
        int namespaces = 0;
        qsizetype i = 0;
        while ((i = FindChar(i, '<')) < m_n) {
            const qsizetype tag = i;
            // Comments, CDATA, processing instructions and other declarations are skipped whole,
            // so markup inside them is not counted.
            if (StartsWith(i, "<!--")) {
                i = FindAfter(i + 4, "-->");
            } else if (StartsWith(i, "<![CDATA[")) {
                i = FindAfter(i + 9, "]]>");
            } else if (StartsWith(i, "<!DOCTYPE")) {
                i += 9;
                if (!SkipDoctype(i))
                    return {QStringLiteral("Sie enthält DTD-Deklarationen, die Veltora nicht liest."), tag};
            } else if (StartsWith(i, "<?")) {
                i = FindAfter(i + 2, "?>");
            } else if (StartsWith(i, "<!")) {
                i = FindAfter(i + 2, ">");
            } else if (StartsWith(i, "</")) {
                // An end tag with nothing open is ignored here; the parser reports it.
                if (!declared.isEmpty())
                    namespaces -= declared.takeLast();
                i = FindAfter(i + 2, ">");
            } else {
                // declared.size() is the number of open elements, so the start tag that would make
                // the depth exceed XmlMaxDepth is rejected.
                if (declared.size() >= XmlMaxDepth)
                    return {DepthReason(), tag};
                int attributes = 0, ns = 0;
                bool empty = false;
                for (++i; i < m_n;) {
                    const char32_t c = At(i);
                    if (c == '"' || c == '\'') {
                        // Quoted values are skipped, so a '>' or '=' inside them counts for
                        // nothing; an unclosed quote gives m_n + 1, which ends the loop.
                        i = FindChar(i + 1, char(c)) + 1;
                        continue;
                    }
                    if (c == '>') {
                        ++i;
                        break;
                    }
                    if (c == '/' && At(i + 1) == '>') {
                        empty = true;
                        i += 2;
                        break;
                    }
                    if (c == '<')
                        break; // not well-formed: left to the parser
                    // Each '=' outside quotes counts as one attribute.
                    if (c == '=') {
                        if (++attributes > XmlMaxAttributes)
                            return {AttributesReason(), tag};
                        // ns grows only when DeclaresNamespace holds, thanks to the short-circuit;
                        // the test adds the in-scope count to this tag's declarations so far.
                        if (DeclaresNamespace(tag, i) && namespaces + ++ns > XmlMaxNamespaces)
                            return {QStringLiteral("Mehr als %1 XML-Namensräume sind zugleich deklariert.")
                                        .arg(XmlMaxNamespaces),
                                    tag};
                    }
                    ++i;
                }
                // A self-closing tag pushes nothing, because its declarations go out of scope with
                // it.
                if (!empty) {
                    declared.append(ns);
                    namespaces += ns;
                }
            }
        }
        return {};
    }

    // 1-based count of the newlines before offset; it runs only after a violation is found, so it
    // walks the text just once more.
    qint64 LineAt(qsizetype offset) const
    {
        qint64 line = 1;
        for (qsizetype i = 0; i < offset && i < m_n; ++i)
            if (At(i) == '\n')
                ++line;
        return line;
    }

private:
    // Reads past the end return 0, which matches no markup character, so lookahead needs no bounds
    // checks. Going through the unsigned type maps bytes of 0x80 and above to 128 to 255 instead
    // of sign-extending them.
    char32_t At(qsizetype i) const { return i < m_n ? char32_t(std::make_unsigned_t<Unit>(m_p[i])) : 0; }

    bool StartsWith(qsizetype i, const char* s) const
    {
        for (; *s; ++s, ++i)
            if (At(i) != char32_t(uchar(*s)))
                return false;
        return true;
    }

    // The index of c at or after from, else the end.
    qsizetype FindChar(qsizetype from, char c) const
    {
        while (from < m_n && At(from) != char32_t(c))
            ++from;
        return std::min(from, m_n);
    }

    // The index just after s, else the end.
    qsizetype FindAfter(qsizetype from, const char* s) const
    {
        const qsizetype length = qsizetype(strlen(s));
        for (; from < m_n; ++from) {
            // Jumps to the next candidate first character; if the full string does not match
            // there, the loop's ++from moves on by one.
            from = FindChar(from, s[0]);
            if (StartsWith(from, s))
                return from + length;
        }
        return m_n;
    }

    bool IsSpace(char32_t c) const { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // Whether the attribute name before the "=" at equals is "xmlns" or
    // "xmlns:...". Each name is walked back over once.
    bool DeclaresNamespace(qsizetype tag, qsizetype equals) const
    {
        // Spaces before the '=' are skipped, then the name is walked back to a space, '=', quote
        // or '<'. For example, `xmlns:p = "u"` counts as a declaration, while `xmlnsx="u"` does
        // not: its name is 6 long and its sixth character is not ':'.
        qsizetype end = equals;
        while (end > tag && IsSpace(At(end - 1)))
            --end;
        qsizetype begin = end;
        while (begin > tag) {
            const char32_t c = At(begin - 1);
            if (IsSpace(c) || c == '=' || c == '"' || c == '\'' || c == '<')
                break;
            --begin;
        }
        return StartsWith(begin, "xmlns") && (end - begin == 5 || At(begin + 5) == ':');
    }

    // Moves i past the document type declaration. False when its internal
    // subset declares anything: entities and attribute defaults can make a
    // small file expand to gigabytes, and none of our files has a DTD.
    bool SkipDoctype(qsizetype& i) const
    {
        while (i < m_n) {
            const char32_t c = At(i);
            // Quoted public and system identifiers are skipped, so brackets or '>' inside them do
            // not count.
            if (c == '"' || c == '\'') {
                i = FindChar(i + 1, char(c)) + 1;
            } else if (c == '[') {
                for (++i; i < m_n;) {
                    if (StartsWith(i, "<!--")) {
                        i = FindAfter(i + 4, "-->");
                    } else if (StartsWith(i, "<?")) {
                        i = FindAfter(i + 2, "?>");
                    } else if (At(i) == '<') {
                        return false;
                    } else if (At(i) == ']') {
                        ++i;
                        break;
                    } else {
                        ++i;
                    }
                }
            } else if (c == '>') {
                ++i;
                return true;
            } else {
                ++i;
            }
        }
        // An unterminated DOCTYPE passes here, and the parser reports it.
        return true;
    }

    const Unit* m_p;
    qsizetype m_n;
};

template <class Unit>
void CheckLimits(const Unit* data, qsizetype size, const QString& fileName)
{
    TLimitScan<Unit> scan(data, size);
    const TLimitViolation v = scan.Run();
    if (!v.Reason.isEmpty())
        throw EFileFormatError(LimitError(fileName, scan.LineAt(v.Offset), v.Reason));
}

// The first pass reads UTF-16 and UTF-32 as the parser decodes them, and any
// other encoding as bytes.
void CheckLimits(const QByteArray& data, const QString& fileName)
{
    // Looks for a byte order mark or for the way the expected '<' is encoded at the start; when
    // nothing is recognized, the data is scanned as bytes.
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(data, u'<');
    if (encoding && *encoding != QStringConverter::Utf8) {
        QStringDecoder decoder(*encoding);
        const QString text = decoder.decode(data);
        // Offsets then count UTF-16 units of the decoded text; LineAt counts newlines in that same
        // text, so the line number still holds.
        CheckLimits(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), fileName);
    } else {
        // UTF-8 and unrecognized data are scanned as bytes, since multi-byte sequences use only
        // bytes of 0x80 and above and never look like ASCII markup.
        CheckLimits(data.constData(), data.size(), fileName);
    }
}

} // namespace

QByteArray XmlDocumentToBytes(const QDomDocument& doc)
{
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument(QStringLiteral("1.0"));
    // The root starts with no inherited namespace, so a namespaced root always writes its
    // declaration.
    WriteElement(w, doc.documentElement(), QString());
    w.writeEndDocument();
    return bytes;
}

QDomDocument ParseXmlDocument(const QByteArray& data, const QString& fileName)
{
    // Throws before any parsing when the scan finds a violation.
    CheckLimits(data, fileName);
    QDomDocument doc = EmptyDocument();
    QXmlStreamReader reader(data);
    // Needed so namespaceUri and the local name come apart for createElementNS.
    reader.setNamespaceProcessing(true);
    // Elements are built detached and appended to their parent when they
    // end: QDom walks up to the document on every insertion into an attached
    // node, which made reading quadratic in the depth.
    struct Level {
        QDomNode node;
        bool hasElements = false;
        QString blank; // whitespace seen since the last element: kept only in a leaf
    };
    QList<Level> stack;
    // The bottom level is the document itself, the only node that is attached from the start.
    stack.append({doc, false, QString()});
    TNameCache names;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The first pass has checked both; this keeps the bound exact.
            if (stack.size() > XmlMaxDepth)
                throw EFileFormatError(LimitError(fileName, reader.lineNumber(), DepthReason()));
            const QXmlStreamAttributes attributes = reader.attributes();
            if (attributes.size() > XmlMaxAttributes)
                throw EFileFormatError(LimitError(fileName, reader.lineNumber(), AttributesReason()));
            Level& parent = stack.last();
            // Indentation between elements is no content.
            parent.blank.clear();
            parent.hasElements = true;
            // Element names and namespace URIs go through the cache; attributes that carry a
            // namespace keep their qualified name and are not cached.
            QDomElement e = reader.namespaceUri().isEmpty()
                ? doc.createElement(names.Get(reader.name()))
                : doc.createElementNS(names.Get(reader.namespaceUri()), names.Get(reader.name()));
            for (const QXmlStreamAttribute& a : attributes) {
                if (a.namespaceUri().isEmpty())
                    e.setAttribute(names.Get(a.name()), a.value().toString());
                else
                    e.setAttributeNS(a.namespaceUri().toString(), a.qualifiedName().toString(),
                                     a.value().toString());
            }
            stack.append({e, false, QString()});
            break;
        }
        case QXmlStreamReader::EndElement: {
            // An end tag without an open element is ignored; the reader flags the error itself.
            if (stack.size() < 2)
                break;
            Level level = stack.takeLast();
            // A leaf that holds only whitespace keeps it: `<a>  </a>` gives a text node of two
            // blanks, while the same blanks beside child elements are dropped.
            if (!level.hasElements && !level.blank.isEmpty())
                level.node.appendChild(doc.createTextNode(level.blank));
            // Here the finished element is attached to its parent, which stays detached unless it
            // is the document.
            stack.last().node.appendChild(level.node);
            break;
        }
        case QXmlStreamReader::Characters:
            // Text outside the root element is ignored.
            if (stack.size() > 1) {
                Level& level = stack.last();
                if (reader.isWhitespace()) {
                    if (!level.hasElements)
                        level.blank += reader.text();
                    break;
                }
                // Whitespace collected before non-blank text is kept as a text node of its own,
                // ahead of that text.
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
    // On a reader error, the partial tree is discarded and the reader's line, column and message
    // are reported.
    if (reader.hasError())
        throw EFileFormatError(FormatError(fileName, reader.lineNumber(), reader.columnNumber(),
                                           reader.errorString()));
    // Raised, for example, for input that has only a prolog or comments and no element.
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
    // The root is in ns; children made by AppendChildElement have no namespace of their own and
    // are written inside the root's default namespace.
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
    // Elements created without a namespace have an empty localName in QDom, so their tag name is
    // used instead.
    return local.isEmpty() ? e.tagName() : local;
}

bool ElementNameIs(const QDomElement& e, const QString& name)
{
    // Compares local names without regard to case; a prefix never takes part.
    return ElementName(e).compare(name, Qt::CaseInsensitive) == 0;
}

QDomElement FindChildElement(const QDomElement& parent, const QString& name)
{
    // Only direct children are searched, and the first match wins.
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (ElementNameIs(e, name))
            return e;
    return QDomElement();
}

void BackupUnreadFile(const QString& fileName)
{
    const QString backup = fileName + QStringLiteral(".bak");
    // QFile::copy does not overwrite an existing file, so an old backup has to go first; if
    // removing it fails, the copy fails and throws.
    QFile::remove(backup);
    if (!QFile::copy(fileName, backup))
        throw EOSError(QStringLiteral("Die unlesbare Datei \"%1\" kann nicht gesichert werden.")
                           .arg(QDir::toNativeSeparators(fileName)));
}

void WriteXmlDocument(const QString& fileName, const QDomDocument& doc, bool createDir)
{
    if (createDir) {
        const QString dir = QFileInfo(fileName).absolutePath();
        // mkpath also succeeds when the folder already exists.
        if (!QDir().mkpath(dir))
            throw EOSError(QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.")
                               .arg(QDir::toNativeSeparators(dir)));
    }
    // The whole document is serialized before anything is written to disk.
    WriteFileAtomic(fileName, XmlDocumentToBytes(doc));
}
