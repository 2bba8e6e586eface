#pragma once
// Tab pages that show HTML: the web page and the welcome page.

#include "Editor/FrmeEditor.h" // PageMan.h needs it whole
#include "Pages/PageMan.h"

#include <QPointer>

class QAction;
class TFrameWeb;

class TWebPage : public TTabPage, public virtual IWebPage {
public:
    explicit TWebPage(TPageManager* manager);
    ~TWebPage() override;

    // ITabPage
    void Show() override;
    void Hide() override;
    void Activate() override;
    void CreateControls(const QString& caption) override;
    void ReleaseControls() override;
    // IWebPage
    void SetHandleLinks(bool handle) override;
    bool GetHandleLinks() override { return m_handleLinks; }
    void Navigate(const QString& url) override;

    // After every completed navigation and refresh, with the address shown.
    virtual void DocumentLoaded(const QString& url) {}
    // A link the user clicked while links are handled: the page may change
    // url and sets handled when it took care of it; a link left unhandled
    // goes outside the program.
    virtual void BeforeNavigate(QString& url, bool& handled) {}

    TFrameWeb* Frame() const;

private:
    QPointer<TFrameWeb> m_frame;
    bool m_handleLinks = false;
};

// The start page beside the program (web/index.html in the program's folder)
// with the program's version filled in, links that run the main window's
// commands ("veltora://actions/" and an action name) and links to the
// program's help ("veltora://help/" and a keyword of its index).
class TWelcomePage : public TWebPage {
public:
    using TWebPage::TWebPage;

    // A welcome page with its document, for the manager's AddPage.
    static TWelcomePage* Create(TPageManager* manager);
    // The start page's file.
    static QString StartPageFile();

    void DocumentLoaded(const QString& url) override;
    void BeforeNavigate(QString& url, bool& handled) override;

    // The action a link names: from the action list (personalities' actions
    // included), else the main window's object of that name; none if neither.
    QAction* FindAction(const QString& name) const;
};
