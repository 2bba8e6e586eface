#pragma once
// Help pages by keyword: a help set's keyword index leads to the page, which
// opens in a web page of the page manager.

#include "Core/Intf.h"

#include <QString>
#include <QUrl>
#include <functional>

class IIDEServices;

class IHelpServices : public virtual IInterface {
public:
    // Opens the page of helpFolder that keyword leads to in the web page
    // called caption (an open one is activated as it is). Raises when the
    // index cannot be read or is malformed. Always true otherwise.
    virtual bool DoxygenHelp(const QString& helpFolder, const QString& caption, const QString& keyword) = 0;
};

class THelpServices : public IHelpServices {
public:
    explicit THelpServices(IIDEServices* owner) : m_owner(owner) {}
    int AddRef() override { return -1; }
    int Unref() override { return -1; }

    bool DoxygenHelp(const QString& helpFolder, const QString& caption, const QString& keyword) override;

    // The page keyword leads to, relative to helpFolder: the first top-level
    // index entry of that name (any case), else "<keyword>_8h.html" when it
    // exists, else "annotated.html".
    static QString HelpPage(const QString& helpFolder, const QString& keyword);
    // The file URL of page (which may carry "#anchor") in helpFolder.
    static QUrl HelpUrl(const QString& helpFolder, const QString& page);

private:
    IIDEServices* m_owner;
};

// Where help pages go while the page manager shows no web pages (the
// program installs one that opens local pages in the system's browser).
using THelpDocumentOpener = std::function<void(const QUrl& url)>;
void SetHelpDocumentOpener(THelpDocumentOpener opener);

// The program's own help set: RootDir + "/help".
QString ProgramHelpDir(IIDEServices* services);
// The program's help on keyword ("" for the table of contents).
void ShowProgramHelp(const QString& keyword, const QString& caption = QString());
