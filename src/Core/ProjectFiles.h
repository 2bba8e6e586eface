#pragma once
// Reading and writing the XML files of the project model and of the
// personality settings.

#include <QDomDocument>
#include <QDomElement>
#include <QString>

extern const char* const ProjectGroupNamespace;
extern const char* const ProjectNamespace;
extern const char* const PersonalityNamespace;

// Limits far above anything this program writes. A document beyond them is
// refused before it is parsed: the parser's work grows with the square of the
// attributes of one element and of the namespaces declared at once, and the
// model readers recurse once per level.
constexpr int XmlMaxDepth = 256;
constexpr int XmlMaxAttributes = 256;
constexpr int XmlMaxNamespaces = 64;

// Reads fileName into a namespace-aware document. Unlike QDomDocument's own
// parser it keeps text that consists of blanks only (a comment made of empty
// lines survives a round trip). Raises EOSError when the file cannot be read
// and EFileFormatError (with line and column) when it is not well-formed XML,
// exceeds one of the limits above or declares entities or attribute defaults
// in a DTD (which multiply its size when expanded). The time it takes grows
// linearly with the size of the file.
QDomDocument ReadXmlDocument(const QString& fileName);
QDomDocument ParseXmlDocument(const QByteArray& data, const QString& fileName);

// A new document whose root element rootName lies in ns (XmlDocumentToBytes
// adds the declaration).
QDomDocument NewXmlDocumentNS(const QString& rootName, const QString& ns);

// A child element without namespace prefix; it belongs to the namespace of
// the root it is written under.
QDomElement AppendChildElement(QDomElement& parent, const QString& name);

// The element's name without prefix.
QString ElementName(const QDomElement& e);
bool ElementNameIs(const QDomElement& e, const QString& name);
// The first child element of that name (ignoring case), else a null element.
QDomElement FindChildElement(const QDomElement& parent, const QString& name);

// The text of doc: XML declaration, two-space indentation, attributes in
// name order (so the same model always gives the same bytes), the root's
// namespace declared once. Characters XML cannot carry become U+FFFD.
QByteArray XmlDocumentToBytes(const QDomDocument& doc);

// Copies fileName, a file that could not be read and is about to be
// overwritten, to fileName + ".bak" (replacing an older copy). Raises EOSError.
void BackupUnreadFile(const QString& fileName);

// Writes doc to fileName atomically (the old file stays complete until the
// new one is). createDir: create a missing folder first. Raises EOSError.
void WriteXmlDocument(const QString& fileName, const QDomDocument& doc, bool createDir);
