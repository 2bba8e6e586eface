#include "Personalities/Common/Core/ToolMessage.h"
#include "Core/EditorIntf.h"
#include "Core/MessageLists.h"
#include "Utils/Utils.h"

namespace {

// The end (exclusive) of the word that starts at column in text.
int WordEnd(const QString& text, int column)
{
    int end = column;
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
        IntfRef<IMessageItem> item;
        switch (m.Kind) {
        case TToolMessageKind::Text: item = list->AddText(m.Text); break;
        case TToolMessageKind::Error: item = list->AddError(m.File, m.Line, m.Text); break;
        case TToolMessageKind::Warning: item = list->AddWarning(m.File, m.Line, m.Text); break;
        case TToolMessageKind::Hint: item = list->AddHint(m.File, m.Line, m.Text); break;
        }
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
        if (m.Kind != TToolMessageKind::Error || m.Line <= 0 || m.File.isEmpty()
            || !SameFileName(ToForwardSlashes(m.File), checkedFile))
            continue;
        const int line = m.Line - 1;
        int column = m.Column > 0 ? m.Column - 1 : 0;
        int length = m.Length;
        if (length <= 0) {
            if (!haveLines) {
                lines = editor->GetLines();
                haveLines = true;
            }
            const QString text = lines.value(line);
            if (m.Column <= 0) {
                // No column: the line from its first non-blank character.
                while (column < text.size() && text.at(column).isSpace())
                    ++column;
                length = text.size() - column;
            } else {
                length = WordEnd(text, column) - column;
            }
        }
        editor->AddErrorMark(line, column, length, m.Text);
    }
}
