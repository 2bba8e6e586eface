#pragma once
// A hand-written tokenizer for C, C++, NQC and NXC source text. Positions
// are 0-based offsets into the text (UTF-16 code units); lines count from
// the number given at construction.

#include "Core/Intf.h"

#include <QList>
#include <QString>
#include <QtGlobal>

// The order is fixed: the value is the position in the list, and the
// markers (never produced) bound groups so membership is a range test.
enum TTokenKind {
    tkNone, tkSymbol,
    tkSymbol_Level1,
    tkLParan, tkRParan, tkLBrace, tkRBrace, tkLBracket, tkRBracket, tkAsterix, tkAmp, tkSharp, tkColon,
    tkComma, tkSemicolon, tkDot, tkOr, tkQuestionmark, tkAssign, tkAdd, tkSubstract, tkDivide, tkModulo,
    tkNot, tkNeg, tkXor, tkLessThan, tkGreaterThan,
    tkSymbol_Level2,
    tkDoubleSharp, tkEqual, tkNotEqual, tkGreaterEqualThan, tkLowerEqualThan, tkNamespace, tkShiftLeft,
    tkShiftRight, tkAssignAdd, tkAssignSubstract, tkAssignOr, tkAssignAnd, tkAssignXor, tkAssignNeg,
    tkAssignMultiply, tkAssignDivide, tkAssignModulo, tkLogAnd, tkLogOr, tkIncrement, tkDecrement, tkDeref,
    tkSymbol_Level3,
    tkAssignShiftLeft, tkAssignShiftRight, tkEllipse,
    tkSymbol_LevelSpecial,
    tkLineContinuation, tkEscape,
    tkSymbol_Last,
    tkChar, tkString, tkInt, tkFloat, tkDouble, tkLongDouble, tkComment, tkPreproc, tkIdent,
    tkI_Type_Start, tkI_class, tkI_struct, tkI_union, tkI_typedef, tkI_enum, tkI_template, tkI_Type_End,
    tkI_SimpleType_Start, tkI_void, tkI_int, tkI_double, tkI_float, tkI_long, tkI_short, tkI_char,
    tkI_unsigned, tkI_signed, tkI_SimpleType_End,
    tkI_Access_Start, tkI_private, tkI_protected, tkI_public, tkI_Access_End,
    tkI_Modifier_Start, tkI_virtual, tkI_static, tkI_inline, tkI_forceinline, tkI_mutable, tkI_volatile,
    tkI_register, tkI_friend, tkI_extern, tkI_const, tkI_declspec, tkI_export, tkI_Modifier_End,
    tkI_Commands_Start, tkI_if, tkI_else, tkI_switch, tkI_case, tkI_default, tkI_return, tkI_while, tkI_do,
    tkI_for, tkICommands_End,
    tkI_operator, tkI_va_list,
    tkKindCount
};
static_assert(tkKindCount == 119);

// The display name of a kind: the keyword, the symbol, a German name or the
// enumeration name; symbol kinds in double quotes.
QString KindName(TTokenKind kind);
// The enumeration name ("tkAssignAdd").
QString KindIdentifier(TTokenKind kind);
// The kind of an identifier: a keyword kind or tkIdent.
TTokenKind KeywordKind(const QString& text);

// The value of a number's text: "0x" hexadecimal, a leading "0" octal,
// else decimal. Raises EConvertError for a text that is no decimal integer.
qint64 ToInt(const QString& text);

class ILexer;

class IToken : public virtual IInterface {
public:
    virtual IntfRef<ILexer> Lexer() = 0;
    virtual int Line() = 0;
    virtual int Position() = 0;
    virtual int EffectivePosition() = 0;
    virtual int EffectiveLine() = 0;
    virtual bool AtLineStart() = 0;
    virtual QString Text() = 0;
    virtual TTokenKind Kind() = 0;
    virtual QString ToString() = 0;
    virtual qint64 ToInt() = 0;
    virtual int Column() = 0;
};

class ILexer : public virtual IInterface {
public:
    // Drops the references to tokens and popped lexers (tokens refer to
    // their lexer, so this breaks the cycle); call before discarding.
    virtual void ReleaseTokenRefs() = 0;
    virtual bool GetNestedComments() = 0;
    virtual void SetNestedComments(bool value) = 0;
    virtual QString FileName() = 0;
    virtual int Position() = 0;
    virtual int LineStart() = 0;
    virtual int Line() = 0;
    virtual bool WhitespaceBefore() = 0;
    virtual QString SourceText() = 0;
    virtual IntfRef<IToken> LastCommentToken() = 0;
    virtual IntfRef<IToken> PreviousToken() = 0;
    virtual IntfRef<IToken> CurrentToken() = 0;
    virtual void PushLexer(const IntfRef<ILexer>& lexer) = 0;
    virtual bool IsSameLexer(ILexer* other) = 0;
    // No token (end of text) is an empty reference.
    virtual IntfRef<IToken> NextToken(bool allowPreproc) = 0;
    virtual IntfRef<IToken> NextToken() = 0;
    virtual IntfRef<IToken> NextStackedToken(bool allowPreproc) = 0;
    virtual IntfRef<IToken> NextStackedToken() = 0;
    virtual IntfRef<IToken> NextTokenSkipComments(bool allowPreproc) = 0;
    virtual IntfRef<IToken> NextTokenSkipComments() = 0;
    virtual void SkipToEndOfLine() = 0;
    virtual void Restore(IToken* token) = 0;
    virtual void SetLine(int line, const QString& fileName) = 0;
    virtual int RefCount() = 0;
};

// Counts references and deletes itself when the last one goes.
class TRefCounted : public virtual IInterface {
public:
    int AddRef() override { return ++m_refCount; }
    int Unref() override
    {
        const int n = --m_refCount;
        if (n == 0)
            delete this;
        return n;
    }
protected:
    ~TRefCounted() override = default;
    int m_refCount = 0;
};

// References to pushed lexers, all released when the stack goes.
class TLexerStack {
public:
    void Push(const IntfRef<ILexer>& lexer) { m_items.append(lexer); }
    IntfRef<ILexer> Pop() { return m_items.takeLast(); }
    ILexer* Top() const { return m_items.isEmpty() ? nullptr : m_items.last().get(); }
    int Count() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.isEmpty(); }
    ILexer* Items(int index) const { return m_items.at(index).get(); }
    void Clear() { m_items.clear(); }

private:
    QList<IntfRef<ILexer>> m_items;
};

class TLexer : public TRefCounted, public ILexer {
public:
    TLexer(const QString& text, const QString& fileName);
    TLexer(const QString& text, int parentPosition, int parentLine, int firstLine, const QString& fileName);

    void ReleaseTokenRefs() override;
    bool GetNestedComments() override { return m_nestedComments; }
    void SetNestedComments(bool value) override { m_nestedComments = value; }
    QString FileName() override { return m_fileName; }
    int Position() override { return m_pos; }
    int LineStart() override { return m_lineStart; }
    int Line() override { return m_line; }
    bool WhitespaceBefore() override { return m_whitespaceBefore; }
    QString SourceText() override { return m_text; }
    IntfRef<IToken> LastCommentToken() override { return m_lastComment; }
    IntfRef<IToken> PreviousToken() override;
    IntfRef<IToken> CurrentToken() override;
    void PushLexer(const IntfRef<ILexer>& lexer) override;
    bool IsSameLexer(ILexer* other) override;
    IntfRef<IToken> NextToken(bool allowPreproc) override;
    IntfRef<IToken> NextToken() override { return NextToken(true); }
    IntfRef<IToken> NextStackedToken(bool allowPreproc) override;
    IntfRef<IToken> NextStackedToken() override { return NextStackedToken(true); }
    IntfRef<IToken> NextTokenSkipComments(bool allowPreproc) override;
    IntfRef<IToken> NextTokenSkipComments() override { return NextTokenSkipComments(true); }
    void SkipToEndOfLine() override;
    void Restore(IToken* token) override;
    void SetLine(int line, const QString& fileName) override;
    int RefCount() override { return m_refCount; }

    // The lexer that hands out tokens: the top of the stack, else this one.
    ILexer* CurrentLexer();
    const TLexerStack& Stack() const { return m_stack; }
    ILexer* LastPopped() const { return m_lastPopped.get(); }
    // The column of a position: its distance from the start of its line.
    int ColumnOf(int position) const;

private:
    // Length of the line break at p (0 when there is none).
    int BreakLength(int p) const;
    // Consumes the break at m_pos; a continuation (backslash-break inside a
    // token) clears the at-line-start flag instead of setting it.
    void TakeBreak(bool continuation);
    void SkipWhitespace();
    void ScanLiteral(QChar quote, QString& content, bool& terminated);
    void ScanString(QString& text);
    void ScanChar(QString& text);
    void ScanBlockComment(QString& text);
    void ScanLineComment(QString& text);
    TTokenKind ScanNumber();
    void ScanIdentifier(QString& text);
    TTokenKind ScanSymbol();
    void ScanPreproc(QString& text);

    QString m_text;
    const QChar* m_data = nullptr;
    int m_length = 0;
    QString m_fileName;
    int m_pos = 0;
    int m_line = 1;
    int m_lineStart = 0;
    bool m_atLineStart = true;
    bool m_whitespaceBefore = false;
    bool m_nestedComments = false;
    int m_parentLine = 0;
    int m_parentPosition = 0;
    IntfRef<IToken> m_previous;
    IntfRef<IToken> m_current;
    IntfRef<IToken> m_lastComment;
    TLexerStack m_stack;
    IntfRef<ILexer> m_lastPopped;
};

class TToken : public TRefCounted, public IToken {
public:
    TToken(TLexer* lexer, TTokenKind kind, QString text, int line, int position, int effectiveLine,
           int effectivePosition, bool atLineStart);

    IntfRef<ILexer> Lexer() override;
    int Line() override { return m_line; }
    int Position() override { return m_position; }
    int EffectivePosition() override { return m_effectivePosition; }
    int EffectiveLine() override { return m_effectiveLine; }
    bool AtLineStart() override { return m_atLineStart; }
    QString Text() override { return m_text; }
    TTokenKind Kind() override { return m_kind; }
    QString ToString() override { return KindName(m_kind); }
    qint64 ToInt() override { return ::ToInt(m_text); }
    int Column() override;

    TLexer* LexerObject() const { return m_lexer.get(); }

private:
    IntfRef<TLexer> m_lexer;
    TTokenKind m_kind;
    QString m_text;
    int m_line;
    int m_position;
    int m_effectiveLine;
    int m_effectivePosition;
    bool m_atLineStart;
};
