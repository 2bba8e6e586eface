#pragma once
// The "Historie" page of an editor frame: the revisions of the frame's file
// (its buffer, the file on disk and the numbered backups) in two lists, the
// two chosen ones merged into one coloured text, stepping from difference
// to difference, and putting an older revision back into the editor.
//
// Comparing long files takes longer than a user interface may stall, so
// revisions are read and compared on a worker thread; a newer comparison
// supersedes one still running.

#include <QByteArray>
#include <QString>
#include <QThreadPool>
#include <QWidget>
#include <atomic>
#include <vector>

class QAction;
class QLabel;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TEditorControl;
class TFrameEditor;
struct TMergedRevisions;

class TFrameEditorHistory : public QWidget {
    Q_OBJECT
public:
    // The kinds of revision, also the image of their rows.
    enum TRevisionKind { rkBuffer = 0, rkFile = 1, rkBackup = 2 };
    // The roles of a row's data: the revision's path ("" for the buffer)
    // and its kind.
    static constexpr int PathRole = Qt::UserRole;
    static constexpr int KindRole = Qt::UserRole + 1;
    // The gutter's images of added and removed lines, and the markers
    // that colour the lines.
    static constexpr int AddedImageMarker = 10;
    static constexpr int RemovedImageMarker = 11;
    static constexpr int AddedLineMarker = 12;
    static constexpr int RemovedLineMarker = 13;

    explicit TFrameEditorHistory(QWidget* parent = nullptr);
    ~TFrameEditorHistory() override;

    // Shows the history of frame's file; nullptr empties the page.
    void Attach(TFrameEditor* frame);
    TFrameEditor* Frame() const { return m_frame; }
    QString FileName() const { return m_fileName; }

    // The frame's file was saved, loaded or renamed, or the editor options
    // changed: follow it.
    void FileChanged();
    // Refills the lists, keeps the chosen revisions and compares them again.
    void Refresh();
    // Compares the revisions chosen in the two lists.
    void Compare();
    // Puts the caret on the first line of the next (1) or previous (-1)
    // difference.
    void GotoDifference(int direction);
    // Replaces the editor's text by the left revision, after asking.
    void Revert();

    QAction* ActionRefresh() const { return m_actRefresh; }
    QAction* ActionPrevDiff() const { return m_actPrevDiff; }
    QAction* ActionNextDiff() const { return m_actNextDiff; }
    QAction* ActionRevert() const { return m_actRevert; }
    QTreeWidget* ListLeft() const { return m_listLeft; }
    QTreeWidget* ListRight() const { return m_listRight; }
    TEditorControl* Display() const { return m_display; }
    QLabel* Message() const { return m_message; }
    // One mark per line of the display (see THistoryMark).
    const std::vector<signed char>& Marks() const { return m_marks; }
    // A comparison is under way on the worker thread.
    bool IsComparing() const { return m_comparing; }
    // Waits until the worker thread has handed over what it computed (its
    // results then wait in the event queue). The window itself never waits.
    bool WaitForWorker(int milliseconds) { return m_worker.waitForDone(milliseconds); }

signals:
    // The display (or the message) shows the chosen revisions.
    void ComparisonShown();

private:
    struct TRevision {
        int Kind = rkFile;
        QString Path;
        QString Caption;
        bool operator==(const TRevision& o) const { return Kind == o.Kind && Path == o.Path; }
    };
    struct TResult;

    void ApplyDisplaySettings();
    void FillLists();
    QTreeWidgetItem* AddRow(QTreeWidget* list, int kind, const QString& caption, const QDateTime& time,
                            const QString& path);
    static TRevision RevisionOf(const QTreeWidgetItem* item);
    static bool Select(QTreeWidget* list, const TRevision& revision);
    void SelectionChanged();
    void ShowResult(quint64 generation, const TResult& result);
    void ShowText(const TMergedRevisions& merged);
    // Marks the next slice of lines; false when more are left (they follow
    // from the event loop).
    bool MarkLines(quint64 generation);
    void MarkLinesUntilDone(quint64 generation);
    void ComparisonDone();
    void ClearDisplay();
    void ShowMessage(const QString& text);
    QByteArray BufferText() const;
    void UpdateActions();

    TFrameEditor* m_frame = nullptr;
    QString m_fileName;
    std::vector<signed char> m_marks;
    std::size_t m_markedUpTo = 0; // lines before it have their markers
    int m_busy = 0;
    bool m_comparing = false;
    bool m_hasDifferences = false;
    std::atomic<quint64> m_generation{0};

    QToolBar* m_toolBar = nullptr;
    QAction* m_actRefresh = nullptr;
    QAction* m_actPrevDiff = nullptr;
    QAction* m_actNextDiff = nullptr;
    QAction* m_actRevert = nullptr;
    QTreeWidget* m_listLeft = nullptr;
    QTreeWidget* m_listRight = nullptr;
    QLabel* m_message = nullptr;
    TEditorControl* m_display = nullptr;
    // Last member: its destruction waits for the worker, which still
    // refers to the members above.
    QThreadPool m_worker;
};
