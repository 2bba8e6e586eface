#pragma once
// Keeps the recovery copies of a window's modified pages: a copy is written
// once typing pauses for a moment, and at least every half minute while it
// goes on; it goes when the page is saved, its changes are dropped or the
// page closes. At start-up it offers what an earlier run left behind.

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <memory>

class IFilePage;
class IPageManager;
class ITextEditor;
class QTimer;
class TRecoveryStore;

class TRecoveryWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int QuietMs = 2000;
    static constexpr int MaxDelayMs = 30000;
    static constexpr int TickMs = 500;

    // Takes the store; its session begins here (a failure is shown, and the
    // pages are then not watched).
    TRecoveryWatcher(std::unique_ptr<TRecoveryStore> store, QObject* parent = nullptr);
    ~TRecoveryWatcher() override;

    void SetPageManager(IPageManager* pages);
    TRecoveryStore& Store() const { return *m_store; }

    // The page's edits were saved or dropped: its copy goes at once.
    void PageSettled(IFilePage* page);
    // One look at the pages (the timer's work).
    void Check();

    // Asks whether to restore what ended sessions left, and does as told.
    void OfferRecovery();

    // The window closes: the session ends cleanly unless a page still holds
    // unsaved edits, whose copies are then brought up to date and kept.
    void Finish();

private:
    struct TEntry {
        ITextEditor* Editor = nullptr;
        QString Key;
        quint64 Seen = 0;
        quint64 Written = 0;
        qint64 ChangedAt = 0;
        qint64 PendingSince = -1;
        bool HasCopy = false;
    };
    void WriteCopy(IFilePage* page, TEntry& entry);
    void DropCopy(TEntry& entry);

    std::unique_ptr<TRecoveryStore> m_store;
    IPageManager* m_pages = nullptr;
    QTimer* m_timer;
    QElapsedTimer m_clock;
    QHash<IFilePage*, TEntry> m_entries;
    int m_nextKey = 0;
    bool m_busy = false;
    bool m_writeFailed = false;
};
