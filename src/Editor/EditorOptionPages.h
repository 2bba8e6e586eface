#pragma once

#include "Editor/EditorControl.h"

class QString;
class QVariant;
class TOptionList;
class TTreePage;

// The "Editor" group of the environment options with its pages.
TTreePage* CreateEditorOptionPages();

// The IDE options the editor pages load from and save to.
TOptionList& EditorPageOptions();
// What a freshly created editor control shows with the current options:
// stored values where readable, the control's own values elsewhere.
TEditorSettings CurrentEditorSettings();

// Sets a key; a stored value of a kind the new one cannot be compared with
// (a text where a Boolean belongs) is replaced, not kept.
void SetPageOption(TOptionList& options, const QString& key, const QVariant& value);
