#pragma once

#include "Editor/EditorControl.h"

class TOptionList;
class TTreePage;

// The "Editor" group of the environment options with its pages.
TTreePage* CreateEditorOptionPages();

// The IDE options the editor pages load from and save to.
TOptionList& EditorPageOptions();
// What a freshly created editor control shows with the current options:
// stored values where readable, the control's own values elsewhere.
TEditorSettings CurrentEditorSettings();
