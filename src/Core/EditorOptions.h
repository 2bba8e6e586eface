#pragma once
// The "Editor." keys of the IDE options and the text forms of colours and
// font styles stored under them. Applying them to an editor control is the
// editor's business (Editor/EditorUtils).

#include <QString>
#include <QtGlobal>

class TOptionList;

namespace EditorKeys {
inline const QString AutoIndent = QStringLiteral("Editor.AutoIndent");
inline const QString SmartTab = QStringLiteral("Editor.SmartTab");
inline const QString BackspaceUnindents = QStringLiteral("Editor.BackspaceUnindents");
inline const QString GroupUndo = QStringLiteral("Editor.GroupUndo");
inline const QString CursorBeyondEOF = QStringLiteral("Editor.CursorBeyondEOF");
inline const QString CurrentLineHighlight = QStringLiteral("Editor.CurrentLineHighlight");
inline const QString UndoAfterSave = QStringLiteral("Editor.UndoAfterSave");
inline const QString KeepTrailingBlanks = QStringLiteral("Editor.KeepTrailingBlanks");
inline const QString DoubleClickLine = QStringLiteral("Editor.DoubleClickLine");
inline const QString PersistentBlocks = QStringLiteral("Editor.PersistentBlocks");
inline const QString BlockOverwrite = QStringLiteral("Editor.BlockOverwrite");
inline const QString SyntaxHighlighting = QStringLiteral("Editor.SyntaxHighlighting");
inline const QString TabStops = QStringLiteral("Editor.TabStops");
inline const QString RightMargin = QStringLiteral("Editor.RightMargin");
inline const QString IndentSize = QStringLiteral("Editor.IndentSize");
inline const QString FontName = QStringLiteral("Editor.FontName");
inline const QString FontSize = QStringLiteral("Editor.FontSize");
inline const QString AutoCompleteBrackets = QStringLiteral("Editor.AutoCompleteBrackets");
inline const QString AutoIndentAfterBrace = QStringLiteral("Editor.AutoIndentAfterBrace");
inline const QString ShowBetweenHighlight = QStringLiteral("Editor.ShowBetweenHighlight");
inline const QString ErrorInsight = QStringLiteral("Editor.ErrorInsight");
inline const QString HistoryBackups = QStringLiteral("Editor.HistoryBackups");
// Points added to the font size in every editor ("Ansicht" > zoom).
inline const QString Zoom = QStringLiteral("Editor.Zoom");
inline const QString ColorPrefix = QStringLiteral("Editor.Color.");
inline const QString NewColorSettings = QStringLiteral("NewColorSettings");
} // namespace EditorKeys

// A colour as stored: 0x00BBGGRR, or a system colour with the high byte 0xFF.
using TColorValue = quint32;

namespace ColorValues {
constexpr TColorValue Black = 0x000000, Maroon = 0x000080, Green = 0x008000, Olive = 0x008080,
                      Navy = 0x800000, Purple = 0x800080, Teal = 0x808000, Gray = 0x808080,
                      Silver = 0xC0C0C0, Red = 0x0000FF, Lime = 0x00FF00, Yellow = 0x00FFFF,
                      Blue = 0xFF0000, Fuchsia = 0xFF00FF, Aqua = 0xFFFF00, White = 0xFFFFFF;
// System colours.
constexpr TColorValue Window = 0xFF000005, WindowText = 0xFF000008, Highlight = 0xFF00000D,
                      HighlightText = 0xFF00000E;
constexpr TColorValue Rgb(int r, int g, int b) { return TColorValue(r) | TColorValue(g) << 8 | TColorValue(b) << 16; }
} // namespace ColorValues

// Eight hexadecimal digits in upper case.
QString ColorToText(TColorValue color);
// Hexadecimal digits of either case, the rightmost the lowest; another
// character counts with its character code. Empty text gives def.
TColorValue TextToColor(const QString& text, TColorValue def);

struct TFontStyle {
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
    bool operator==(const TFontStyle&) const = default;
};
// "b", "i", "u", "s" in places 1 to 4, "-" for a style not set.
QString FontStyleToText(const TFontStyle& style);
// A text of another length than 4 leaves def.
TFontStyle TextToFontStyle(const QString& text, const TFontStyle& def);

// ReadColor / WriteColor on an option list.
TColorValue ReadColor(const TOptionList& options, const QString& key, TColorValue def);
void WriteColor(TOptionList& options, const QString& key, TColorValue color);
TFontStyle ReadFontStyle(const TOptionList& options, const QString& key, const TFontStyle& def);
void WriteFontStyle(TOptionList& options, const QString& key, const TFontStyle& style);

// The tab stop columns of "Editor.TabStops" ("2 4 6 8"); invalid entries are
// skipped, an empty result gives the default.
QList<int> ParseTabStops(const QString& text);
// The first tab stop after column; past the last stop the last distance repeats.
int NextTabStop(const QList<int>& stops, int column);
