#pragma once
// The panel of a file page: the editor control with the program's editing
// rules, the status bar with the "Code"/"Historie" tab set, the history
// page, the context menu and the background syntax check timer.

#include "Core/EditorIntf.h"

#include <QStringList>
#include <functional>
#include <QWidget>

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QStackedWidget;
class QTabBar;
class QTimer;
class TEditorControl;
class TFrameEditorHistory;
class TFrameFileChanged;
class IPageManager;

class TFrameEditor : public QWidget, public ITextEditor, public ITextSearchClient {
    Q_OBJECT
public:
    explicit TFrameEditor(QWidget* parent = nullptr);
    ~TFrameEditor() override;
    // Called for each new frame (completion attaches itself there).
    static std::function<void(TFrameEditor* frame)>& Created();

    int AddRef() override { return -1; }
    int Unref() override { return -1; }

    TEditorControl* Editor() const { return m_editor; }
    IFilePage* Page() const { return m_page; }
    void SetPage(IFilePage* page) { m_page = page; }

    // ITextEditor
    void SetLines(const QStringList& lines) override;
    QStringList GetLines() override;
    int GetLineCount() override;
    quint64 GetRevision() override;
    QString GetLine(int index) override;
    bool IsEmpty() override;
    int GetCaretX() override;
    int GetCaretY() override;
    bool CanCut() override;
    bool CanCopy() override;
    bool CanPaste() override;
    bool CanUndo() override;
    bool CanRedo() override;
    bool CanSelectAll() override;
    void Cut() override;
    void Copy() override;
    void Paste() override;
    void Undo() override;
    void Redo() override;
    void SelectAll() override;
    QString GetFileName() override;
    bool IsFocused() override;
    bool FocusEditor() override { return FocusEditor(false); }
    void ShowSearch() override;
    QPoint SearchAgain() override;
    QPoint Search(const QString& text, QPoint start, unsigned options) override;
    void ClearSearchHit() override;
    void Replace() override;
    void GotoLine() override;
    void SetCaretPoint(QPoint point) override;
    QString GetWordAtCaret() override;
    QString GetSelText() override;
    QString FileNameAtCursor() override;
    void OpenFileAtCursor() override;
    void ClearErrorMarks() override;
    void AddErrorMark(int line, int column, int length, const QString& text) override;
    void SetCaret(int column, int line) override;
    void ApplySettings() override;
    IntfRef<IFilePage> SwitchToSourceHeader() override;
    void SetErrorLine(int line) override;
    int ErrorMarkCount() override { return m_errorTexts.size(); }
    // Ctrl+Shift+F; the caret keeps its line and column.
    void ReindentText() override;
    // Ctrl+/ (then one line down).
    void ToggleLineComment() override;

    // ITextSearchClient
    TSearchResult SearchText(const QString& text, QPoint start, unsigned options) override;
    TSearchHit GetSearchHit() override { return m_searchHit; }
    void SetSearchHit(const TSearchHit& hit) override;
    bool FocusEditor(bool repaint) override;
    QWidget* GetParentControl() override { return this; }

    // The text of the error mark at a document position ("" for none).
    QString ErrorTextAt(long position) const;
    int ErrorLine() const { return m_errorLine; }

    // Refreshes the error marks and restarts the re-parse timer.
    void EditorChange();
    // Brace level at the caret: "{" minus "}" before it.
    int BraceLevel() const;

    // The partner of a source or header file ("" when none exists).
    static QString PartnerFile(const QString& fileName);
    // name found in directory, the current folder or the include folders;
    // else name unchanged.
    static QString FindFile(const QString& name, const QString& directory);

    QAction* ActionEditOpenFileAtCursor() const { return m_actOpenFileAtCursor; }
    QAction* ActionEditSwitchToSourceHeader() const { return m_actSwitch; }
    QTimer* TimerReParse() const { return m_timerReParse; }
    QTabBar* TabSetMode() const { return m_tabSetMode; }
    TFrameEditorHistory* History() const { return m_history; }
    QLabel* StatusPanel(int index) const { return m_panels[index]; }
    QMenu* CreateContextMenu();
    // The bar that tells about changes other programs made to the file.
    TFrameFileChanged* FileChangedBar() const { return m_fileChanged; }
    // Replaces the whole text as one undoable step; what is the same at
    // the start and the end stays untouched (with its bookmarks), and the
    // caret keeps its line and column as far as the new text has them.
    void ReplaceWholeText(const QString& text);
    // The history page comparing the file on disk with the buffer.
    void ShowDiskDifferences();

signals:
    void ModifiedChanged(bool modified);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool EditorKeyDown(QKeyEvent* e);
    void HandleEnter();
    bool HandleHome();
    void ToggleComment(bool moveDown);
    void UpdateStatus();
    void TextChanged();
    void ReParse();
    void ShowErrorHint(int position, int x, int y);
    void SetCaretVirtual(int line, int column);
    IPageManager* PageManager() const;

    TEditorControl* m_editor = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_pageHistory = nullptr;
    TFrameEditorHistory* m_history = nullptr;
    TFrameFileChanged* m_fileChanged = nullptr;
    QTabBar* m_tabSetMode = nullptr;
    QLabel* m_panels[3] = {};
    QTimer* m_timerReParse = nullptr;
    QAction* m_actOpenFileAtCursor = nullptr;
    QAction* m_actSwitch = nullptr;
    IFilePage* m_page = nullptr;
    TSearchHit m_searchHit;
    QStringList m_errorTexts;
    QString m_hint;
    int m_errorLine = -1;
    bool m_lastModifiedShown = false;
    bool m_clearingMarks = false;
    bool m_reindenting = false;
};
