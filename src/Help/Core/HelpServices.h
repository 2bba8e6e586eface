#pragma once
// The help service: a help set's keyword index (index.hhk) leads to the page.

#include "Core/HelpIntf.h"

#include <QString>
#include <QUrl>
#include <functional>

class THelpServices : public IHelpServices {
public:
    explicit THelpServices(IIDEServices* owner) : m_owner(owner) {}
    int AddRef() override { return -1; }
    int Unref() override { return -1; }

    bool DoxygenHelp(const QString& helpFolder, const QString& caption, const QString& keyword,
                     const QString& section) override;

    // The page keyword leads to, relative to helpFolder: the index entry
    // "<section>::<keyword>" (a command of that library), else a top-level
    // entry of that name, else "<keyword>_8h.html" when it exists, else
    // "annotated.html". Names match in any case; among several matches the
    // first written exactly as keyword wins, else the first.
    static QString HelpPage(const QString& helpFolder, const QString& keyword, const QString& section = QString());
    // The file URL of page (which may carry "#anchor") in helpFolder.
    static QUrl HelpUrl(const QString& helpFolder, const QString& page);

private:
    IIDEServices* m_owner;
};

// Where help pages go while the page manager shows no web pages (the
// program installs one that opens local pages in the system's browser).
using THelpDocumentOpener = std::function<void(const QUrl& url)>;
void SetHelpDocumentOpener(THelpDocumentOpener opener);
