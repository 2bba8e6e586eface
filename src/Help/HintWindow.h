#pragma once
// Hints with a small mark-up: <b>, <i>, <u> and their closing tags switch
// bold, italic and underline; <c:Red> or <c:$0000FF> sets the colour (a
// colour number is blue-green-red, as the stored colours are); a line break
// starts a new line. Any other "<" is ordinary text.

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

struct THintRun {
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color; // invalid: the hint's own text colour
    bool operator==(const THintRun& o) const
    {
        return text == o.text && bold == o.bold && italic == o.italic && underline == o.underline
               && color == o.color;
    }
};
using THintLine = QList<THintRun>;

// The lines of a hint as runs of one style each. Empty runs are left out,
// so a line may have none.
QList<THintLine> ParseHintMarkup(const QString& hint);

// The colour of a colour tag: "$" and a hexadecimal colour number, or a
// colour name without its "cl" ("Red", "navy", "BtnFace"; case does not
// matter). False when unreadable.
bool ReadHintColor(const QString& text, QColor& color);

// Whether the hint uses any tag of the mark-up.
bool HasHintMarkup(const QString& hint);

// The hint as rich text for a tool tip: lines kept, blanks kept, no wrapping.
QString HintMarkupToHtml(const QString& hint);

// Shows every tool tip of the program with the mark-up applied (a tip that
// is already rich text, "<qt>" or "<html>" first, is left alone). Installed
// once on the application by the main window.
class THtHintWindow : public QObject {
    Q_OBJECT
public:
    static void Install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
