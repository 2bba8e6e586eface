#pragma once
// The tabbed document area: one page per file above a stack of page
// widgets. Pages and the manager are released, never deleted.

#include "Core/BaseClasses.h"
#include "Core/PageIntf.h"
#include "Core/TextFiles.h"
#include "Editor/FrmeFileChanged.h"
#include "Pages/Core/FileWatch.h"

#include <QPointer>
#include <functional>
#include <typeinfo>

class QStackedWidget;
class QStatusBar;
class QTabBar;
class QWidget;
class TFrameEditor;
class TPageManager;

class TTabPage : public TInterfaceNeutralObject, public virtual ITabPage {
public:
    explicit TTabPage(TPageManager* manager);
    ~TTabPage() override;

    TNonIntfObject* GetInstance() override { return this; }

    // ITabPage
    QString GetCaption() override;
    void SetCaption(const QString& caption) override;
    IPageManager* GetPageManager() override;
    void Show() override {}
    void Hide() override {}
    void Activate() override {}
    void CreateControls(const QString& caption) override;
    void ReleaseControls() override {}
    bool Close() override;
    bool GetModified() override { return false; }
    bool CanClose() override { return true; }
    void DoClose() override;
    bool IsClosing() override;

    void BeforeRelease() override;

    TPageManager* Manager() const { return m_manager; }
    // The manager goes before the page: tab and controls go now, and the
    // page no longer refers to the manager.
    void Orphan();
    // The index of this page's tab (-1 when it has none).
    int TabIndex() const;
    void SetHint(const QString& hint);

protected:
    // Removes the tab; runs before ReleaseControls when the page goes.
    void FreeTab();

private:
    TPageManager* m_manager;
    bool m_hasTab = false;
    // As given; the tab shows it with "&" doubled.
    QString m_caption;
};

class TFilePage : public TTabPage, public virtual IFilePage {
public:
    explicit TFilePage(TPageManager* manager);
    ~TFilePage() override;

    // ITabPage
    void Show() override;
    void Hide() override;
    void Activate() override;
    void CreateControls(const QString& caption) override;
    void ReleaseControls() override;
    bool Close() override;
    bool GetModified() override;
    void DoClose() override;
    // IFilePage
    QString GetFileName() override { return m_fileName; }
    IFile* GetFile() override { return m_file; }
    QStringList GetLines() override;
    ITextEditor* GetEditor() override;
    void SetFileName(const QString& fileName) override;
    void FileRenamed() override;
    void FileReleased() override;
    void SaveToFile(const QString& fileName) override;
    void LoadFromFile(const QString& fileName) override;
    void DoCloseFile() override { DoClose(); }
    TDiskState CheckDisk() override;
    ITextEditor* CreatedEditor() override;
    QPoint GetCaretPosition() override;
    void SetCaretPosition(QPoint caret) override;

    void BeforeRelease() override;

    // The bar's buttons: load the disk's version, dropping the page's
    // edits; put back the text a reload replaced; keep the page's text
    // (the next save overwrites the other version unasked).
    void ReloadFromDisk();
    void UndoReload();
    void KeepOwnVersion();

    // The page's editor frame, made (and given the file's text) on first
    // use: a page is cheap until it is shown.
    TFrameEditor* Frame() const;
    bool HasFrame() const { return !m_frame.isNull(); }
    // The name the frame shows, known without the frame.
    QString ShownFileName() const;
    const TTextFileFormat& Format() const { return m_format; }
    // Attaches the project file (listens to its renames and release).
    void SetProjectFile(IFile* file);

private:
    // Makes the frame (once), puts the text read at opening into it and
    // shows it when the page is in front.
    void EnsureFrame();
    void PutText(const QString& text);
    void AfterLoadOrSave();
    // Reads the file into the editor as one undoable replacement.
    bool Reload();
    void ShowDiskBar(TFrameFileChanged::TMode mode);
    void Watch();
    friend class TPageManager;
    QString m_fileName;
    // The version on disk the text was last read from or written to.
    TFileStamp m_stamp;
    // Another version on disk that the user has not decided about yet.
    bool m_conflict = false;
    bool m_keepOwn = false;
    // The text an automatic reload replaced (for the bar's undo).
    QString m_textBeforeReload;
    IFile* m_file = nullptr;
    QPointer<TFrameEditor> m_frame;
    TTextFileFormat m_format;
    // Before the frame exists: the text read from the file, and the caret.
    QString m_pendingText;
    bool m_hasPendingText = false;
    QPoint m_pendingCaret;
    bool m_frameReleased = false;
    bool m_buildPosted = false;
};

class TTabPageList : public TIntfNeutralObjectList<TTabPage> {
};

class TPageManager : public TInterfaceNeutralObject, public virtual IPageManager {
public:
    // host: the panel the pages live on (hidden until a page opens);
    // statusBar: the main window's status bar, if any.
    explicit TPageManager(QWidget* host, QStatusBar* statusBar = nullptr);
    ~TPageManager() override;

    TNonIntfObject* GetInstance() override { return this; }

    // IPageManager
    ITabPage* GetPage(int index) override;
    int GetPageCount() override { return m_pages.Count(); }
    bool GetVisible() override;
    void SetVisible(bool visible) override;
    void SetActivePage(ITabPage* page) override;
    ITabPage* GetActivePage() override { return m_activePage; }
    IntfRef<IFilePage> OpenFile(const QString& fileName) override;
    IntfRef<IFilePage> OpenProjectFile(IFile* file) override;
    IntfRef<IFilePage> NewFile(const QString& fileName) override;
    IntfRef<IFilePage> FindFile(const QString& fileName) override;
    IntfRef<IFilePage> FindProjectFile(IFile* file) override;
    IntfRef<IWebPage> OpenWebPage(const QString& caption, const QString& url, bool reuse) override;
    void OpenFiles(const QStringList& fileNames) override;
    void BeginUpdate() override { ++m_updateCount; }
    void EndUpdate() override { --m_updateCount; }
    bool IsUpdating() override { return m_updateCount > 0; }
    void BeginBulkOpen() override;
    void EndBulkOpen() override;
    bool AnyModified() override;
    bool HasFilePages() override;

    void AddPage(TTabPage* page);
    template <class T>
    bool IsPageClassOpen() const
    {
        for (TTabPage* p : m_pages)
            if (typeid(*p) == typeid(T))
                return true;
        return false;
    }

    // How a file page is closed: asks to save a modified file, resets the
    // parser services and closes it. The main window replaces it with its
    // own; the default asks for this one page.
    std::function<bool(TFilePage* page)> QueryCloseFilePage;
    // Another page (or none) became the active one.
    std::function<void(ITabPage* page)> ActivePageChanged;
    bool DefaultQueryCloseFilePage(TFilePage* page);
    // Saves page under its name (asking for one when it has none).
    bool SaveFilePage(TFilePage* page);

    QWidget* Host() const { return m_host; }
    QTabBar* TabBar() const { return m_tabBar; }
    QStackedWidget* Stack() const { return m_stack; }
    QStatusBar* StatusBar() const { return m_statusBar; }
    TTabPageList& Pages() { return m_pages; }
    TTabPage* PageOfTab(int index) const;
    // Activates the page step tabs to the right (negative: left) of the
    // active one, in the order the tabs show, round at the ends.
    void ActivateNeighbourPage(int step);
    // Repaints the tab of page (its modified marker).
    void UpdateTab(TTabPage* page);
    // Looks at the files of all file pages (the window got the focus).
    void CheckFiles();
    TFileWatcher* FileWatcher() { return &m_watcher; }

private:
    friend class TTabPage;
    friend class TFilePage;
    TFilePage* CreateFilePage(const QString& caption);
    void LoadOrDrop(TFilePage* page, const QString& fileName);
    void TabSelected(int index);
    void TabCloseRequested(int index);

    QWidget* m_host;
    QStatusBar* m_statusBar;
    QTabBar* m_tabBar = nullptr;
    QWidget* m_spacer = nullptr;
    QStackedWidget* m_stack = nullptr;
    TTabPageList m_pages;
    TTabPage* m_activePage = nullptr;
    int m_updateCount = 0;
    int m_bulkOpenCount = 0;
    bool m_bulkTabsWereHidden = false;
    int m_closingTab = -1;
    TFileWatcher m_watcher;
};
