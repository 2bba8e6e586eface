#pragma once
// The nqc and nbc output parsers: any output is turned into message items
// and error marks that lie inside the text.

#include "FuzzCommon.h"
#include "Core/MessageLists.h"
#include "Personalities/Brick/Core/BrickMsgHelper.h"

#include <QStringList>

inline QStringList FuzzLines(QByteArrayView bytes)
{
    QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return lines;
}

// Input: the tool's output, optionally followed by a NUL and the text of the
// checked page.
inline void FuzzCompilerOutput(const uint8_t* data, size_t size, TEchoStyle style, const QString& source)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nul = bytes.indexOf('\0');
    const QStringList output = FuzzLines(nul < 0 ? bytes : bytes.first(nul));
    const QStringList page = nul < 0 ? QStringList() : FuzzLines(bytes.sliced(nul + 1));

    for (const TToolMessage& m : ParseBrickOutput(output, style))
        if (m.Line < 0 || m.Column < 0)
            Broken("messages name no negative place", QStringLiteral("%1:%2").arg(m.Line).arg(m.Column));
    for (const TErrorMarkSpec& mark : ErrorMarks(output, source, style, page))
        if (mark.Line < 0 || mark.Column < 0 || mark.Length < 0)
            Broken("error marks lie inside the text",
                   QStringLiteral("%1:%2+%3").arg(mark.Line).arg(mark.Column).arg(mark.Length));

    TMessageServices services;
    IntfRef<IMessageList> list = services.NewList(QStringLiteral("Fuzz"));
    PostCompilerOutput(list.get(), output, source, false);
}
