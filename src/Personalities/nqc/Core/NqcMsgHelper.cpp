/*
 * Turns nqc and nbc console output into IDE messages and editor marks. ParseCompilerOutput splits
 * the lines into single TInfoLine entries and multi-line TErrorLine blocks; each block takes lines
 * until a "#--" separator. PostCompilerOutput posts those entries into a message list and resolves
 * relative file names against the source folder. ErrorMarks walks the output on its own: for each
 * "# Error:" it expects a File line, an echoed source line and a caret line. It turns them into
 * 0-based marks, which AddErrorMarks places in a page's editor.
 */
#include "Personalities/nqc/Core/NqcMsgHelper.h"
#include "Core/EditorIntf.h"
#include "Core/IDEServices.h"
#include "Core/MessageLists.h"
#include "Core/PageIntf.h"
#include "Utils/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("NqcMsgHelper", text);
}

bool StartsWithNoCase(const QString& text, QLatin1StringView prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

QString TrimLeft(const QString& text)
{
    int i = 0;
    // Skips leading whitespace as Unicode defines it.
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

int TrimmedRightLength(const QString& text)
{
    int n = text.size();
    // Any character with code 32 or lower counts as blank here, so tabs and control characters are
    // trimmed along with spaces.
    while (n > 0 && text.at(n - 1).unicode() <= 32)
        --n;
    return n;
}

} // namespace

// ------------------------------------------------------------ line objects

QString TInfoLine::DisplayText() const
{
    // "# compiling" is shown as "compiling"; lines without a leading '#' are shown unchanged.
    if (Message.startsWith(QLatin1Char('#')))
        return TrimLeft(Message.mid(1));
    return Message;
}

QString TErrorLine::DisplayText() const
{
    QString text = ExtractFileName(FileName);
    // Gives, for example, "main.nqc (Zeile 12): Error: x". Only the base name is shown, and the
    // line part appears only when it was parsed.
    if (LineValid)
        text += QStringLiteral(" (") + Tr("Zeile") + QLatin1Char(' ') + QString::number(Line) + QLatin1Char(')');
    return text + QStringLiteral(": ") + Message;
}

bool TErrorLine::ConsumeLine(const QString& line)
{
    // Every line handed in is counted, including the separator and the opening line.
    ++m_count;
    // Returning false ends the block. The caller has already advanced past this line, so the
    // separator is swallowed rather than posted.
    if (line.startsWith(QLatin1String("#--")))
        return false;
    if (m_count == 1) {
        // Only the leading "# " is dropped, so "# Error: undefined x" becomes "Error: undefined
        // x".
        Message = line.mid(2).trimmed();
    } else if (m_count == 2 && StartsWithNoCase(line, QLatin1String("File "))) {
        int semicolon = line.indexOf(QLatin1Char(';'));
        if (semicolon < 0)
            semicolon = line.size();
        QString name = line.mid(5, semicolon - 5).trimmed();
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
            name = name.mid(1, name.size() - 2);
        FileName = name;
        const QString number = line.mid(semicolon + 1).trimmed().mid(5);
        bool ok = false;
        const int value = number.toInt(&ok);
        Line = ok ? value : 0;
        LineValid = ok;
    }
    return true;
}

std::vector<std::unique_ptr<TMsgLine>> ParseCompilerOutput(const QStringList& lines)
{
    std::vector<std::unique_ptr<TMsgLine>> result;
    const int n = lines.size();
    for (int i = 0; i < n;) {
        const QString t = lines.at(i).trimmed();
        // Matching is case-insensitive on the trimmed line. An error match is checked first, so a
        // line can never be both an error and a warning.
        const bool error = StartsWithNoCase(t, QLatin1String("# Error: "));
        const bool warning = !error && StartsWithNoCase(t, QLatin1String("# Warning: "));
        if (error || warning) {
            auto block = std::make_unique<TErrorLine>(warning);
            bool more = block->ConsumeLine(t);
            ++i;
            // The block takes lines until it sees a separator or the output ends.
            while (more && i < n)
                more = block->ConsumeLine(lines.at(i++).trimmed());
            result.push_back(std::move(block));
        } else {
            // Info lines keep their untrimmed text.
            result.push_back(std::make_unique<TInfoLine>(lines.at(i)));
            ++i;
        }
    }
    return result;
}

void PostCompilerOutput(IMessageList* list, const QStringList& lines, const QString& source, bool success)
{
    if (!list)
        return;
    const QString sourceDir = ExtractFileDir(source);
    for (const std::unique_ptr<TMsgLine>& line : ParseCompilerOutput(lines)) {
        if (!line->IsErrorLine()) {
            list->AddText(line->DisplayText());
            continue;
        }
        const auto* block = static_cast<const TErrorLine*>(line.get());
        QString file = block->FileName;
        // A relative name is replaced by the path under the source folder only when that file
        // exists. Otherwise the tool's name is kept as it is.
        if (!file.isEmpty() && !IsAbsolutePath(file) && !sourceDir.isEmpty()) {
            // The tools echo "./-x.nqc" for a name given that way.
            const QString candidate = QDir::cleanPath(IncludeTrailingPathDelimiter(sourceDir) + file);
            if (QFileInfo(candidate).isFile())
                file = candidate;
        }
        const int lineNumber = block->LineValid ? block->Line : 0;
        if (block->Warning())
            list->AddWarning(file, lineNumber, block->DisplayText());
        else
            list->AddParseError(file, lineNumber, block->DisplayText());
    }
    // On failure, a closing summary naming the source file is added after all parsed entries.
    if (!success)
        list->AddText(Tr("*** Es traten Fehler auf.") + QStringLiteral(" (") + ExtractFileName(source)
                      + QLatin1Char(')'));
}

IntfRef<IMessageList> CompilerMessageList(const QString& name)
{
    IMessageServices* ms = nullptr;
    if (IIDEServices* services = IDEServices())
        ms = services->GetMessageServices();
    // Falls back to the global message services when the IDE services are absent or provide none.
    if (!ms)
        ms = MessageServices();
    if (!ms)
        return {};
    if (IntfRef<IMessageList> list = ms->FindList(name))
        return list;
    // Returns the existing list of that name, otherwise a new one, and an empty reference when no
    // message services exist.
    return ms->NewList(name);
}

// ------------------------------------------------------------ error marks

QList<TErrorMarkSpec> ErrorMarks(const QStringList& output, const QString& checkedPath, TEchoStyle style,
                                 const QStringList& editorLines)
{
    QList<TErrorMarkSpec> marks;
    // The number of columns the tool puts before the echoed source: 2 for the Nqc style, 4 for the
    // others. It is subtracted from every column found below.
    const int prefix = style == TEchoStyle::Nqc ? 2 : 4;
    const QString checkedName = ExtractFileName(checkedPath);
    const int n = output.size();
    bool haveLast = false;
    int lastLine = 0, lastStart = 0, lastEnd = 0;
    int i = 0;
    while (i < n) {
        const QString& head = output.at(i);
        if (!StartsWithNoCase(head, QLatin1String("# Error: "))) {
            ++i;
            continue;
        }
        // Nine characters is the length of "# Error: ".
        const QString message = head.mid(9).trimmed();
        // An error as the last line has no File line to read, so the scan stops.
        if (i + 1 >= n)
            break;

        // The "File" line: the same file as the one checked, a positive line.
        const QString& fileLine = output.at(i + 1);
        int lineNumber = 0;
        // Only the quoted form is accepted, and only when its base name matches the checked file,
        // ignoring case. Errors in other files, such as headers, therefore get no mark.
        if (StartsWithNoCase(fileLine, QLatin1String("File \""))) {
            int close = fileLine.indexOf(QLatin1String("\" "), 6);
            if (close < 0)
                close = fileLine.lastIndexOf(QLatin1Char('"'));
            const QString name = close >= 6 ? fileLine.mid(6, close - 6) : QString();
            const int at = fileLine.indexOf(QLatin1String(" ; line "), 0, Qt::CaseInsensitive);
            if (!name.isEmpty() && at >= 0
                && ExtractFileName(name).compare(checkedName, Qt::CaseInsensitive) == 0) {
                bool ok = false;
                const int value = fileLine.mid(at + 7).trimmed().toInt(&ok);
                if (ok)
                    lineNumber = value;
            }
        }
        // Skips just the error and File lines and goes on scanning from there.
        if (lineNumber <= 0) {
            i += 2;
            continue;
        }
        if (i + 3 >= n)
            break;

        // Columns (1-based) from the caret line, else from the echoed line.
        const QString& caretLine = output.at(i + 3);
        const QString& echo = output.at(i + 2);
        const int caret = caretLine.indexOf(QLatin1Char('^'));
        const QString& used = caret >= 0 ? caretLine : echo;
        int start, end;
        // With carets at indexes 6 to 8, the scan gives start 7 and end 10 (1-based, end
        // exclusive). After the Nqc prefix of 2 that is start 5 and end 8, which becomes mark
        // column 4 with length 3.
        if (caret >= 0) {
            int j = caret;
            while (j < caretLine.size() && caretLine.at(j) == QLatin1Char('^'))
                ++j;
            start = caret + 1;
            end = j + 1;
        } else {
            // Without a caret, the mark runs from the first non-blank echoed character after index
            // 2 to the last non-blank one.
            end = TrimmedRightLength(echo) + 1;
            start = end;
            for (int k = 2; k < echo.size(); ++k) {
                if (echo.at(k).unicode() > 32) {
                    start = k + 1;
                    break;
                }
            }
        }
        start -= prefix;
        end -= prefix;

        // Applies only to the Nxc style, and only when the editor has that line and the start is
        // still positive.
        if (style == TEchoStyle::Nxc && lineNumber - 1 < editorLines.size() && start > 0) {
            // nbc squeezes the indentation: measure it in the editor line.
            const QString e = echo.mid(4, start);
            const QString& s = editorLines.at(lineNumber - 1);
            int ie = 0, is = 0, correction = 0;
            while (ie < e.size() && is < s.size()) {
                if (e.at(ie).unicode() > 32) {
                    ++ie;
                    ++is;
                    continue;
                }
                int re = 0, rs = 0;
                while (ie + re < e.size() && e.at(ie + re).unicode() <= 32)
                    ++re;
                while (is + rs < s.size() && s.at(is + rs).unicode() <= 32)
                    ++rs;
                ie += re;
                is += rs;
                correction += rs - re;
            }
            start += correction;
            end += correction;
        }
        // An empty or out-of-range span falls back to marking the whole used line from column 1.
        if (start >= end || start < 1) {
            start = 1;
            end = used.size() + 1;
        }

        // For Nxc, a mark identical to the one just before is dropped. It still updates the
        // last-mark fields.
        const bool duplicate = style == TEchoStyle::Nxc && haveLast && lastLine == lineNumber
                               && lastStart == start && lastEnd == end;
        if (!duplicate)
            marks.append({lineNumber - 1, start - 1, end - start, message});
        haveLast = true;
        lastLine = lineNumber;
        lastStart = start;
        lastEnd = end;
        // A handled error consumes its four lines: error, File, echo and caret.
        i += 4;
    }
    return marks;
}

void AddErrorMarks(IFilePage* page, const QStringList& output, const QString& checkedPath, TEchoStyle style)
{
    ITextEditor* editor = page ? page->GetEditor() : nullptr;
    if (!editor)
        return;
    // Editor lines are fetched only for Nxc, the one style whose column correction uses them.
    const QStringList lines = style == TEchoStyle::Nxc ? editor->GetLines() : QStringList();
    for (const TErrorMarkSpec& m : ErrorMarks(output, checkedPath, style, lines))
        editor->AddErrorMark(m.Line, m.Column, m.Length, m.Text);
}
