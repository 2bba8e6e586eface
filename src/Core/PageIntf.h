#pragma once
// Interfaces of the page manager and its pages: the tabbed document area.

#include "Core/BaseClasses.h"
#include "Core/EditorIntf.h"

#include <QPoint>
#include <QStringList>

class IFile;
class ITextEditor;
class IPageManager;

class ITabPage : public virtual IInstance {
public:
    virtual QString GetCaption() = 0;
    virtual void SetCaption(const QString& caption) = 0;
    virtual IPageManager* GetPageManager() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Activate() = 0;
    virtual void CreateControls(const QString& caption) = 0;
    virtual void ReleaseControls() = 0;
    virtual bool Close() = 0;
    virtual bool GetModified() = 0;
    virtual bool CanClose() = 0;
    virtual void DoClose() = 0;
    // True while this page's tab is the one the tab bar is closing.
    virtual bool IsClosing() = 0;
};

// The page's file on disk against the version the page last read or wrote.
enum class TDiskState {
    Same,    // nothing to say (or the page followed the change, or the user chose to keep the page's text)
    Changed, // another version that a save would overwrite unasked
    Deleted, // gone: a save writes it again
};

class IFilePage : public virtual ITabPage {
public:
    // The stored file name ("" for a project file not yet on disk).
    virtual QString GetFileName() = 0;
    virtual IFile* GetFile() = 0;
    virtual QStringList GetLines() = 0;
    virtual ITextEditor* GetEditor() = 0;
    virtual void SetFileName(const QString& fileName) = 0;
    virtual void FileRenamed() = 0;
    virtual void FileReleased() = 0;
    virtual void SaveToFile(const QString& fileName) = 0;
    virtual void LoadFromFile(const QString& fileName) = 0;
    virtual void DoCloseFile() = 0;
    // Looks at the file on disk now: an unmodified page follows a change at
    // once, a modified one tells about it. Pages without a file say Same.
    virtual TDiskState CheckDisk() { return TDiskState::Same; }
    // The editor when it exists already: a page not shown yet makes its
    // editor only when it is shown or asked for it (GetEditor).
    virtual ITextEditor* CreatedEditor() { return GetEditor(); }
    // The caret (x: column, y: line, 0-based) without making the editor;
    // a caret set before the editor exists is where it starts.
    virtual QPoint GetCaretPosition()
    {
        ITextEditor* editor = GetEditor();
        return editor ? QPoint(editor->GetCaretX(), editor->GetCaretY()) : QPoint();
    }
    virtual void SetCaretPosition(QPoint caret)
    {
        if (ITextEditor* editor = GetEditor())
            editor->SetCaret(caret.x(), caret.y());
    }
};

class IWebPage : public virtual ITabPage {
public:
    // Whether the page sees the links the user clicks (otherwise they are
    // followed inside the page).
    virtual void SetHandleLinks(bool handle) = 0;
    virtual bool GetHandleLinks() = 0;
    // Shows url in the page; the page's own navigation is never intercepted.
    virtual void Navigate(const QString& url) = 0;
};

class IPageManager : public virtual IInstance {
public:
    virtual ITabPage* GetPage(int index) = 0;
    virtual int GetPageCount() = 0;
    virtual bool GetVisible() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetActivePage(ITabPage* page) = 0;
    virtual ITabPage* GetActivePage() = 0;
    virtual IntfRef<IFilePage> OpenFile(const QString& fileName) = 0;
    virtual IntfRef<IFilePage> OpenProjectFile(IFile* file) = 0;
    virtual IntfRef<IFilePage> NewFile(const QString& fileName) = 0;
    virtual IntfRef<IFilePage> FindFile(const QString& fileName) = 0;
    virtual IntfRef<IFilePage> FindProjectFile(IFile* file) = 0;
    virtual IntfRef<IWebPage> OpenWebPage(const QString& caption, const QString& url, bool reuse) = 0;
    virtual void OpenFiles(const QStringList& fileNames) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual bool IsUpdating() = 0;
    // Many pages open in a row (a group loads): the tabs are laid out once
    // at the end, not again for each new one.
    virtual void BeginBulkOpen() {}
    virtual void EndBulkOpen() {}
    virtual bool AnyModified() = 0;
    virtual bool HasFilePages() = 0;
};
