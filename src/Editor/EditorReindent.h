#pragma once
// Re-indentation of an editor control's whole text.

class TEditorControl;

// Replaces only the indentation that changes, all in one undo action, so
// markers and indicators stay with their lines. Answers whether the text
// changed (an unchanged text is not touched and stays unmodified).
bool ReindentEditor(TEditorControl* editor, int indentSize);
