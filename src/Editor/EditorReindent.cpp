#include "Editor/EditorReindent.h"
#include "Editor/Core/Reindent.h"
#include "Editor/EditorControl.h"

bool ReindentEditor(TEditorControl* editor, int indentSize)
{
    const QString text = editor->Text();
    const QList<TIndentChange> changes = ReindentChanges(text, indentSize);
    if (changes.isEmpty())
        return false;
    // Every change starts a line and covers only blanks and tabs, so its
    // place in the control is its line's start: count the lines the way the
    // control does (CR LF, CR or LF), whatever the bytes in between are.
    QList<long> lines;
    lines.reserve(changes.size());
    long line = 0;
    int pos = 0;
    const QChar* data = text.constData();
    for (const TIndentChange& c : changes) {
        for (; pos < c.Position; ++pos) {
            if (data[pos] == QLatin1Char('\n')) {
                ++line;
            } else if (data[pos] == QLatin1Char('\r')) {
                if (pos + 1 < text.size() && data[pos + 1] == QLatin1Char('\n'))
                    ++pos;
                ++line;
            }
        }
        lines.append(line);
    }
    editor->beginUndoAction();
    for (qsizetype i = 0; i < changes.size(); ++i) {
        const TIndentChange& c = changes.at(i);
        const long start = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, lines.at(i));
        const QByteArray blanks(c.Width, ' ');
        editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, start, start + c.Length);
        editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, (unsigned long)blanks.size(),
                              blanks.constData());
    }
    editor->endUndoAction();
    return true;
}
