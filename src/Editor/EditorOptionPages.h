#pragma once

class TTreePage;

// The "Editor" group of the environment options with its pages.
TTreePage* CreateEditorOptionPages();
