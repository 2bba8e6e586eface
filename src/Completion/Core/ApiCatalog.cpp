/*
 * Reads C-like source text with a small tokenizer and a declaration walk that serve both the API
 * catalog and the outline. Tokenize drops whitespace and comments, keeps each preprocessor
 * directive as one token, and tags words, numbers, strings and punctuation with the zero-based
 * line they start on. Walk gathers tokens into statements ended by ";" or "{" and tracks class
 * scopes and access sections. It reports defines, classes, enumerators, functions and variables
 * through a callback. TApiCatalog keeps the public declarations of headers keyed by scope and
 * name, and ScanOutline nests members under their classes. The remaining functions inspect the
 * text around a byte offset for the enclosing call, the word and the declared type of a name.
 */
#include "Completion/Core/ApiCatalog.h"

#include <QRegularExpression>
#include <QSet>
#include <functional>

namespace {

struct TToken {
    enum TKind { Word, Number, Punct, String, Preproc };
    TKind Kind = Punct;
    QByteArray Text;
    // The zero-based line on which the token starts.
    int Line = 0;
};

bool IsWordStart(char c)
{
    // Bytes from 0x80 up count as letters, so UTF-8 names stay whole words.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || uchar(c) >= 0x80;
}

bool IsWordChar(char c)
{
    return IsWordStart(c) || (c >= '0' && c <= '9');
}

QList<TToken> Tokenize(const QByteArray& text)
{
    QList<TToken> tokens;
    const qsizetype n = text.size();
    int line = 0;
    // lineStart survives blanks and comments, so a "#" after indentation still opens a directive;
    // any token clears it and a newline sets it again.
    bool lineStart = true;
    for (qsizetype i = 0; i < n;) {
        const char c = text.at(i);
        if (c == '\n') {
            ++line;
            lineStart = true;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && text.at(i + 1) == '/') {
            while (i < n && text.at(i) != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && text.at(i + 1) == '*') {
            // A block comment that is never closed runs to the end of the text and ends the loop.
            i += 2;
            while (i < n && !(text.at(i) == '*' && i + 1 < n && text.at(i + 1) == '/')) {
                if (text.at(i) == '\n')
                    ++line;
                ++i;
            }
            i += 2;
            continue;
        }
        const bool atLineStart = std::exchange(lineStart, false);
        TToken t;
        t.Line = line;
        // A directive runs to the end of its line. A backslash before a newline joins the next
        // line and counts it, a block comment becomes a space, and "//" ends the directive.
        // Example: "#define A(x) \", a newline and "  x+1" become "#define A(x) x+1" after
        // simplified().
        if (c == '#' && atLineStart) {
            // The whole directive, continued lines included, without comments.
            QByteArray directive;
            while (i < n && text.at(i) != '\n') {
                if (text.at(i) == '\\' && i + 1 < n && text.at(i + 1) == '\n') {
                    directive += ' ';
                    i += 2;
                    ++line;
                    continue;
                }
                if (text.at(i) == '/' && i + 1 < n && (text.at(i + 1) == '/' || text.at(i + 1) == '*')) {
                    if (text.at(i + 1) == '/')
                        break;
                    i += 2;
                    while (i < n && !(text.at(i) == '*' && i + 1 < n && text.at(i + 1) == '/'))
                        ++i;
                    i += 2;
                    directive += ' ';
                    continue;
                }
                directive += text.at(i++);
            }
            t.Kind = TToken::Preproc;
            t.Text = directive.simplified();
        } else if (c == '"' || c == '\'') {
            // The literal ends at the matching quote, and a backslash skips the byte after it; the
            // token text keeps both quotes.
            const qsizetype start = i++;
            while (i < n && text.at(i) != c && text.at(i) != '\n') {
                if (text.at(i) == '\\')
                    ++i;
                ++i;
            }
            ++i;
            t.Kind = TToken::String;
            t.Text = text.mid(start, qMin(i, n) - start);
        } else if (IsWordStart(c)) {
            const qsizetype start = i;
            while (i < n && IsWordChar(text.at(i)))
                ++i;
            t.Kind = TToken::Word;
            t.Text = text.mid(start, i - start);
        } else if (c >= '0' && c <= '9') {
            // Numbers take word bytes and dots, so "3.5" and "0x1F" are single tokens.
            const qsizetype start = i;
            while (i < n && (IsWordChar(text.at(i)) || text.at(i) == '.'))
                ++i;
            t.Kind = TToken::Number;
            t.Text = text.mid(start, i - start);
        } else {
            t.Kind = TToken::Punct;
            // Only "::" and "->" become two-byte tokens; every other punctuation byte is its own
            // token, so ">>" arrives as two ">" tokens.
            if ((c == ':' || c == '-') && i + 1 < n && (text.at(i + 1) == ':' || (c == '-' && text.at(i + 1) == '>'))) {
                t.Text = text.mid(i, 2);
                i += 2;
            } else {
                t.Text = QByteArray(1, c);
                ++i;
            }
        }
        tokens << t;
    }
    return tokens;
}

bool IsWordToken(const TToken& t)
{
    return t.Kind == TToken::Word || t.Kind == TToken::Number;
}

// The tokens as a declaration reads: "void OnFwd(byte outputs, char pwr)".
QString Join(const QList<TToken>& tokens, qsizetype from, qsizetype to)
{
    QByteArray out;
    for (qsizetype i = from; i < to; ++i) {
        const TToken& t = tokens.at(i);
        if (i > from) {
            const TToken& p = tokens.at(i - 1);
            // A space goes between two words or numbers, after a comma, between a word and a
            // following "&" or "*", before a string and on both sides of "="; all else is joined.
            // Example: void OnFwd ( byte outputs , char pwr ) gives "void OnFwd(byte outputs, char
            // pwr)".
            if ((IsWordToken(p) && IsWordToken(t)) || p.Text == "," || (IsWordToken(p) && (t.Text == "&" || t.Text == "*"))
                || t.Kind == TToken::String || p.Text == "=" || t.Text == "=")
                out += ' ';
        }
        out += t.Text;
    }
    return QString::fromUtf8(out);
}

const QSet<QByteArray>& Qualifiers()
{
    // Words skipped before a declaration's first significant token.
    static const QSet<QByteArray> words = {"__nolist", "inline", "static", "virtual", "extern", "safecall", "explicit"};
    return words;
}

// One declaration found by the walk.
struct TDeclaration {
    TApiEntry Entry;
    bool Task = false; // "task" or "sub"
};

// Walks the declarations of text: at the top level and in class bodies.
void Walk(const QByteArray& text, const QString& file, bool publicOnly,
          const std::function<void(const TDeclaration&)>& found)
{
    const QList<TToken> tokens = Tokenize(text);
    struct TScope {
        QString Name;
        bool Public;
    };
    QList<TScope> scopes; // the classes the walk is in
    QList<TToken> statement;
    // Names that are empty or start with "_" are never reported. Inside a class the entry takes
    // the innermost class name as scope; with publicOnly, a non-public section drops it.
    auto add = [&](TApiEntry e, bool task = false) {
        if (e.Name.isEmpty() || e.Name.startsWith(QLatin1Char('_')))
            return;
        if (!scopes.isEmpty()) {
            if (publicOnly && !scopes.last().Public)
                return;
            e.Scope = scopes.last().Name;
        }
        e.File = file;
        found({e, task});
    };
    // Skips a braced body from its "{" on; answers the index after it.
    auto skipBody = [&](qsizetype i) {
        // Counts nested braces from the "{" at i; with no matching "}" it answers tokens.size().
        int depth = 0;
        for (; i < tokens.size(); ++i) {
            if (tokens.at(i).Text == "{")
                ++depth;
            else if (tokens.at(i).Text == "}" && --depth == 0)
                return i + 1;
        }
        return i;
    };
    // Tokens collect in statement until ";" or "{" ends it, and the finished statement is then
    // classified by its first significant token, its head.
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const TToken& t = tokens.at(i);
        if (t.Kind == TToken::Preproc) {
            // Only top-level defines count. A parameter list directly after the name makes a
            // function-like macro, and a value makes a constant; a define with neither adds
            // nothing. Example: "#define OUT_A 0" gives a constant with signature "OUT_A 0".
            static const QRegularExpression define(QStringLiteral("^#\\s*define\\s+([A-Za-z_]\\w*)(\\([^)]*\\))?\\s*(.*)$"));
            const QRegularExpressionMatch m = define.match(QString::fromUtf8(t.Text));
            if (m.hasMatch() && scopes.isEmpty()) {
                TApiEntry e;
                e.Name = m.captured(1);
                e.Line = t.Line;
                if (!m.captured(2).isEmpty()) {
                    e.Kind = TCompletionItem::Function;
                    e.Signature = e.Name + m.captured(2);
                    add(e);
                } else if (!m.captured(3).trimmed().isEmpty()) {
                    e.Kind = TCompletionItem::Constant;
                    e.Signature = e.Name + QLatin1Char(' ') + m.captured(3).trimmed();
                    add(e);
                }
            }
            continue;
        }
        // A "}" that reaches here drops the unfinished statement and leaves the innermost class
        // scope, if there is one.
        if (t.Text == "}") {
            statement.clear();
            if (!scopes.isEmpty())
                scopes.removeLast();
            // "};" of a class
            if (i + 1 < tokens.size() && tokens.at(i + 1).Text == ";")
                ++i;
            continue;
        }
        // An access label counts only at a statement's start inside a class, and it decides
        // whether the following members are public.
        if (!scopes.isEmpty() && statement.isEmpty() && t.Kind == TToken::Word
            && (t.Text == "public" || t.Text == "private" || t.Text == "protected") && i + 1 < tokens.size()
            && tokens.at(i + 1).Text == ":") {
            scopes.last().Public = t.Text == "public";
            ++i;
            continue;
        }
        if (t.Text != ";" && t.Text != "{") {
            statement << t;
            continue;
        }
        // Takes the finished statement and leaves statement empty for the next one.
        const QList<TToken> s = std::exchange(statement, {});
        if (s.isEmpty())
            continue;
        qsizetype first = 0;
        // Leading "template <...>" belongs to no name.
        if (s.at(0).Text == "template") {
            int angle = 0;
            // Counts "<" and ">" up to the matching close; nested arguments work because each ">"
            // is its own token.
            for (first = 1; first < s.size(); ++first) {
                if (s.at(first).Text == "<")
                    ++angle;
                else if (s.at(first).Text == ">" && --angle == 0) {
                    ++first;
                    break;
                }
            }
        }
        // Qualifiers are skipped, so "static inline int f(...)" has "int" as its head.
        while (first < s.size() && Qualifiers().contains(s.at(first).Text))
            ++first;
        if (first >= s.size())
            continue;
        const QByteArray head = s.at(first).Text;
        qsizetype paren = -1;
        for (qsizetype k = first; k < s.size(); ++k)
            if (s.at(k).Text == "(") {
                paren = k;
                break;
            }
        const bool body = t.Text == "{";
        // Only struct and union bodies start public; a class body starts non-public. A declaration
        // without a body, such as "class X;", adds nothing and opens no scope.
        if ((head == "class" || head == "struct" || head == "union") && paren < 0) {
            const QString name = first + 1 < s.size() && s.at(first + 1).Kind == TToken::Word
                ? QString::fromUtf8(s.at(first + 1).Text)
                : QString();
            if (body) {
                if (!name.isEmpty()) {
                    TApiEntry e;
                    e.Name = name;
                    e.Kind = TCompletionItem::Class;
                    e.Signature = QString::fromUtf8(head) + QLatin1Char(' ') + name;
                    e.Line = s.at(first).Line;
                    add(e);
                }
                scopes.append({name, head != "class"});
            }
            continue;
        }
        // A namespace opens no class scope, so its members are reported as top-level names.
        if (head == "namespace" || (head == "extern" && paren < 0)) {
            continue; // its body is read as the top level
        }
        // typedef, using, return and enum statements name nothing themselves. A body after them is
        // skipped, but an enum body yields its enumerators.
        if (head == "typedef" || head == "using" || head == "return" || head == "enum") {
            if (body) {
                if (head == "enum") {
                    // The enumerators are constants of the enclosing scope.
                    const qsizetype end = skipBody(i);
                    for (qsizetype k = i + 1; k + 1 < end; ++k) {
                        const TToken& v = tokens.at(k);
                        const QByteArray& prev = tokens.at(k - 1).Text;
                        if (v.Kind == TToken::Word && (prev == "{" || prev == ",")) {
                            TApiEntry e;
                            e.Name = QString::fromUtf8(v.Text);
                            e.Kind = TCompletionItem::Constant;
                            e.Signature = e.Name;
                            e.Line = v.Line;
                            add(e);
                        }
                    }
                    // The loop's ++i steps past the closing brace, so it never reaches the "}"
                    // case and no class scope is left by it.
                    i = end - 1;
                } else {
                    i = skipBody(i) - 1;
                }
            }
            continue;
        }
        if (paren > first) {
            // A function: its name stands before the parenthesis.
            const TToken& nameToken = s.at(paren - 1);
            // close becomes the matching ")", and the signature ends there, so a trailing "const"
            // is not part of it.
            qsizetype close = paren;
            int depth = 0;
            for (; close < s.size(); ++close) {
                if (s.at(close).Text == "(")
                    ++depth;
                else if (s.at(close).Text == ")" && --depth == 0)
                    break;
            }
            const bool isTask = head == "task" || head == "sub";
            // At the top level a return type must come before the name unless the head is task or
            // sub; inside a class a bare name counts too. Example: "foo(3);" at the top level is
            // taken as a call and reports nothing.
            if (nameToken.Kind == TToken::Word && (paren - 1 > first || isTask || !scopes.isEmpty())) {
                const QString name = QString::fromUtf8(nameToken.Text);
                // Constructors and destructors are no member to complete.
                const bool special = !scopes.isEmpty()
                    && (name == scopes.last().Name || (paren >= 2 && s.at(paren - 2).Text == "~"));
                if (!special && name != QLatin1String("operator")) {
                    TApiEntry e;
                    e.Name = name;
                    e.Kind = TCompletionItem::Function;
                    e.Signature = Join(s, first, qMin(close + 1, s.size()));
                    e.Line = nameToken.Line;
                    add(e, isTask);
                }
            }
            // A function body is skipped whole, so its locals never appear.
            if (body)
                i = skipBody(i) - 1;
            continue;
        }
        // A variable (or several): the names before "=", "[" or ",".
        if (body) {
            i = skipBody(i) - 1; // an initializer in braces
            // its ";" follows and ends nothing
        }
        // typeEnd is the first "=", "[" or ","; only the last word before it is taken, so "int a,
        // b;" reports a alone. Example: "byte speeds[4] = {1, 2};" ends at "{", skips the braces
        // and gives speeds with signature "byte speeds".
        qsizetype k = first;
        const qsizetype typeEnd = [&] {
            for (qsizetype j = first; j < s.size(); ++j)
                if (s.at(j).Text == "=" || s.at(j).Text == "[" || s.at(j).Text == ",")
                    return j;
            return s.size();
        }();
        // Fewer than two tokens before typeEnd, as in a bare "x = 1;", make no declaration.
        if (typeEnd - first < 2)
            continue;
        // k walks back over tokens that are no word, such as "*" or "&"; landing on first means no
        // name follows the type.
        for (k = typeEnd - 1; k > first && s.at(k).Kind != TToken::Word; --k) {
        }
        if (k <= first)
            continue;
        TApiEntry e;
        e.Name = QString::fromUtf8(s.at(k).Text);
        e.Kind = TCompletionItem::Variable;
        e.Signature = Join(s, first, typeEnd);
        e.Line = s.at(k).Line;
        add(e);
    }
}

} // namespace

void TApiCatalog::AddHeader(const QByteArray& text, const QString& file)
{
    // Only public members are taken. The first declaration of each scope and name wins, so later
    // overloads and repeats are dropped. Top-level names have an empty scope and are keyed as
    // "::name".
    Walk(text, file, true, [this](const TDeclaration& d) {
        const QString key = d.Entry.Scope + QStringLiteral("::") + d.Entry.Name;
        if (m_index.contains(key))
            return;
        m_index.insert(key, int(m_entries.size()));
        m_entries << d.Entry;
    });
}

const TApiEntry* TApiCatalog::Find(const QString& name, const QString& scope) const
{
    // Uses the same key as AddHeader; the answer points into m_entries.
    const auto it = m_index.constFind(scope + QStringLiteral("::") + name);
    return it == m_index.constEnd() ? nullptr : &m_entries.at(it.value());
}

QList<TApiEntry> TApiCatalog::Members(const QString& scope) const
{
    // A linear scan in insertion order; an empty scope gives the top-level names.
    QList<TApiEntry> members;
    for (const TApiEntry& e : m_entries)
        if (e.Scope == scope)
            members << e;
    return members;
}

QList<TOutlineSymbol> ScanOutline(const QByteArray& text)
{
    QList<TOutlineSymbol> symbols;
    // Walks every access section. Constants, that is valued defines and enumerators, are left out.
    Walk(text, QString(), false, [&](const TDeclaration& d) {
        if (d.Entry.Kind == TCompletionItem::Constant)
            return;
        TOutlineSymbol s;
        s.Name = d.Entry.Name;
        s.Detail = d.Entry.Signature;
        s.Line = d.Entry.Line;
        s.Kind = d.Task ? TOutlineSymbol::Task
            : d.Entry.Kind == TCompletionItem::Function ? TOutlineSymbol::Function
            : d.Entry.Kind == TCompletionItem::Class    ? TOutlineSymbol::Class
                                                        : TOutlineSymbol::Variable;
        // A member goes under the latest top-level class symbol with its scope's name, else at the
        // top level; Children are not searched, so nesting is one level deep.
        if (!d.Entry.Scope.isEmpty())
            for (qsizetype i = symbols.size() - 1; i >= 0; --i)
                if (symbols.at(i).Kind == TOutlineSymbol::Class && symbols.at(i).Name == d.Entry.Scope) {
                    symbols[i].Children << s;
                    return;
                }
        symbols << s;
    });
    return symbols;
}

QStringList ScanIdentifiers(const QByteArray& text)
{
    QStringList names;
    QSet<QByteArray> seen;
    // Each distinct word token in first-seen order; numbers, strings, directives and comments give
    // none.
    for (const TToken& t : Tokenize(text))
        if (t.Kind == TToken::Word && !seen.contains(t.Text)) {
            seen.insert(t.Text);
            names << QString::fromUtf8(t.Text);
        }
    return names;
}

int OffsetOf(const QByteArray& text, TTextPosition at)
{
    qsizetype start = 0;
    for (int l = 0; l < at.Line; ++l) {
        start = text.indexOf('\n', start);
        if (start < 0)
            return int(text.size());
        ++start;
    }
    return int(qMin<qsizetype>(start + at.Column, text.size()));
}

namespace {

QString WordBefore(const QByteArray& text, int end, int* start)
{
    // Skips blanks left of end, then takes the word bytes before them, and *start receives the
    // word's first index. Example: "motor .speed" with end 6, at the dot, gives "motor" and start
    // 0.
    int i = end;
    while (i > 0 && (text.at(i - 1) == ' ' || text.at(i - 1) == '\t'))
        --i;
    const int wordEnd = i;
    while (i > 0 && IsWordChar(text.at(i - 1)))
        --i;
    if (start)
        *start = i;
    return QString::fromUtf8(text.mid(i, wordEnd - i));
}

// The object before a member's name that starts at start, with the
// separator between them.
void ObjectBefore(const QByteArray& text, int start, QString* object, QString* separator)
{
    int i = start;
    while (i > 0 && (text.at(i - 1) == ' ' || text.at(i - 1) == '\t'))
        --i;
    // object and separator stay untouched when none of ".", "->" or "::" comes before the member.
    if (i >= 1 && text.at(i - 1) == '.') {
        *separator = QStringLiteral(".");
        *object = WordBefore(text, i - 1, nullptr);
    } else if (i >= 2 && text.mid(i - 2, 2) == "->") {
        *separator = QStringLiteral("->");
        *object = WordBefore(text, i - 2, nullptr);
    } else if (i >= 2 && text.mid(i - 2, 2) == "::") {
        *separator = QStringLiteral("::");
        *object = WordBefore(text, i - 2, nullptr);
    }
}

} // namespace

TCallContext CallAt(const QByteArray& text, int at)
{
    TCallContext call;
    int depth = 0;
    int commas = 0;
    // Scans left from at, counting unmatched ")" and the commas outside brackets, until an "("
    // that nothing closes. Example: "f(a, g(b), " scanned from its end gives name f and argument
    // 2. A ";", "{" or "}" outside brackets ends the search with an empty result.
    for (int i = qMin<int>(at, int(text.size())) - 1; i >= 0; --i) {
        const char c = text.at(i);
        if (c == ')') {
            ++depth;
        } else if (c == '(') {
            if (depth == 0) {
                int start = 0;
                call.Name = WordBefore(text, i, &start);
                call.Argument = commas;
                QString separator;
                ObjectBefore(text, start, &call.Object, &separator);
                return call;
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            ++commas;
        } else if ((c == ';' || c == '{' || c == '}') && depth == 0) {
            break;
        }
    }
    return {};
}

TWordContext WordAt(const QByteArray& text, int at, bool extendRight)
{
    TWordContext w;
    // start walks left over word bytes. With extendRight the end walks right as well; otherwise
    // the word ends at at. Example: "motor.speed" at 9 gives "spe", or "speed" extended, with
    // object "motor" and separator ".".
    int start = qMin<int>(at, int(text.size()));
    while (start > 0 && IsWordChar(text.at(start - 1)))
        --start;
    int end = qMin<int>(at, int(text.size()));
    if (extendRight)
        while (end < text.size() && IsWordChar(text.at(end)))
            ++end;
    w.Word = QString::fromUtf8(text.mid(start, end - start));
    w.Start = start;
    ObjectBefore(text, start, &w.Object, &w.Separator);
    return w;
}

QString DeclaredType(const QByteArray& text, const QString& name)
{
    static const QSet<QString> notTypes = {QStringLiteral("return"), QStringLiteral("else"), QStringLiteral("case"),
                                           QStringLiteral("goto"), QStringLiteral("delete"), QStringLiteral("new")};
    // Captures the word before name when name is followed by one of ;=([,) with an optional "*" or
    // "&" between, skipping keywords such as return. The first fitting match in text order wins.
    // Example: "TMotor* m = ..." gives "TMotor" for m.
    const QRegularExpression declaration(QStringLiteral("\\b([A-Za-z_]\\w*)\\s*[*&]?\\s*\\b%1\\s*[;=(\\[,)]")
                                             .arg(QRegularExpression::escape(name)));
    const QString source = QString::fromUtf8(text);
    for (auto it = declaration.globalMatch(source); it.hasNext();) {
        const QString type = it.next().captured(1);
        if (!notTypes.contains(type))
            return type;
    }
    return QString();
}
