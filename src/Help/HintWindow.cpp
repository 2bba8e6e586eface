/*
 * Turns the mark-up of hint texts into styled tool tips. ParseHintMarkup splits a hint into lines
 * of runs, each carrying the bold, italic, underline and colour in effect, with colours read by
 * ReadHintColor. HintMarkupToHtml turns those runs into escaped HTML spans. THtHintWindow::Install
 * puts one application-wide event filter in place, which catches tool-tip labels as they are shown
 * or painted, replaces their plain text with that HTML and fits them to their screen.
 */
#include "Help/HintWindow.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QScreen>

namespace {

struct TNamedColor {
    const char* name;
    QRgb rgb;
};

// The fixed colours of the stored colour names.
const TNamedColor FixedColors[] = {
    {"Black", qRgb(0, 0, 0)},          {"Maroon", qRgb(128, 0, 0)},        {"Green", qRgb(0, 128, 0)},
    {"Olive", qRgb(128, 128, 0)},      {"Navy", qRgb(0, 0, 128)},          {"Purple", qRgb(128, 0, 128)},
    {"Teal", qRgb(0, 128, 128)},       {"Gray", qRgb(128, 128, 128)},      {"Silver", qRgb(192, 192, 192)},
    {"Red", qRgb(255, 0, 0)},          {"Lime", qRgb(0, 255, 0)},          {"Yellow", qRgb(255, 255, 0)},
    {"Blue", qRgb(0, 0, 255)},         {"Fuchsia", qRgb(255, 0, 255)},     {"Aqua", qRgb(0, 255, 255)},
    {"LtGray", qRgb(192, 192, 192)},   {"DkGray", qRgb(128, 128, 128)},    {"White", qRgb(255, 255, 255)},
    {"MoneyGreen", qRgb(192, 220, 192)}, {"SkyBlue", qRgb(166, 202, 240)}, {"Cream", qRgb(255, 251, 240)},
    {"MedGray", qRgb(160, 160, 164)},
};

// index is the number a "$FF" colour value selects.
struct TSystemColor {
    const char* name;
    int index; // the system colour number
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The system colour names, taken from the application's palette.
const TSystemColor SystemColors[] = {
    {"ScrollBar", 0, QPalette::Active, QPalette::Button},
    {"Background", 1, QPalette::Active, QPalette::Window},
    {"ActiveCaption", 2, QPalette::Active, QPalette::Highlight},
    {"InactiveCaption", 3, QPalette::Inactive, QPalette::Highlight},
    {"Menu", 4, QPalette::Active, QPalette::Window},
    {"Window", 5, QPalette::Active, QPalette::Base},
    {"WindowFrame", 6, QPalette::Active, QPalette::Shadow},
    {"MenuText", 7, QPalette::Active, QPalette::WindowText},
    {"WindowText", 8, QPalette::Active, QPalette::Text},
    {"CaptionText", 9, QPalette::Active, QPalette::HighlightedText},
    {"ActiveBorder", 10, QPalette::Active, QPalette::Window},
    {"InactiveBorder", 11, QPalette::Inactive, QPalette::Window},
    {"AppWorkSpace", 12, QPalette::Active, QPalette::Dark},
    {"Highlight", 13, QPalette::Active, QPalette::Highlight},
    {"HighlightText", 14, QPalette::Active, QPalette::HighlightedText},
    {"BtnFace", 15, QPalette::Active, QPalette::Button},
    {"BtnShadow", 16, QPalette::Active, QPalette::Dark},
    {"GrayText", 17, QPalette::Disabled, QPalette::Text},
    {"BtnText", 18, QPalette::Active, QPalette::ButtonText},
    {"InactiveCaptionText", 19, QPalette::Inactive, QPalette::HighlightedText},
    {"BtnHighlight", 20, QPalette::Active, QPalette::Light},
    {"3DDkShadow", 21, QPalette::Active, QPalette::Shadow},
    {"3DLight", 22, QPalette::Active, QPalette::Midlight},
    {"InfoText", 23, QPalette::Active, QPalette::ToolTipText},
    {"InfoBk", 24, QPalette::Active, QPalette::ToolTipBase},
    {"HotLight", 26, QPalette::Active, QPalette::Link},
};

// Read from the application palette on each call, so the result follows palette changes.
QColor SystemColor(const TSystemColor& c)
{
    return QApplication::palette().color(c.group, c.role);
}

// A tag of the mark-up at position i of text: its length (0: none), and
// what it switches.
struct TTag {
    int length = 0;
    char style = 0; // 'b', 'i', 'u', or 'c' for a colour tag
    bool on = true;
    QString colorText;
};

// Recognises "<b>", "<i>", "<u>" and their closing forms in any case, and "<c:colour>", which has
// no closing form. Anything else starting with "<" gets length 0 and stays text: "<x>",
// "</c:red>", or a "<c:" with no later ">". For "a<B>" at i 1 the result is length 3, style 'b',
// on.
TTag TagAt(const QString& text, int i)
{
    TTag tag;
    if (text.at(i) != QLatin1Char('<') || i + 1 >= text.size())
        return tag;
    int j = i + 1;
    const bool closing = text.at(j) == QLatin1Char('/');
    if (closing)
        ++j;
    if (j + 1 < text.size() && text.at(j + 1) == QLatin1Char('>')) {
        const QChar c = text.at(j).toLower();
        if (c == QLatin1Char('b') || c == QLatin1Char('i') || c == QLatin1Char('u')) {
            tag.length = j + 2 - i;
            tag.style = char(c.unicode());
            tag.on = !closing;
        }
        return tag;
    }
    // The colour text is everything up to the next ">", so "<c:$0000FF>" gives "$0000FF".
    if (!closing && j + 1 < text.size() && text.at(j).toLower() == QLatin1Char('c') && text.at(j + 1) == QLatin1Char(':')) {
        const int end = text.indexOf(QLatin1Char('>'), j + 2);
        if (end < 0)
            return tag; // unclosed: ordinary text
        tag.length = end + 1 - i;
        tag.style = 'c';
        tag.colorText = text.mid(j + 2, end - j - 2);
    }
    return tag;
}

} // namespace

// Reads "$" with up to 8 hex digits, or a colour name in any case, tried among the fixed colours
// before the system ones. After "$", a top byte of 0 or 2 selects a stored colour and FF a system
// colour by its number. Other values fail and leave color untouched.
bool ReadHintColor(const QString& text, QColor& color)
{
    if (text.startsWith(QLatin1Char('$'))) {
        const QString digits = text.mid(1);
        bool ok = false;
        const uint value = digits.toUInt(&ok, 16);
        if (!ok || digits.isEmpty() || digits.size() > 8)
            return false;
        const uint kind = value >> 24;
        if (kind == 0x00 || kind == 0x02) {
            // Stored colours are blue-green-red: $0000FF is red.
            color = QColor(int(value & 0xff), int((value >> 8) & 0xff), int((value >> 16) & 0xff));
            return true;
        }
        // "$FF00000D" has top byte FF and number 13, so it takes the palette's Highlight.
        if (kind == 0xff) {
            for (const TSystemColor& c : SystemColors)
                if (uint(c.index) == (value & 0xffffff)) {
                    color = SystemColor(c);
                    return true;
                }
        }
        return false;
    }
    for (const TNamedColor& c : FixedColors)
        if (text.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
            color = QColor::fromRgb(c.rgb);
            return true;
        }
    for (const TSystemColor& c : SystemColors)
        if (text.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
            color = SystemColor(c);
            return true;
        }
    return false;
}

// lines starts with one empty line, and CR, LF and CRLF each start another, so "a\n\nb" gives
// three lines with the middle one empty. Text collects into a run until a tag or line break, and
// flush stores it with the style in effect before that tag. For "a<b>b\nc": line one holds "a"
// plain and "b" bold, line two "c" still bold.
QList<THintLine> ParseHintMarkup(const QString& hint)
{
    QList<THintLine> lines(1);
    THintRun style;
    QString run;
    const auto flush = [&] {
        if (run.isEmpty())
            return;
        THintRun r = style;
        r.text = run;
        lines.last().append(r);
        run.clear();
    };
    for (int i = 0; i < hint.size(); ++i) {
        const QChar ch = hint.at(i);
        if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            flush();
            if (ch == QLatin1Char('\r') && i + 1 < hint.size() && hint.at(i + 1) == QLatin1Char('\n'))
                ++i;
            lines.append(THintLine());
            continue;
        }
        const TTag tag = TagAt(hint, i);
        if (tag.length == 0) {
            run += ch;
            continue;
        }
        flush();
        switch (tag.style) {
        case 'b': style.bold = tag.on; break;
        case 'i': style.italic = tag.on; break;
        case 'u': style.underline = tag.on; break;
        case 'c': {
            QColor color;
            // An unreadable colour keeps the current one; no tag clears a colour once set.
            if (ReadHintColor(tag.colorText, color))
                style.color = color;
            break;
        }
        }
        // Skips the rest of the tag; the loop's own increment steps past its last character.
        i += tag.length - 1;
    }
    flush();
    return lines;
}

// Tests each "<" with TagAt, so only what ParseHintMarkup would treat as a tag counts.
bool HasHintMarkup(const QString& hint)
{
    for (int i = hint.indexOf(QLatin1Char('<')); i >= 0; i = hint.indexOf(QLatin1Char('<'), i + 1))
        if (TagAt(hint, i).length > 0)
            return true;
    return false;
}

// Each run's text is HTML-escaped and wrapped in a span with its styles; unstyled runs stay bare.
// Lines are joined by <br>, and pre-wrap keeps runs of blanks. The leading "<qt>" lets
// IsRichAlready recognise the result.
QString HintMarkupToHtml(const QString& hint)
{
    QStringList lines;
    for (const THintLine& line : ParseHintMarkup(hint)) {
        QString html;
        for (const THintRun& run : line) {
            QStringList css;
            if (run.bold)
                css << QStringLiteral("font-weight:bold");
            if (run.italic)
                css << QStringLiteral("font-style:italic");
            if (run.underline)
                css << QStringLiteral("text-decoration:underline");
            if (run.color.isValid())
                css << QStringLiteral("color:%1").arg(run.color.name());
            const QString text = run.text.toHtmlEscaped();
            html += css.isEmpty() ? text : QStringLiteral("<span style=\"%1\">%2</span>").arg(css.join(u';'), text);
        }
        lines << html;
    }
    return QStringLiteral("<qt><div style=\"white-space:pre-wrap\">%1</div></qt>").arg(lines.join(QLatin1String("<br>")));
}

// ------------------------------------------------------------ THtHintWindow

namespace {

// Holds the HTML last applied to the label, so a repaint with that same text is not converted
// again.
const char HtmlProperty[] = "veltoraHintHtml";

bool IsRichAlready(const QString& text)
{
    // Leading whitespace is ignored and case too, so " <HTML>" counts as rich.
    const QString start = text.trimmed().left(6).toLower();
    return start.startsWith(QLatin1String("<qt>")) || start.startsWith(QLatin1String("<html"));
}

// Puts the mark-up of the tip label's text into effect and sizes the label
// to it, no wider than its screen.
void ApplyMarkup(QLabel* label)
{
    const QString text = label->text();
    // The filter calls this on every paint; the property comparison makes those calls return at
    // once unless QToolTip set a new text.
    if (text.isEmpty() || text == label->property(HtmlProperty).toString())
        return;
    if (IsRichAlready(text)) {
        label->setProperty(HtmlProperty, QVariant());
        return;
    }
    const QString html = HintMarkupToHtml(text);
    label->setProperty(HtmlProperty, html);
    label->setTextFormat(Qt::RichText);
    // Measured unwrapped first, so a hint that fits keeps its own lines.
    label->setWordWrap(false);
    label->setText(html);
    QScreen* screen = label->screen() ? label->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    QSize size = label->sizeHint();
    // A hint wider than the screen's available area less 8 pixels wraps to that width and takes
    // the height it needs there.
    if (area.isValid() && size.width() > area.width() - 8) {
        label->setWordWrap(true);
        const int w = area.width() - 8;
        size = QSize(w, label->heightForWidth(w));
    }
    QRect geometry(label->pos(), size);
    // Moved back inside the area, right and bottom first, so the left and top edges win when the
    // label is larger than the area.
    if (area.isValid()) {
        if (geometry.right() > area.right())
            geometry.moveRight(area.right());
        if (geometry.bottom() > area.bottom())
            geometry.moveBottom(area.bottom());
        geometry.moveLeft(std::max(geometry.left(), area.left()));
        geometry.moveTop(std::max(geometry.top(), area.top()));
    }
    label->setGeometry(geometry);
}

} // namespace

// Acts once per process; later calls return at once. The filter is parented to the application
// object.
void THtHintWindow::Install()
{
    static THtHintWindow* installed = nullptr;
    if (installed)
        return;
    installed = new THtHintWindow(qApp);
    qApp->installEventFilter(installed);
}

bool THtHintWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The tool-tip label is created and reused by QToolTip; it is caught
    // before it is shown and whenever it is to be painted with a new text.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Paint) && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->windowType() == Qt::ToolTip && watched->inherits("QTipLabel"))
        if (auto* label = qobject_cast<QLabel*>(watched))
            ApplyMarkup(label);
    // Returning false lets every event go on to the label, so QToolTip still shows and paints it.
    return false;
}
