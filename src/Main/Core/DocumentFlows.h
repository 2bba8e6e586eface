#pragma once
// The file and project-group commands of the main window without the
// window: opening, saving, the close prompts, the project group and the
// recent list. The user is asked only through the prompt, the pages are
// reached through the page manager interface, so the flows run headless.

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class IFilePage;
class IPageManager;
struct TSession;

class TDocumentFlows {
    Q_DECLARE_TR_FUNCTIONS(TDocumentFlows)
public:
    // The remembered answer of a series of close prompts.
    enum class TCloseAnswer { None, Yes, No };

    TDocumentFlows() = default;
    TDocumentFlows(const TDocumentFlows&) = delete;
    TDocumentFlows& operator=(const TDocumentFlows&) = delete;

    // The pages worked on (not owned); none: the page flows do nothing.
    void SetPageManager(IPageManager* pages) { m_pages = pages; }
    IPageManager* PageManager() const { return m_pages; }

    // The recent list changed (the window rebuilds its menu).
    std::function<void()> OnRecentFilesChanged;
    // A page's edits were saved, or dropped as it closes (its recovery copy goes).
    std::function<void(IFilePage* page)> OnPageSettled;

    // File > Open: a group among the chosen files is opened alone, else
    // every file in a page.
    void OpenFiles();
    // Opens an existing file in a page and puts it on the recent list.
    void OpenFilePage(const QString& fileName);
    // Opens every existing file of arguments (the first entry, the program,
    // is skipped); what cannot be opened is named in one error box.
    void HandleParameters(const QStringList& arguments);
    // Whether File > Open would open fileName as a project group.
    bool OpensAsGroup(const QString& fileName) const;
    // The filter and default extension of the file dialogs.
    void PrepareFileDialog(QString& filter, QString& defaultExt) const;
    // The same for a file with extension ext (with dot): the filter of the
    // personality that knows the extension, ext as default.
    void PrepareFileDialogFor(const QString& ext, QString& filter, QString& defaultExt) const;
    // Where a page's new file goes by default: its project's folder (the
    // active project's for a loose page), else the group's; "" for none.
    QString ProjectFolderOf(IFilePage* page) const;

    // False when the user cancelled; a failed write raises.
    bool SaveActiveFile(bool saveAs);
    bool SaveFilePage(IFilePage* page, bool saveAs);
    bool SaveAll();
    // The pages of the active project's files, then the group.
    bool SaveProjectFiles();
    bool SaveProjectGroup(bool saveAs);

    // Asks to save a modified page (unless answer already says what to do),
    // then closes it. False when cancelled.
    bool QueryCloseFilePage(IFilePage* page, TCloseAnswer& answer);
    // The question of QueryCloseFilePage without closing: false when cancelled.
    bool QuerySaveFilePage(IFilePage* page, TCloseAnswer& answer);
    // Asks for every modified page of a project file before the group closes.
    bool QueryGroupPages();
    // Every page, then the group; stops at the first cancel.
    bool CloseAll();

    // fileName "": asks for one.
    bool OpenProjectGroup(const QString& fileName);
    bool CloseProjectGroup();

    // The recently opened groups and files, newest first, kept in the IDE options.
    QStringList RecentFiles() const;
    void AddRecentFile(const QString& fileName);
    // Opens an entry of the list as group or page; a file that is gone
    // leaves the list with a message.
    void OpenRecentFile(const QString& fileName);

    // The stored group and the saved files in pages, with their carets
    // (the window's layout is the window's to add).
    TSession CaptureSession() const;
    // Opens what session names that still exists: the group, the pages in
    // their order with their carets, the page in front. Pages the group
    // opened by itself that were closed last time close again.
    void RestoreSession(const TSession& session);

    IFilePage* ActiveFilePage() const;
    QList<IFilePage*> FilePages() const;

private:
    void RecentFilesChanged();
    void PageSettled(IFilePage* page);
    IPageManager* m_pages = nullptr;
};
