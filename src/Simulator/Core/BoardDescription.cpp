/*
 * Pulls the board's pin layout out of a C source by pattern matching, without compiling it. Table
 * cuts out the brace-delimited initializer of a named array, Pins collects each PIN_OF(port, bit)
 * in a piece of text, and ReadBoardPins applies both to the leds, buttons and motors tables. The
 * display address comes from the first header in the sibling include folder that defines one. Only
 * a missing LED table is an error; buttons, motors and the address may come out empty.
 */
#include "Simulator/Core/BoardDescription.h"
#include "Core/TextFiles.h"
#include "Utils/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("BoardDescription", text);
}

// The initializer of the table named name ("leds"), or empty.
QString Table(const QString& source, const QString& name)
{
    const QRegularExpression start(QStringLiteral("\\b%1\\s*\\[\\s*\\]\\s*=\\s*\\{").arg(name));
    const QRegularExpressionMatch m = start.match(source);
    if (!m.hasMatch())
        return {};
    // Counts nested braces so that inner entries such as the motors' {&OCR1A, ...} stay inside.
    // For "leds[] = {PIN_OF(B, 0)}" the result is "PIN_OF(B, 0)"; an unclosed brace gives empty.
    int depth = 1;
    for (qsizetype i = m.capturedEnd(); i < source.size(); ++i) {
        if (source.at(i) == QLatin1Char('{'))
            ++depth;
        else if (source.at(i) == QLatin1Char('}') && --depth == 0)
            return source.mid(m.capturedEnd(), i - m.capturedEnd());
    }
    return {};
}

QList<TBoardPin> Pins(const QString& text)
{
    // Ports outside A to G and bits outside 0 to 7 do not match and are skipped without error.
    static const QRegularExpression pin(QStringLiteral("PIN_OF\\(\\s*([A-G])\\s*,\\s*([0-7])\\s*\\)"));
    QList<TBoardPin> pins;
    for (auto it = pin.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        pins.append({char(m.captured(1).at(0).toLatin1()), m.captured(2).toInt()});
    }
    return pins;
}

} // namespace

TBoardDescription ReadBoardPins(const QString& fileName)
{
    const QString source = ReadTextFile(fileName, nullptr);
    TBoardDescription board;
    board.Leds = Pins(Table(source, QStringLiteral("leds")));
    board.Buttons = Pins(Table(source, QStringLiteral("buttons")));
    static const QRegularExpression motor(QStringLiteral("\\{\\s*&\\s*(OCR\\w+)\\s*,([^{}]*)\\}"));
    for (auto it = motor.globalMatch(Table(source, QStringLiteral("motors"))); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QList<TBoardPin> pins = Pins(m.captured(2));
        // An entry without exactly two pins is dropped.
        if (pins.size() == 2)
            board.Motors.append({m.captured(1), pins.at(0), pins.at(1)});
    }
    // The display's address, where the library's headers name one.
    static const QRegularExpression lcd(QStringLiteral("^\\s*#\\s*define\\s+\\w*LCD_ADDRESS\\s+(\\d+)\\b"),
                                        QRegularExpression::MultilineOption);
    // For ".../src/Pins.c" this is ".../src/../include".
    const QDir include(QFileInfo(fileName).absolutePath() + QStringLiteral("/../include"));
    for (const QString& header : include.entryList({QStringLiteral("*.h")}, QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch m = lcd.match(ReadTextFile(include.filePath(header), nullptr));
        // Only values under 128 fit a 7-bit I2C address. Headers are tried in name order, and the
        // first fitting define wins.
        if (m.hasMatch() && m.captured(1).toInt() < 128) {
            board.LcdAddress = m.captured(1).toInt();
            break;
        }
    }
    if (board.Leds.isEmpty())
        throw EVeltoraError(Tr("In \"%1\" steht keine Tabelle der LEDs (leds[] mit PIN_OF(...)).").arg(fileName));
    return board;
}
