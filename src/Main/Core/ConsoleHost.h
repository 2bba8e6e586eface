#pragma once
// What a run without a window plugs into the services in place of the
// widgets: the console (messages on standard output, progress as a bar on a
// terminal's standard error), a prompt that answers every question with
// "no", message windows that print their items, the progress of the tool
// flows, and pages without an editor widget for the files the flows read.

#include "Core/EditorIntf.h"
#include "Core/IDEServices.h"
#include "Core/MessageLists.h"
#include "Core/PageIntf.h"
#include "Core/Prompt.h"
#include "Core/ToolProgress.h"

#include <QList>
#include <QSet>
#include <QString>
#include <cstdio>
#include <functional>

class TMessageItem;

class TConsole {
public:
    // bar: draw the progress bar on err (when err is a terminal).
    TConsole(FILE* out, FILE* err, bool bar);
    TConsole(const TConsole&) = delete;
    TConsole& operator=(const TConsole&) = delete;
    ~TConsole();

    // One line on standard output / standard error.
    void Out(const QString& line);
    void Err(const QString& line);
    // The bar: what is being done and how far (maximum 0: no figure yet).
    void Progress(const QString& status, int position, int maximum);
    void EndProgress();
    bool Bar() const { return m_bar; }

    // The bar line as it is drawn into width columns.
    static QString BarText(const QString& status, int position, int maximum, int width);

private:
    void Write(FILE* f, const QString& line);
    void ClearBar();
    void DrawBar();
    FILE* m_out;
    FILE* m_err;
    bool m_bar;
    bool m_shown = false;
    QString m_status;
    int m_position = 0;
    int m_maximum = 0;
};

// A message item as the command line prints it: "file:line:column: Fehler:
// text" (file absolute, taken against baseDir when relative; line and column
// only when known), the tool's own line for a text item.
QString FormatMessageItem(TMessageItem* item, const QString& baseDir);

// Answers without asking: Cancel, else No, else OK; every box is printed
// on standard error. Counts the error boxes.
class TConsolePrompt : public IPrompt {
public:
    explicit TConsolePrompt(TConsole& console) : m_console(console) {}
    TPromptAnswer Ask(TPromptKind kind, const QString& title, const QString& text, unsigned buttons) override;
    void ShowError(const QString& className, const QString& message) override;
    QStringList OpenFileNames(const QString&, const QString&, const QString&, bool) override { return {}; }
    QString SaveFileName(const QString&, const QString&, const QString&, const QString&, const QString&) override
    {
        return {};
    }
    int ErrorCount() const { return m_errors; }

private:
    TConsole& m_console;
    int m_errors = 0;
};

class TConsoleMessageWindow;

// The message windows of every list: each item is printed when it arrives,
// its child items (the lines the tool wrote with it) once they are complete.
class TConsoleMessages {
public:
    explicit TConsoleMessages(TConsole& console) : m_console(console) {}
    ~TConsoleMessages();
    // For TMessageServices::SetWindowFactory.
    IMessageWindow* NewWindow();
    // Relative file names of the items are taken against dir.
    void SetBaseDir(const QString& dir) { m_baseDir = dir; }
    // Prints what is still held back (children of the last item).
    void Flush();
    // Error items printed since the last reset.
    int ErrorCount() const { return m_errors; }
    void ResetErrorCount() { m_errors = 0; }

private:
    friend class TConsoleMessageWindow;
    void Print(TMessageItem* item);
    TConsole& m_console;
    QString m_baseDir;
    QSet<TConsoleMessageWindow*> m_windows;
    int m_errors = 0;
};

// The progress of the NQC/NXC drivers and of the AVR flows, as the bar.
class TConsoleProgress : public IToolProgress {
public:
    explicit TConsoleProgress(TConsole& console) : m_console(console) {}

    void Begin(const std::function<void()>& cancel) override;
    void Status(const QString& text) override;
    void CompileProgress(int position, int maximum) override;
    void TransferProgress(const QString& text, int percent) override;
    void End() override;

    // Stops the tool of the running compile or transfer.
    void Cancel();

private:
    void Draw();
    TConsole& m_console;
    QString m_status;
    int m_position = 0;
    int m_maximum = 0;
    std::function<void()> m_cancel;
};

// The text of a file as an editor would hold it, and the marks a syntax
// check sets on it.
class TConsoleEditor : public ITextEditor {
public:
    struct TMark {
        int Line, Column, Length; // 0-based
        QString Text;
    };
    explicit TConsoleEditor(std::function<QStringList()> lines) : m_lines(std::move(lines)) {}
    int AddRef() override { return -1; }
    int Unref() override { return -1; }

    const QList<TMark>& Marks() const { return m_marks; }

    void SetLines(const QStringList&) override {}
    QStringList GetLines() override { return m_lines(); }
    int GetLineCount() override { return int(m_lines().size()); }
    QString GetLine(int index) override { return m_lines().value(index); }
    // The text is never edited here.
    quint64 GetRevision() override { return 0; }
    bool IsEmpty() override { return m_lines().isEmpty(); }
    int GetCaretX() override { return 0; }
    int GetCaretY() override { return 0; }
    bool CanCut() override { return false; }
    bool CanCopy() override { return false; }
    bool CanPaste() override { return false; }
    bool CanUndo() override { return false; }
    bool CanRedo() override { return false; }
    bool CanSelectAll() override { return false; }
    void Cut() override {}
    void Copy() override {}
    void Paste() override {}
    void Undo() override {}
    void Redo() override {}
    void SelectAll() override {}
    QString GetFileName() override { return {}; }
    bool IsFocused() override { return false; }
    bool FocusEditor() override { return false; }
    void ShowSearch() override {}
    QPoint SearchAgain() override { return {-1, -1}; }
    QPoint Search(const QString&, QPoint, unsigned) override { return {-1, -1}; }
    void ClearSearchHit() override {}
    void Replace() override {}
    void GotoLine() override {}
    void SetCaretPoint(QPoint) override {}
    QString GetWordAtCaret() override { return {}; }
    QString GetSelText() override { return {}; }
    QString FileNameAtCursor() override { return {}; }
    void OpenFileAtCursor() override {}
    void ClearErrorMarks() override { m_marks.clear(); }
    void AddErrorMark(int line, int column, int length, const QString& text) override
    {
        m_marks.append({line, column, length, text});
    }
    void SetCaret(int, int) override {}
    void ApplySettings() override {}
    IntfRef<IFilePage> SwitchToSourceHeader() override { return {}; }
    void SetErrorLine(int) override {}
    int ErrorMarkCount() override { return int(m_marks.size()); }
    void ReindentText() override {}
    void ToggleLineComment() override {}

private:
    std::function<QStringList()> m_lines;
    QList<TMark> m_marks;
};

// A page of a file on disk, never modified; its text is read when asked for.
class TConsoleFilePage : public TNonIntfObject, public virtual IFilePage {
public:
    TConsoleFilePage(IPageManager* manager, const QString& fileName, IFile* file);
    int AddRef() override { return ++m_refCount; }
    int Unref() override;

    TConsoleEditor& Editor() { return m_editor; }

    TNonIntfObject* GetInstance() override { return this; }
    QString GetCaption() override;
    void SetCaption(const QString&) override {}
    IPageManager* GetPageManager() override { return m_manager; }
    void Show() override {}
    void Hide() override {}
    void Activate() override {}
    void CreateControls(const QString&) override {}
    void ReleaseControls() override {}
    bool Close() override { return true; }
    bool GetModified() override { return false; }
    bool CanClose() override { return true; }
    void DoClose() override {}
    bool IsClosing() override { return false; }
    QString GetFileName() override;
    IFile* GetFile() override { return m_file.get(); }
    QStringList GetLines() override;
    ITextEditor* GetEditor() override { return &m_editor; }
    void SetFileName(const QString& fileName) override { m_fileName = fileName; }
    void FileRenamed() override {}
    void FileReleased() override { m_file = nullptr; }
    void SaveToFile(const QString&) override {}
    void LoadFromFile(const QString& fileName) override;
    void DoCloseFile() override {}

private:
    int m_refCount = 0;
    IPageManager* m_manager;
    QString m_fileName;
    IntfRef<IFile> m_file;
    bool m_read = false;
    QStringList m_lines;
    TConsoleEditor m_editor;
};

class TConsolePageManager : public TNonIntfObject, public virtual IPageManager {
public:
    TNonIntfObject* GetInstance() override { return this; }
    ITabPage* GetPage(int index) override { return m_pages.value(index).get(); }
    int GetPageCount() override { return int(m_pages.size()); }
    bool GetVisible() override { return false; }
    void SetVisible(bool) override {}
    void SetActivePage(ITabPage* page) override { m_active = dynamic_cast<IFilePage*>(page); }
    ITabPage* GetActivePage() override { return m_active.get(); }
    IntfRef<IFilePage> OpenFile(const QString& fileName) override;
    IntfRef<IFilePage> OpenProjectFile(IFile* file) override;
    IntfRef<IFilePage> NewFile(const QString&) override { return {}; }
    IntfRef<IFilePage> FindFile(const QString& fileName) override;
    IntfRef<IFilePage> FindProjectFile(IFile* file) override;
    IntfRef<IWebPage> OpenWebPage(const QString&, const QString&, bool) override { return {}; }
    void OpenFiles(const QStringList& fileNames) override;
    void BeginUpdate() override {}
    void EndUpdate() override {}
    bool IsUpdating() override { return false; }
    bool AnyModified() override { return false; }
    bool HasFilePages() override { return !m_pages.isEmpty(); }
    void Clear();

private:
    QList<IntfRef<IFilePage>> m_pages;
    IntfRef<IFilePage> m_active;
};

// The main window's operations for a run without one: nothing is ever
// modified, so saving succeeds without writing, and nothing asks the user.
class TConsoleMainWindow : public IIDEMainWindow {
public:
    IPageManager* GetPageManager() override { return &m_pages; }
    QStatusBar* GetStatusBar() override { return nullptr; }
    bool OpenProjectGroup(const QString&) override { return false; }
    bool SaveProjectGroup(bool) override { return true; }
    bool CloseProjectGroup() override { return true; }
    bool SaveActiveFile() override { return true; }
    bool SaveAll() override { return true; }
    bool SaveProjectFiles() override { return true; }
    bool CloseAll() override { return true; }
    IntfRef<IFilePage> NewProjectFile(const QString&) override { return {}; }
    bool ShowNewProjectDialog(QString&) override { return false; }
    void UpdateEditorOptions() override {}

    TConsolePageManager& Pages() { return m_pages; }

private:
    TConsolePageManager m_pages;
};
