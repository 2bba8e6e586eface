#pragma once
// Folders in options are stored with path macros and shown expanded where a
// real folder is needed (browse dialogs).

#include <QString>

class IProject;

// text with its macros replaced ($(PROJECT) by the project's folder).
QString ExpandFolderMacros(const QString& text, IProject* project = nullptr);
// folder with macros put back; a macro's own folder becomes the macro.
QString ContractFolderMacros(const QString& folder, IProject* project = nullptr);
