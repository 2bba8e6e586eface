/*
 * Compares two revisions of the file in the attached editor frame. The right list holds the live
 * buffer, and both lists hold the saved file and its numbered backups. A selection change runs
 * Compare, which copies the buffer on the GUI thread and merges the two texts on a single worker
 * thread. The result comes back through a queued call to ShowResult, and MarkLines then tags
 * changed lines in slices. A generation counter, raised by each comparison, attach and teardown,
 * lets stale worker runs and queued calls drop out, and m_busy keeps list refills from starting
 * comparisons. Revert replaces only the differing middle of the buffer with the left revision, as
 * one undo step.
 */
#include "Editor/FrmeEditorHistory.h"
#include "Editor/Core/HistoryRevisions.h"
#include "Core/IDEServices.h"
#include "Core/Prompt.h"
#include "Core/TextFiles.h"
#include "Editor/EditorControl.h"
#include "Editor/EditorUtils.h"
#include "Editor/FrmeEditor.h"
#include "Utils/Exceptions.h"
#include "Utils/Utils.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Loads icons from the history resource, which the constructor registers with Q_INIT_RESOURCE.
QIcon HistoryIcon(const char* name)
{
    return QIcon(QStringLiteral(":/history/%1.svg").arg(QLatin1String(name)));
}

// Indexed by a row's kind value in AddRow.
const char* const KindIcons[] = {"buffer", "file", "backup"};

// The common start and end of two texts, in whole lines: what a revert
// leaves untouched, so that marks there stay.
void CommonLines(QByteArrayView a, QByteArrayView b, qsizetype* prefix, qsizetype* suffix)
{
    // Example: with a = "x\ny\nz\n" and b = "x\nq\nz\n", the prefix scan stops at index 2 ('y'
    // against 'q'), which already follows a line break, so prefix is 2. The suffix scan matches 3
    // bytes and then backs off to 2, so the kept end "z\n" starts after a break. Revert then
    // replaces only "y\n" with "q\n".
    const qsizetype n = qMin(a.size(), b.size());
    qsizetype p = 0;
    while (p < n && a[p] == b[p])
        ++p;
    // Identical texts keep their full length. Otherwise the prefix is cut back to the start of the
    // line where the texts first differ.
    if (p < a.size() || p < b.size())
        while (p > 0 && a[p - 1] != '\n' && a[p - 1] != '\r')
            --p;
    qsizetype s = 0;
    // The bound n - p keeps the prefix and suffix from overlapping in the shorter text.
    while (s < n - p && a[a.size() - 1 - s] == b[b.size() - 1 - s])
        ++s;
    // The kept end starts after a line break, and a CR LF stays whole.
    while (s > 0 && a[a.size() - s - 1] != '\n' && a[a.size() - s - 1] != '\r')
        --s;
    if (s > 0 && a[a.size() - s - 1] == '\r' && a[a.size() - s] == '\n')
        --s;
    *prefix = p;
    *suffix = s;
}

} // namespace

// What a worker run hands back: either the merged text with its line marks, or a non-empty Error
// together with the caption of the revision that failed.
struct TFrameEditorHistory::TResult {
    TMergedRevisions Merged;
    QString FailedCaption; // the revision that could not be read ...
    QString Error;         // ... and why
};

TFrameEditorHistory::TFrameEditorHistory(QWidget* parent) : QWidget(parent)
{
    Q_INIT_RESOURCE(history);
    setObjectName(QStringLiteral("FrameEditorHistory"));
    // A single thread means that at most one merge runs at a time.
    m_worker.setMaxThreadCount(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_actRefresh = new QAction(HistoryIcon("refresh"), tr("&Aktualisieren"), this);
    m_actRefresh->setObjectName(QStringLiteral("ActionRefresh"));
    m_actRefresh->setToolTip(tr("Aktualisieren"));
    m_actPrevDiff = new QAction(HistoryIcon("prevdiff"), tr("&Vorheriger Unterschied"), this);
    m_actPrevDiff->setObjectName(QStringLiteral("ActionPrevDiff"));
    m_actNextDiff = new QAction(HistoryIcon("nextdiff"), tr("&Nächster Unterschied"), this);
    m_actNextDiff->setObjectName(QStringLiteral("ActionNextDiff"));
    m_actRevert = new QAction(HistoryIcon("revert"), tr("Auf &Revision zurücksetzen"), this);
    m_actRevert->setObjectName(QStringLiteral("ActionRevert"));
    m_actRevert->setToolTip(tr("Auf die ausgewählte Revision zurücksetzen"));
    connect(m_actRefresh, &QAction::triggered, this, [this] { Guarded([this] { Refresh(); }); });
    connect(m_actPrevDiff, &QAction::triggered, this, [this] { GotoDifference(-1); });
    connect(m_actNextDiff, &QAction::triggered, this, [this] { GotoDifference(1); });
    connect(m_actRevert, &QAction::triggered, this, [this] { Guarded([this] { Revert(); }); });

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBarHistory"));
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->addAction(m_actRefresh);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_actPrevDiff);
    m_toolBar->addAction(m_actNextDiff);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_actRevert);
    layout->addWidget(m_toolBar);

    auto* split = new QSplitter(Qt::Vertical, this);
    auto* lists = new QSplitter(Qt::Horizontal, split);
    // Both lists share this setup. Column 0 holds the kind icon and, as item data, the path and
    // kind that RevisionOf reads.
    auto makeList = [lists](const char* name) {
        auto* list = new QTreeWidget(lists);
        list->setObjectName(QLatin1String(name));
        list->setColumnCount(3);
        list->setHeaderLabels({QString(), tr("Revision"), tr("Datum")});
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setAllColumnsShowFocus(true);
        list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        list->header()->setStretchLastSection(true);
        return list;
    };
    m_listLeft = makeList("ListLeft");
    m_listRight = makeList("ListRight");
    connect(m_listLeft, &QTreeWidget::itemSelectionChanged, this, &TFrameEditorHistory::SelectionChanged);
    connect(m_listRight, &QTreeWidget::itemSelectionChanged, this, &TFrameEditorHistory::SelectionChanged);
    connect(m_listLeft, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // The revision's whole text, without differences.
        Select(m_listRight, RevisionOf(item));
    });

    auto* lower = new QWidget(split);
    auto* ll = new QVBoxLayout(lower);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(0);
    m_message = new QLabel(lower);
    m_message->setObjectName(QStringLiteral("LabelMessage"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setMargin(6);
    m_message->setStyleSheet(QStringLiteral("QLabel { background: #fff4d6; color: #6a3d00; }"));
    m_message->hide();
    ll->addWidget(m_message);
    m_display = new TEditorControl(lower);
    m_display->setObjectName(QStringLiteral("EditorHistory"));
    m_display->setReadOnly(true);
    // The text is replaced wholesale on every comparison, and no undo history is kept for it.
    m_display->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0L);
    // Nobody listens to marker changes here, and there may be many.
    m_display->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK,
                             long(QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT
                                  | QsciScintillaBase::SC_MOD_BEFOREDELETE));
    m_display->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Line numbers, and the images of added and removed lines beside them.
    m_display->setMarginType(1, QsciScintilla::SymbolMargin);
    m_display->setMarginWidth(1, 14);
    // Margin 1 shows only the two image markers, and margin 0 (the line numbers) shows none. The
    // two background markers appear in no margin and tint the whole line.
    m_display->setMarginMarkerMask(1, (1 << AddedImageMarker) | (1 << RemovedImageMarker));
    m_display->setMarginMarkerMask(0, 0);
    m_display->markerDefine(HistoryIcon("added").pixmap(12, 12).toImage(), AddedImageMarker);
    m_display->markerDefine(HistoryIcon("removed").pixmap(12, 12).toImage(), RemovedImageMarker);
    m_display->markerDefine(QsciScintilla::Background, AddedLineMarker);
    m_display->markerDefine(QsciScintilla::Background, RemovedLineMarker);
    m_display->setMarkerBackgroundColor(QColor(204, 255, 204), AddedLineMarker);
    m_display->setMarkerBackgroundColor(QColor(199, 199, 255), RemovedLineMarker);
    connect(m_display, &QsciScintilla::linesChanged, this, [this] {
        // Sizes the number margin for one digit more than the line count needs, at least 30
        // pixels; for example, 1234 lines are measured as "99999".
        const QString digits(QString::number(m_display->lines()).size() + 1, QLatin1Char('9'));
        m_display->setMarginWidth(0, qMax(30, m_display->fontMetrics().horizontalAdvance(digits)));
    });
    ll->addWidget(m_display, 1);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({130, 400});
    layout->addWidget(split, 1);
    UpdateActions();
}

TFrameEditorHistory::~TFrameEditorHistory()
{
    // The lists and the display go after this body; what they signal then
    // must not reach the page.
    m_listLeft->disconnect(this);
    m_listRight->disconnect(this);
    m_display->disconnect(this);
    // A worker run that has not started yet returns at once, and ShowResult ignores whatever a
    // running one posts.
    ++m_generation;
    // Pending runs are removed, then the destructor waits for a running one, which still reads
    // members of this page.
    m_worker.clear();
    m_worker.waitForDone();
}

// ---------------------------------------------------------------- attach

void TFrameEditorHistory::Attach(TFrameEditor* frame)
{
    // Every attach starts over with a new generation and an empty display. For a null frame the
    // lists are emptied under m_busy, so their selection signals start no comparison.
    m_frame = frame;
    m_fileName.clear();
    ++m_generation;
    m_comparing = false;
    ClearDisplay();
    m_message->hide();
    if (!frame) {
        ++m_busy;
        m_listLeft->clear();
        m_listRight->clear();
        --m_busy;
        UpdateActions();
        return;
    }
    const QString name = frame->GetFileName();
    // Only an absolute name refers to a file on disk. An unsaved buffer leaves m_fileName empty,
    // so only the Buffer row appears and Compare shows the not-yet-saved message.
    if (IsAbsolutePath(name))
        m_fileName = ToForwardSlashes(QFileInfo(name).absoluteFilePath());
    ApplyDisplaySettings();
    FillLists();
    Compare();
}

void TFrameEditorHistory::FileChanged()
{
    if (!m_frame)
        return;
    const QString name = m_frame->GetFileName();
    const QString full = IsAbsolutePath(name) ? ToForwardSlashes(QFileInfo(name).absoluteFilePath()) : QString();
    if (full != m_fileName) {
        // Saved under another name: a different history.
        Attach(m_frame);
        return;
    }
    // For the same file, the chosen rows are kept where they still exist and the comparison runs
    // again.
    ApplyDisplaySettings();
    Refresh();
}

void TFrameEditorHistory::ApplyDisplaySettings()
{
    ApplyHighlighter(m_display, m_fileName);
    ApplyEditorOptions(m_display);
    // The caret line's colour would hide that of a changed line.
    m_display->setCaretLineVisible(false);
}

// ----------------------------------------------------------------- lists

QTreeWidgetItem* TFrameEditorHistory::AddRow(QTreeWidget* list, int kind, const QString& caption,
                                              const QDateTime& time, const QString& path)
{
    // Caption, path and kind together identify a revision across refills, because the items
    // themselves are recreated.
    auto* item = new QTreeWidgetItem(list);
    item->setIcon(0, HistoryIcon(KindIcons[kind]));
    item->setText(1, caption);
    item->setText(2, QLocale::system().toString(time, QLocale::ShortFormat));
    item->setToolTip(2, QLocale::system().toString(time, QLocale::LongFormat));
    // The buffer row has no path and so no path tool tip.
    if (!path.isEmpty())
        item->setToolTip(1, QDir::toNativeSeparators(path));
    item->setData(0, PathRole, path);
    item->setData(0, KindRole, kind);
    return item;
}

void TFrameEditorHistory::FillLists()
{
    // m_busy holds off Compare while clearing and refilling emit selection signals; FillLists
    // itself starts no comparison.
    ++m_busy;
    m_listLeft->clear();
    m_listRight->clear();
    if (m_frame) {
        // Newest first: buffer, file, then the backups by number, which
        // tells apart saves within the same second where dates cannot.
        const QDateTime now = QDateTime::currentDateTime();
        // The buffer appears only in the right list, so the left list, which Revert uses, holds
        // only saved revisions.
        AddRow(m_listRight, rkBuffer, tr("Puffer"), now, QString());
        if (!m_fileName.isEmpty()) {
            const QDateTime fileTime = FileAge(m_fileName);
            for (QTreeWidget* list : {m_listLeft, m_listRight})
                AddRow(list, rkFile, tr("Datei"), fileTime.isValid() ? fileTime : now, m_fileName);
            QList<THistoryBackup> backups;
            if (IIDEServices* services = IDEServices())
                backups = ListHistoryBackups(services, m_fileName);
            for (auto it = backups.crbegin(); it != backups.crend(); ++it) {
                const QDateTime time = FileAge(it->FileName);
                // The caption is the backup number between tildes, such as ~3~.
                const QString caption = QStringLiteral("~%1~").arg(it->Number);
                for (QTreeWidget* list : {m_listLeft, m_listRight})
                    AddRow(list, rkBackup, caption, time.isValid() ? time : now, it->FileName);
            }
        }
        // Both lists start on their first row: the right one on the buffer, the left one on the
        // saved file.
        for (QTreeWidget* list : {m_listLeft, m_listRight})
            if (list->topLevelItemCount() > 0)
                list->setCurrentItem(list->topLevelItem(0));
    }
    --m_busy;
    UpdateActions();
}

TFrameEditorHistory::TRevision TFrameEditorHistory::RevisionOf(const QTreeWidgetItem* item)
{
    TRevision r;
    r.Kind = item->data(0, KindRole).toInt();
    r.Path = item->data(0, PathRole).toString();
    r.Caption = item->text(1);
    return r;
}

bool TFrameEditorHistory::Select(QTreeWidget* list, const TRevision& revision)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (RevisionOf(item) == revision) {
            list->setCurrentItem(item);
            list->scrollToItem(item);
            return true;
        }
    }
    return false;
}

// Remembers the chosen revisions by value, because the refill deletes the items, then restores
// them under m_busy so that only the final Compare runs.
void TFrameEditorHistory::Refresh()
{
    // A call during a refill or restore is ignored.
    if (m_busy)
        return;
    QTreeWidgetItem* left = m_listLeft->currentItem();
    QTreeWidgetItem* right = m_listRight->currentItem();
    const bool hadLeft = left != nullptr, hadRight = right != nullptr;
    const TRevision l = left ? RevisionOf(left) : TRevision(), r = right ? RevisionOf(right) : TRevision();
    FillLists();
    ++m_busy;
    // A revision that is gone leaves the first row chosen.
    if (hadLeft)
        Select(m_listLeft, l);
    if (hadRight)
        Select(m_listRight, r);
    --m_busy;
    Compare();
}

// The actions follow every selection change, but no comparison starts while m_busy is set.
void TFrameEditorHistory::SelectionChanged()
{
    UpdateActions();
    if (!m_busy)
        Compare();
}

void TFrameEditorHistory::UpdateActions()
{
    // Revert needs a frame and a left row; stepping needs a shown comparison with at least one
    // changed line.
    m_actRevert->setEnabled(m_frame && m_listLeft->currentItem());
    m_actRefresh->setEnabled(m_frame != nullptr);
    m_actPrevDiff->setEnabled(m_hasDifferences);
    m_actNextDiff->setEnabled(m_hasDifferences);
}

// -------------------------------------------------------------- comparing

QByteArray TFrameEditorHistory::BufferText() const
{
    // The editor holds UTF-8: its bytes are the buffer's revision.
    TEditorControl* ed = m_frame->Editor();
    const long length = ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const char* p = reinterpret_cast<const char*>(ed->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    // The character pointer stays valid only until the editor changes, so its bytes are copied at
    // once on the GUI thread.
    return QByteArray(p, length);
}

void TFrameEditorHistory::Compare()
{
    if (m_busy || !m_frame)
        return;
    QTreeWidgetItem* leftItem = m_listLeft->currentItem();
    QTreeWidgetItem* rightItem = m_listRight->currentItem();
    // The generation is raised before any early return, so results still coming from an earlier
    // selection are dropped.
    const quint64 generation = ++m_generation;
    if (!leftItem || !rightItem) {
        ClearDisplay();
        if (m_fileName.isEmpty())
            ShowMessage(tr("Die Datei wurde noch nicht gespeichert: Es gibt keine früheren Revisionen."));
        else
            m_message->hide();
        ComparisonDone();
        return;
    }
    const TRevision left = RevisionOf(leftItem), right = RevisionOf(rightItem);
    QByteArray buffer;
    // The buffer is copied only when one side needs it, and the worker never touches the editor.
    if (left.Kind == rkBuffer || right.Kind == rkBuffer)
        buffer = BufferText();
    m_comparing = true;
    m_worker.start([this, generation, left, right, buffer] {
        // A run queued behind a newer comparison skips the work.
        if (generation != m_generation)
            return;
        TResult result;
        // Tracks which side is being read, so that an error names the right revision.
        const TRevision* reading = &left;
        try {
            // A file not saved yet has no text; a backup that is gone is
            // worth a word.
            const auto text = [&buffer](const TRevision& r) {
                if (r.Kind == rkBuffer)
                    return buffer;
                if (r.Kind == rkFile && !QFileInfo::exists(r.Path))
                    return QByteArray();
                return ReadRevisionText(r.Path);
            };
            const QByteArray a = text(left);
            // The same revision on both sides, as after a double click in the left list, goes
            // through SingleRevision instead of a merge.
            if (left == right) {
                result.Merged = SingleRevision(a);
            } else {
                reading = &right;
                result.Merged = MergeRevisions(a, text(right));
            }
        } catch (const EVeltoraError& e) {
            result.FailedCaption = reading->Caption;
            result.Error = e.Message();
        } catch (const std::bad_alloc&) {
            result.FailedCaption = reading->Caption;
            result.Error = QStringLiteral("Zu wenig Arbeitsspeicher");
        }
        // The result returns to the GUI thread through a queued call on this object.
        QMetaObject::invokeMethod(
            this, [this, generation, result = std::move(result)] { ShowResult(generation, result); },
            Qt::QueuedConnection);
    });
}

void TFrameEditorHistory::ShowResult(quint64 generation, const TResult& result)
{
    if (generation != m_generation)
        return;
    if (!result.Error.isEmpty()) {
        ClearDisplay();
        ShowMessage(tr("Die Revision %1 kann nicht angezeigt werden. %2").arg(result.FailedCaption, result.Error));
    } else {
        m_message->hide();
        ShowText(result.Merged);
        // A false return means marking continues in later event loop passes, and
        // MarkLinesUntilDone then calls ComparisonDone.
        if (!MarkLines(generation))
            return;
    }
    ComparisonDone();
}

void TFrameEditorHistory::ShowText(const TMergedRevisions& merged)
{
    TEditorControl* d = m_display;
    // The display stays read-only between comparisons and is opened only for the replace.
    d->setReadOnly(false);
    d->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    // The explicit length means the whole byte array is inserted.
    d->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, merged.Text.size(), merged.Text.constData());
    d->setReadOnly(true);
    d->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0L);
    m_marks = merged.Marks;
    // m_marks holds one entry per line of the merged text, and any entry other than hmSame enables
    // the step actions.
    m_hasDifferences = std::any_of(m_marks.begin(), m_marks.end(), [](signed char m) { return m != hmSame; });
    m_markedUpTo = 0;
    UpdateActions();
}

bool TFrameEditorHistory::MarkLines(quint64 generation)
{
    if (generation != m_generation)
        return true;
    // A slice at a time: marking every line of a long text at once would
    // hold up the user interface.
    constexpr std::size_t slice = 10000;
    // Each changed line gets two markers at once: the margin image and the line background.
    const long added = (1L << AddedImageMarker) | (1L << AddedLineMarker);
    const long removed = (1L << RemovedImageMarker) | (1L << RemovedLineMarker);
    std::size_t line = m_markedUpTo;
    // Only changed lines count toward the slice; unchanged ones are skipped without cost. Example:
    // 25000 changed lines take three passes of 10000, 10000 and 5000.
    for (std::size_t done = 0; line < m_marks.size() && done < slice; ++line) {
        if (m_marks[line] == hmSame)
            continue;
        ++done;
        // hmRight lines are marked as added, and every other mark that is not hmSame is marked as
        // removed.
        m_display->SendScintilla(QsciScintillaBase::SCI_MARKERADDSET, line,
                                 m_marks[line] == hmRight ? added : removed);
    }
    m_markedUpTo = line;
    if (line < m_marks.size()) {
        // The next slice runs from the event loop, so painting and input get through between
        // slices.
        QMetaObject::invokeMethod(
            this, [this, generation] { MarkLinesUntilDone(generation); }, Qt::QueuedConnection);
        return false;
    }
    return true;
}

void TFrameEditorHistory::MarkLinesUntilDone(quint64 generation)
{
    // A newer comparison in the meantime ends the chain here.
    if (generation == m_generation && MarkLines(generation))
        ComparisonDone();
}

void TFrameEditorHistory::ComparisonDone()
{
    m_comparing = false;
    // Emitted at every point where a comparison ends: no rows, a read error, or all lines marked.
    emit ComparisonShown();
}

void TFrameEditorHistory::ClearDisplay()
{
    m_display->setReadOnly(false);
    m_display->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    m_display->setReadOnly(true);
    // Emptying the marks also turns the step actions off through UpdateActions.
    m_marks.clear();
    m_hasDifferences = false;
    UpdateActions();
}

void TFrameEditorHistory::ShowMessage(const QString& text)
{
    m_message->setText(text);
    m_message->show();
}

// ------------------------------------------------------- steps and revert

void TFrameEditorHistory::GotoDifference(int direction)
{
    // A negative result means no changed line lies in that direction, and the caret stays where it
    // is.
    const int line = FindDifference(m_marks, m_display->CaretY(), direction);
    if (line < 0)
        return;
    m_display->setCursorPosition(line, 0);
    m_display->ensureLineVisible(line);
    // The caret shows where it went.
    m_display->setFocus();
}

void TFrameEditorHistory::Revert()
{
    QTreeWidgetItem* leftItem = m_listLeft->currentItem();
    if (!m_frame || !leftItem)
        return;
    const TRevision left = RevisionOf(leftItem);
    // Nothing changes unless the answer is yes.
    if (Confirm(tr("Sind Sie sicher, dass Sie den aktuellen Pufferinhalt durch die ausgewählte Revision ersetzen "
                   "wollen?"),
                pbYes | pbNo)
        != TPromptAnswer::Yes)
        return;
    // Read only now: the file may have gone since it was compared.
    QByteArray text;
    try {
        text = left.Kind == rkBuffer ? BufferText() : ReadRevisionText(left.Path);
    } catch (const EVeltoraError& e) {
        ShowErrorBox(QCoreApplication::applicationName(),
                     tr("Die Revision %1 kann nicht wiederhergestellt werden; der Puffer bleibt unverändert. %2")
                         .arg(left.Caption, e.Message()));
        return;
    }
    TEditorControl* ed = m_frame->Editor();
    const QByteArray now = BufferText();
    qsizetype prefix = 0, suffix = 0;
    // The target range in the buffer is [prefix, now.size() - suffix), and the replacement is the
    // same middle part of the revision.
    CommonLines(now, text, &prefix, &suffix);
    if (now != text) {
        // The caret is put back at the same line and column after the replace, instead of where
        // the replace leaves it.
        const int caretLine = ed->CaretY(), caretColumn = ed->CaretX();
        const QByteArray replacement = text.mid(prefix, text.size() - prefix - suffix);
        // Grouping the change as one undo action lets a single undo restore the buffer as it was.
        ed->beginUndoAction();
        ed->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, long(prefix), long(now.size() - suffix));
        ed->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, replacement.size(), replacement.constData());
        ed->endUndoAction();
        ed->SetCaretXY(caretColumn, caretLine);
    }
    QTreeWidgetItem* rightItem = m_listRight->currentItem();
    // A comparison that shows the buffer is now out of date and runs again; with a saved revision
    // on the right, nothing shown has changed.
    if (rightItem && RevisionOf(rightItem).Kind == rkBuffer)
        Compare();
}
