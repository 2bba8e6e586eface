#pragma once
// Help pages by keyword: a help set's keyword index leads to the page, which
// opens in a web page of the page manager. Help/Core/HelpServices.h holds the
// service that reads the index.

#include "Core/Intf.h"

#include <QString>

class IIDEServices;

class IHelpServices : public virtual IInterface {
public:
    // Opens the page of helpFolder that keyword leads to in the web page
    // called caption (an open one is activated as it is). section names the
    // index entry whose sub-entries are asked first ("" for none): the same
    // command exists in several libraries. Raises when the index cannot be
    // read or is malformed. Always true otherwise.
    virtual bool DoxygenHelp(const QString& helpFolder, const QString& caption, const QString& keyword,
                             const QString& section) = 0;
};

// The program's own help set: RootDir + "/help".
QString ProgramHelpDir(IIDEServices* services);
// The program's help on keyword ("" for the table of contents); section
// as for DoxygenHelp.
void ShowProgramHelp(const QString& keyword, const QString& caption = QString(), const QString& section = QString());
