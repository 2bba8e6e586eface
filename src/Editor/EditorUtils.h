#pragma once
// Applying the editor options to an editor control and choosing its
// highlighter.

#include "Editor/EditorControl.h"

class TOptionList;

// Reads every "Editor." key; a missing or unreadable key keeps the control's
// current value.
void ApplyEditorOptions(TEditorControl* editor, const TOptionList& options);
// Uses the IDE options of the service object (nothing without one).
void ApplyEditorOptions(TEditorControl* editor);
void ApplyHighlighter(TEditorControl* editor, const QString& fileName);

// The key of a token class's colours ("Editor.Color.Comment").
QString TokenClassKey(TTokenClass c);
