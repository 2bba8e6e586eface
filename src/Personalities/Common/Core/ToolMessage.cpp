/*
 * Turns parsed tool messages into message-list items and editor error marks. PostToolMessages adds
 * each message with its details as child items. AddToolErrorMarks keeps only errors about the
 * checked file and converts their 1-based line and column into the editor's 0-based positions.
 */
#include "Personalities/Common/Core/ToolMessage.h"
#include "Core/EditorIntf.h"
#include "Core/MessageLists.h"
#include "Utils/Utils.h"

namespace {

// The end (exclusive) of the word that starts at column in text.
int WordEnd(const QString& text, int column)
{
    int end = column;
    // Counts letters, digits and underscores; at any other character, end equals column.
    while (end < text.size() && (text.at(end).isLetterOrNumber() || text.at(end) == u'_'))
        ++end;
    return end;
}

} // namespace

void PostToolMessages(IMessageList* list, const QList<TToolMessage>& messages)
{
    if (!list)
        return;
    for (const TToolMessage& m : messages) {
        const IntfRef<IMessageItem> item =
            m.Kind == TToolMessageKind::Text ? list->AddText(m.Text) : list->AddToolMessage(m, m.Line > 0 ? m.Line : -1, m.Text);
        if (item)
            for (const QString& detail : m.Details)
                item->AddText(detail);
    }
}

void AddToolErrorMarks(ITextEditor* editor, const QList<TToolMessage>& messages, const QString& checkedFile)
{
    if (!editor)
        return;
    QStringList lines;
    bool haveLines = false;
    for (const TToolMessage& m : messages) {
        if ((m.Kind != TToolMessageKind::Error && m.Kind != TToolMessageKind::ParseError) || m.Line <= 0
            || m.File.isEmpty() || !SameFileName(ToForwardSlashes(m.File), checkedFile))
            continue;
        // The editor's lines are fetched once, and only after some message qualifies.
        if (!haveLines) {
            lines = editor->GetLines();
            haveLines = true;
        }
        const int line = m.Line - 1;
        if (line >= lines.size())
            continue;
        const QString& text = lines.at(line);
        int column = m.Column > 0 ? m.Column - 1 : 0;
        int length = m.Length;
        // For line "  foo" without a column, marking starts at column 2 with length 3.
        if (m.Column <= 0 || column >= text.size()) {
            // No usable column: the line from its first non-blank character.
            column = 0;
            while (column < text.size() && text.at(column).isSpace())
                ++column;
            if (length <= 0)
                length = text.size() - column;
        } else if (length <= 0) {
            // In "int foo;" with Column 5 (0-based 4), WordEnd gives 7, so the length is 3; qMax
            // keeps 1 on a non-word character.
            length = qMax(1, WordEnd(text, column) - column);
        }
        editor->AddErrorMark(line, column, length, m.Text);
    }
}
