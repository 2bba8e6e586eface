#pragma once
// The output parsers of the tool drivers and the two views of their
// messages: items of a message list and the editor's error marks.

#include "Core/ToolMessage.h"

#include <QList>
#include <QString>

class IMessageList;
class ITextEditor;

// A parser of one tool's output: pure, fed line by line. A line either
// starts a message, continues the one before (Details), or is dropped.
class IToolOutputParser {
public:
    virtual ~IToolOutputParser() = default;
    // The messages of all lines fed so far are in Messages() once Finish ran.
    virtual void Feed(const QString& line) = 0;
    virtual void Finish() = 0;
    virtual const QList<TToolMessage>& Messages() const = 0;
};

// Every message into list (errors, warnings, hints with their file and line,
// -1 for none; Details as child items).
void PostToolMessages(IMessageList* list, const QList<TToolMessage>& messages);

// The error marks of the errors that name checkedFile (compared as file
// names, so a message about an included header marks nothing). A message
// with a column marks the word there (at least one character); one without,
// or with a column past the end of its line, marks the line from its first
// non-blank character. Lines the editor does not have are not marked.
void AddToolErrorMarks(ITextEditor* editor, const QList<TToolMessage>& messages, const QString& checkedFile);
