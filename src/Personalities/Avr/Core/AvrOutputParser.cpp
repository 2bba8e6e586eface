/*
 * Turns the lines of an AVR build into tool messages. TAvrGccOutputParser splits each avr-gcc,
 * linker or avr-objcopy line at its colons into file, line, column and text. It holds
 * include-chain lines back until the message they lead to arrives, and it hands everything after a
 * "Borland C++" banner to TBorlandOutputParser. After a line about an archive member it switches
 * to raw mode and only tells errors from text. AvrErrorMarkMessages runs a parser without raw mode
 * over a whole output and keeps the errors that carry a line, stripped of "error: ".
 */
#include "Personalities/Avr/Core/AvrOutputParser.h"

#include <QCoreApplication>
#include "Core/EditorIntf.h"
#include "Core/PageIntf.h"
#include "Utils/Utils.h"

namespace {

// Chain lines are rewritten to end in these texts so that ParseLine finds a message after the
// location; Flush later recognises the first line of a chain by the trimmed ChainErrorText.
const QLatin1String IncludedFrom("In file included from ");
const QLatin1String FromLine("                 from ");
const QLatin1String ChainErrorText(" error in included file:");
const QLatin1String ChainFromText(" *            included from ");

bool StartsWithCi(const QString& text, QLatin1String prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

// "12" -> 12; anything else is no number.
bool ToNumber(const QString& text, int& value)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!c.isDigit())
            return false;
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

// The first colon of a tool line, skipping the one of a drive letter.
int FirstColon(const QString& text)
{
    // A drive letter's colon is skipped: "C:\src\a.c:12: error: x" gives 10, the colon after
    // "a.c".
    const bool drive = text.size() >= 3 && text.at(0).isLetter() && text.at(1) == u':'
        && (text.at(2) == u'\\' || text.at(2) == u'/');
    return text.indexOf(u':', drive ? 2 : 0);
}

// A message of the linker that reports a failure without "error:".
bool IsLinkFailure(const QString& text)
{
    return text.contains(QLatin1String("undefined reference to"))
        || text.contains(QLatin1String("multiple definition of"))
        || text.contains(QLatin1String("cannot find "))
        || text.contains(QLatin1String("cannot open "))
        || text.contains(QLatin1String("collect2: error:"));
}

// A message without a line that says the tool failed: the assembler's
// "Fatal error: can't write ...: No space left on device".
bool IsFailureText(const QString& text)
{
    return StartsWithCi(text, QLatin1String("fatal error")) || StartsWithCi(text, QLatin1String("error:"))
        || text.contains(QLatin1String("No space left on device"), Qt::CaseInsensitive);
}

// The kind a message text names with its first word.
TToolMessageKind KindOfText(const QString& text)
{
    // A first word naming no kind counts as an error, so both "error: x" and any unknown text give
    // Error; case is ignored.
    if (StartsWithCi(text, QLatin1String("warning:")) || StartsWithCi(text, QLatin1String("warning ")))
        return TToolMessageKind::Warning;
    if (StartsWithCi(text, QLatin1String("note:")) || StartsWithCi(text, QLatin1String("hint ")))
        return TToolMessageKind::Hint;
    if (StartsWithCi(text, QLatin1String("parse error ")))
        return TToolMessageKind::ParseError;
    return TToolMessageKind::Error;
}

QString BaseName(const QString& path)
{
    // Either separator cuts, so "C:\bin/avr-gcc.exe" gives "avr-gcc.exe"; with neither, cut is -1
    // and the whole path stays.
    const int cut = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

TToolMessage Make(TToolMessageKind kind, const QString& file, int line, int column, const QString& text)
{
    TToolMessage m;
    m.Kind = kind;
    m.File = file;
    m.Line = line;
    m.Column = column;
    m.Text = text;
    return m;
}

} // namespace

// ---------------------------------------------------------------- Borland

void TBorlandOutputParser::Feed(const QString& line)
{
    if (line.isEmpty() || line.endsWith(u':'))
        return;
    static const QLatin1String errorWords[] = {QLatin1String("Error "), QLatin1String("Fehler ")};
    static const QLatin1String warningWords[] = {QLatin1String("Warning "), QLatin1String("Warnung ")};
    int prefix = 0;
    bool isError = false;
    // Warning words are tried after the error words and never clear isError; each list holds one
    // English and one German word.
    for (const QLatin1String w : errorWords)
        if (StartsWithCi(line, w)) {
            prefix = int(w.size());
            isError = true;
        }
    for (const QLatin1String w : warningWords)
        if (StartsWithCi(line, w))
            prefix = int(w.size());
    if (prefix == 0) {
        m_messages.append(Make(TToolMessageKind::Text, QString(), 0, 0, line));
        return;
    }
    const QString rest = line.mid(prefix);
    const int blank = rest.indexOf(u' ');
    const QString number = blank < 0 ? rest : rest.left(blank);
    const QString remaining = blank < 0 ? QString() : rest.mid(blank + 1);
    QString text = line.left(prefix) + number;
    const TToolMessageKind kind = isError ? TToolMessageKind::ParseError : TToolMessageKind::Warning;

    // The search starts at 3 to pass a drive colon. "Error E2451 x.cc 7: Undefined symbol" gives
    // remaining "x.cc 7: Undefined symbol" and colon 6; digits walks back to 5, so the line is 7,
    // the file is "x.cc", and the text is "Error E2451: Undefined symbol".
    const int colon = remaining.indexOf(u':', 3);
    if (colon < 0) {
        m_messages.append(Make(kind, QString(), 0, 0, text + QStringLiteral(": ") + remaining));
        return;
    }
    int digits = colon;
    while (digits > 0 && remaining.at(digits - 1).isDigit())
        --digits;
    int lineNumber = 0;
    if (!ToNumber(remaining.mid(digits, colon - digits), lineNumber)) {
        // No line number where one belongs: shown as it is.
        m_messages.append(Make(TToolMessageKind::Text, QString(), 0, 0, line));
        return;
    }
    // digits - 1 drops the blank before the number; when the number starts the text, there is no
    // file.
    const QString file = digits > 0 ? remaining.left(digits - 1) : QString();
    m_messages.append(Make(kind, file, lineNumber, 0, text + remaining.mid(colon)));
}

// ----------------------------------------------------------------- avr-gcc

bool TAvrGccOutputParser::IsToolName(const QString& name)
{
    QString base = BaseName(name);
    // ".exe" is dropped in any letter case, so "C:\avr\bin\AVR-GCC.EXE" matches "avr-gcc".
    if (base.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        base.chop(4);
    static const QLatin1String tools[] = {
        QLatin1String("avr-c++"), QLatin1String("avr-g++"), QLatin1String("avr-gcc"), QLatin1String("collect2"),
        QLatin1String("ld"), QLatin1String("avr-ld"), QLatin1String("avr-objcopy"), QLatin1String("cc1plus"),
        QLatin1String("cc1"), QLatin1String("as"), QLatin1String("avr-as"), QLatin1String("lto-wrapper"),
    };
    for (const QLatin1String t : tools)
        if (base.compare(t, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

TAvrGccOutputParser::TLineClass TAvrGccOutputParser::ParseLine(const QString& line, TToolMessage& m) const
{
    QString text = line;
    bool include = false;
    bool chain = false;
    if (text.startsWith(IncludedFrom)) {
        text = text.mid(IncludedFrom.size()) + ChainErrorText;
        include = chain = true;
    } else if (text.startsWith(FromLine)) {
        text = text.mid(FromLine.size()) + ChainFromText;
        include = chain = true;
    }

    // No colon, or a colon at the very start, leaves no file: the line is shown as plain text.
    const int first = FirstColon(text);
    if (first <= 0) {
        m = Make(TToolMessageKind::Text, QString(), 0, 0, line);
        return TLineClass::Plain;
    }
    const QString file = text.left(first);
    int end;
    if (include) {
        // A chain location ends at its comma ("a.h:1:0,"), with the colon as the fallback; the
        // comma comes first because "line:column" holds a colon of its own.
        end = text.indexOf(u',', first + 1);
        if (end < 0)
            end = text.indexOf(u':', first + 1);
    } else {
        end = text.indexOf(u':', first + 1);
    }
    // With no second separator the field is empty, so the line takes the no-number path below.
    if (end < 0)
        end = first;

    // The line, or "line:column" in an include chain.
    QString field = text.mid(first + 1, end - first - 1);
    int column = 0;
    if (include) {
        const int colon = field.indexOf(u':');
        if (colon > 0 && ToNumber(field.mid(colon + 1), column))
            field.truncate(colon);
    }
    int lineNumber = 0;
    // No line number: a tool name such as "avr-gcc: error: x" becomes a message without a file.
    // Any other file, such as "main.o: In function 'main':", is a hint, or an error when it
    // reports a link or tool failure.
    if (!ToNumber(field, lineNumber)) {
        const QString message = text.mid(first + 1).trimmed();
        if (IsToolName(file)) {
            TToolMessageKind kind = KindOfText(message);
            if (kind == TToolMessageKind::ParseError)
                kind = TToolMessageKind::Error;
            m = Make(kind, QString(), 0, 0, BaseName(file) + QStringLiteral(": ") + message);
            return TLineClass::Plain;
        }
        m = Make(IsLinkFailure(message) || IsFailureText(message) ? TToolMessageKind::Error : TToolMessageKind::Hint,
                 file, 0, 0, message);
        // Only such hints are Context, the lines Feed may keep with an open include chain.
        return m.Kind == TToolMessageKind::Hint ? TLineClass::Context : TLineClass::Plain;
    }

    QString rest = text.mid(end + 1);
    // "a.c:12:5: error: x" gives field "12" and rest "5: error: x", so column 5 and message
    // "error: x".
    if (column == 0) {
        // Today's compilers put the column after the line.
        int digits = 0;
        while (digits < rest.size() && rest.at(digits).isDigit())
            ++digits;
        if (digits > 0 && digits < rest.size() && (rest.at(digits) == u':' || (include && rest.at(digits) == u','))) {
            column = rest.left(digits).toInt();
            rest = rest.mid(digits + 1);
        }
    }
    const QString message = rest.trimmed();
    // A chain line is Error only for now; Flush turns it into a hint that points at the including
    // line.
    m = Make(chain ? TToolMessageKind::Error : KindOfText(message), file, lineNumber, column, message);
    return chain ? TLineClass::Chain : TLineClass::Message;
}

TToolMessage TAvrGccOutputParser::RawLine(const QString& line) const
{
    const int first = FirstColon(line);
    const bool toolError = first > 0 && IsToolName(line.left(first))
        && KindOfText(line.mid(first + 1).trimmed()) == TToolMessageKind::Error;
    // Only errors are told apart, e.g. "avr-ld: cannot find -lm" or "undefined reference to"
    // anywhere in the line; all else is text.
    const bool failure = toolError || IsLinkFailure(line);
    return Make(failure ? TToolMessageKind::Error : TToolMessageKind::Text, QString(), 0, 0, line);
}

void TAvrGccOutputParser::Flush(TToolMessageKind chainKind)
{
    // The lines that include the file are no complaint of their own: hints
    // that lead to the message about the included file.
    const auto tr = [](const char* text) { return QCoreApplication::translate("AvrOutputParser", text); };
    for (int i = 0; i < m_held.size(); ++i) {
        TToolMessage m = m_held.at(i);
        if (m_heldIsChain.at(i)) {
            // Non-chain lines held with the chain pass through unchanged.
            const bool first = m.Text == ChainErrorText.trimmed();
            m.Kind = TToolMessageKind::Hint;
            if (!first)
                m.Text = tr("Hier eingebunden");
            else if (chainKind == TToolMessageKind::Warning)
                m.Text = tr("Hier eingebunden: Warnung in der eingebundenen Datei");
            else if (chainKind == TToolMessageKind::Error)
                m.Text = tr("Hier eingebunden: Fehler in der eingebundenen Datei");
            else
                m.Text = tr("Hier eingebunden: Hinweis in der eingebundenen Datei");
        }
        m_messages.append(m);
    }
    m_held.clear();
    m_heldIsChain.clear();
}

void TAvrGccOutputParser::Feed(const QString& line)
{
    // The banner flushes any held chain as an error and is not itself a message.
    if (!m_borland && StartsWithCi(line, QLatin1String("Borland C++"))) {
        Flush(TToolMessageKind::Error);
        m_borland = true;
        return;
    }
    if (m_borland) {
        // The Borland reader keeps all its messages, so only the ones this line added are copied.
        const qsizetype before = m_borlandParser.Messages().size();
        m_borlandParser.Feed(line);
        m_messages.append(m_borlandParser.Messages().mid(before));
        return;
    }
    if (m_raw) {
        m_messages.append(RawLine(line));
        return;
    }

    TToolMessage m;
    const TLineClass kind = ParseLine(line, m);
    // A member of an archive ("lib.a(x.o)"): the linker's lines about the
    // archive follow.
    if (m_allowRaw && m.Line == 0 && m.File.endsWith(u')') && m.File.contains(u'('))
        m_raw = true;
    switch (kind) {
    case TLineClass::Chain:
        m_held.append(m);
        m_heldIsChain.append(true);
        return;
    case TLineClass::Context:
        // Without an open chain, a context line is added at once as a hint.
        if (!m_held.isEmpty()) {
            m_held.append(m);
            m_heldIsChain.append(false);
            return;
        }
        break;
    case TLineClass::Message:
        // A parse error makes its chain read as an error.
        Flush(m.Kind == TToolMessageKind::ParseError ? TToolMessageKind::Error : m.Kind);
        break;
    case TLineClass::Plain:
        Flush(TToolMessageKind::Error);
        break;
    }
    m_messages.append(m);
}

void TAvrGccOutputParser::Finish()
{
    Flush(TToolMessageKind::Error);
}

// ------------------------------------------------------------ error marks

QList<TToolMessage> AvrErrorMarkMessages(const QStringList& output)
{
    // Raw mode is off, so an archive line does not stop file, line and column from being read.
    TAvrGccOutputParser parser(false);
    for (const QString& line : output)
        parser.Feed(line);
    parser.Finish();
    QList<TToolMessage> marks;
    for (TToolMessage m : parser.Messages()) {
        if (m.Kind != TToolMessageKind::Error || m.Line <= 0)
            continue;
        // "error: expected ';'" keeps "expected ';'"; errors with neither prefix, such as link
        // failures, are dropped.
        for (const QLatin1String word : {QLatin1String("error: "), QLatin1String("fatal error: ")}) {
            if (StartsWithCi(m.Text, word)) {
                m.Text = m.Text.mid(word.size());
                marks.append(m);
                break;
            }
        }
    }
    return marks;
}

void AvrAddErrorMarks(IFilePage* filePage, const QStringList& output, const QString& checkedFile)
{
    // With no page or no editor, no marks are added.
    ITextEditor* editor = filePage ? filePage->GetEditor() : nullptr;
    if (!editor)
        return;
    AddToolErrorMarks(editor, AvrErrorMarkMessages(output), checkedFile);
}
