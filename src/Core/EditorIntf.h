#pragma once
// How the rest of the program reaches an editor: ITextEditor for the message
// window, the personalities and the main window's edit commands;
// ITextSearchClient for the search bar.

#include "Core/Intf.h"

#include <QPoint>
#include <QString>
#include <QStringList>

class IFilePage;
class QWidget;

// Search options, as bits.
enum TSearchOption : unsigned {
    soWholeWords = 1, soCaseSensitive = 2, soBackwards = 4, soWrapAround = 8,
};

// The inverted search hit: first column and line to last column and line
// (0-based). "None" is (-1, -1) to (-2, -2).
struct TSearchHit {
    int Left = -1, Top = -1, Right = -2, Bottom = -2;
    bool IsNone() const { return Top < 0; }
    bool operator==(const TSearchHit&) const = default;
};

// A found occurrence: its start (column, line) and its length in columns.
// Not found is (-1, -1).
struct TSearchResult {
    QPoint Start{-1, -1};
    int Length = 0;
    bool Found() const { return Start.y() >= 0; }
};

class ITextEditor : public virtual IInterface {
public:
    virtual void SetLines(const QStringList& lines) = 0;
    // The text's lines without their line breaks; a final line break adds no
    // empty line. Copies the whole text: the queries below are for code that
    // runs per key or per action update.
    virtual QStringList GetLines() = 0;
    // GetLines().size(), GetLines().at(index) ("" out of range) and
    // GetLines().isEmpty(), without copying the text.
    virtual int GetLineCount() = 0;
    virtual QString GetLine(int index) = 0;
    // Counts the changes of the text: while it stays the same, so does the text.
    virtual quint64 GetRevision() = 0;
    virtual bool IsEmpty() = 0;
    virtual int GetCaretX() = 0;
    virtual int GetCaretY() = 0;
    virtual bool CanCut() = 0;
    virtual bool CanCopy() = 0;
    virtual bool CanPaste() = 0;
    virtual bool CanUndo() = 0;
    virtual bool CanRedo() = 0;
    virtual bool CanSelectAll() = 0;
    virtual void Cut() = 0;
    virtual void Copy() = 0;
    virtual void Paste() = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    virtual void SelectAll() = 0;
    virtual QString GetFileName() = 0;
    virtual bool IsFocused() = 0;
    virtual bool FocusEditor() = 0;
    virtual void ShowSearch() = 0;
    virtual QPoint SearchAgain() = 0;
    virtual QPoint Search(const QString& text, QPoint start, unsigned options) = 0;
    virtual void ClearSearchHit() = 0;
    virtual void Replace() = 0;
    virtual void GotoLine() = 0;
    virtual void SetCaretPoint(QPoint point) = 0;
    virtual QString GetWordAtCaret() = 0;
    virtual QString GetSelText() = 0;
    virtual QString FileNameAtCursor() = 0;
    virtual void OpenFileAtCursor() = 0;
    virtual void ClearErrorMarks() = 0;
    // 0-based line and column.
    virtual void AddErrorMark(int line, int column, int length, const QString& text) = 0;
    virtual void SetCaret(int column, int line) = 0;
    virtual void ApplySettings() = 0;
    virtual IntfRef<IFilePage> SwitchToSourceHeader() = 0;
    // The error-line marker of a message (light line, sign in the
    // gutter); -1 removes it.
    virtual void SetErrorLine(int line) = 0;
    virtual int ErrorMarkCount() = 0;
    // The editing commands of "Bearbeiten": the whole text re-indented by
    // its braces, and "//" put in front of the caret line or taken away.
    // Re-indenting needs a C-like highlighter; neither changes a read-only
    // text.
    virtual void ReindentText() = 0;
    virtual void ToggleLineComment() = 0;
};

class ITextSearchClient : public virtual IInterface {
public:
    virtual QStringList GetLines() = 0;
    // Searches the editor's own text in place (see TTextSearch).
    virtual TSearchResult SearchText(const QString& text, QPoint start, unsigned options) = 0;
    virtual int GetCaretX() = 0;
    virtual int GetCaretY() = 0;
    virtual TSearchHit GetSearchHit() = 0;
    virtual void SetSearchHit(const TSearchHit& hit) = 0;
    virtual void SetCaret(int column, int line) = 0;
    virtual bool FocusEditor(bool repaint) = 0;
    virtual void ClearSearchHit() = 0;
    virtual QWidget* GetParentControl() = 0;
};
