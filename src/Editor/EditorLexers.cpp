/*
 * Maps a file name to a highlighter kind by its extension, builds the QScintilla lexer for a kind,
 * and sorts a lexer's numbered styles into the editor's token classes by the words of each style's
 * description. HighlighterForFile and CreateLexer are used one after the other, and
 * TokenClassOfStyle is asked once per style so that each style can take the colours of its class.
 * The NQC lexer is the C++ lexer with its first two keyword sets replaced.
 */
#include "Editor/EditorLexers.h"
#include "Utils/Utils.h"

#include <Qsci/qscilexercsharp.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjava.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qscilexerperl.h>
#include <Qsci/qscilexerproperties.h>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qscilexersql.h>

THighlighter HighlighterForFile(const QString& fileName)
{
    // Lowered so that "Main.CPP" is found under ".cpp"; every entry of the table is lower case.
    const QString ext = ExtractFileExt(fileName).toLower();
    // Each row lists extensions separated by single spaces, and no extension appears in two rows,
    // so at most one row can match.
    static const struct { const char* exts; THighlighter kind; } table[] = {
        {".c .cc .cpp .h .hpp .hxx", THighlighter::Cpp},
        {".nqc .nqh .nxc", THighlighter::Nqc},
        {".pas .dpr .inc .dpk", THighlighter::Pascal},
        {".sql", THighlighter::Sql},
        {".py", THighlighter::Python},
        {".java .jav .jscript .js", THighlighter::Java},
        {".bas", THighlighter::VisualBasic},
        {".htm .html .asp .aspx .shtml", THighlighter::Html},
        {".perl", THighlighter::Perl},
        {".ini", THighlighter::Ini},
        {".php", THighlighter::Php},
        {".cs", THighlighter::CSharp},
    };
    // A file without an extension is treated as C++, whereas an unknown extension such as ".txt"
    // falls through to None.
    if (ext.isEmpty())
        return THighlighter::Cpp;
    for (const auto& row : table) {
        // The row's string is split again on each call; ".js" sits in the Java row and so gets the
        // Java lexer.
        if (QString::fromLatin1(row.exts).split(QLatin1Char(' ')).contains(ext))
            return row.kind;
    }
    return THighlighter::None;
}

QsciLexer* CreateLexer(THighlighter kind, QObject* parent)
{
    // Each call creates a new lexer with parent as its QObject parent, so it is deleted together
    // with parent.
    switch (kind) {
    case THighlighter::Cpp: return new QsciLexerCPP(parent);
    case THighlighter::Nqc: return new TLexerNqc(parent);
    case THighlighter::Pascal: return new QsciLexerPascal(parent);
    case THighlighter::Sql: return new QsciLexerSQL(parent);
    case THighlighter::Python: return new QsciLexerPython(parent);
    case THighlighter::Java: return new QsciLexerJava(parent);
    case THighlighter::Html: return new QsciLexerHTML(parent);
    case THighlighter::Php: return new QsciLexerHTML(parent); // PHP inside "<?php ... ?>"
    case THighlighter::Perl: return new QsciLexerPerl(parent);
    case THighlighter::Ini: return new QsciLexerProperties(parent);
    case THighlighter::CSharp: return new QsciLexerCSharp(parent);
    // VisualBasic has a kind of its own but no lexer here, so such files get nullptr just like
    // None.
    case THighlighter::VisualBasic:
    case THighlighter::None:
        return nullptr;
    }
    // Reached only for a value outside the enumeration.
    return nullptr;
}

int TokenClassOfStyle(QsciLexer* lexer, int style)
{
    // Style 0 of the HTML lexer is counted as plain text instead of taking the -1 that a default
    // style gets below.
    if (style == 0 && qobject_cast<QsciLexerHTML*>(lexer))
        return tcPlainText;
    // The first matching test in the fixed order below wins: "Double-quoted string" gives
    // tcStrings, while "Comment keyword" is a comment because comments are tested before keywords.
    const QString d = lexer->description(style).toLower();
    // An empty description, which QScintilla gives for an unused style number, and default or
    // whitespace styles give -1, meaning no token class.
    if (d.isEmpty() || d == QLatin1String("default") || d.endsWith(QLatin1String(" default"))
        || d.startsWith(QLatin1String("default")) || d.contains(QLatin1String("whitespace")))
        return -1;
    if (d.contains(QLatin1String("comment")) || d.contains(QLatin1String("javadoc"))
        || d.contains(QLatin1String("task marker")) || d.contains(QLatin1String("pod")))
        return tcComment;
    if (d.contains(QLatin1String("pre-processor")) || d.contains(QLatin1String("preprocessor"))
        || d.contains(QLatin1String("directive")) || d.contains(QLatin1String("decorator")))
        return tcPreproc;
    // "value" is tested here, before "attribute" and "key" further down, so "Attribute value"
    // becomes a string while "Attribute" alone becomes an identifier.
    if (d.contains(QLatin1String("string")) || d.contains(QLatin1String("character"))
        || d.contains(QLatin1String("regular expression")) || d.contains(QLatin1String("here document"))
        || d.contains(QLatin1String("cdata")) || d.contains(QLatin1String("value")))
        return tcStrings;
    if (d.contains(QLatin1String("number")))
        return tcNumber;
    // Because "keyword" matches here first, the later "key" test only catches descriptions that
    // contain "key" without "keyword".
    if (d.contains(QLatin1String("keyword")) || d.contains(QLatin1String("tag"))
        || d.contains(QLatin1String("section")) || d.contains(QLatin1String("class name"))
        || d.contains(QLatin1String("function or method name")))
        return tcReserved;
    if (d.contains(QLatin1String("operator")) || d.contains(QLatin1String("assignment"))
        || d.contains(QLatin1String("entity")))
        return tcSymbol;
    if (d.contains(QLatin1String("identifier")) || d.contains(QLatin1String("attribute"))
        || d.contains(QLatin1String("key")) || d.contains(QLatin1String("variable")))
        return tcIdentifier;
    // Any description that none of the tests recognise is drawn as plain text.
    return tcPlainText;
}

TLexerNqc::TLexerNqc(QObject* parent) : QsciLexerCPP(parent) {}

// Sets 1 and 2 are replaced with the lists below; every other set keeps what the C++ lexer
// returns.
const char* TLexerNqc::keywords(int set) const
{
    if (set == 1) {
        // NQC and NXC: statements, types and task control.
        return "__event_src __res __sensor __taskid __type abs acquire asm bool break byte case catch char "
               "const continue default do else enum false float for goto if inline int long monitor mutex "
               "priority repeat return safecall short sign start stop string struct sub switch task true "
               "typedef unsigned until void while";
    }
    if (set == 2) {
        // Frequent API names, shown as secondary keywords.
        return "ClearSensor ClearScreen ClearTimer Float Fwd NumOut OnFwd OnFwdReg OnFwdSync OnRev Off "
               "OnRevReg PlaySound PlayTone Precedes Rev SensorValue SetPower SetSensor "
               "SetSensorLight SetSensorTouch SetSensorType SetSensorMode SetSensorLowspeed "
               "SetUserDisplay Timer TextOut Wait RotateMotor SENSOR_1 SENSOR_2 SENSOR_3 SENSOR_4 "
               "OUT_A OUT_B OUT_C OUT_AB OUT_AC OUT_BC OUT_ABC IN_1 IN_2 IN_3 IN_4";
    }
    return QsciLexerCPP::keywords(set);
}
