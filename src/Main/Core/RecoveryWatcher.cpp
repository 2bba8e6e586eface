/*
 * Watches a window's pages on a timer and keeps one recovery copy per modified page in a
 * TRecoveryStore, each under a key "pageN" that is never reused within the run. Check follows
 * every page's editor revision in a TEntry: a revision change stamps ChangedAt and, for the first
 * change of a burst, PendingSince, and the copy is written once the page has been quiet for
 * QuietMs or pending for MaxDelayMs. Saving, dropping or closing a page removes its copy, through
 * PageSettled or the next Check. OfferRecovery restores what earlier sessions left through the
 * page manager; Finish brings the copies up to date at close and ends the session only when none
 * remain. SetPageManager must be given a manager before Check finds any page, and Finish clears
 * it.
 */
#include "Main/Core/RecoveryWatcher.h"
#include "Core/EditorIntf.h"
#include "Core/PageIntf.h"
#include "Core/Prompt.h"
#include "Main/Core/Recovery.h"
#include "Utils/Exceptions.h"
#include "Utils/Utils.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

namespace {

// A page with nothing on disk and nothing typed has nothing to lose.
bool WorthKeeping(IFilePage* page, ITextEditor* editor)
{
    // Kept when the editor holds text or the page's file exists on disk, so emptying an existing
    // file still counts as an edit worth keeping.
    return !editor->IsEmpty() || QFileInfo(page->GetFileName()).isFile();
}

QString ShownName(const TRecoveryCopy& copy)
{
    // A page with a file is named by its path in native form; a page never saved by its caption.
    if (!copy.FileName.isEmpty())
        return QDir::toNativeSeparators(copy.FileName);
    return copy.Caption;
}

} // namespace

TRecoveryWatcher::TRecoveryWatcher(std::unique_ptr<TRecoveryStore> store, QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_timer(new QTimer(this))
{
    // All times in the entries are milliseconds of this clock since construction.
    m_clock.start();
    // Guarded shows a failure and returns false; the timer then never starts, and Check also
    // refuses work without a session.
    if (!Guarded([this] { m_store->BeginSession(); }))
        return;
    m_timer->setInterval(TickMs);
    connect(m_timer, &QTimer::timeout, this, &TRecoveryWatcher::Check);
    m_timer->start();
}

TRecoveryWatcher::~TRecoveryWatcher() = default;

void TRecoveryWatcher::SetPageManager(IPageManager* pages)
{
    m_pages = pages;
}

void TRecoveryWatcher::PageSettled(IFilePage* page)
{
    // A page Check has never seen has no copy to drop.
    const auto it = m_entries.find(page);
    if (it == m_entries.end())
        return;
    // DropCopy also clears PendingSince, so no write is scheduled for the settled edits.
    DropCopy(*it);
    // What is in the editor now is the starting point: only new edits count.
    if (it->Editor == page->CreatedEditor() && it->Editor)
        it->Seen = it->Editor->GetRevision();
}

void TRecoveryWatcher::Check()
{
    // m_busy makes any nested call while a look is running return at once; without a session there
    // is nowhere to write.
    if (m_busy || !m_store->InSession())
        return;
    m_busy = true;
    // One time for the whole look, so every page is measured against the same moment.
    const qint64 now = m_clock.elapsed();
    QSet<IFilePage*> present;
    // Without a page manager the loop is skipped and the sweep below drops every entry.
    const int count = m_pages ? m_pages->GetPageCount() : 0;
    for (int i = 0; i < count; ++i) {
        // Pages that are not file pages give null and are skipped.
        auto* page = dynamic_cast<IFilePage*>(m_pages->GetPage(i));
        // A page not shown yet holds its file's text: nothing to keep.
        ITextEditor* editor = page ? page->CreatedEditor() : nullptr;
        if (!editor)
            continue;
        // Pages seen in this look; entries of all other pages are dropped after the loop.
        present.insert(page);
        auto it = m_entries.find(page);
        // Another page in the place of a closed one.
        if (it != m_entries.end() && it->Editor != editor) {
            DropCopy(*it);
            m_entries.erase(it);
            it = m_entries.end();
        }
        if (it == m_entries.end()) {
            TEntry entry;
            entry.Editor = editor;
            // The counter only grows, so the first page is "page1" and a later page never writes
            // over an older key.
            entry.Key = QStringLiteral("page%1").arg(++m_nextKey);
            // The text present when a page is first seen is the baseline; a page already modified
            // then is still scheduled by the "no copy yet" rule below.
            entry.Seen = editor->GetRevision();
            entry.ChangedAt = now;
            it = m_entries.insert(page, entry);
        }
        TEntry& e = *it;
        const quint64 revision = editor->GetRevision();
        // A page that is not modified, saved or undone to its saved text, needs no copy; its
        // revision becomes the new baseline.
        if (!page->GetModified()) {
            DropCopy(e);
            e.Seen = revision;
            continue;
        }
        // Every revision change restarts the quiet period, while PendingSince is set only by the
        // first change since the last write.
        if (revision != e.Seen) {
            e.Seen = revision;
            e.ChangedAt = now;
            if (e.PendingSince < 0)
                e.PendingSince = now;
        }
        // The copy on disk matches the current revision: nothing to write.
        if (e.HasCopy && e.Written == revision)
            continue;
        // Modified without a copy yet (a new or restored page).
        if (e.PendingSince < 0)
            e.PendingSince = now;
        // Steady typing every 500 ms from t=0 keeps moving ChangedAt, so the quiet rule never
        // fires, but PendingSince=0 forces a write at 30 s; if typing stops at 40 s, the quiet
        // rule writes again at 42 s.
        if (now - e.ChangedAt >= QuietMs || now - e.PendingSince >= MaxDelayMs)
            WriteCopy(page, e);
    }
    // Entries whose page was not seen in this look, because it closed or lost its editor, are
    // dropped together with their copies.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        DropCopy(*it);
        it = m_entries.erase(it);
    }
    m_busy = false;
}

void TRecoveryWatcher::WriteCopy(IFilePage* page, TEntry& entry)
{
    ITextEditor* editor = entry.Editor;
    // Read before writing, so Written names exactly the revision the copy holds.
    const quint64 revision = editor->GetRevision();
    // Nothing worth keeping: any old copy goes and nothing is pending; the next revision change
    // schedules a write again.
    if (!WorthKeeping(page, editor)) {
        DropCopy(entry);
        entry.PendingSince = -1;
        return;
    }
    TRecoveryCopy copy;
    copy.FileName = page->GetFileName();
    copy.Caption = page->GetCaption();
    // UTC time, which TakeOrphans sorts by and OfferRecovery shows in local time.
    copy.Time = QDateTime::currentDateTimeUtc();
    copy.Lines = editor->GetLines();
    try {
        // The entry is updated only after Write returned; a throw leaves it as it was apart from
        // the catch below.
        m_store->Write(entry.Key, copy);
        entry.Written = revision;
        entry.HasCopy = true;
        entry.PendingSince = -1;
        m_writeFailed = false;
    } catch (...) {
        // Tried again after the next pause; the user hears of it once, not every time.
        entry.ChangedAt = m_clock.elapsed();
        // std::exchange returns the previous flag: only the first failure in a row is shown, and a
        // successful write resets the flag.
        if (!std::exchange(m_writeFailed, true))
            ShowCurrentException();
    }
}

void TRecoveryWatcher::DropCopy(TEntry& entry)
{
    // The store is asked as well, so a file under this key goes even when the entry does not count
    // it as written.
    if (entry.HasCopy || m_store->Exists(entry.Key))
        m_store->Remove(entry.Key);
    entry.HasCopy = false;
    entry.PendingSince = -1;
}

void TRecoveryWatcher::OfferRecovery()
{
    QStringList problems;
    // Problems from all sessions are gathered and shown in one box before the question.
    const QList<TRecoveryCopy> copies = m_store->TakeOrphans(&problems);
    if (!problems.isEmpty())
        ShowErrorBox(QCoreApplication::applicationName(), problems.join(QLatin1Char('\n')));
    // Nothing to offer, or no page manager to restore into: the sessions are given back untouched
    // and offered at the next start.
    if (copies.isEmpty() || !m_pages) {
        m_store->ReleaseOrphans();
        return;
    }
    QStringList list;
    // One line per copy: its shown name and its time in local time.
    for (const TRecoveryCopy& copy : copies)
        list << QStringLiteral("%1 (%2)").arg(ShownName(copy),
                                              copy.Time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    // %n takes the number of copies for the plural form.
    const QString text = tr("Veltora wurde nicht ordnungsgemäß beendet. Ungespeicherte Änderungen an %n Datei(en) "
                            "wiederherstellen?",
                            nullptr, int(copies.size()))
                         + QStringLiteral("\n\n") + list.join(QLatin1Char('\n'));
    // Yes restores, No discards after a second question, Cancel leaves every copy for the next
    // start.
    const TPromptAnswer answer = Prompt().Ask(TPromptKind::Confirmation, QCoreApplication::applicationName(), text,
                                              pbYes | pbNo | pbCancel);
    if (answer == TPromptAnswer::Yes) {
        QList<TRecoveryCopy> restored;
        QSet<QString> opened;
        QStringList failed;
        // Newest first: when two copies name one file, the newer goes into
        // its page and the older into a page of its own.
        for (auto it = copies.crbegin(); it != copies.crend(); ++it) {
            // Copies come oldest first, so iterating from the end reaches the newest copy of a
            // file first; opened is keyed by the forward-slash path.
            const TRecoveryCopy& copy = *it;
            try {
                IntfRef<IFilePage> page;
                // A name with a folder means a file on disk; a bare name or an empty one means a
                // page that was never saved.
                const bool onDisk = !ExtractFileDir(copy.FileName).isEmpty();
                const QString key = ToForwardSlashes(copy.FileName);
                // The first copy of a path goes into that file's page; a later copy of the same
                // path gets a new page.
                if (onDisk && !opened.contains(key)) {
                    page = m_pages->OpenFile(copy.FileName);
                    opened.insert(key);
                } else {
                    const QString name = ExtractFileName(copy.FileName);
                    // The new page takes the bare name if there is one, else the copy's caption.
                    page = m_pages->NewFile(name.isEmpty() ? copy.Caption : name);
                }
                VASSERT(page && page->GetEditor());
                page->GetEditor()->SetLines(copy.Lines);
                // Only restored copies are removed; a failed one stays in its session, which
                // ReleaseOrphans gives back below.
                restored << copy;
            } catch (const EVeltoraError& e) {
                failed << ShownName(copy) + QStringLiteral(": ") + e.Message();
            }
        }
        // A session left without copies loses its folder and lock here.
        m_store->RemoveCopies(restored);
        if (!failed.isEmpty())
            ShowErrorBox(QCoreApplication::applicationName(),
                         tr("Diese Änderungen konnten nicht wiederhergestellt werden; ihre Kopien bleiben für den "
                            "nächsten Start erhalten:")
                             + QLatin1Char('\n') + failed.join(QLatin1Char('\n')));
        // The restored pages get copies of this session at the next look.
        Check();
    } else if (answer == TPromptAnswer::No) {
        // Declining the second question leaves every copy as Cancel would.
        if (Confirm(tr("Die wiederhergestellten Änderungen werden endgültig verworfen. Fortfahren?"), pbYes | pbNo)
            == TPromptAnswer::Yes)
            m_store->RemoveCopies(copies);
    }
    // Every session still taken is given back, whatever the answer was.
    m_store->ReleaseOrphans();
}

void TRecoveryWatcher::Finish()
{
    // Stopped first, so no tick runs during or after the final writes.
    m_timer->stop();
    // Without a session nothing can be written or ended.
    if (!m_store->InSession())
        return;
    bool keep = false;
    const int count = m_pages ? m_pages->GetPageCount() : 0;
    for (int i = 0; i < count; ++i) {
        auto* page = dynamic_cast<IFilePage*>(m_pages->GetPage(i));
        // A page not shown yet holds its file's text: nothing to keep.
        ITextEditor* editor = page ? page->CreatedEditor() : nullptr;
        // Same skips as Check, plus unmodified pages and pages with nothing worth keeping.
        if (!editor || !page->GetModified() || !WorthKeeping(page, editor))
            continue;
        auto it = m_entries.find(page);
        // A page never seen, or one whose editor changed, gets a fresh entry with a new key.
        if (it == m_entries.end() || it->Editor != editor) {
            TEntry entry;
            entry.Editor = editor;
            entry.Key = QStringLiteral("page%1").arg(++m_nextKey);
            it = m_entries.insert(page, entry);
        }
        // Written at once, ignoring the quiet and delay rules, unless the copy on disk already
        // matches the revision.
        if (!it->HasCopy || it->Written != editor->GetRevision())
            WriteCopy(page, *it);
        // A write that failed leaves HasCopy false, so that page does not keep the session.
        keep = keep || it->HasCopy;
    }
    // With no copy kept the session folder and lock go; otherwise the store's destructor leaves
    // the session and its copies for the next start.
    if (!keep)
        m_store->EndSession();
    // The entries and the manager are forgotten, so the pages can go without the watcher pointing
    // at them.
    m_entries.clear();
    m_pages = nullptr;
}
