#pragma once
// Output of nqc and nbc: error blocks and plain lines, turned into items of
// a message list and into error marks of the checked editor page.
//
// An error block looks like
//   # Error: syntax error
//   File "prog.nqc" ; line 5
//   #   Wait(100);
//   #   ^^^^
//   #----------------------------------------------------------
// (nbc prints no caret line and echoes the source with a wider prefix).

#include "Core/Intf.h"
#include "Personalities/Common/Core/ToolMessage.h"

#include <QList>
#include <QString>
#include <QStringList>

class IMessageList;
class IFilePage;
class ITextEditor;

// How a tool echoes the offending source line.
enum class TEchoStyle {
    Nqc, // "# " and the line
    Nxc, // "#" and three blanks, the line's indentation squeezed to one blank
};

// Appends one item per plain line or block to list; a failed run ends with
// "*** Es traten Fehler auf. (<source name>)". Relative file names of blocks
// are resolved against the source's folder, so that the item leads to the file.
// style: how the tool echoed the line (its items' columns depend on it).
void PostCompilerOutput(IMessageList* list, const QStringList& lines, const QString& source, bool success,
                        TEchoStyle style = TEchoStyle::Nqc);

// The message list of that name, created when missing.
IntfRef<IMessageList> CompilerMessageList(const QString& name);

struct TErrorMarkSpec {
    int Line = 0;   // 0-based
    int Column = 0; // 0-based
    int Length = 0;
    QString Text;
    bool operator==(const TErrorMarkSpec&) const = default;
};


// nqc's and nbc's output as tool messages: a plain line is a text message;
// an error or warning block is one message whose Details are the block's
// further lines (the "File" line, the echoed source, the caret line).
// Column and Length come from the caret line, else the echoed line.
class TBrickOutputParser : public IToolOutputParser {
public:
    explicit TBrickOutputParser(TEchoStyle style);
    void Feed(const QString& line) override;
    void Finish() override;
    const QList<TToolMessage>& Messages() const override { return m_messages; }

private:
    void Complete();
    TEchoStyle m_style;
    QList<TToolMessage> m_messages;
    QStringList m_block;
    bool m_inBlock = false;
};

QList<TToolMessage> ParseBrickOutput(const QStringList& lines, TEchoStyle style);

// The error marks of a syntax-check run for checkedPath. editorLines are the
// checked page's lines (used by the nbc style to correct indentation).
QList<TErrorMarkSpec> ErrorMarks(const QStringList& output, const QString& checkedPath, TEchoStyle style,
                                 const QStringList& editorLines = QStringList());

// Adds the marks of ErrorMarks to the editor of page.
void AddErrorMarks(IFilePage* page, const QStringList& output, const QString& checkedPath, TEchoStyle style);
