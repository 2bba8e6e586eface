// The C lexer's tokens, positions, kind names, stack and ToInt, and the
// re-indentation computed from its tokens.
#include "Editor/Core/LexerCpp.h"
#include "Editor/Core/Reindent.h"
#include "Utils/Exceptions.h"
#include "../common/TestHelpers.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace QTest {
// Specialising QTest::toString lets QCOMPARE print a TIndentChange in a failure message as its
// position, its length and the new width. QTest frees the returned string with delete[], so it is
// copied with qstrdup rather than returned from the temporary QByteArray.
template <>
char* toString(const TIndentChange& c)
{
    return qstrdup(QStringLiteral("{at %1, %2 chars -> %3 blanks}")
                       .arg(c.Position).arg(c.Length).arg(c.Width).toUtf8().constData());
}
} // namespace QTest

namespace {

// The lexer and its tokens refer to each other; the tests release them.
struct TLexerHolder {
    // The lexer keeps references to its tokens and the tokens keep one to the lexer, so dropping
    // this reference alone would not free it.
    IntfRef<TLexer> Lexer;
    explicit TLexerHolder(TLexer* lexer) : Lexer(lexer) {}
    // ReleaseTokenRefs runs before the IntfRef member is destroyed, so the holder's reference is
    // then the last one and the lexer can be freed.
    ~TLexerHolder() { Lexer->ReleaseTokenRefs(); }
    TLexer* operator->() const { return Lexer.get(); }
};

// "kind text" of every token, joined by " | ".
QString Tokens(const QString& source, bool nestedComments = false)
{
    // The file name "t.c" appears in no expected string; the nested flag is set before the first
    // token is read.
    TLexerHolder lexer(new TLexer(source, QStringLiteral("t.c")));
    lexer->SetNestedComments(nestedComments);
    QStringList parts;
    // NextToken returns an empty reference at the end of the text, which ends the loop; an empty
    // source therefore gives an empty string.
    while (IntfRef<IToken> t = lexer->NextToken(true)) {
        // KindIdentifier gives the enumerator's own spelling, such as "tkIdent", so the expected
        // strings below read like the TTokenKind names.
        parts << KindIdentifier(t->Kind()) + QLatin1Char(' ') + t->Text();
        // A lexer that stops advancing would loop forever. More tokens than characters plus one
        // means no progress, and the marker then makes the comparison fail instead of hanging the
        // run.
        if (parts.size() > source.size() + 1)
            return QStringLiteral("<endless>");
    }
    return parts.join(QStringLiteral(" | "));
}

// "line:position:column" of every token, with "^" for a token at a line start.
QString Places(const QString& source)
{
    TLexerHolder lexer(new TLexer(source, QString()));
    QStringList parts;
    // The position counts characters from the start of the text and the column counts them from
    // the start of the line, with a tab as one character.
    while (IntfRef<IToken> t = lexer->NextToken(true))
        parts << QStringLiteral("%1:%2:%3%4")
                     .arg(t->Line()).arg(t->Position()).arg(t->Column())
                     .arg(t->AtLineStart() ? QStringLiteral("^") : QString());
    return parts.join(QLatin1Char(' '));
}

// The result has from 0 to 47 characters, since bounded(48) excludes 48. Repeated line breaks in
// the alphabet make them, and the \r\n and \n\r pairings, more likely to turn up.
QString RandomSource(QRandomGenerator& rng)
{
    static const QString alphabet = QStringLiteral("ab1.e0x'\"/*\\#{};(),   \t\n\n\r\r\n=<ä");
    QString s;
    const int n = rng.bounded(48);
    for (int i = 0; i < n; ++i)
        s += alphabet.at(rng.bounded(int(alphabet.size())));
    return s;
}

// Only blanks and tabs are removed; line breaks stay, so moving text between lines would still
// show up in a comparison.
QString WithoutBlanks(QString s)
{
    s.remove(QLatin1Char(' '));
    s.remove(QLatin1Char('\t'));
    return s;
}

} // namespace

class TestLexer : public QObject {
    Q_OBJECT
private slots:
    // The lexer and the re-indentation may read the settings directory from this variable.
    // Pointing it at a fresh temporary directory keeps user settings out of the results, and an
    // invalid directory fails the run before any test.
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        qputenv("VELTORA_SETTINGS_DIR", m_settings.path().toUtf8());
    }

    void tokens_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("nested");
        // The nested flag defaults to false, so only rows that need nested block comments pass it.
        auto row = [](const char* name, const QString& source, const QString& expected, bool nested = false) {
            QTest::newRow(name) << source << expected << nested;
        };
        row("empty", "", "");
        row("only whitespace", " \t\r\n\n  ", "");
        row("shift-assign", "a<<=b", "tkIdent a | tkAssignShiftLeft <<= | tkIdent b");
        row("deref", "x->y", "tkIdent x | tkDeref -> | tkIdent y");
        row("ellipsis", "...", "tkEllipse ...");
        row("two dots", "..", "tkDot . | tkDot .");
        // Each operator in this row is the longest symbol that matches, so "<<" is one token and
        // not two "<" tokens.
        row("longest symbols",
            "! != % %= & &= && * *= + ++ += - -- -= . / /= : :: < <= << = == > >= >> >>= ^ ^= | |= || ~ ~= ? ## #",
            "tkNot ! | tkNotEqual != | tkModulo % | tkAssignModulo %= | tkAmp & | tkAssignAnd &= | tkLogAnd && | "
            "tkAsterix * | tkAssignMultiply *= | tkAdd + | tkIncrement ++ | tkAssignAdd += | tkSubstract - | "
            "tkDecrement -- | tkAssignSubstract -= | tkDot . | tkDivide / | tkAssignDivide /= | tkColon : | "
            "tkNamespace :: | tkLessThan < | tkLowerEqualThan <= | tkShiftLeft << | tkAssign = | tkEqual == | "
            "tkGreaterThan > | tkGreaterEqualThan >= | tkShiftRight >> | tkAssignShiftRight >>= | tkXor ^ | "
            "tkAssignXor ^= | tkOr | | tkAssignOr |= | tkLogOr || | tkNeg ~ | tkAssignNeg ~= | "
            "tkQuestionmark ? | tkDoubleSharp ## | tkSharp #");
        row("brackets", "({[]});,", "tkLParan ( | tkLBrace { | tkLBracket [ | tkRBracket ] | tkRBrace } | "
                                   "tkRParan ) | tkSemicolon ; | tkComma ,");
        row("unknown characters", "@ä`", "tkSymbol @ | tkSymbol ä | tkSymbol `");
        row("keywords", "class _inline __inline __export _export __va_list operator Class int8",
            "tkI_class class | tkI_inline _inline | tkI_inline __inline | tkI_export __export | "
            "tkI_export _export | tkI_va_list __va_list | tkI_operator operator | tkIdent Class | tkIdent int8");
        row("dot digit", ".5", "tkDouble .5");
        row("double with exponent and suffix", "1.5e-3f 2.5E+2L 3.25", "tkFloat 1.5e-3f | tkLongDouble 2.5E+2L | "
                                                                      "tkDouble 3.25");
        // Only a lower-case x starts a hexadecimal number: "0X1F" becomes the integer 0 followed
        // by the identifier X1F.
        row("upper-case X", "0X1F", "tkInt 0 | tkIdent X1F");
        // "0xg" has no hexadecimal digit after the x, so the lexer takes only the 0 and starts an
        // identifier at the x.
        row("hexadecimal", "0x1Fa 0xg", "tkInt 0x1Fa | tkInt 0 | tkIdent xg");
        row("hexadecimal takes no suffix", "0x1FL", "tkInt 0x1F | tkIdent L");
        row("exponent needs a dot", "1e5", "tkInt 1 | tkIdent e5");
        row("dot needs a digit", "1.f", "tkInt 1 | tkDot . | tkIdent f");
        // A suffix alone decides the kind: the integer "7f" becomes tkFloat and "10L" becomes
        // tkLongDouble, even though neither has a dot.
        row("integer with suffix", "10L 7f", "tkLongDouble 10L | tkFloat 7f");
        // The second dot in "1.2.3" ends the first number and starts another, so the lexer reads
        // 1.2 and then .3.
        row("one dot per number", "1.2.3", "tkDouble 1.2 | tkDouble .3");
        // A backslash-letter escape takes the digits after it, and "\0x" takes hexadecimal digits.
        // In "\05" the escape stops after the zero, and 5 becomes its own integer.
        row("escapes", "\\n12 \\0x1F \\05 \\q",
            "tkEscape \\n12 | tkEscape \\0x1F | tkEscape \\0 | tkInt 5 | tkEscape \\q");
        // Between tokens, a backslash before a line break or at the end of the text is its own
        // tkLineContinuation token. Inside an identifier or a literal, as the next rows show, it
        // joins the lines instead.
        row("line continuation", "a \\\n b \\", "tkIdent a | tkLineContinuation \\ | tkIdent b | "
                                               "tkLineContinuation \\");
        row("identifier joined across lines", "ab\\\ncd", "tkIdent abcd");
        row("string with escaped quote", "\"a\\\"b\" x", "tkString \"a\\\"b\" | tkIdent x");
        row("string continued on the next line", "\"ab\\\ncd\"", "tkString \"abcd\"");
        // String literals separated only by blanks and line breaks become one token whose text has
        // the inner quotes removed.
        row("adjacent strings join", "\"ab\"  \n  \"cd\" x", "tkString \"abcd\" | tkIdent x");
        row("strings join across a continuation", "\"ab\" \\\n \"cd\"", "tkString \"abcd\"");
        row("characters do not join", "'a' 'b'", "tkChar 'a' | tkChar 'b'");
        row("unterminated string ends at the line break", "\"abc\nint x;",
            "tkString \"abc\" | tkI_int int | tkIdent x | tkSemicolon ;");
        // The apostrophe in "it's" starts a character literal that ends at the line break. The
        // token text gets a closing quote that the source lacks, just as an unterminated string
        // does.
        row("unterminated character ends at the line break", "it's\nx", "tkIdent it | tkChar 's' | tkIdent x");
        row("unterminated string at the end", "\"abc\\", "tkString \"abc\"");
        row("block comment", "/* a\n b */x", "tkComment /* a\n b */ | tkIdent x");
        row("unterminated block comment", "/* a", "tkComment /* a");
        row("block comments do not nest", "/* /* */ x */", "tkComment /* /* */ | tkIdent x | tkAsterix * | "
                                                          "tkDivide /");
        row("nested block comments", "/* /* */ x */ y", "tkComment /* /* */ x */ | tkIdent y", true);
        row("block comment drops a continuation", "/* a\\\nb */", "tkComment /* ab */");
        row("line comment", "// c\nx", "tkComment // c | tkIdent x");
        row("line comment continued", "// a\\\nb\nx", "tkComment // ab | tkIdent x");
        // A directive token's text drops the '#' and keeps the blank before a trailing line
        // comment, which becomes a separate tkComment token.
        row("directive and comment", "#define X 1 // c", "tkPreproc define X 1  | tkComment // c");
        row("indented directive", "  #include <a.h>\nx", "tkPreproc include <a.h> | tkIdent x");
        row("sharp inside a line", "x # y", "tkIdent x | tkSharp # | tkIdent y");
        // A "##" at a line start still begins a directive; its text is whatever follows.
        row("directive after double sharp", "##x", "tkPreproc x");
        row("bare sharp line", "#\nint x;", "tkPreproc  | tkI_int int | tkIdent x | tkSemicolon ;");
        row("sharp at the end", "x;\n#", "tkIdent x | tkSemicolon ; | tkPreproc ");
        // A continuation inside a directive keeps the line break and the following indentation in
        // the token text but drops the backslash.
        row("directive continued", "#define A \\\n  1\nx", "tkPreproc define A \n  1 | tkIdent x");
        row("directive keeps a block comment", "#if /* c\n */ 1\nx", "tkPreproc if /* c\n */ 1 | tkIdent x");
        // The "//" inside the string literal does not start a comment, so the directive ends only
        // at the real comment.
        row("directive with // in a literal", "#define U \"http://x\" // c\nx",
            "tkPreproc define U \"http://x\"  | tkComment // c | tkIdent x");
        row("directive after a comment spanning lines", "/* a\n */ #define X\n",
            "tkComment /* a\n */ | tkPreproc define X");
    }

    void tokens()
    {
        QFETCH(QString, source);
        QFETCH(QString, expected);
        QFETCH(bool, nested);
        QCOMPARE(Tokens(source, nested), expected);
    }

    void places_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        QTest::newRow("line break kinds")
            << "a\r\r\nb\r\nc\rd\ne\n\rf\r\rg" << "1:0:0^ 2:4:0^ 3:7:0^ 4:9:0^ 5:11:0^ 6:14:0^ 7:17:0^";
        QTest::newRow("columns") << "  ab  c\n\t x" << "1:2:2^ 1:6:6 2:10:2^";
        QTest::newRow("after strings joined across lines")
            << "\"a\"\n  \"b\" x\ny" << "1:0:0^ 2:10:6 3:12:0^";
        QTest::newRow("after a comment spanning lines") << "/* a\n */ x" << "1:0:0^ 2:9:4^";
        QTest::newRow("continued identifier") << "ab\\\ncd e" << "1:0:0^ 2:7:3";
        QTest::newRow("after a line continuation") << "a \\\nb" << "1:0:0^ 1:2:2 2:4:0^";
        QTest::newRow("after a directive") << "#x\ny" << "1:0:0^ 2:3:0^";
    }

    void places()
    {
        QFETCH(QString, source);
        QFETCH(QString, expected);
        QCOMPARE(Places(source), expected);
    }

    void startLineAndParentPosition()
    {
        // By the checks below, 10 sets the line of the first token, while 7 and 40 come back
        // unchanged as the effective line and position. Positions stay relative to this lexer's
        // own text.
        TLexerHolder lexer(new TLexer(QStringLiteral("a\nb"), 40, 7, 10, QStringLiteral("inc.h")));
        IntfRef<IToken> a = lexer->NextToken();
        IntfRef<IToken> b = lexer->NextToken();
        QCOMPARE(a->Line(), 10);
        QCOMPARE(b->Line(), 11);
        QCOMPARE(b->Position(), 2);
        QCOMPARE(b->EffectiveLine(), 7);
        QCOMPARE(b->EffectivePosition(), 40);
        // The lexer remembers the last two tokens it returned. After the end, NextToken gives an
        // empty reference.
        QCOMPARE(lexer->PreviousToken().get(), a.get());
        QCOMPARE(lexer->CurrentToken().get(), b.get());
        QVERIFY(!lexer->NextToken());
    }

    void skipComments()
    {
        // NextTokenSkipComments steps over the block comment, the continuation and the line
        // comment. That is why b, three lines down, comes right after a.
        TLexerHolder lexer(new TLexer(QStringLiteral("a/* c */ \\\n// d\nb"), QString()));
        QCOMPARE(lexer->NextTokenSkipComments()->Text(), QStringLiteral("a"));
        QVERIFY(!lexer->WhitespaceBefore());
        IntfRef<IToken> b = lexer->NextTokenSkipComments();
        QCOMPARE(b->Text(), QStringLiteral("b"));
        QCOMPARE(b->Line(), 3);
        // The last comment skipped is kept, here the line comment rather than the block comment.
        QCOMPARE(lexer->LastCommentToken()->Text(), QStringLiteral("// d"));
        QVERIFY(!lexer->NextTokenSkipComments());
    }

    void skipToEndOfLineAndSetLine()
    {
        TLexerHolder lexer(new TLexer(QStringLiteral("a b c\r\nd"), QString()));
        lexer->NextToken();
        // SkipToEndOfLine passes over "b c" and the \r\n, so the next line starts at 7, the length
        // of "a b c\r\n".
        lexer->SkipToEndOfLine();
        QCOMPARE(lexer->Line(), 2);
        QCOMPARE(lexer->LineStart(), 7);
        // SetLine renumbers the line that follows and renames the file, as a #line directive
        // would.
        lexer->SetLine(20, QStringLiteral("other.c"));
        IntfRef<IToken> d = lexer->NextToken();
        QCOMPARE(d->Text(), QStringLiteral("d"));
        QCOMPARE(d->Line(), 20);
        QCOMPARE(d->AtLineStart(), true);
        QCOMPARE(lexer->FileName(), QStringLiteral("other.c"));
    }

    void restoreReadsATokenAgain()
    {
        TLexerHolder lexer(new TLexer(QStringLiteral("x\n#define A\ny"), QString()));
        lexer->NextToken();
        IntfRef<IToken> directive = lexer->NextToken();
        QCOMPARE(directive->Kind(), tkPreproc);
        lexer->NextToken();
        lexer->Restore(directive.get());
        IntfRef<IToken> again = lexer->NextToken();
        QCOMPARE(again->Kind(), tkPreproc);
        QCOMPARE(again->Line(), 2);
        QCOMPARE(again->Column(), 0);
        QCOMPARE(lexer->NextToken()->Line(), 3);
    }

    void stackedLexers()
    {
        TLexerHolder outer(new TLexer(QStringLiteral("a /* c */ b"), QString()));
        // The inner lexer is not wrapped in a TLexerHolder, so the test releases its token
        // references itself at the end.
        IntfRef<ILexer> inner(new TLexer(QStringLiteral("x // c\ny"), 2, 1, 1, QStringLiteral("inc.h")));
        QCOMPARE(outer->NextStackedToken()->Text(), QStringLiteral("a"));
        outer->PushLexer(inner);
        QVERIFY(outer->CurrentLexer() == inner.get());
        IntfRef<IToken> x = outer->NextStackedToken();
        QCOMPARE(x->Text(), QStringLiteral("x"));
        // Tokens remember which stacked lexer produced them; IsSameLexer compares against that
        // lexer and not against the outer one.
        QVERIFY(x->Lexer()->IsSameLexer(inner.get()));
        QVERIFY(!x->Lexer()->IsSameLexer(outer.Lexer.get()));
        QCOMPARE(outer->CurrentToken().get(), x.get());
        IntfRef<IToken> y = outer->NextStackedToken();
        QCOMPARE(y->Text(), QStringLiteral("y"));
        QCOMPARE(y->EffectiveLine(), 1);
        // The inner text ends: it is popped and the outer one goes on.
        QCOMPARE(outer->NextStackedToken()->Text(), QStringLiteral("b"));
        QVERIFY(outer->LastPopped() == inner.get());
        // Once the inner lexer runs out it is popped and remembered in LastPopped, leaving an
        // empty stack.
        QCOMPARE(outer->Stack().Count(), 0);
        // Restoring a token of the popped lexer pushes it again.
        outer->Restore(y.get());
        QCOMPARE(outer->Stack().Count(), 1);
        QCOMPARE(outer->NextStackedToken()->Text(), QStringLiteral("y"));
        // After y the popped inner lexer is exhausted again. The outer one is already past b, so
        // no token remains.
        QVERIFY(!outer->NextStackedToken());
        inner->ReleaseTokenRefs();
    }

    void releaseTokenRefsBreaksTheCycle()
    {
        bool gone = false;
        // The destructor sets the flag, so the test can see whether the reference cycle was
        // broken.
        struct TWatchedLexer : TLexer {
            bool* Gone;
            TWatchedLexer(bool* gone) : TLexer(QStringLiteral("a b c"), QString()), Gone(gone) {}
            ~TWatchedLexer() override { *Gone = true; }
        };
        IntfRef<TLexer> lexer(new TWatchedLexer(&gone));
        IntfRef<TLexer> inner(new TWatchedLexer(&gone));
        // The stacked lexer produces the first two tokens, and one of them is kept past the reset
        // of the inner reference.
        lexer->PushLexer(IntfRef<ILexer>(inner.get()));
        IntfRef<IToken> kept = lexer->NextStackedToken();
        lexer->NextStackedToken();
        inner.reset();
        lexer->NextToken();
        lexer->NextToken();
        // Ours, the kept token's, and the lexer's previous and current token.
        QCOMPARE(lexer->RefCount(), 3);
        lexer->ReleaseTokenRefs();
        // After ReleaseTokenRefs only the test's own reference remains, so resetting it below
        // destroys the lexer.
        QCOMPARE(lexer->RefCount(), 1);
        kept.reset();
        lexer.reset();
        QVERIFY(gone);
    }

    void kindNames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("name");
        // Each row pins the numeric value of a kind, so inserting or reordering TTokenKind members
        // fails here. It also pins the KindName text: quoted names for symbol kinds, words for
        // literal kinds and the spelling of keywords.
        auto row = [](TTokenKind kind, int value, const QString& name) {
            QTest::newRow(qPrintable(KindIdentifier(kind))) << int(kind) << value << name;
        };
        row(tkNone, 0, "tkNone");
        row(tkSymbol, 1, "tkSymbol");
        // For symbol kinds, KindName puts the symbol itself in quotes for some kinds, such as "(",
        // ";" and ">". For others, and for the range markers between symbol groups, it puts the
        // identifier in quotes.
        row(tkSymbol_Level1, 2, "\"tkSymbol_Level1\"");
        row(tkLParan, 3, "\"(\"");
        row(tkAsterix, 9, "\"tkAsterix\"");
        row(tkSemicolon, 14, "\";\"");
        row(tkGreaterThan, 27, "\">\"");
        row(tkSymbol_Level2, 28, "\"tkSymbol_Level2\"");
        row(tkAssignAdd, 37, "\"tkAssignAdd\"");
        row(tkDeref, 50, "\"tkDeref\"");
        row(tkEllipse, 54, "\"tkEllipse\"");
        row(tkEscape, 57, "\"tkEscape\"");
        row(tkSymbol_Last, 58, "\"tkSymbol_Last\"");
        row(tkChar, 59, "Zeichen");
        row(tkString, 60, "Zeichnkette");
        row(tkInt, 61, "Zahl");
        row(tkFloat, 62, "Fießkommazahl");
        row(tkDouble, 63, "Fießkommazahl (d)");
        row(tkLongDouble, 64, "Fießkommazahl (l)");
        row(tkComment, 65, "Kommentar");
        row(tkPreproc, 66, "Präprozessoranweisung");
        row(tkIdent, 67, "Bezeichner");
        // Range markers between keyword groups have no spelling, so KindName returns their bare
        // identifiers.
        row(tkI_Type_Start, 68, "tkI_Type_Start");
        row(tkI_template, 74, "template");
        row(tkI_SimpleType_Start, 76, "tkI_SimpleType_Start");
        row(tkI_signed, 85, "signed");
        row(tkI_Access_Start, 87, "tkI_Access_Start");
        row(tkI_Modifier_Start, 92, "tkI_Modifier_Start");
        row(tkI_inline, 95, "inline");
        row(tkI_export, 104, "__export");
        row(tkI_Commands_Start, 106, "tkI_Commands_Start");
        row(tkI_while, 113, "while");
        row(tkICommands_End, 116, "tkICommands_End");
        row(tkI_operator, 117, "operator");
        row(tkI_va_list, 118, "__va_list");
    }

    void kindNames()
    {
        QFETCH(int, kind);
        QFETCH(int, value);
        QFETCH(QString, name);
        // The value is compared first, so a renumbered enum is reported before a mismatched name.
        QCOMPARE(kind, value);
        QCOMPARE(KindName(TTokenKind(kind)), name);
    }

    void tokenToString()
    {
        TLexerHolder lexer(new TLexer(QStringLiteral("while"), QString()));
        // For a keyword token, ToString gives the keyword's text.
        QCOMPARE(lexer->NextToken()->ToString(), QStringLiteral("while"));
    }

    void toInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("valid");
        QTest::newRow("decimal") << "1234" << qint64(1234) << true;
        QTest::newRow("zero") << "0" << qint64(0) << true;
        QTest::newRow("hexadecimal") << "0x1Fa" << qint64(0x1fa) << true;
        // Sixteen hexadecimal F digits set all 64 bits, which reads back as -1 in a signed 64-bit
        // value.
        QTest::newRow("hexadecimal 64 bits") << "0xFFFFFFFFFFFFFFFF" << qint64(-1) << true;
        QTest::newRow("octal") << "017" << qint64(15) << true;
        // A leading zero selects octal, and a digit is taken modulo 8: "09" becomes 0 * 8 + (9 mod
        // 8) = 1.
        QTest::newRow("octal digits taken modulo 8") << "09" << qint64(1) << true;
        QTest::newRow("largest decimal") << "9223372036854775807" << std::numeric_limits<qint64>::max() << true;
        // The largest signed 64-bit value is accepted, but one more is rejected as overflowing.
        QTest::newRow("decimal too large") << "9223372036854775808" << qint64(0) << false;
        QTest::newRow("suffix") << "10L" << qint64(0) << false;
        QTest::newRow("double") << "1.5" << qint64(0) << false;
        QTest::newRow("hexadecimal without digits") << "0x" << qint64(0) << false;
        QTest::newRow("bad hexadecimal digit") << "0x1g" << qint64(0) << false;
        QTest::newRow("empty") << "" << qint64(0) << false;
    }

    void toInt()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QFETCH(bool, valid);
        if (valid) {
            QCOMPARE(ToInt(text), value);
        } else {
            // Invalid text raises EConvertError. The message names the text in quotes and is
            // compared word for word.
            QCOMPARE(ErrorOf<EConvertError>([&] { ToInt(text); }),
                     QStringLiteral("\"%1\" ist kein gültiger ganzzahliger Wert").arg(text));
        }
    }

    void reindent_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("indent");
        QTest::addColumn<QString>("expected");
        // The indent argument is the number of blanks per brace level.
        auto row = [](const char* name, const QString& source, int indent, const QString& expected) {
            QTest::newRow(name) << source << indent << expected;
        };
        row("continued statement", "if (a)\nb;", 2, "if (a)\n  b;");
        row("brace on its own line", "if (a)\n{\nb;\nc;\n}", 2, "if (a)\n{\n  b;\n  c;\n}");
        row("nested blocks", "void f()\n{\nif (a)\n{\nb();\n}\n}\n", 4,
            "void f()\n{\n    if (a)\n    {\n        b();\n    }\n}\n");
        // Each line gets exactly its depth times the indent, so eight blanks at depth 1 with
        // indent 2 become two.
        row("too deep becomes shallower", "{\n        x;\n        }", 2, "{\n  x;\n}");
        // A closing brace before any opening one would give a negative depth; lines then go to
        // column 0 instead.
        row("negative depth goes to column 0", "  }\n    x;\n", 2, "}\nx;\n");
        row("first line and leading blank lines", "\n\n   int x;", 2, "\n\nint x;");
        row("correct text stays as it is", "\n\nint f()\n{\n  return 1;\n}\n", 2,
            "\n\nint f()\n{\n  return 1;\n}\n");
        row("line ends kept", "{\r\nx;\r\n}\r\n", 2, "{\r\n  x;\r\n}\r\n");
        row("trailing blanks kept", "{\nx;   \n}  ", 2, "{\n  x;   \n}  ");
        // With indent 1 the single tab already has width 1, so the line is left as it is. With
        // indent 2 below, the tab is replaced by two blanks.
        row("tabs count as one character", "{\n\tx;\n}", 1, "{\n\tx;\n}");
        row("tabs replaced by blanks", "{\n\tx;\n}", 2, "{\n  x;\n}");
        row("indent size 0", "{\n  x;\n}", 0, "{\nx;\n}");
        // Directive lines keep their indentation, while the lines around them are indented by
        // depth.
        row("directive lines kept", "{\n    #define A 1\n      x;\n}", 2, "{\n    #define A 1\n  x;\n}");
        // Only the first line of a multi-line comment is re-indented; later lines inside it keep
        // their blanks.
        row("comment lines after the first kept", "{\n/* a\n      b */\nx;\n}", 2,
            "{\n  /* a\n      b */\n  x;\n}");
        row("text after a comment's end kept", "/* header\n   text */ int x;\n", 2,
            "/* header\n   text */ int x;\n");
        row("text after a literal's end kept", "{\nx = \"a\\\n   b\"; y;\n}", 2,
            "{\n  x = \"a\\\n   b\"; y;\n}");
        // The apostrophe inside the "#if 0" block does not start a character literal that could
        // swallow the braces, so y still gets depth 1.
        row("apostrophe in excluded text", "#if 0\nit's\n#endif\n{\ny;\n}", 2, "#if 0\nit's\n#endif\n{\n  y;\n}");
        row("unterminated string", "{\nputs(\"abc);\n  }\n", 2, "{\n  puts(\"abc);\n}\n");
        row("bare sharp line", "{\n#\nx;\n}", 2, "{\n#\n  x;\n}");
        row("sharp at the end", "{\nx;\n#", 2, "{\n  x;\n#");
        row("non-ASCII text", "{\n\"äöü\";\n ß;\n}", 2, "{\n  \"äöü\";\n  ß;\n}");
        row("empty", "", 2, "");
    }

    void reindent()
    {
        QFETCH(QString, source);
        QFETCH(int, indent);
        QFETCH(QString, expected);
        QCOMPARE(Reindent(source, indent), expected);
        // A second pass finds nothing left to do.
        QCOMPARE(ReindentChanges(expected, indent), QList<TIndentChange>());
    }

    void reindentChangesOnlyIndentation()
    {
        const QString source = QStringLiteral("{\r\n x;\r\n}");
        // The change starts at 3, right after "{\r\n". It replaces the one blank with two, and the
        // line break characters are not part of it.
        QCOMPARE(ReindentChanges(source, 2), (QList<TIndentChange>{{3, 1, 2}}));
    }

    // Random texts: the lexer ends with tokens in order inside the text, and
    // re-indentation touches only blanks and tabs at line starts, and only
    // once.
    void randomTexts()
    {
        // A fixed seed gives the same 4000 texts on every run, so a failure can be repeated.
        QRandomGenerator rng(20240611);
        for (int i = 0; i < 4000; ++i) {
            const QString source = RandomSource(rng);
            {
                TLexerHolder lexer(new TLexer(source, QString()));
                // last starts at -1 so that a token at position 0 passes the strictly increasing
                // check.
                int last = -1, lastLine = 0, count = 0;
                while (IntfRef<IToken> t = lexer->NextToken(true)) {
                    // Each check prints the source on failure. Positions must rise strictly and
                    // stay inside the text, lines must never go back, and there must be no more
                    // tokens than characters.
                    QVERIFY2(t->Position() > last && t->Position() < source.size(), qPrintable(source));
                    QVERIFY2(t->Line() >= lastLine, qPrintable(source));
                    QVERIFY2(++count <= source.size(), qPrintable(source));
                    last = t->Position();
                    lastLine = t->Line();
                }
                QVERIFY(lexer->Position() <= source.size());
            }
            const QList<TIndentChange> changes = ReindentChanges(source, 3);
            int end = 0;
            for (const TIndentChange& c : changes) {
                // Changes must come in order without overlapping, and each must start at the text
                // start or right after a \n or \r.
                QVERIFY2(c.Position >= end, qPrintable(source));
                QVERIFY2(c.Position == 0 || source.at(c.Position - 1) == QLatin1Char('\n')
                             || source.at(c.Position - 1) == QLatin1Char('\r'),
                         qPrintable(source));
                end = c.Position + c.Length;
            }
            const QString result = ApplyIndentChanges(source, changes);
            // Removing blanks and tabs from both texts must give the same string, so the changes
            // touched nothing else.
            QCOMPARE(WithoutBlanks(result), WithoutBlanks(source));
            QCOMPARE(ReindentChanges(result, 3), QList<TIndentChange>());
        }
    }

private:
    // The directory is created along with the test object and deleted when it is destroyed, so the
    // settings last for the whole run.
    QTemporaryDir m_settings;
};

// QTEST_GUILESS_MAIN creates a QCoreApplication and runs every private slot. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestLexer)
#include "tst_lexer.moc"
