#include "Pages/WebPage.h"
#include "Core/HelpIntf.h"
#include "Core/IDEServices.h"
#include "Core/MenuIntf.h"
#include "Core/Prompt.h"
#include "Pages/FrmeWeb.h"
#include "Utils/Utils.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QToolBar>

// ------------------------------------------------------------------ TWebPage

TWebPage::TWebPage(TPageManager* manager) : TTabPage(manager) {}

TWebPage::~TWebPage()
{
    // The tab is freed first and the frame after it. ReleaseControls returns at once if the frame
    // is already gone, so a second call does nothing.
    FreeTab();
    ReleaseControls();
}

TFrameWeb* TWebPage::Frame() const
{
    return m_frame;
}

void TWebPage::CreateControls(const QString& caption)
{
    TTabPage::CreateControls(caption);
    QStackedWidget* stack = Manager()->Stack();
    // The frame is parented to the stack and stays hidden until Show makes it the current widget.
    m_frame = new TFrameWeb(stack);
    m_frame->hide();
    m_frame->SetPage(this);
    stack->addWidget(m_frame);
}

void TWebPage::ReleaseControls()
{
    if (!m_frame)
        return;
    TFrameWeb* frame = m_frame;
    // m_frame is cleared before the teardown, so any page method called meanwhile sees no frame.
    // deleteLater waits for the event loop, so the frame is not destroyed while it is still inside
    // one of its own events.
    m_frame = nullptr;
    frame->WebBrowser()->hide();
    frame->SetPage(nullptr);
    frame->hide();
    frame->deleteLater();
}

void TWebPage::Show()
{
    if (!m_frame)
        return;
    Manager()->Stack()->setCurrentWidget(m_frame);
    m_frame->show();
}

void TWebPage::Hide()
{
    if (m_frame)
        m_frame->hide();
}

void TWebPage::Activate()
{
    if (!m_frame)
        return;
    QWidget* browser = m_frame->WebBrowser();
    // Focus goes to the browser only when it can take it; a hidden browser, such as the welcome
    // page's before its first load, is skipped.
    if (browser->isVisible() && browser->isEnabled() && browser->focusPolicy() != Qt::NoFocus)
        browser->setFocus();
}

void TWebPage::SetHandleLinks(bool handle)
{
    // Nothing changes for an unchanged value. Otherwise the frame's browser tag becomes 0 while
    // links are handled and 1 when they are not.
    if (handle == m_handleLinks)
        return;
    m_handleLinks = handle;
    if (m_frame)
        m_frame->SetBrowserTag(handle ? 0 : 1);
}

void TWebPage::Navigate(const QString& url)
{
    if (!m_frame)
        return;
    // The tag is 1 during the load. It returns to 0 only when links are handled. m_frame is
    // checked again because this QPointer becomes null if the frame is destroyed during the
    // navigation.
    m_frame->SetBrowserTag(1);
    // A relative input such as "doc/a.html" is resolved against the current directory as a local
    // file.
    m_frame->Navigate(QUrl::fromUserInput(url, QDir::currentPath(), QUrl::AssumeLocalFile));
    if (m_handleLinks && m_frame)
        m_frame->SetBrowserTag(0);
}

// -------------------------------------------------------------- TWelcomePage

QString TWelcomePage::StartPageFile()
{
    IIDEServices* s = IDEServices();
    const QString appDir = s ? s->GetAppDir() : QCoreApplication::applicationDirPath();
    // cleanPath collapses doubled slashes and dot segments. For example, an app dir of "/opt/app/"
    // gives "/opt/app//web/index.html", which becomes "/opt/app/web/index.html". DocumentLoaded
    // depends on this exact form for its comparison.
    return QDir::cleanPath(ToForwardSlashes(appDir) + QStringLiteral("/web/index.html"));
}

TWelcomePage* TWelcomePage::Create(TPageManager* manager)
{
    auto* page = new TWelcomePage(manager);
    page->CreateControls(QObject::tr("Willkommenseite"));
    // Shown once the version is filled in.
    page->Frame()->WebBrowser()->hide();
    // Navigate runs while links are not yet handled, so the tag stays 1 for this first load.
    // SetHandleLinks(true) below then switches it to 0.
    page->Navigate(QUrl::fromLocalFile(StartPageFile()).toString());
    page->Frame()->ToolBarNavigate()->hide();
    page->SetHandleLinks(true);
    return page;
}

void TWelcomePage::DocumentLoaded(const QString& url)
{
    if (!Frame())
        return;
    QTextBrowser* browser = Frame()->WebBrowser();
    const QString file = StartPageFile();
    // Both sides are cleaned paths, so only the start page gets the version filled in; any other
    // document is shown as loaded.
    if (QDir::cleanPath(QUrl(url).toLocalFile()) == file) {
        // Read again on every refresh, so the version is always filled in.
        QString text = QStringDecoder(QStringDecoder::System).decode(ReadFileBytes(file));
        // The placeholder is matched without regard to case, and every occurrence is replaced.
        text.replace(QStringLiteral("$(IDEVERSION)"), QLatin1String(VeltoraVersion), Qt::CaseInsensitive);
        browser->setHtml(text);
    }
    // Each load shows the browser, which makes visible the browser that Create hid.
    browser->show();
}

QAction* TWelcomePage::FindAction(const QString& name) const
{
    IIDEServices* s = IDEServices();
    // Returns null when there are no IDE services or no menu services, and the link then gets the
    // error box.
    return s && s->GetMenuServices() ? s->GetMenuServices()->FindActionIgnoringCase(name) : nullptr;
}

void TWelcomePage::BeforeNavigate(QString& url, bool& handled)
{
    static const QString help = QStringLiteral("veltora://help/");
    if (!handled && url.startsWith(help, Qt::CaseInsensitive)) {
        const QString keyword = QUrl::fromPercentEncoding(url.mid(help.size()).toUtf8()).trimmed();
        handled = true;
        // Like an action, after the click has been dealt with.
        QMetaObject::invokeMethod(Manager()->Host()->window(), [keyword] {
            Guarded([&] { ShowProgramHelp(keyword); });
        }, Qt::QueuedConnection);
        return;
    }
    static const QString prefix = QStringLiteral("veltora://actions/");
    // A link that an earlier handler has taken, or that has neither prefix, is left as it is.
    if (handled || !url.startsWith(prefix, Qt::CaseInsensitive))
        return;
    const QString name = url.mid(prefix.size()).trimmed();
    if (name.isEmpty())
        return;
    handled = true;
    if (QAction* action = FindAction(name)) {
        // Run after the click has been dealt with, from the main window's queue.
        QPointer<QAction> target(action);
        QMetaObject::invokeMethod(Manager()->Host()->window(), [target] {
            if (target)
                target->trigger();
        }, Qt::QueuedConnection);
        return;
    }
    // The link counts as handled even when no action matches; the user gets an error box instead.
    Prompt().Ask(TPromptKind::Error, QCoreApplication::applicationName(), QObject::tr("Die Funktion ist nicht verfügbar."),
                 pbOK);
}
