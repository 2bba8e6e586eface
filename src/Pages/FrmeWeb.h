#pragma once
// The frame of a web page: a navigation tool bar above a browser showing
// HTML. Link clicks are intercepted and given to the owning page.

#include "Utils/GuiUtils.h"

#include <QUrl>
#include <QWidget>

class QAction;
class QTextBrowser;
class QToolBar;
class TWebPage;

class TFrameWeb : public QWidget {
    Q_OBJECT
public:
    explicit TFrameWeb(QWidget* parent = nullptr);
    ~TFrameWeb() override;

    QTextBrowser* WebBrowser() const { return m_browser; }
    QToolBar* ToolBarNavigate() const { return m_toolBar; }
    QAction* ActionBack() const { return m_back; }
    QAction* ActionForward() const { return m_forward; }
    QAction* ActionRefresh() const { return m_refresh; }
    QAction* ActionStop() const { return m_stop; }
    const TImageList& ImageList() const { return m_imageList; }
    const TImageList& ImageListDisabled() const { return m_imageListDisabled; }

    // The owning page (not owned); none detaches the frame from it.
    void SetPage(TWebPage* page) { m_page = page; }
    TWebPage* Page() const { return m_page; }

    // The interception switch: 0 gives link clicks to the page, 1 follows
    // them in the browser.
    int BrowserTag() const { return m_tag; }
    void SetBrowserTag(int tag) { m_tag = tag; }

    // Shows url in the browser, whatever the switch says.
    void Navigate(const QUrl& url);
    // The document shown (its address), with every "%20" as a blank.
    QString LocationUrl() const;
    // The browser reads its documents at once: it is never busy.
    bool Busy() const { return false; }

    void ActionToolBarUpdate();
    // A click on a link to url, as the browser reports it.
    void WebBrowserBeforeNavigate2(const QUrl& url);

private:
    void WebBrowserNavigateComplete2(const QUrl& url);
    static QString LocationText(const QUrl& url);
    void WebBrowserCommandStateChange(int command, bool enable);
    void WebBrowserRefresh();
    QAction* AddNavigateAction(const char* name, const QString& hint, int image);

    QTextBrowser* m_browser;
    QToolBar* m_toolBar;
    QAction* m_back;
    QAction* m_forward;
    QAction* m_refresh;
    QAction* m_stop;
    TImageList m_imageList;
    TImageList m_imageListDisabled;
    TWebPage* m_page = nullptr;
    int m_tag = 0;
};
