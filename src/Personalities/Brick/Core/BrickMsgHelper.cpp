/*
 * Turns nqc and nbc output into tool messages, and then into message-list items or editor error
 * marks. TBrickOutputParser gathers lines into blocks. A block runs from an "# Error: " or "#
 * Warning: " header to a "#--" line, and Complete reads the file, line and marked columns out of
 * each block. Every other line becomes a text message. PostCompilerOutput and ErrorMarks both run
 * ParseBrickOutput over the whole output. For the Nxc style, both then measure the column again
 * with MarkRange against the line as the file or the editor holds it.
 */
#include "Personalities/Brick/Core/BrickMsgHelper.h"
#include "Core/EditorIntf.h"
#include "Core/IDEServices.h"
#include "Core/MessageLists.h"
#include "Core/PageIntf.h"
#include "Core/TextFiles.h"
#include "Utils/Exceptions.h"
#include "Utils/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("NqcMsgHelper", text);
}

bool StartsWithNoCase(const QString& text, QLatin1StringView prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

// Only leading whitespace is cut; trailing blanks stay.
QString TrimLeft(const QString& text)
{
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

// Every character with a code of 32 or less counts as blank, so a trailing '\r' or tab is dropped
// along with spaces.
int TrimmedRightLength(const QString& text)
{
    int n = text.size();
    while (n > 0 && text.at(n - 1).unicode() <= 32)
        --n;
    return n;
}

} // namespace

// ------------------------------------------------------------ parser

namespace {

// The columns (1-based, end exclusive) that a block's caret line, else its
// echoed line, points at; prefix is the width of the tool's "#" prefix. For
// nbc, editorLine corrects the squeezed indentation.
void MarkRange(const QString& echo, const QString& caretLine, int prefix, const QString* editorLine, int& start,
               int& end)
{
    // Example with a caret: Nqc caret line "#   ^^^^" has its first '^' at index 4 and the run
    // ends before index 8. That gives start 5 and end 9, and after the 2-character prefix 3 and 7,
    // which is "Wait" in the echo "#   Wait(100);".
    const int caret = caretLine.indexOf(QLatin1Char('^'));
    const QString& used = caret >= 0 ? caretLine : echo;
    if (caret >= 0) {
        int j = caret;
        while (j < caretLine.size() && caretLine.at(j) == QLatin1Char('^'))
            ++j;
        start = caret + 1;
        end = j + 1;
    } else {
        // Without a '^' the echoed text is marked from its first non-blank character to its last
        // one. The search skips index 0 and index 1, where the "#" and the next character sit.
        end = TrimmedRightLength(echo) + 1;
        start = end;
        for (int k = 2; k < echo.size(); ++k) {
            if (echo.at(k).unicode() > 32) {
                start = k + 1;
                break;
            }
        }
    }
    // The 1-based columns so far count the tool's prefix; here they become columns of the echoed
    // source text.
    start -= prefix;
    end -= prefix;
    // Example of the indentation correction: echo "#    foo;" against editor line "    foo;" gives
    // start 2 and end 6 after the prefix. e is " f", its one blank stands for the editor's four,
    // so the correction is 3 and the range becomes 5 to 9, which is "foo;" in the editor line.
    if (editorLine && start > 0) {
        // nbc squeezes the indentation: measure it in the editor line.
        const QString e = echo.mid(4, start);
        const QString& s = *editorLine;
        int ie = 0, is = 0, correction = 0;
        // Non-blank characters move both texts on in step. Each run of blanks adds the editor
        // run's length minus the echo run's length to the correction. The walk ends at the end of
        // either text.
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
    // An empty, reversed or non-positive range falls back to marking the whole used line: start 1,
    // end one past its length.
    if (start >= end || start < 1) {
        start = 1;
        end = used.size() + 1;
    }
}

// Nqc echoes behind 2 characters, Nxc behind 4; MarkRange subtracts this from its columns.
int EchoPrefix(TEchoStyle style)
{
    return style == TEchoStyle::Nqc ? 2 : 4;
}

} // namespace

TBrickOutputParser::TBrickOutputParser(TEchoStyle style) : m_style(style) {}

// While a block is open, each raw line is kept, even a new header. This goes on until a trimmed
// line starts with "#--"; that line is kept too and closes the block.
void TBrickOutputParser::Feed(const QString& line)
{
    const QString t = line.trimmed();
    if (m_inBlock) {
        m_block.append(line);
        if (t.startsWith(QLatin1String("#--")))
            Complete();
        return;
    }
    // Headers are matched after trimming and without regard to case; the block keeps the raw line.
    const bool error = StartsWithNoCase(t, QLatin1String("# Error: "));
    if (error || StartsWithNoCase(t, QLatin1String("# Warning: "))) {
        m_inBlock = true;
        m_block = QStringList{line};
        return;
    }
    // Any other line becomes a message holding only its untrimmed text, with the struct's default
    // kind.
    TToolMessage text;
    text.Text = line;
    m_messages.append(text);
}

// Closes a block that the output left open, so a last block without a "#--" line still becomes a
// message.
void TBrickOutputParser::Finish()
{
    if (m_inBlock)
        Complete();
}

void TBrickOutputParser::Complete()
{
    m_inBlock = false;
    const QString header = m_block.first().trimmed();
    TToolMessage m;
    // Text drops the "# " of the header, e.g. "# Error: syntax error" gives "Error: syntax error".
    // Details are all later lines of the block, including the closing one.
    m.Kind = StartsWithNoCase(header, QLatin1String("# Error: ")) ? TToolMessageKind::Error : TToolMessageKind::Warning;
    m.Text = header.mid(2).trimmed();
    m.Details = m_block.mid(1);
    const QString fileLine = m.Details.value(0).trimmed();
    if (StartsWithNoCase(fileLine, QLatin1String("File "))) {
        int semicolon = fileLine.indexOf(QLatin1Char(';'));
        if (semicolon < 0)
            semicolon = fileLine.size();
        QString name = fileLine.mid(5, semicolon - 5).trimmed();
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
            name = name.mid(1, name.size() - 2);
        m.File = name;
        bool ok = false;
        const int value = fileLine.mid(semicolon + 1).trimmed().mid(5).toInt(&ok);
        m.Line = ok ? value : 0;
        // The echo is Details[1] and the caret line Details[2]. When Details[2] holds no '^',
        // MarkRange marks the echoed text instead.
        if (m.Details.size() >= 3) {
            int start = 0, end = 0;
            MarkRange(m.Details.at(1), m.Details.at(2), EchoPrefix(m_style), nullptr, start, end);
            m.Column = start;
            m.Length = end - start;
        }
    }
    m_messages.append(m);
    m_block.clear();
}

QList<TToolMessage> ParseBrickOutput(const QStringList& lines, TEchoStyle style)
{
    TBrickOutputParser parser(style);
    for (const QString& line : lines)
        parser.Feed(line);
    parser.Finish();
    return parser.Messages();
}

namespace {

// The lines of the files that messages point into, each read once for all
// messages of an output (empty when unreadable).
using TSourceLines = QHash<QString, QStringList>;

// Each file is read at most once per output. A missing file, or one whose read raises
// EVeltoraError, is cached as an empty list and not tried again. Splitting on any of the three
// line ends makes index Line - 1 the file's Line-th line.
const QStringList& SourceLines(TSourceLines& cache, const QString& file)
{
    auto it = cache.find(file);
    if (it != cache.end())
        return *it;
    QStringList lines;
    try {
        if (QFileInfo(file).isFile())
            lines = ReadTextFile(file, nullptr).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    } catch (const EVeltoraError&) {
    }
    return *cache.insert(file, lines);
}

// The column of an nbc message: nbc squeezes the indentation of the line it
// echoes, so the line as the file holds it is measured.
int NxcColumn(const TToolMessage& m, const QString& file, TSourceLines& cache)
{
    // Without a line, without enough detail lines, or with a line past the file's end, the column
    // the parser found is kept.
    if (m.Line <= 0 || m.Details.size() < 3)
        return m.Column;
    const QStringList& source = SourceLines(cache, file);
    if (m.Line - 1 >= source.size())
        return m.Column;
    int start = 0, end = 0;
    MarkRange(m.Details.at(1), m.Details.at(2), EchoPrefix(TEchoStyle::Nxc), &source.at(m.Line - 1), start, end);
    // Only the start is used; the item keeps the parser's Length.
    return start;
}

} // namespace

void PostCompilerOutput(IMessageList* list, const QStringList& lines, const QString& source, bool success,
                        TEchoStyle style)
{
    if (!list)
        return;
    const QString sourceDir = ExtractFileDir(source);
    TSourceLines sources;
    // Remembers per candidate path whether a file exists there, so each path is checked only once.
    QHash<QString, bool> isFile;
    for (const TToolMessage& m : ParseBrickOutput(lines, style)) {
        if (m.Kind == TToolMessageKind::Text) {
            // Lines of the tool's own "#" frame lose it.
            list->AddText(m.Text.startsWith(QLatin1Char('#')) ? TrimLeft(m.Text.mid(1)) : m.Text);
            continue;
        }
        QString file = m.File;
        // A relative name is tried against the source's folder and taken only if a file exists
        // there; otherwise the name stays as the tool printed it.
        if (!file.isEmpty() && !IsAbsolutePath(file) && !sourceDir.isEmpty()) {
            // The tools echo "./-x.nqc" for a name given that way.
            const QString candidate = QDir::cleanPath(IncludeTrailingPathDelimiter(sourceDir) + file);
            auto known = isFile.find(candidate);
            if (known == isFile.end())
                known = isFile.insert(candidate, QFileInfo(candidate).isFile());
            if (*known)
                file = candidate;
        }
        // The item text uses the printed name, e.g. "prog.nqc (Zeile 5): Error: syntax error"; the
        // line part is left out when Line is 0.
        QString text = ExtractFileName(m.File);
        if (m.Line > 0)
            text += QStringLiteral(" (") + Tr("Zeile") + QLatin1Char(' ') + QString::number(m.Line) + QLatin1Char(')');
        text += QStringLiteral(": ") + m.Text;
        // The list shows the message as a parse error or a warning, at the
        // file found and the column in the line as the file holds it.
        TToolMessage shown = m;
        // Only warnings keep their kind; errors are listed as parse errors.
        shown.Kind = m.Kind == TToolMessageKind::Warning ? TToolMessageKind::Warning : TToolMessageKind::ParseError;
        shown.File = file;
        shown.Column = style == TEchoStyle::Nxc ? NxcColumn(m, file, sources) : m.Column;
        list->AddToolMessage(shown, m.Line, text);
    }
    // The failure line comes after all items of the output.
    if (!success)
        list->AddText(Tr("*** Es traten Fehler auf.") + QStringLiteral(" (") + ExtractFileName(source)
                      + QLatin1Char(')'));
}

IntfRef<IMessageList> CompilerMessageList(const QString& name)
{
    IMessageServices* ms = nullptr;
    // Message services are taken from the IDE services first, then from MessageServices(); with
    // neither, an empty reference is returned.
    if (IIDEServices* services = IDEServices())
        ms = services->GetMessageServices();
    if (!ms)
        ms = MessageServices();
    if (!ms)
        return {};
    if (IntfRef<IMessageList> list = ms->FindList(name))
        return list;
    return ms->NewList(name);
}

// ------------------------------------------------------------ error marks

QList<TErrorMarkSpec> ErrorMarks(const QStringList& output, const QString& checkedPath, TEchoStyle style,
                                 const QStringList& editorLines)
{
    QList<TErrorMarkSpec> marks;
    const QString checkedName = ExtractFileName(checkedPath);
    bool haveLast = false;
    int lastLine = 0, lastStart = 0, lastEnd = 0;
    for (const TToolMessage& m : ParseBrickOutput(output, style)) {
        // Errors of the checked file with a line, the echo and the caret line.
        if (m.Kind != TToolMessageKind::Error || m.Line <= 0 || m.Details.size() < 3
            || !m.Details.first().trimmed().startsWith(QLatin1String("File \""), Qt::CaseInsensitive)
            || ExtractFileName(m.File).compare(checkedName, Qt::CaseInsensitive) != 0)
            continue;
        int start = m.Column, end = m.Column + m.Length;
        // For Nxc, the range is measured again against the editor's line when the editor has that
        // line; otherwise the parser's range is kept.
        if (style == TEchoStyle::Nxc && m.Line - 1 < editorLines.size())
            MarkRange(m.Details.at(1), m.Details.at(2), EchoPrefix(style), &editorLines.at(m.Line - 1), start, end);
        // For Nxc, an error with the same line and range as the one just before it is dropped. The
        // last values move on even for dropped ones, so a run of equal errors yields one mark.
        const bool duplicate = style == TEchoStyle::Nxc && haveLast && lastLine == m.Line && lastStart == start
                               && lastEnd == end;
        if (!duplicate)
            marks.append({m.Line - 1, start - 1, end - start, m.Text.mid(6).trimmed()});
        haveLast = true;
        lastLine = m.Line;
        lastStart = start;
        lastEnd = end;
    }
    return marks;
}

void AddErrorMarks(IFilePage* page, const QStringList& output, const QString& checkedPath, TEchoStyle style)
{
    ITextEditor* editor = page ? page->GetEditor() : nullptr;
    if (!editor)
        return;
    // Editor lines are only read for Nxc, the only style that corrects by them.
    const QStringList lines = style == TEchoStyle::Nxc ? editor->GetLines() : QStringList();
    for (const TErrorMarkSpec& m : ErrorMarks(output, checkedPath, style, lines))
        editor->AddErrorMark(m.Line, m.Column, m.Length, m.Text);
}
