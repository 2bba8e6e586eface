/*
 * A navigation frame: back, forward, refresh and stop actions above a QTextBrowser that follows no
 * links by itself. A clicked link goes through WebBrowserBeforeNavigate2. With m_tag 0 the page
 * decides via BeforeNavigate and anything it leaves unhandled opens outside. Otherwise local HTML
 * and text files are shown here and the rest opens outside. Each address change reaches the page
 * through DocumentLoaded, and the browser's history signals enable back and forward.
 */
#include "Pages/FrmeWeb.h"
#include "Core/Prompt.h"
#include "Pages/WebLinks.h"
#include "Pages/WebPage.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

// Q_INIT_RESOURCE cannot be used inside a namespace, hence this separate function; it makes the
// :/web icons available.
static void InitWebResources()
{
    Q_INIT_RESOURCE(web);
}

namespace {

// What the browser can show itself: local HTML and text files.
bool ShowsInside(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QFileInfo info(url.toLocalFile());
    const QString suffix = info.suffix().toLower();
    // Only existing files with suffix html, htm or txt, case ignored: Index.HTM shows inside,
    // while a folder or a .pdf file does not.
    return info.isFile()
           && (suffix == QLatin1String("html") || suffix == QLatin1String("htm") || suffix == QLatin1String("txt"));
}

} // namespace

TFrameWeb::TFrameWeb(QWidget* parent) : QWidget(parent), m_imageList(QSize(16, 16)), m_imageListDisabled(QSize(16, 16))
{
    InitWebResources();
    setObjectName(QStringLiteral("FrameWeb"));
    // Added in this order, so indexes 0 to 3 are back, forward, refresh and stop as passed to
    // AddNavigateAction below.
    for (const char* name : {"back", "forward", "refresh", "stop"}) {
        QImageReader reader(QStringLiteral(":/web/%1.svg").arg(QLatin1String(name)));
        reader.setScaledSize(m_imageList.ImageSize());
        QImage image = reader.read();
        // An unreadable icon becomes a transparent image of the same size so the later indexes
        // still line up.
        if (image.isNull()) {
            image = QImage(m_imageList.ImageSize(), QImage::Format_ARGB32);
            image.fill(Qt::transparent);
        }
        m_imageList.Add(image);
    }
    AddGrayImages(m_imageList, m_imageListDisabled, 0, m_imageList.Count());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new QToolBar(tr("Navigation"), this);
    m_toolBar->setObjectName(QStringLiteral("ToolBarNavigate"));
    m_toolBar->setIconSize(m_imageList.ImageSize());
    m_back = AddNavigateAction("ActionBack", tr("Zurück"), 0);
    m_forward = AddNavigateAction("ActionForward", tr("Vorwärts"), 1);
    m_toolBar->addSeparator();
    m_refresh = AddNavigateAction("ActionRefresh", tr("Neu laden"), 2);
    m_stop = AddNavigateAction("ActionStop", tr("Abbrechen"), 3);
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    layout->addWidget(m_toolBar);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("WebBrowser"));
    m_browser->setFocusPolicy(Qt::ClickFocus);
    // With both off, every click arrives at anchorClicked and is decided in
    // WebBrowserBeforeNavigate2.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    layout->addWidget(m_browser, 1);

    connect(m_back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(m_refresh, &QAction::triggered, this, [this] { WebBrowserRefresh(); });
    // Nothing to stop: documents are read at once.
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        Guarded([&] { WebBrowserBeforeNavigate2(url); });
    });
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) { WebBrowserNavigateComplete2(url); });
    // In WebBrowserCommandStateChange, 2 is back and 1 is forward.
    connect(m_browser, &QTextBrowser::backwardAvailable, this, [this](bool on) { WebBrowserCommandStateChange(2, on); });
    connect(m_browser, &QTextBrowser::forwardAvailable, this, [this](bool on) { WebBrowserCommandStateChange(1, on); });
    // Refresh starts disabled, since there is no source yet.
    ActionToolBarUpdate();
}

TFrameWeb::~TFrameWeb()
{
    // No event of the browser reaches a page that is going away.
    m_page = nullptr;
    // Disconnecting also stops sourceChanged and the history signals from reaching actions during
    // teardown.
    m_browser->disconnect(this);
}

QAction* TFrameWeb::AddNavigateAction(const char* name, const QString& hint, int image)
{
    auto* action = new QAction(hint, this);
    action->setObjectName(QLatin1String(name));
    action->setToolTip(hint);
    QIcon icon(QPixmap::fromImage(m_imageList.Image(image)));
    icon.addPixmap(QPixmap::fromImage(m_imageListDisabled.Image(image)), QIcon::Disabled);
    action->setIcon(icon);
    m_toolBar->addAction(action);
    return action;
}

void TFrameWeb::Navigate(const QUrl& url)
{
    m_browser->setSource(url);
    ActionToolBarUpdate();
}

QString TFrameWeb::LocationUrl() const
{
    return LocationText(m_browser->source());
}

QString TFrameWeb::LocationText(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded).replace(QLatin1String("%20"), QLatin1String(" "));
}

void TFrameWeb::ActionToolBarUpdate()
{
    m_refresh->setEnabled(!m_browser->source().isEmpty());
    m_stop->setEnabled(Busy());
}

void TFrameWeb::WebBrowserBeforeNavigate2(const QUrl& link)
{
    // A jump inside the document shown is no navigation.
    if (link.scheme().isEmpty() && link.path().isEmpty() && link.hasFragment()) {
        m_browser->scrollToAnchor(link.fragment());
        return;
    }
    const QUrl url = m_browser->source().resolved(link);
    if (m_tag == 0) {
        QString target = url.toString();
        bool handled = false;
        // The page may rewrite target and mark it handled; the frame itself never shows the link
        // in this case.
        if (m_page)
            m_page->BeforeNavigate(target, handled);
        if (!handled)
            OpenLinkOutside(QUrl(target));
        return;
    }
    // Followed here when the browser can show it; the rest goes where it
    // may, as an intercepted link would.
    if (ShowsInside(url))
        Navigate(url);
    else
        OpenLinkOutside(url);
}

void TFrameWeb::WebBrowserNavigateComplete2(const QUrl& url)
{
    // The browser reports the new address before source() gives it.
    if (m_page) {
        // Exceptions from the page are swallowed so the toolbar is still updated.
        try {
            m_page->DocumentLoaded(LocationText(url));
        } catch (...) {
        }
    }
    ActionToolBarUpdate();
}

void TFrameWeb::WebBrowserCommandStateChange(int command, bool enable)
{
    // Any other command number changes nothing.
    if (command == 1)
        m_forward->setEnabled(enable);
    else if (command == 2)
        m_back->setEnabled(enable);
}

void TFrameWeb::WebBrowserRefresh()
{
    // Reading the document again completes a navigation, which lets the
    // page fill it in again.
    m_browser->reload();
    ActionToolBarUpdate();
}
