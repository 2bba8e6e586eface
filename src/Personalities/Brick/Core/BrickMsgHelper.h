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

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class IMessageList;
class IFilePage;
class ITextEditor;

class TMsgLine {
public:
    virtual ~TMsgLine() = default;
    // The text the message list shows.
    virtual QString DisplayText() const = 0;
    virtual bool IsErrorLine() const { return false; }

    QString Message;
    QString FileName;
    int Line = 0;
    bool LineValid = false;
};

// One plain output line, as received.
class TInfoLine : public TMsgLine {
public:
    explicit TInfoLine(const QString& line) { Message = line; }
    QString DisplayText() const override;
};

// One "# Error: " or "# Warning: " block.
class TErrorLine : public TMsgLine {
public:
    explicit TErrorLine(bool warning) : m_warning(warning) {}
    QString DisplayText() const override;
    bool IsErrorLine() const override { return true; }
    // Feeds the next (trimmed) line of the block; false for the closing
    // "#--" line, which still belongs to the block.
    bool ConsumeLine(const QString& line);
    bool Warning() const { return m_warning; }
    int LinesConsumed() const { return m_count; }

private:
    bool m_warning;
    int m_count = 0;
};

// The output cut into plain lines and blocks. File names of blocks are
// taken as printed.
std::vector<std::unique_ptr<TMsgLine>> ParseCompilerOutput(const QStringList& lines);

// Appends one item per plain line or block to list; a failed run ends with
// "*** Es traten Fehler auf. (<source name>)". Relative file names of blocks
// are resolved against the source's folder, so that the item leads to the file.
void PostCompilerOutput(IMessageList* list, const QStringList& lines, const QString& source, bool success);

// The message list of that name, created when missing.
IntfRef<IMessageList> CompilerMessageList(const QString& name);

struct TErrorMarkSpec {
    int Line = 0;   // 0-based
    int Column = 0; // 0-based
    int Length = 0;
    QString Text;
    bool operator==(const TErrorMarkSpec&) const = default;
};

// How a tool echoes the offending source line.
enum class TEchoStyle {
    Nqc, // "# " and the line
    Nxc, // "#" and three blanks, the line's indentation squeezed to one blank
};

// The error marks of a syntax-check run for checkedPath. editorLines are the
// checked page's lines (used by the nbc style to correct indentation).
QList<TErrorMarkSpec> ErrorMarks(const QStringList& output, const QString& checkedPath, TEchoStyle style,
                                 const QStringList& editorLines = QStringList());

// Adds the marks of ErrorMarks to the editor of page.
void AddErrorMarks(IFilePage* page, const QStringList& output, const QString& checkedPath, TEchoStyle style);
