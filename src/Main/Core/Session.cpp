/*
 * Reads and writes the window session as XML in "Session.xml" of the settings folder: a root
 * Session element holding an optional Group, Page elements with caret position and an active flag,
 * and one Window element with base64 geometry and dock state. ReadSession drops everything on any
 * XML error or wrong root, and WriteSession replaces the file atomically.
 */
#include "Main/Core/Session.h"
#include "Utils/Utils.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

QString SessionFileName(const QString& settingsDir)
{
    // The folder is used as given; a trailing separator would appear in the path.
    return settingsDir + QStringLiteral("/Session.xml");
}

TSession ReadSession(const QString& fileName)
{
    TSession session;
    const QByteArray data = ReadFileBytes(fileName);
    // A missing or unreadable file reads as empty data and gives an empty session.
    if (data.isEmpty())
        return session;
    QXmlStreamReader xml(data);
    // A file whose root is not Session gives an empty session.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("Session"))
        return TSession();
    // Each child element of Session is read in turn; elements of any other name are skipped.
    while (xml.readNextStartElement()) {
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("Group")) {
            session.Group = a.value(QLatin1String("file")).toString();
        } else if (xml.name() == QLatin1String("Page")) {
            TSessionPage page;
            page.File = a.value(QLatin1String("file")).toString();
            // Missing or non-numeric values read as 0, and negative ones are clamped to 0.
            page.Line = std::max(0, a.value(QLatin1String("line")).toInt());
            page.Column = std::max(0, a.value(QLatin1String("column")).toInt());
            // Active takes the index this page gets when appended below.
            if (a.value(QLatin1String("active")) == QLatin1String("1"))
                session.Active = int(session.Pages.size());
            if (!page.File.isEmpty())
                session.Pages << page;
        } else if (xml.name() == QLatin1String("Window")) {
            // A missing attribute gives an empty array, which RestoreWindowLayout takes as "no
            // saved layout".
            session.Geometry = QByteArray::fromBase64(a.value(QLatin1String("geometry")).toLatin1());
            session.DockState = QByteArray::fromBase64(a.value(QLatin1String("docks")).toLatin1());
        }
        // Consumes the element's content and end tag, so the next call reads its next sibling.
        xml.skipCurrentElement();
    }
    // An error anywhere, such as a file cut off halfway, drops every value read so far.
    if (xml.hasError())
        return TSession();
    // An index past the last page, say 3 with two pages, becomes -1.
    if (session.Active >= session.Pages.size())
        session.Active = -1;
    return session;
}

void WriteSession(const TSession& session, const QString& fileName)
{
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Session"));
    // No Group element when there is none; reading then leaves Group empty.
    if (!session.Group.isEmpty()) {
        xml.writeStartElement(QStringLiteral("Group"));
        xml.writeAttribute(QStringLiteral("file"), session.Group);
        xml.writeEndElement();
    }
    for (int i = 0; i < session.Pages.size(); ++i) {
        const TSessionPage& page = session.Pages.at(i);
        xml.writeStartElement(QStringLiteral("Page"));
        xml.writeAttribute(QStringLiteral("file"), page.File);
        xml.writeAttribute(QStringLiteral("line"), QString::number(page.Line));
        xml.writeAttribute(QStringLiteral("column"), QString::number(page.Column));
        // Only the active page carries the attribute; with Active -1 no page does.
        if (i == session.Active)
            xml.writeAttribute(QStringLiteral("active"), QStringLiteral("1"));
        xml.writeEndElement();
    }
    // Window is always written, with empty attributes when nothing was saved.
    xml.writeStartElement(QStringLiteral("Window"));
    xml.writeAttribute(QStringLiteral("geometry"), QString::fromLatin1(session.Geometry.toBase64()));
    xml.writeAttribute(QStringLiteral("docks"), QString::fromLatin1(session.DockState.toBase64()));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // Raises EOSError when the file cannot be written.
    WriteFileAtomic(fileName, data);
}
