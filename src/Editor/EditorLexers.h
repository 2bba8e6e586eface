#pragma once
// The highlighters: which one a file gets, the lexer that draws it and how
// the lexer's styles map to the token classes of the colour options.

#include "Editor/EditorControl.h"

#include <Qsci/qscilexercpp.h>

class QsciLexer;

// By extension, compared without regard to case.
THighlighter HighlighterForFile(const QString& fileName);
// The lexer for kind (none when QScintilla has none for it), owned by parent.
QsciLexer* CreateLexer(THighlighter kind, QObject* parent);
// The token class a lexer style belongs to; -1 for the default style.
int TokenClassOfStyle(QsciLexer* lexer, int style);

// The C++ lexer with the keywords of NQC and NXC.
class TLexerNqc : public QsciLexerCPP {
    Q_OBJECT
public:
    explicit TLexerNqc(QObject* parent = nullptr);
    const char* language() const override { return "NQC"; }
    const char* keywords(int set) const override;
};
