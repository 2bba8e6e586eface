/*
 * Converts colours and font styles to and from the text stored in the option list. It also parses
 * the editor's tab stop columns and finds the next stop after a column.
 */
#include "Core/EditorOptions.h"
#include "Core/BaseClasses.h"

#include <QList>

QString ColorToText(TColorValue color)
{
    // Pads to eight digits, so 0xFF0000 becomes "00FF0000" and a system colour keeps its high
    // byte.
    return QStringLiteral("%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

TColorValue TextToColor(const QString& text, TColorValue def)
{
    if (text.isEmpty())
        return def;
    TColorValue value = 0;
    for (const QChar c : text) {
        const int d = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                    : (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ? c.unicode() - 'a' + 10
                    : (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ? c.unicode() - 'A' + 10
                    : c.unicode();
        // Each digit shifts the value one place, so "1A" gives 1*16+10 = 26. TColorValue is
        // unsigned, so more than eight digits keep only the low 32 bits.
        value = value * 16 + TColorValue(d);
    }
    return value;
}

QString FontStyleToText(const TFontStyle& style)
{
    QString t;
    t += style.Bold ? QLatin1Char('b') : QLatin1Char('-');
    t += style.Italic ? QLatin1Char('i') : QLatin1Char('-');
    t += style.Underline ? QLatin1Char('u') : QLatin1Char('-');
    t += style.StrikeOut ? QLatin1Char('s') : QLatin1Char('-');
    return t;
}

TFontStyle TextToFontStyle(const QString& text, const TFontStyle& def)
{
    // Each of the four places is read on its own, so "b--s" gives bold and strike-out.
    if (text.size() != 4)
        return def;
    TFontStyle s;
    s.Bold = text.at(0) == QLatin1Char('b');
    s.Italic = text.at(1) == QLatin1Char('i');
    s.Underline = text.at(2) == QLatin1Char('u');
    s.StrikeOut = text.at(3) == QLatin1Char('s');
    return s;
}

TColorValue ReadColor(const TOptionList& options, const QString& key, TColorValue def)
{
    return TextToColor(options.ReadString(key, QString()), def);
}

void WriteColor(TOptionList& options, const QString& key, TColorValue color)
{
    options.SetValue(key, ColorToText(color));
}

TFontStyle ReadFontStyle(const TOptionList& options, const QString& key, const TFontStyle& def)
{
    return TextToFontStyle(options.ReadString(key, QString()), def);
}

void WriteFontStyle(TOptionList& options, const QString& key, const TFontStyle& style)
{
    options.SetValue(key, FontStyleToText(style));
}

QList<int> ParseTabStops(const QString& text)
{
    QList<int> stops;
    for (const QString& part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int v = part.toInt(&ok);
        // Only positive numbers above the last accepted stop are kept, so "4 2 x 8" gives 4, 8.
        if (ok && v > 0 && (stops.isEmpty() || v > stops.last()))
            stops.append(v);
    }
    if (stops.isEmpty())
        stops = {2, 4, 6, 8};
    return stops;
}

int NextTabStop(const QList<int>& stops, int column)
{
    for (int s : stops)
        if (s > column)
            return s;
    const int last = stops.isEmpty() ? 0 : stops.last();
    // Past the last stop, the step is the distance between the last two stops, or the single stop
    // itself. With 2 4 6 8 and column 9 this gives 8 + ((9-8)/2+1)*2 = 10; with only 4 and column
    // 4 it gives 8. An empty list steps by 1.
    int step = stops.size() >= 2 ? last - stops.at(stops.size() - 2) : qMax(1, last);
    step = qMax(1, step);
    return last + ((column - last) / step + 1) * step;
}
