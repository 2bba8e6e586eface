#pragma once
// Qt's own texts (standard buttons, file dialogs, key names in menus) in
// German, like the rest of the program.

class QTranslator;

// Loads Qt's German catalogue from Qt's translation folder, else from a
// "translations" folder beside the program, and installs it into the
// application (which owns it). None when no catalogue was found; Qt then
// keeps its English texts.
QTranslator* InstallQtTranslation();
