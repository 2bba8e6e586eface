/*
 * Keeps a tabbed document area: the manager puts a tab bar, a thin spacer and a stacked widget
 * into the host and holds the list of pages. Each tab stores its page's address as tab data, so a
 * tab maps to its page and a page finds its tab by scanning the bar. A file page reads its text at
 * opening but builds its editor frame only when first shown, holding the text and caret as pending
 * until then. The file watcher and CheckFiles drive CheckDisk, which compares disk stamps to
 * reload silently, raise a conflict bar or report a deletion. Selecting, closing and opening all
 * end in SetActivePage, which hides the old page, shows the new one and reports the change.
 */
#include "Pages/PageMan.h"
#include "Core/EditorOptions.h"
#include "Utils/Exceptions.h"
#include "Core/IDEServices.h"
#include "Core/ParserServices.h"
#include "Core/Prompt.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"
#include "Editor/ProjectLinks.h"
#include "Pages/WebPage.h"
#include "Utils/Utils.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QTabBar>
#include <QLayout>
#include <QVBoxLayout>

namespace {

// An empty name comes back unchanged. Any other name gets forward slashes both before and after
// being made absolute, so a relative name is resolved against the working directory.
QString FullName(const QString& fileName)
{
    if (fileName.isEmpty())
        return fileName;
    return ToForwardSlashes(QFileInfo(ToForwardSlashes(fileName)).absoluteFilePath());
}

// Built once, on the first call, and then reused: a 10x10 transparent pixmap with a 6x6 red dot at
// (2,2), which leaves a 2-pixel margin all round. It marks the tab of a modified page.
QIcon ModifiedIcon()
{
    static QIcon icon = [] {
        QPixmap pm(10, 10);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::red);
        p.setPen(Qt::NoPen);
        p.drawEllipse(2, 2, 6, 6);
        return QIcon(pm);
    }();
    return icon;
}

// The encoding's name for the undecodable-bytes warning. Utf8 and any value not listed both give
// "UTF-8".
QString EncodingName(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Utf16LE:
        return QStringLiteral("UTF-16 LE");
    case TTextEncoding::Utf16BE:
        return QStringLiteral("UTF-16 BE");
    case TTextEncoding::Windows1252:
        return QStringLiteral("Windows-1252");
    case TTextEncoding::Utf8:
    default:
        return QStringLiteral("UTF-8");
    }
}

// Selects the tab under a right click, as a left click would.
class TRightClickSelects : public QObject {
public:
    using QObject::QObject;
    // Returning false lets the bar handle the press as usual, so this only adds the selection.
    // tabAt gives -1 away from any tab, so a right click on empty bar space changes nothing. The
    // cast holds because the filter is installed only on the manager's tab bar.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(e);
            auto* bar = static_cast<QTabBar*>(watched);
            if (m->button() == Qt::RightButton) {
                const int i = bar->tabAt(m->position().toPoint());
                if (i >= 0)
                    bar->setCurrentIndex(i);
            }
        }
        return false;
    }
};

} // namespace

// ------------------------------------------------------------------ TTabPage

TTabPage::TTabPage(TPageManager* manager) : m_manager(manager) {}

// FreeTab finds no tab once Orphan has run, so a page that outlives its manager never touches the
// deleted bar.
TTabPage::~TTabPage()
{
    FreeTab();
}

// Tabs are movable, so a page's index is not stored: each call scans the bar for the tab whose
// data holds this page's address. That costs one pass over the tabs. The result is -1 when there
// is no tab, no manager or no bar; the manager's destructor clears the bar.
int TTabPage::TabIndex() const
{
    if (!m_hasTab || !m_manager || !m_manager->m_tabBar)
        return -1;
    QTabBar* bar = m_manager->m_tabBar;
    for (int i = 0; i < bar->count(); ++i)
        if (bar->tabData(i).value<quintptr>() == quintptr(this))
            return i;
    return -1;
}

void TTabPage::FreeTab()
{
    // The index is taken first, and the flag is cleared before the removal, so anything the
    // removal triggers already sees the page as having no tab.
    const int i = TabIndex();
    m_hasTab = false;
    if (i >= 0)
        m_manager->m_tabBar->removeTab(i);
}

QString TTabPage::GetCaption()
{
    // Once the tab is gone this gives an empty caption, although m_caption still holds the old
    // text.
    return TabIndex() >= 0 ? m_caption : QString();
}

void TTabPage::SetCaption(const QString& caption)
{
    // Without a tab the call is dropped completely; the caption is not stored either.
    const int i = TabIndex();
    if (i < 0)
        return;
    m_caption = caption;
    m_manager->m_tabBar->setTabText(i, MnemonicSafe(caption));
}

void TTabPage::SetHint(const QString& hint)
{
    const int i = TabIndex();
    // The tooltip shows the name with the platform's separators; on Windows, "C:/a/b.txt" shows as
    // "C:\a\b.txt".
    if (i >= 0)
        m_manager->m_tabBar->setTabToolTip(i, QDir::toNativeSeparators(hint));
}

IPageManager* TTabPage::GetPageManager()
{
    return m_manager;
}

void TTabPage::CreateControls(const QString& caption)
{
    QTabBar* bar = m_manager->m_tabBar;
    // Adding the first tab selects it; the page is not in the list yet, so
    // that selection activates nothing.
    const QSignalBlocker block(bar);
    m_caption = caption;
    // Many tabs in a row: each new tab lays all others out again, shaping
    // their texts; they get them once at the end of the batch.
    const int i = bar->addTab(m_manager->m_bulkOpenCount > 0 ? QString() : MnemonicSafe(caption));
    // TabIndex and PageOfTab read this address back to link the tab to the page.
    bar->setTabData(i, QVariant::fromValue(quintptr(this)));
    m_hasTab = true;
    // Puts the selection back on the active page's tab; with the signals blocked, no page is
    // activated either way.
    if (m_manager->m_activePage && m_manager->m_activePage->TabIndex() >= 0)
        bar->setCurrentIndex(m_manager->m_activePage->TabIndex());
}

bool TTabPage::Close()
{
    DoClose();
    return true;
}

void TTabPage::DoClose()
{
    // The manager is copied first, because taking the page out of the list may end the page
    // itself.
    TPageManager* manager = m_manager;
    manager->m_pages.Remove(this);
    // Closing the last page hides the whole host.
    if (manager->m_pages.Count() == 0)
        manager->SetVisible(false);
}

bool TTabPage::IsClosing()
{
    // True only while TabCloseRequested is closing this page's own tab; at any other time
    // m_closingTab is -1.
    return m_manager->m_closingTab >= 0 && m_manager->m_closingTab == TabIndex();
}

void TTabPage::BeforeRelease()
{
    if (m_manager) {
        // The manager must not keep pointing at a page that is being released.
        if (m_manager->m_activePage == this)
            m_manager->m_activePage = nullptr;
        m_manager->m_pages.Extract(this);
    }
    TInterfaceNeutralObject::BeforeRelease();
}

// The manager's destructor calls this for each page. Afterwards m_manager is null, so TabIndex
// returns -1 and any later call finds no manager.
void TTabPage::Orphan()
{
    FreeTab();
    ReleaseControls();
    m_manager = nullptr;
}

// ----------------------------------------------------------------- TFilePage

TFilePage::TFilePage(TPageManager* manager) : TTabPage(manager) {}

TFrameEditor* TFilePage::Frame() const
{
    // A const accessor that may create the frame, hence the const_cast. It still returns null when
    // no frame can be made: after a release, or when there is no manager.
    const_cast<TFilePage*>(this)->EnsureFrame();
    return m_frame;
}

QString TFilePage::ShownFileName() const
{
    return ::ShownFileName(const_cast<TFilePage*>(this));
}

TFilePage::~TFilePage()
{
    // Unwatched in BeforeRelease: the manager may be gone by now.
    FreeTab();
    ReleaseControls();
}

void TFilePage::CreateControls(const QString& caption)
{
    // The tab at once; the frame when the page is first shown.
    TTabPage::CreateControls(caption);
}

void TFilePage::EnsureFrame()
{
    TPageManager* m = Manager();
    // Builds at most once. A released page or an orphaned page never gets a frame.
    if (m_frame || m_frameReleased || !m)
        return;
    m_frame = new TFrameEditor(m->m_stack);
    m_frame->hide();
    m_frame->setGeometry(m->m_stack->contentsRect());
    m_frame->SetPage(this);
    m->m_stack->addWidget(m_frame);
    // Changes to the modified state repaint the tab's marker. The tab bar is the connection
    // context, so the connection ends when the bar is deleted.
    QObject::connect(m_frame, &TFrameEditor::ModifiedChanged, m->m_tabBar, [this] { Manager()->UpdateTab(this); });
    TFrameFileChanged* bar = m_frame->FileChangedBar();
    // These connections use the frame as context: they end with the frame, and none of them
    // outlives it.
    QObject::connect(bar, &TFrameFileChanged::UndoReloadClicked, m_frame, [this] { UndoReload(); });
    QObject::connect(bar, &TFrameFileChanged::ReloadClicked, m_frame, [this] { ReloadFromDisk(); });
    QObject::connect(bar, &TFrameFileChanged::KeepMineClicked, m_frame, [this] { KeepOwnVersion(); });
    QObject::connect(bar, &TFrameFileChanged::DifferencesClicked, m_frame, [this] {
        if (m_frame)
            m_frame->ShowDiskDifferences();
    });
    // std::exchange moves the pending text into the editor and leaves it empty. AfterLoadOrSave
    // then also starts watching the file.
    if (m_hasPendingText) {
        m_hasPendingText = false;
        PutText(std::exchange(m_pendingText, QString()));
        AfterLoadOrSave(); // applies the settings too
    } else {
        m_frame->ApplySettings();
    }
    // A pending caret at (0,0) is null and counts as none, so it is not applied.
    if (!m_pendingCaret.isNull())
        m_frame->SetCaret(m_pendingCaret.x(), m_pendingCaret.y());
    // The page may have been brought to the front before its frame existed (Show returned early
    // then), so it is shown, focused and announced now.
    if (m->m_activePage == this) {
        Show();
        Activate();
        m_frame->EditorChange();
    }
}

void TFilePage::ReleaseControls()
{
    // Permanent: from here on EnsureFrame, Show, LoadFromFile and CheckDisk all refuse to do
    // anything for this page.
    m_frameReleased = true;
    m_pendingText.clear();
    m_hasPendingText = false;
    if (!m_frame)
        return;
    TFrameEditor* frame = m_frame;
    m_frame = nullptr;
    // Detached first, so the frame's later callbacks no longer reach the page.
    frame->SetPage(nullptr);
    frame->hide();
    // The frame may be inside one of its own handlers: delete it later.
    frame->deleteLater();
}

void TFilePage::Show()
{
    TPageManager* m = Manager();
    if (!m_frame) {
        // Made once the event loop turns: a group opening many pages in
        // a row makes only the one left in front.
        if (m_buildPosted || m_frameReleased || !m)
            return;
        // The flag keeps a second Show from posting a second build before the first one runs.
        m_buildPosted = true;
        // No reference held: a page closed meanwhile goes at once.
        QMetaObject::invokeMethod(m->m_stack, [m, page = this] {
            // The page is looked up by address, so a page that has left the list is never touched.
            if (m->m_pages.IndexOf(page) < 0)
                return;
            page->m_buildPosted = false;
            // Only the page still in front is built; pages that were passed over while opening
            // stay cheap.
            if (m->m_activePage == page)
                Guarded([page] { page->EnsureFrame(); });
        }, Qt::QueuedConnection);
        return;
    }
    m->m_stack->setCurrentWidget(m_frame);
    m_frame->show();
    // Lay the frame out now: caret moves right after opening must see the
    // real width, or the view scrolls sideways for a narrow one.
    QList<QWidget*> chain;
    // Collects the widgets from the window down to the frame. Their layouts are then activated
    // parents first, so each child has its final size before its own layout runs.
    for (QWidget* w = m_frame; w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.prepend(w);
    for (QWidget* w : std::as_const(chain))
        if (QLayout* l = w->layout())
            l->activate();
}

void TFilePage::Hide()
{
    if (m_frame)
        m_frame->hide();
}

void TFilePage::Activate()
{
    if (!m_frame)
        return;
    QWidget* editor = m_frame->Editor();
    QWidget* parent = editor->parentWidget();
    // Focus is given only when the editor can take it and its parent is visible and enabled.
    if (parent && parent->isVisible() && parent->isEnabled() && editor->focusPolicy() != Qt::NoFocus)
        editor->setFocus();
}

bool TFilePage::Close()
{
    TPageManager* m = Manager();
    // The main window's hook when it is set; otherwise the default asks about this one page.
    return m->QueryCloseFilePage ? m->QueryCloseFilePage(this) : m->DefaultQueryCloseFilePage(this);
}

bool TFilePage::GetModified()
{
    // Without a frame a page is never modified: text that was read but never shown is unchanged.
    return m_frame && m_frame->Editor()->IsModified();
}

void TFilePage::DoClose()
{
    // Releasing may free this page: keep what is needed afterwards.
    IFile* file = m_file;
    // Checked before closing, while the page and its file are both still in hand.
    const bool missing = file && !ProjectFileExists(file);
    // Keeps the file object alive through the close, so that it can still be removed from the
    // project afterwards.
    const std::shared_ptr<void> keep = HoldFile(file);
    TTabPage::DoClose();
    // A project file that has no copy on disk leaves the project together with its page.
    if (missing)
        RemoveFileFromProject(file);
}

QStringList TFilePage::GetLines()
{
    // Asking for the lines builds the frame if there is none yet.
    EnsureFrame();
    return m_frame ? m_frame->GetLines() : QStringList();
}

ITextEditor* TFilePage::GetEditor()
{
    EnsureFrame();
    return m_frame.data();
}

ITextEditor* TFilePage::CreatedEditor()
{
    // Unlike GetEditor, this never builds the frame: it gives null for a page not yet shown.
    return m_frame.data();
}

QPoint TFilePage::GetCaretPosition()
{
    // Before the frame exists, the caret is kept and read back as the pending one.
    if (!m_frame)
        return m_pendingCaret;
    return QPoint(m_frame->GetCaretX(), m_frame->GetCaretY());
}

void TFilePage::SetCaretPosition(QPoint caret)
{
    if (m_frame)
        m_frame->SetCaret(caret.x(), caret.y());
    else
        m_pendingCaret = caret;
}

void TFilePage::SetFileName(const QString& fileName)
{
    // The same name again is a no-op: no caption change, no settings and no new watch.
    if (fileName == m_fileName)
        return;
    m_fileName = fileName;
    SetCaption(ExtractFileName(fileName));
    if (!fileName.isEmpty())
        SetHint(fileName);
    if (m_frame)
        m_frame->ApplySettings();
    // Moves the watch to the new name.
    Watch();
}

void TFilePage::FileRenamed()
{
    if (!m_file)
        return;
    // When the name has changed, SetFileName has already applied the settings; the next call
    // covers the case where it has not.
    SetFileName(ProjectFileName(m_file));
    if (m_frame)
        m_frame->ApplySettings();
}

void TFilePage::FileReleased()
{
    // When the project lets go of its file, the page goes with it.
    Release();
}

void TFilePage::SetProjectFile(IFile* file)
{
    if (m_file == file)
        return;
    // Stops listening to the old file before switching. A null file just detaches.
    if (m_file)
        UnlistenFile(m_file, this);
    m_file = file;
    if (m_file)
        ListenFile(m_file, this, [this] { FileRenamed(); }, [this] { FileReleased(); });
}

void TFilePage::BeforeRelease()
{
    // Unwatched while the manager is still known; the destructor cannot rely on it.
    if (Manager())
        Manager()->m_watcher.Unwatch(this);
    SetProjectFile(nullptr);
    if (m_frame)
        m_frame->SetPage(nullptr);
    TTabPage::BeforeRelease();
}

void TFilePage::SaveToFile(const QString& fileName)
{
    EnsureFrame();
    if (!m_frame)
        return;
    TEditorControl* ed = m_frame->Editor();
    // Encoded in the format the file was read with.
    const QByteArray bytes = EncodeText(ed->Text(), m_format);
    IIDEServices* services = IDEServices();
    // Backups default to on when the option is missing, and are off when there are no IDE
    // services.
    const bool backups = services && services->GetIDEOptions().ReadBool(EditorKeys::HistoryBackups, true);
    SaveFileWithBackup(fileName, bytes, backups, services);
    // What we wrote is no change from outside when the watcher reports it.
    m_stamp = TFileStamp::OfBytes(fileName, bytes);
    m_conflict = m_keepOwn = false;
    ShowDiskBar(TFrameFileChanged::TMode::Hidden);
    if (m_file)
        UpdateProjectFileExists(m_file);
    ed->SetModified(false);
    // The undo history is emptied at each save unless the editor setting keeps it.
    if (!ed->Settings().UndoAfterSave)
        ed->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    AfterLoadOrSave();
}

void TFilePage::LoadFromFile(const QString& fileName)
{
    // A page whose frame was released ignores any load.
    if (m_frameReleased)
        return;
    TTextFileFormat format;
    bool undecodable = false;
    // Taken before reading: a change in between is then seen again, never missed.
    const TFileStamp stamp = TFileStamp::Of(fileName);
    // A read error throws out of this method before any state changes; LoadOrDrop catches it and
    // drops the page.
    const QString text = ReadTextFile(fileName, &format, &undecodable);
    m_stamp = stamp;
    m_conflict = m_keepOwn = false;
    ShowDiskBar(TFrameFileChanged::TMode::Hidden);
    m_format = format;
    if (m_file)
        UpdateProjectFileExists(m_file);
    if (m_frame) {
        PutText(text);
        AfterLoadOrSave();
    } else {
        // Read now (a file that cannot be read never gets a page), shown
        // when the page is.
        m_pendingText = text;
        m_hasPendingText = true;
        Watch();
    }
    // The file stays as it is until the user saves it.
    if (undecodable)
        Prompt().Ask(TPromptKind::Warning, QCoreApplication::applicationName(),
                     QObject::tr("Die Datei \"%1\" enthält Bytes, die in der Kodierung %2 nicht gültig sind. Beim "
                                 "Speichern werden sie durch Ersatzzeichen ersetzt; solange Sie die Datei nicht "
                                 "speichern, bleibt sie unverändert.")
                         .arg(QDir::toNativeSeparators(fileName), EncodingName(format.Encoding)),
                     pbOK);
}

void TFilePage::PutText(const QString& text)
{
    TEditorControl* ed = m_frame->Editor();
    // Undo collection is off while the text is set, and the buffer is emptied afterwards, so the
    // loaded text cannot be undone back to an empty editor. A frame must exist.
    ed->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0L);
    ed->SetText(text);
    ed->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    ed->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1L);
    // "\n" gives Unix line ends and "\r" gives Mac; anything else, including "\r\n", gives
    // Windows.
    ed->setEolMode(m_format.LineBreak == QLatin1String("\n")   ? QsciScintilla::EolUnix
                   : m_format.LineBreak == QLatin1String("\r") ? QsciScintilla::EolMac
                                                               : QsciScintilla::EolWindows);
    ed->SetModified(false);
}

void TFilePage::AfterLoadOrSave()
{
    // Needs a frame; each caller has checked for one or built it.
    m_frame->ApplySettings();
    emit m_frame->Editor()->StatusChanged();
    Watch();
}

void TFilePage::Watch()
{
    // Without a known stamp the watcher is given an empty name instead of the file's name.
    if (Manager())
        Manager()->m_watcher.Watch(this, m_stamp.Known ? m_fileName : QString());
}

void TFilePage::ShowDiskBar(TFrameFileChanged::TMode mode)
{
    if (m_frame)
        m_frame->FileChangedBar()->ShowMode(mode);
}

bool TFilePage::Reload()
{
    TEditorControl* ed = m_frame->Editor();
    TTextFileFormat format;
    // As in LoadFromFile, the stamp is taken before reading, so a change that lands during the
    // read is seen on the next check.
    const TFileStamp stamp = TFileStamp::Of(m_fileName);
    QString text;
    try {
        text = ReadTextFile(m_fileName, &format);
    } catch (...) {
        // A failed read leaves the text, the format and the stamp exactly as they were.
        return false;
    }
    m_stamp = stamp;
    m_format = format;
    m_frame->ReplaceWholeText(text);
    ed->setEolMode(format.LineBreak == QLatin1String("\n")   ? QsciScintilla::EolUnix
                   : format.LineBreak == QLatin1String("\r") ? QsciScintilla::EolMac
                                                             : QsciScintilla::EolWindows);
    ed->SetModified(false);
    if (m_file)
        UpdateProjectFileExists(m_file);
    AfterLoadOrSave();
    return true;
}

TDiskState TFilePage::CheckDisk()
{
    using TMode = TFrameFileChanged::TMode;
    // Nothing to compare against: there is no name, no known stamp, or the frame was released.
    if (m_fileName.isEmpty() || !m_stamp.Known || m_frameReleased)
        return TDiskState::Same;
    // With no frame yet, a newer file on disk is simply read again into the pending text. A
    // deleted file makes the frame now, so the next call can show the deleted bar.
    if (!m_frame) {
        // Nothing shown yet: the page simply holds the newer text.
        const TFileStamp now = TFileStamp::Of(m_fileName, &m_stamp);
        if (!now.SameVersion(m_stamp) && now.Exists)
            Guarded([&] { LoadFromFile(m_fileName); });
        else if (!now.Exists)
            EnsureFrame();
        // The frame exists now, so the check is made again along the frame path.
        if (m_frame)
            return CheckDisk();
        if (Manager())
            Manager()->m_watcher.Rewatch(this);
        return TDiskState::Same;
    }
    const TFileStamp now = TFileStamp::Of(m_fileName, &m_stamp);
    if (!now.SameVersion(m_stamp)) {
        // Any new version on disk clears an earlier "keep mine", so the user is asked again.
        m_keepOwn = false;
        m_conflict = false;
        if (!now.Exists) {
            m_stamp = now;
            ShowDiskBar(TMode::Deleted);
        } else if (!GetModified()) {
            const QString before = m_frame->Editor()->Text();
            // Example: an unmodified page whose file changed gets reloaded, with the old text
            // saved and the bar set to Reloaded. A second change while that bar still shows
            // reloads again but keeps the first saved text, so the undo goes back to the text from
            // before both reloads.
            const bool again = m_frame->FileChangedBar()->Mode() == TMode::Reloaded;
            // A file that changed but cannot be read is handled as a conflict.
            if (!Reload()) {
                m_stamp = now;
                m_conflict = true;
                ShowDiskBar(TMode::Changed);
            } else if (m_frame->Editor()->Text() == before) {
                // Written anew with the same text (a checkout does that).
                if (!again)
                    ShowDiskBar(TMode::Hidden);
            } else {
                // A second reload keeps the text before the first for the undo.
                if (!again)
                    m_textBeforeReload = before;
                ShowDiskBar(TMode::Reloaded);
            }
        } else {
            // A modified page is not overwritten: this is a conflict. The stamp moves to the disk
            // version, so that same version is not reported twice.
            m_stamp = now;
            m_conflict = true;
            ShowDiskBar(TMode::Changed);
        }
    } else {
        // The newer time keeps the next look quick.
        m_stamp = now;
    }
    if (Manager())
        Manager()->m_watcher.Rewatch(this);
    // Deleted when the last known stamp has no file; Changed only for a conflict the user has not
    // chosen to keep their own version of.
    if (!m_stamp.Exists)
        return TDiskState::Deleted;
    return m_conflict && !m_keepOwn ? TDiskState::Changed : TDiskState::Same;
}

void TFilePage::ReloadFromDisk()
{
    // If the read fails, nothing changes and the bar stays up.
    if (!m_frame || !Reload())
        return;
    m_conflict = m_keepOwn = false;
    ShowDiskBar(TFrameFileChanged::TMode::Hidden);
}

void TFilePage::UndoReload()
{
    if (!m_frame)
        return;
    // As an edit of the page: it differs from the file until it is saved.
    m_frame->ReplaceWholeText(m_textBeforeReload);
    m_textBeforeReload.clear();
    ShowDiskBar(TFrameFileChanged::TMode::Hidden);
}

void TFilePage::KeepOwnVersion()
{
    // m_conflict stays set, but CheckDisk reports Same; the stamp already names this disk version,
    // so the bar returns only after a further change on disk.
    m_keepOwn = true;
    ShowDiskBar(TFrameFileChanged::TMode::Hidden);
}

// -------------------------------------------------------------- TPageManager

namespace {

QList<IFilePage*> FilePagesOf(TTabPageList& pages)
{
    // Builds a separate list of the file pages, so pages that close during a check do not disturb
    // the loop.
    QList<IFilePage*> list;
    for (TTabPage* p : pages)
        if (auto* fp = dynamic_cast<TFilePage*>(p))
            list << fp;
    return list;
}

} // namespace

TPageManager::TPageManager(QWidget* host, QStatusBar* statusBar) : m_host(host), m_statusBar(statusBar)
{
    // The watcher reports changed paths; each page's file name is made absolute before it is
    // compared.
    m_watcher.OnChanged = [this](const QStringList& paths) {
        for (IFilePage* page : FilePagesOf(m_pages))
            if (paths.contains(QFileInfo(page->GetFileName()).absoluteFilePath())) {
                // Holds a reference for the check, which may release the page.
                IntfRef<IFilePage> keep(page);
                Guarded([&] { page->CheckDisk(); });
            }
    };
    // Reuses the host's vertical layout when it has one; otherwise makes one with no margins and
    // no spacing.
    auto* layout = qobject_cast<QVBoxLayout*>(host->layout());
    if (!layout) {
        layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    m_tabBar = new QTabBar(host);
    m_tabBar->setObjectName(QStringLiteral("TabBar"));
    m_tabBar->setTabsClosable(true);
    m_tabBar->setMovable(true);
    m_tabBar->setUsesScrollButtons(true);
    m_tabBar->setExpanding(false);
    m_tabBar->setDocumentMode(true);
    // Closing the current tab selects the tab to its right.
    m_tabBar->setSelectionBehaviorOnRemove(QTabBar::SelectRightTab);
    m_tabBar->installEventFilter(new TRightClickSelects(m_tabBar));
    m_spacer = new QWidget(host);
    m_spacer->setFixedHeight(2);
    m_stack = new QStackedWidget(host);
    m_stack->setObjectName(QStringLiteral("PageStack"));
    layout->addWidget(m_tabBar);
    layout->addWidget(m_spacer);
    // A stretch of 1 gives the stack all the remaining height.
    layout->addWidget(m_stack, 1);
    // Children of a host that is already shown stay hidden unless shown.
    m_tabBar->show();
    m_spacer->show();
    m_stack->show();
    QObject::connect(m_tabBar, &QTabBar::currentChanged, m_tabBar, [this](int i) { TabSelected(i); });
    QObject::connect(m_tabBar, &QTabBar::tabCloseRequested, m_tabBar, [this](int i) { TabCloseRequested(i); });
    // The host stays hidden until the first page opens.
    host->setVisible(false);
}

TPageManager::~TPageManager()
{
    m_host->setVisible(false);
    // Blocked so that tab removals during Orphan do not select and activate other pages.
    m_tabBar->blockSignals(true);
    m_activePage = nullptr;
    // A page can outlive the manager (a background check may still hold
    // it): it lets go of its tab and frame now and touches neither later.
    for (TTabPage* page : m_pages)
        page->Orphan();
    m_pages.Clear();
    delete m_spacer;
    delete m_tabBar;
    // Later checks that test for the bar, such as BeginBulkOpen, then find none.
    m_tabBar = nullptr;
    delete m_stack;
}

ITabPage* TPageManager::GetPage(int index)
{
    // Indexes the list in the order pages were added. This can differ from tab order, because tabs
    // can be moved.
    return m_pages.Items(index);
}

bool TPageManager::GetVisible()
{
    // isHidden reports the host's own flag, so it stays true-to-intent even when an ancestor
    // window is hidden.
    return !m_host->isHidden();
}

void TPageManager::SetVisible(bool visible)
{
    m_host->setVisible(visible);
}

TTabPage* TPageManager::PageOfTab(int index) const
{
    if (index < 0 || index >= m_tabBar->count())
        return nullptr;
    auto* page = reinterpret_cast<TTabPage*>(m_tabBar->tabData(index).value<quintptr>());
    // Stale tab data whose page has left the list gives null rather than a dangling pointer.
    return m_pages.IndexOf(page) >= 0 ? page : nullptr;
}

void TPageManager::ActivateNeighbourPage(int step)
{
    const int count = m_tabBar->count();
    if (count == 0)
        return;
    // Example with 4 tabs: the active page at 3 with step 1 gives (4 % 4 + 4) % 4 = 0, the first
    // tab. With no active page, step 1 starts from -1 and gives 0, while step -1 starts from 4 and
    // gives 3.
    int index = m_activePage ? m_activePage->TabIndex() : -1;
    if (index < 0)
        index = step > 0 ? -1 : count;
    if (TTabPage* page = PageOfTab(((index + step) % count + count) % count))
        SetActivePage(page);
}

void TPageManager::SetActivePage(ITabPage* page)
{
    // The page is reached through GetInstance; an interface that is not a tab page gives null.
    TTabPage* next = page ? dynamic_cast<TTabPage*>(page->GetInstance()) : nullptr;
    if (next == m_activePage)
        return;
    TTabPage* old = m_activePage;
    // Blocked so that changing the selection here does not come back through TabSelected. A page
    // without a tab still becomes active, but it is neither selected nor shown.
    if (next && next->TabIndex() >= 0) {
        const QSignalBlocker block(m_tabBar);
        m_tabBar->setCurrentIndex(next->TabIndex());
        next->Show();
    } else if (!next) {
        const QSignalBlocker block(m_tabBar);
        m_tabBar->setCurrentIndex(-1);
    }
    if (old)
        old->Hide();
    m_activePage = next;
    if (next)
        next->Activate();
    else
        SetVisible(false);
    // The notification never builds a frame: only a page that already has one gets the editor
    // change.
    if (auto* fp = dynamic_cast<TFilePage*>(next); fp && fp->HasFrame())
        fp->Frame()->EditorChange();
    if (ActivePageChanged)
        ActivePageChanged(next);
}

void TPageManager::BeginBulkOpen()
{
    // A hidden tab bar lays its tabs out only when it shows again.
    if (m_bulkOpenCount++ == 0 && m_tabBar) {
        m_bulkTabsWereHidden = m_tabBar->isHidden();
        m_tabBar->hide();
    }
}

void TPageManager::EndBulkOpen()
{
    // Only the outermost end does the work: it gives each tab the text it was added without, then
    // shows the bar unless it was hidden before the batch.
    if (--m_bulkOpenCount > 0 || !m_tabBar)
        return;
    for (TTabPage* page : m_pages)
        if (page->TabIndex() >= 0)
            m_tabBar->setTabText(page->TabIndex(), MnemonicSafe(page->GetCaption()));
    if (!m_bulkTabsWereHidden)
        m_tabBar->show();
}

TFilePage* TPageManager::CreateFilePage(const QString& caption)
{
    // The page gets its tab here, but the caller still has to add it to the list.
    auto* page = new TFilePage(this);
    page->CreateControls(caption);
    return page;
}

IntfRef<IFilePage> TPageManager::OpenFile(const QString& fileName)
{
    // A file that is already open is brought to the front rather than opened twice.
    if (IntfRef<IFilePage> found = FindFile(fileName)) {
        SetActivePage(found.get());
        return found;
    }
    const QString name = FullName(fileName);
    TFilePage* page = CreateFilePage(ExtractFileName(name));
    // The reference keeps the page alive if loading throws and the page is released.
    IntfRef<IFilePage> ref(page);
    // Set directly, not through SetFileName, so there is no watch and no settings before the load.
    page->m_fileName = name;
    page->SetHint(name);
    m_pages.Add(page);
    // An existing file is loaded. A missing one gives an empty page marked modified, so closing it
    // asks to save.
    if (QFileInfo(name).isFile())
        LoadOrDrop(page, name);
    else
        page->Frame()->Editor()->SetModified(true);
    SetVisible(true);
    SetActivePage(page);
    return ref;
}

// A page whose file cannot be read does not stay: saving its empty text
// would overwrite the file.
void TPageManager::LoadOrDrop(TFilePage* page, const QString& fileName)
{
    // A read failure releases the page, hides the host if that was the last page, and passes the
    // error on to the caller.
    try {
        page->LoadFromFile(fileName);
    } catch (...) {
        page->Release();
        if (m_pages.Count() == 0)
            SetVisible(false);
        throw;
    }
}

IntfRef<IFilePage> TPageManager::OpenProjectFile(IFile* file)
{
    if (IntfRef<IFilePage> found = FindProjectFile(file)) {
        SetActivePage(found.get());
        return found;
    }
    VASSERT(file);
    const QString name = ProjectFileName(file);
    TFilePage* page = CreateFilePage(ExtractFileName(name));
    IntfRef<IFilePage> ref(page);
    page->SetProjectFile(file);
    // The name is kept only when the project file exists on disk; otherwise the name stays empty
    // and the first save asks for one. The hint shows the name either way.
    if (ProjectFileExists(file))
        page->m_fileName = name;
    page->SetHint(name);
    m_pages.Add(page);
    if (!name.isEmpty() && QFileInfo(name).isFile())
        LoadOrDrop(page, name);
    else
        page->Frame()->Editor()->SetModified(true);
    SetVisible(true);
    SetActivePage(page);
    return ref;
}

IntfRef<IFilePage> TPageManager::NewFile(const QString& fileName)
{
    // A bare name stays bare: its first save asks where the file goes.
    const QString name = ExtractFileDir(fileName).isEmpty() ? fileName : FullName(fileName);
    TFilePage* page = CreateFilePage(ExtractFileName(name));
    IntfRef<IFilePage> ref(page);
    page->m_fileName = name;
    page->SetHint(name);
    // The frame is made now, because the modified flag lives in its editor.
    page->Frame()->ApplySettings();
    page->Frame()->Editor()->SetModified(true);
    m_pages.Add(page);
    SetVisible(true);
    SetActivePage(page);
    return ref;
}

IntfRef<IFilePage> TPageManager::FindFile(const QString& fileName)
{
    if (fileName.isEmpty())
        return {};
    const QString name = ToForwardSlashes(fileName);
    for (TTabPage* p : m_pages) {
        auto* fp = dynamic_cast<TFilePage*>(p);
        if (!fp || fp->m_frameReleased)
            continue;
        const QString own = fp->ShownFileName();
        if (own.isEmpty())
            continue;
        // Matches either the full name or a bare name, so "main.c" finds a page showing
        // ".../main.c"; the first match in list order wins. Released pages are skipped.
        if (SameFileName(own, name) || SameFileName(ExtractFileName(own), name))
            return IntfRef<IFilePage>(fp);
    }
    return {};
}

IntfRef<IFilePage> TPageManager::FindProjectFile(IFile* file)
{
    if (!file)
        return {};
    for (TTabPage* p : m_pages) {
        auto* fp = dynamic_cast<TFilePage*>(p);
        if (fp && fp->GetFile() == file)
            return IntfRef<IFilePage>(fp);
    }
    return {};
}

IntfRef<IWebPage> TPageManager::OpenWebPage(const QString& caption, const QString& url, bool reuse)
{
    // Reuse matches by caption only: the page found is brought to the front but not sent to url.
    if (reuse)
        for (TTabPage* p : m_pages)
            if (auto* web = dynamic_cast<TWebPage*>(p); web && web->GetCaption() == caption) {
                SetActivePage(web);
                return IntfRef<IWebPage>(web);
            }
    auto* page = new TWebPage(this);
    IntfRef<IWebPage> ref(page);
    page->CreateControls(caption);
    AddPage(page);
    page->Navigate(url);
    return ref;
}

void TPageManager::OpenFiles(const QStringList& fileNames)
{
    // Names that are not files are skipped without any message.
    for (const QString& name : fileNames)
        if (QFileInfo(ToForwardSlashes(name)).isFile())
            OpenFile(name);
}

bool TPageManager::AnyModified()
{
    for (TTabPage* p : m_pages)
        if (dynamic_cast<TFilePage*>(p) && p->GetModified())
            return true;
    return false;
}

bool TPageManager::HasFilePages()
{
    for (TTabPage* p : m_pages)
        if (dynamic_cast<TFilePage*>(p))
            return true;
    return false;
}

void TPageManager::AddPage(TTabPage* page)
{
    VASSERT(page);
    // A page already in the list is not added again.
    if (m_pages.IndexOf(page) < 0)
        m_pages.Add(page);
    SetActivePage(page);
    // Shown here too, because SetActivePage does nothing for a page that is already active.
    page->Show();
    SetVisible(true);
}

void TPageManager::UpdateTab(TTabPage* page)
{
    const int i = page->TabIndex();
    if (i < 0)
        return;
    const bool modified = page->GetModified();
    // A red dot and red text for a modified page; the default icon and color otherwise.
    m_tabBar->setTabIcon(i, modified ? ModifiedIcon() : QIcon());
    m_tabBar->setTabTextColor(i, modified ? QColor(Qt::red) : QColor());
}

void TPageManager::TabSelected(int index)
{
    Guarded([&] { SetActivePage(PageOfTab(index)); });
}

void TPageManager::TabCloseRequested(int index)
{
    Guarded([&] {
        TTabPage* page = PageOfTab(index);
        // Pages that cannot close, and tabs with no page, are left alone.
        if (!page || !page->CanClose())
            return;
        // Selecting the tab activates its page through TabSelected, since signals are not blocked
        // here.
        m_tabBar->setCurrentIndex(index);
        VASSERT(m_activePage);
        // Makes IsClosing true for this tab during the close. The Reset guard puts -1 back even if
        // Close throws.
        m_closingTab = index;
        struct Reset {
            int& v;
            ~Reset() { v = -1; }
        } reset{m_closingTab};
        // Closes only when the selection did make this page active. The reference keeps it alive
        // during Close.
        if (m_activePage == page)
            IntfRef<ITabPage>(m_activePage)->Close();
    });
}

void TPageManager::CheckFiles()
{
    for (IFilePage* page : FilePagesOf(m_pages)) {
        IntfRef<IFilePage> keep(page);
        Guarded([&] { page->CheckDisk(); });
    }
}

bool TPageManager::SaveFilePage(TFilePage* page)
{
    QString name = page->GetFileName();
    // With no name, the prompt offers the project file's planned folder, name and extension.
    // Cancelling gives false.
    if (name.isEmpty()) {
        IFile* file = page->GetFile();
        const QString planned = file ? ProjectFileName(file) : QString();
        name = Prompt().SaveFileName(QObject::tr("Speichern unter"), QString(), ExtractFileDir(planned),
                                     ExtractFileName(planned), ExtractFileExt(planned));
        if (name.isEmpty())
            return false;
    }
    // After a save that succeeds, the full name is stored, which updates the caption and moves the
    // watch.
    return Guarded([&] {
        page->SaveToFile(name);
        page->SetFileName(FullName(name));
    });
}

bool TPageManager::DefaultQueryCloseFilePage(TFilePage* page)
{
    IntfRef<IFilePage> keep(page);
    if (page->GetModified()) {
        unsigned buttons = pbYes | pbNo | pbCancel;
        // The "to all" buttons are offered only inside BeginUpdate/EndUpdate, for example while
        // many pages close in a row.
        if (IsUpdating())
            buttons |= pbYesToAll | pbNoToAll;
        const TPromptAnswer a =
            Confirm(QObject::tr("Die Datei %1 wurde verändert. Jetzt speichern?").arg(page->GetCaption()), buttons);
        // Cancel, or no answer at all, keeps the page open. No and NoToAll close it without
        // saving.
        if (a == TPromptAnswer::Cancel || a == TPromptAnswer::None)
            return false;
        // A save that fails or is cancelled aborts the close.
        if ((a == TPromptAnswer::Yes || a == TPromptAnswer::YesToAll) && !SaveFilePage(page))
            return false;
    }
    if (IIDEServices* s = IDEServices(); s && s->GetParserServices())
        s->GetParserServices()->Reset();
    page->DoCloseFile();
    return true;
}
