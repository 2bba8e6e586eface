/*
 * Classifies one line of avrdude output and pulls out the values the downloader needs.
 * ParseAvrdudeLine strips an avrdude prefix found by AvrdudePrefix, then tries its patterns in a
 * fixed order, and the first match sets the kind and fills Text, Port, Reason or Part. A line
 * without the prefix can only be a progress bar, which IsAvrdudeBar recognises and
 * AvrdudeBarPercent reads. AvrdudePartChip stands apart and turns a part id, such as one found in
 * Part, into a controller name. Every regular expression is a case-insensitive function-local
 * static built once.
 */
#include "Personalities/Avr/Core/AvrdudeOutput.h"

#include <QRegularExpression>

namespace {

// avrdude 7 says "avrdude: ", "avrdude error: ", "avrdude OS error: " or
// "avrdude warning: "; older versions on Windows "avrdude.exe: ".
const QRegularExpression& AvrdudePrefix()
{
    static const QRegularExpression re(QStringLiteral("^avrdude(?:\\.exe)?(?: OS)?(?: error| warning)?: "),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

QRegularExpression Rule(const char* pattern)
{
    return QRegularExpression(QLatin1String(pattern), QRegularExpression::CaseInsensitiveOption);
}

} // namespace

// Only an m, t or x followed by a digit is mapped: "T85" becomes "attiny85" and "x128a1" becomes
// "atxmega128a1". "m" alone, "usb" or an empty string come back trimmed but otherwise unchanged.
QString AvrdudePartChip(const QString& part)
{
    static const QRegularExpression family(QStringLiteral("^([mtx])(\\d\\w*)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = family.match(part.trimmed());
    if (!m.hasMatch())
        return part.trimmed();
    const QChar letter = m.captured(1).at(0).toLower();
    const QString prefix = letter == u'm' ? QStringLiteral("atmega")
                           : letter == u't' ? QStringLiteral("attiny")
                                            : QStringLiteral("atxmega");
    return prefix + m.captured(2).toLower();
}

int AvrdudeBarPercent(const QString& line)
{
    // The search starts at index 9, so the '|' right after "Writing " or "Reading " (index 8) is
    // skipped and the closing bar is found. For "Writing | #### | 100% 0.52s", the text between
    // that bar and '%' is " 100", giving 100.
    const qsizetype bar = line.indexOf(QLatin1Char('|'), 9);
    if (bar < 0)
        return -1;
    const qsizetype percent = line.indexOf(QLatin1Char('%'), bar + 1);
    if (percent < 0)
        return -1;
    bool ok = false;
    const int value = line.mid(bar + 1, percent - bar - 1).trimmed().toInt(&ok);
    // A garbled line must not move the bar past its end.
    return ok && value >= 0 ? qMin(value, 100) : -1;
}

bool IsAvrdudeBar(const QString& line, QLatin1String name)
{
    return line.startsWith(name, Qt::CaseInsensitive);
}

TAvrdudeLine ParseAvrdudeLine(const QString& line)
{
    static const QRegularExpression notReady =
        Rule("^(?:AVR device not responding|programmer did not respond to command: enter prog mode)");
    static const QRegularExpression signature = Rule("^Device signature = (.*)$");
    static const QRegularExpression signatureWord = Rule("^0x[0-9a-f]{6}");
    static const QRegularExpression probably = Rule("\\(probably (\\S+)\\)");
    static const QRegularExpression writingFlash = Rule("^writing (?:\\d+ bytes )?flash\\b");
    static const QRegularExpression giveio = Rule("^can't open device \"giveio\"");
    static const QRegularExpression parallelPort = Rule("^failed to open parallel port \"");
    static const QRegularExpression silent =
        Rule("^(?:\\w+\\(\\): )?(?:programmer is not responding|timeout(?: communicating with programmer)?$)");
    static const QRegularExpression openPort =
        Rule("^(?:cannot open port (.+)|ser_open\\(\\): can't open device \"(.+)\"): ([^:]+)$");
    static const QRegularExpression openProgrammer = Rule("^unable to open programmer (\\S+) on port (.+)$");
    static const QRegularExpression unknownProgrammer = Rule("^can(?:'|no)t find programmer id \"?([^\"]*)\"?$");
    static const QRegularExpression otherSignature = Rule("^expected signature for (.+) is ");

    TAvrdudeLine r;
    const QRegularExpressionMatch prefix = AvrdudePrefix().match(line);
    // Without an avrdude prefix only bar lines are recognised; any other line keeps Kind Other and
    // Percent -1.
    if (!prefix.hasMatch()) {
        const bool writing = IsAvrdudeBar(line, QLatin1String("Writing |"));
        if (writing || IsAvrdudeBar(line, QLatin1String("Reading | "))) {
            r.Kind = TAvrdudeLine::Bar;
            r.Writing = writing;
            r.Percent = AvrdudeBarPercent(line);
        }
        return r;
    }
    const QString body = line.mid(prefix.capturedLength());
    QRegularExpressionMatch m;
    // The tests run in this order and the first hit wins, so a body that fits two patterns takes
    // the earlier kind.
    if (body.contains(notReady)) {
        r.Kind = TAvrdudeLine::NotReady;
    } else if ((m = signature.match(body)).hasMatch()) {
        r.Kind = TAvrdudeLine::Signature;
        const QString rest = m.captured(1).trimmed();
        const QRegularExpressionMatch word = signatureWord.match(rest);
        r.Text = word.hasMatch() ? word.captured(0) : rest;
        // For "0x1e9502 (probably m32)", Text becomes "0x1e9502" and Part becomes "m32". Without a
        // leading six-digit hex word, Text holds the whole rest.
        if (const QRegularExpressionMatch guess = probably.match(rest); guess.hasMatch())
            r.Part = guess.captured(1);
    } else if (body.contains(writingFlash)) {
        r.Kind = TAvrdudeLine::WritingFlash;
    } else if (body.contains(giveio)) {
        r.Kind = TAvrdudeLine::Giveio;
    } else if (body.contains(parallelPort)) {
        r.Kind = TAvrdudeLine::ParallelPort;
        // The port is the text between the first pair of double quotes. The prefix pattern holds
        // no quote, so taking it from the whole line gives the same text as taking it from the
        // body.
        r.Text = line.section(QLatin1Char('"'), 1, 1);
    } else if (body.contains(silent)) {
        r.Kind = TAvrdudeLine::Silent;
    } else if ((m = openPort.match(body)).hasMatch()) {
        r.Kind = TAvrdudeLine::CannotOpenPort;
        // Group 1 comes from the "cannot open port" form and group 2 from the ser_open() form. The
        // reason is what follows the last colon, so "cannot open port COM3: Access denied" gives
        // Port "COM3" and Reason "Access denied".
        r.Port = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        r.Reason = m.captured(3).trimmed();
    } else if ((m = openProgrammer.match(body)).hasMatch()) {
        r.Kind = TAvrdudeLine::CannotOpenProgrammer;
        r.Text = m.captured(1);
        r.Port = m.captured(2).trimmed();
    } else if ((m = unknownProgrammer.match(body)).hasMatch()) {
        r.Kind = TAvrdudeLine::UnknownProgrammer;
        r.Text = m.captured(1).trimmed();
    } else if ((m = otherSignature.match(body)).hasMatch()) {
        r.Kind = TAvrdudeLine::OtherSignature;
        r.Text = m.captured(1);
    }
    return r;
}
