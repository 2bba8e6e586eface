/*
 * Copies the stored "Editor." options into an editor control's settings, makes the control apply
 * them, and picks the control's highlighter from a file name. Every read passes the control's
 * current value as its fallback, so the control's own values survive for absent keys. Token
 * colours are read class by class, under keys built by TokenClassKey.
 */
#include "Editor/EditorUtils.h"
#include "Core/BaseClasses.h"
#include "Core/IDEServices.h"
#include "Editor/EditorLexers.h"

QString TokenClassKey(TTokenClass c)
{
    // Indexed by TTokenClass, so the names follow its order from tcComment to tcPlainText, and c
    // must lie in 0..tcCount-1.
    static const char* const names[tcCount] = {"Comment", "Number", "Strings", "Symbol",
                                               "Reserved", "Identifier", "Preproc", "PlainText"};
    return EditorKeys::ColorPrefix + QLatin1String(names[c]);
}

void ApplyEditorOptions(TEditorControl* editor, const TOptionList& o)
{
    using namespace EditorKeys;
    TEditorSettings& s = editor->Settings();
    s.DoubleClickLine = o.ReadBool(DoubleClickLine, s.DoubleClickLine);
    s.UndoAfterSave = o.ReadBool(UndoAfterSave, s.UndoAfterSave);
    s.KeepTrailingBlanks = o.ReadBool(KeepTrailingBlanks, s.KeepTrailingBlanks);
    s.AutoIndent = o.ReadBool(AutoIndent, s.AutoIndent);
    s.SmartTab = o.ReadBool(SmartTab, s.SmartTab);
    s.BackspaceUnindents = o.ReadBool(BackspaceUnindents, s.BackspaceUnindents);
    s.GroupUndo = o.ReadBool(GroupUndo, s.GroupUndo);
    s.CursorBeyondEOF = o.ReadBool(CursorBeyondEOF, s.CursorBeyondEOF);
    s.SyntaxHighlighting = o.ReadBool(SyntaxHighlighting, s.SyntaxHighlighting);
    s.TabStops = o.ReadString(TabStops, s.TabStops);
    s.RightMargin = o.ReadInteger(RightMargin, s.RightMargin);
    s.PersistentBlocks = o.ReadBool(PersistentBlocks, s.PersistentBlocks);
    s.BlockOverwrite = o.ReadBool(BlockOverwrite, s.BlockOverwrite);
    s.CurrentLineHighlight = o.ReadBool(CurrentLineHighlight, s.CurrentLineHighlight);
    s.IndentSize = o.ReadInteger(IndentSize, s.IndentSize);
    s.AutoCompleteBrackets = o.ReadBool(AutoCompleteBrackets, s.AutoCompleteBrackets);
    s.AutoIndentAfterBrace = o.ReadBool(AutoIndentAfterBrace, s.AutoIndentAfterBrace);

    // The default text colour and the background are stored under the name "WhiteSpace" rather
    // than under a token class.
    const QString ws = ColorPrefix + QStringLiteral("WhiteSpace");
    s.TextColor = ReadColor(o, ws + QStringLiteral(".Foreground"), s.TextColor);
    s.Background = ReadColor(o, ws + QStringLiteral(".Background"), s.Background);
    // For tcComment the keys read are, for example, "Editor.Color.Comment.Foreground",
    // ".Background" and ".Style".
    for (int c = 0; c < tcCount; ++c) {
        const QString key = TokenClassKey(TTokenClass(c));
        TTokenColors& t = s.Tokens[c];
        t.Foreground = ReadColor(o, key + QStringLiteral(".Foreground"), t.Foreground);
        t.Background = ReadColor(o, key + QStringLiteral(".Background"), t.Background);
        t.Style = ReadFontStyle(o, key + QStringLiteral(".Style"), t.Style);
    }
    s.SelectionForeground = ReadColor(o, ColorPrefix + QStringLiteral("Selection.Foreground"), s.SelectionForeground);
    s.SelectionBackground = ReadColor(o, ColorPrefix + QStringLiteral("Selection.Background"), s.SelectionBackground);
    s.RightMarginColor = ReadColor(o, ColorPrefix + QStringLiteral("RightMargin"), s.RightMarginColor);
    s.FontName = o.ReadString(FontName, s.FontName);
    s.FontSize = o.ReadInteger(FontSize, s.FontSize);
    s.ShowBetweenHighlight = o.ReadBool(ShowBetweenHighlight, s.ShowBetweenHighlight);
    // A stored zoom outside MinZoom..MaxZoom is clamped to the nearer bound, not rejected.
    s.Zoom = qBound(TEditorSettings::MinZoom, o.ReadInteger(Zoom, s.Zoom), TEditorSettings::MaxZoom);
    s.BracketFrame = ReadColor(o, ColorPrefix + QStringLiteral("BracketHighlighting.Foreground"), s.BracketFrame);
    s.BracketFill = ReadColor(o, ColorPrefix + QStringLiteral("BracketHighlighting.Background"), s.BracketFill);

    // Settings of older versions used the system's selection colours.
    if (o.ReadInteger(NewColorSettings, 0) < 1) {
        // A missing NewColorSettings key reads as 0, so such settings count as old. A selection
        // colour that equals the system colour, either as the stored value or as the QColor it
        // resolves to, is replaced by a fixed colour.
        if (s.SelectionForeground == ColorValues::HighlightText
            || ToQColor(s.SelectionForeground) == ToQColor(ColorValues::HighlightText))
            s.SelectionForeground = ColorValues::White;
        if (s.SelectionBackground == ColorValues::Highlight
            || ToQColor(s.SelectionBackground) == ToQColor(ColorValues::Highlight))
            s.SelectionBackground = ColorValues::Rgb(83, 109, 165);
    }
    // Only this call makes the control take on the new values; the reads above just fill the
    // settings structure.
    editor->ApplySettings();
}

void ApplyEditorOptions(TEditorControl* editor)
{
    // Without the service object no options are read, but the control still applies the settings
    // it already holds.
    if (IIDEServices* services = IDEServices())
        ApplyEditorOptions(editor, services->GetIDEOptions());
    else
        editor->ApplySettings();
}

void ApplyHighlighter(TEditorControl* editor, const QString& fileName)
{
    const THighlighter kind = HighlighterForFile(fileName);
    // Calling SetHighlighter only on a change leaves the current lexer in place while the file
    // keeps its kind, for example after saving under a new name with the same extension.
    if (kind != editor->Highlighter())
        editor->SetHighlighter(kind);
}
