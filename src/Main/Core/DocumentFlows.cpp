/*
 * Carries out the main window's file and project-group commands against the page manager, the
 * global project group and the prompt, so they run without a window. Every open path ends in
 * OpenFilePage or OpenProjectGroup, and both put the file on the recent list. Every save goes
 * through SaveFilePage, which checks the disk and asks before overwriting. The close flows pass
 * one TCloseAnswer by reference, so a "to all" answer carries from page to page, and a TPageBatch
 * around a series of prompts makes those answers available. CloseProjectGroup runs QueryGroupPages
 * before the group is saved or dropped, and two optional callbacks tell the owner when a page
 * settles or the recent list changes.
 */
#include "Main/Core/DocumentFlows.h"
#include "Main/Core/Session.h"
#include "Core/EditorIntf.h"
#include "Core/IDEServices.h"
#include "Core/MessageLists.h"
#include "Core/PageIntf.h"
#include "Core/ParserServices.h"
#include "Core/Personalities.h"
#include "Core/ProjectMan.h"
#include "Core/Prompt.h"
#include "Core/RecentFiles.h"
#include "Utils/Exceptions.h"
#include "Utils/Utils.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// The page manager's batch mode (close prompts offer the answers for all
// files) for the life of the object.
class TPageBatch {
public:
    // m_pm stays null when batching is off, so the destructor calls EndUpdate only after a
    // BeginUpdate that actually ran.
    TPageBatch(IPageManager* pm, bool on) : m_pm(on ? pm : nullptr)
    {
        if (m_pm)
            m_pm->BeginUpdate();
    }
    ~TPageBatch()
    {
        if (m_pm)
            m_pm->EndUpdate();
    }
    // A copy would call EndUpdate a second time for the same BeginUpdate.
    TPageBatch(const TPageBatch&) = delete;
    TPageBatch& operator=(const TPageBatch&) = delete;

private:
    IPageManager* m_pm;
};

IntfRef<IProject> ActiveProject()
{
    // Returns an empty reference when no project group is installed.
    return ProjectGroup() ? ProjectGroup()->ActiveProject() : IntfRef<IProject>();
}

QString ProjectFileFilter()
{
    // Falls back to a fixed group-file filter when no service hub is installed.
    return IDEServices() ? IDEServices()->GetProjectFileFilter() : QStringLiteral("*.tpr|*.tpr");
}

} // namespace

// ------------------------------------------------------------ pages

IFilePage* TDocumentFlows::ActiveFilePage() const
{
    // Null both without a page manager and when the active page is not a file page.
    return m_pages ? dynamic_cast<IFilePage*>(m_pages->GetActivePage()) : nullptr;
}

QList<IFilePage*> TDocumentFlows::FilePages() const
{
    // Pages that are not file pages are skipped, so an index into the result need not match the
    // page manager's index.
    QList<IFilePage*> pages;
    if (m_pages)
        for (int i = 0; i < m_pages->GetPageCount(); ++i)
            if (auto* page = dynamic_cast<IFilePage*>(m_pages->GetPage(i)))
                pages << page;
    return pages;
}

// ------------------------------------------------------------ open

void TDocumentFlows::PrepareFileDialog(QString& filter, QString& defaultExt) const
{
    defaultExt = QStringLiteral(".cpp");
    filter = tr("Quelldateien (*.cc;*.c;*.cpp)|*.cc;*.c;*.cpp|Header-Dateien (*.h;*.hpp;*.inc)|*.h;*.hpp;*.inc");
    // %1 takes the masks for the "all supported" entry, %2 the personality's own filter entries.
    const QString pattern = tr("Alle unterstützten Dateien|%1|%2|Alle Dateien (*.*)|*.*");
    // An active project with a personality narrows the dialog to that personality's files and
    // makes its extension the default.
    if (const IntfRef<IProject> project = ActiveProject(); project && project->Personality()) {
        QString masks, ext, personalityFilter;
        project->Personality()->GetFileFilter(masks, ext, personalityFilter);
        filter = pattern.arg(masks, personalityFilter);
        defaultExt = ext;
        return;
    }
    // Otherwise the masks of every registered personality are merged into one "all supported"
    // entry, e.g. "*.a" and "*.b" become "*.a;*.b".
    QStringList allMasks, allFilters;
    for (int i = 0; i < PersonalityCount(); ++i) {
        QString masks, ext, personalityFilter;
        PersonalityAt(i)->GetFileFilter(masks, ext, personalityFilter);
        allMasks << masks;
        allFilters << personalityFilter;
    }
    // With no personality registered, the built-in C/C++ filter and ".cpp" stay in place.
    if (PersonalityCount() > 0) {
        filter = pattern.arg(allMasks.join(QLatin1Char(';')), allFilters.join(QLatin1Char('|')));
        // No single personality applies, so no default extension is given.
        defaultExt.clear();
    }
}

void TDocumentFlows::PrepareFileDialogFor(const QString& ext, QString& filter, QString& defaultExt) const
{
    // Starting from the general filter means an unknown extension still gets a usable filter.
    PrepareFileDialog(filter, defaultExt);
    if (ext.isEmpty())
        return;
    // The kind of the file itself, not that of the active project.
    const QString mask = QLatin1Char('*') + ext;
    for (int i = 0; i < PersonalityCount(); ++i) {
        QString masks, personalityExt, personalityFilter;
        PersonalityAt(i)->GetFileFilter(masks, personalityExt, personalityFilter);
        if (masks.split(QLatin1Char(';')).contains(mask, Qt::CaseInsensitive)) {
            filter = tr("Alle unterstützten Dateien|%1|%2|Alle Dateien (*.*)|*.*").arg(masks, personalityFilter);
            // The dot is dropped here and added back by SaveFilePage when it appends the
            // extension.
            defaultExt = ext.mid(1);
            return;
        }
    }
    // An unknown extension keeps the general filter but still becomes the default, so "x" typed
    // for a ".h" page is saved as "x.h".
    defaultExt = ext.mid(1);
}

QString TDocumentFlows::ProjectFolderOf(IFilePage* page) const
{
    IntfRef<IProject> project;
    // A page whose file belongs to a project uses that project; a loose page uses the active
    // project.
    if (IFile* file = page ? page->GetFile() : nullptr)
        project = file->Project();
    if (!project)
        project = ActiveProject();
    // The first project file with an absolute folder wins; a bare or relative name does not name a
    // place.
    for (int i = 0; project && i < project->FileCount(); ++i) {
        const QString dir = ExtractFileDir(project->GetFile(i)->FileName());
        if (!dir.isEmpty() && QDir::isAbsolutePath(dir))
            return dir;
    }
    TProjectGroup* group = ProjectGroup();
    // A group that was never stored has no folder, and "" leaves the start folder to the dialog.
    if (group && group->IsStored())
        return ExtractFileDir(group->FileName());
    return QString();
}

bool TDocumentFlows::OpensAsGroup(const QString& fileName) const
{
    // The extension without its dot, e.g. "a.TPR" gives "TPR".
    const QString ext = ExtractFileExt(fileName).mid(1);
    const IntfRef<IPersonality> personality =
        IDEServices() ? IDEServices()->FindPersonalityByProjectExt(ext) : IntfRef<IPersonality>();
    // A personality that owns the project extension decides; without one, only "tpr" counts, in
    // any letter case.
    return personality ? personality->OpensAsProject(fileName)
                       : ext.compare(QLatin1String("tpr"), Qt::CaseInsensitive) == 0;
}

void TDocumentFlows::OpenFiles()
{
    QString filter, defaultExt;
    PrepareFileDialog(filter, defaultExt);
    // The final true allows several files to be chosen at once.
    const QStringList files = Prompt().OpenFileNames(tr("Datei öffnen"), filter, QString(), true);
    if (files.isEmpty())
        return;
    for (const QString& file : files) {
        // The first group among the chosen files is opened and the other chosen files are not
        // opened at all.
        if (OpensAsGroup(file)) {
            OpenProjectGroup(file);
            return;
        }
    }
    for (const QString& file : files)
        OpenFilePage(file);
}

void TDocumentFlows::OpenFilePage(const QString& fileName)
{
    if (!m_pages)
        return;
    m_pages->OpenFile(fileName);
    // AddRecentFile ignores a name that is not an existing file.
    AddRecentFile(fileName);
}

void TDocumentFlows::HandleParameters(const QStringList& arguments)
{
    QStringList problems;
    bool options = true;
    // Index 0 is the program itself.
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i).isEmpty())
            continue;
        // Everything after "--" is a file, also a name starting with "--".
        if (options && arguments.at(i) == QLatin1String("--")) {
            options = false;
            continue;
        }
        // Relative arguments are resolved against the current folder, so the messages show full
        // paths.
        const QString name = QFileInfo(arguments.at(i)).absoluteFilePath();
        const QFileInfo info(name);
        if (info.isDir()) {
            problems << tr("\"%1\" ist ein Ordner, keine Datei.").arg(name);
            continue;
        }
        if (!info.exists()) {
            problems << tr("Die Datei \"%1\" wurde nicht gefunden.").arg(name);
            continue;
        }
        // Something that exists but is neither a folder nor a regular file is skipped without a
        // message.
        if (!info.isFile())
            continue;
        if (!info.isReadable()) {
            problems << tr("Die Datei \"%1\" kann nicht gelesen werden.").arg(name);
            continue;
        }
        // Here only the ".tpr" extension makes a group, unlike OpensAsGroup, which asks the
        // personalities.
        if (ExtractFileExt(name).compare(QLatin1String(".tpr"), Qt::CaseInsensitive) == 0)
            Guarded([&] { OpenProjectGroup(name); });
        else
            Guarded([&] { OpenFilePage(name); });
    }
    // All problems go into one box after every argument has been tried.
    if (!problems.isEmpty())
        ShowErrorBox(QCoreApplication::applicationName(), problems.join(QLatin1Char('\n')));
}

// ------------------------------------------------------------ save

bool TDocumentFlows::SaveActiveFile(bool saveAs)
{
    IFilePage* page = ActiveFilePage();
    // Callers must offer this command only while a file page is active.
    VASSERT(page);
    return SaveFilePage(page, saveAs);
}

bool TDocumentFlows::SaveFilePage(IFilePage* page, bool saveAs)
{
    // Holds a reference so the page stays alive through the prompts and the write.
    IntfRef<IFilePage> keep(page);
    // A page without a folder (a new file) is asked for a place too, rather
    // than written into whatever the process's current folder is.
    const bool named = !page->GetFileName().isEmpty() && !ExtractFileDir(page->GetFileName()).isEmpty();
    if (saveAs || !named) {
        const QString stored = page->GetFileName();
        // A page that was never saved offers its caption as the file name.
        const QString name = stored.isEmpty() ? page->GetCaption() : ExtractFileName(stored);
        QString filter, defaultExt;
        PrepareFileDialogFor(ExtractFileExt(name), filter, defaultExt);
        // A new file starts where its project lies, not where the program started.
        const QString dir = named ? ExtractFileDir(stored) : ProjectFolderOf(page);
        QString chosen = Prompt().SaveFileName(tr("Datei speichern unter"), filter, dir, name, defaultExt);
        if (chosen.isEmpty())
            return false;
        // e.g. "main" with defaultExt "cpp" or ".cpp" becomes "main.cpp"; a name that has an
        // extension is kept as typed.
        if (ExtractFileExt(chosen).isEmpty() && !defaultExt.isEmpty())
            chosen += defaultExt.startsWith(QLatin1Char('.')) ? defaultExt : QLatin1Char('.') + defaultExt;
        const IntfRef<IFilePage> other = m_pages ? m_pages->FindFile(chosen) : IntfRef<IFilePage>();
        // Another page that shows the target file would no longer match the disk once the file is
        // overwritten.
        if (other && other.get() != page) {
            const TPromptAnswer a = Prompt().Ask(
                TPromptKind::Warning, QCoreApplication::applicationName(),
                tr("Die zu überschreibende Datei ist bereits im Editor geöffnet. Dies kann zu Datenverlust führen, "
                   "da die Daten auf der Platte nicht mehr denen im Arbeitsspeicher entsprechen können.\n\n"
                   "Die Datei trotzdem überschreiben?"),
                pbYes | pbCancel);
            if (a != TPromptAnswer::Yes)
                return false;
        }
        // The old names and the caption are kept so that a failed write can put everything back.
        IFile* file = page->GetFile();
        const QString fileName = file ? file->FileName() : QString();
        const QString caption = page->GetCaption();
        if (file)
            file->SetFileName(chosen);
        page->SetFileName(chosen);
        try {
            // The user chose where the file goes: it is written even unchanged.
            page->SaveToFile(page->GetFileName());
        } catch (...) {
            // Nothing was written: page and project file keep their names, or
            // the page would name a file that does not exist, and closing it
            // unsaved would drop the file from its project.
            if (file)
                file->SetFileName(fileName);
            page->SetFileName(stored);
            // A project file not on disk yet has no name of its own to show.
            page->SetCaption(caption);
            // Rethrown so the caller reports the failure; false stays reserved for a cancel.
            throw;
        }
        // Settled only after a successful write, so the page's edits are not treated as kept when
        // nothing was written.
        PageSettled(page);
        return true;
    }
    // Before every save: another program may have written the file since
    // the page read it, and the watcher may not have told yet.
    const TDiskState disk = page->CheckDisk();
    // An unmodified page is skipped unless its file was deleted, in which case it is written
    // again.
    if (!page->GetModified() && disk != TDiskState::Deleted)
        return true;
    // A deleted file is rewritten without asking; only a file changed on disk asks first.
    if (disk == TDiskState::Changed) {
        const TPromptAnswer a = Prompt().Ask(
            TPromptKind::Confirmation, QCoreApplication::applicationName(),
            tr("Die Datei „%1“ wurde außerhalb von Veltora geändert. Trotzdem speichern und die andere Fassung "
               "überschreiben?")
                .arg(QDir::toNativeSeparators(page->GetFileName())),
            pbYes | pbNo);
        if (a != TPromptAnswer::Yes)
            return false;
    }
    // A failed write throws from here, and the page keeps its modified state.
    page->SaveToFile(page->GetFileName());
    PageSettled(page);
    return true;
}

bool TDocumentFlows::SaveAll()
{
    // Stops at the first cancel; the pages after it and the group stay unsaved.
    for (IFilePage* page : FilePages())
        if (!SaveFilePage(page, false))
            return false;
    return SaveProjectGroup(false);
}

bool TDocumentFlows::SaveProjectFiles()
{
    const IntfRef<IProject> project = ActiveProject();
    for (IFilePage* page : FilePages()) {
        // A page belongs if it was opened as a project file or if the active project lists its
        // file name.
        const bool belongs = page->GetFile() || (project && project->FindFile(page->GetFileName()));
        if (belongs && !SaveFilePage(page, false))
            return false;
    }
    return SaveProjectGroup(false);
}

bool TDocumentFlows::SaveProjectGroup(bool saveAs)
{
    TProjectGroup* group = ProjectGroup();
    if (!group)
        return true;
    // Saving the frame of one opened source file on purpose makes it an ordinary group.
    if (saveAs && group->Opened())
        group->MakePersistent();
    // A group that is not persistent is not written, and that counts as success.
    if (!group->Persistent())
        return true;
    // A name is needed for save-as and for a group that was never stored.
    if (saveAs || !group->IsStored()) {
        QString implicit;
        // The implicit name is taken without asking only while it names no
        // file yet: another group of that name must not be overwritten unasked.
        if (!saveAs && group->ProjectCount() == 1 && HasActivePersonality()
            && ActivePersonality()->GetImplicitGroupFile(implicit) && !QFileInfo::exists(implicit)) {
            group->SetFileName(implicit);
        } else {
            // Always a group file: the NQC and NXC project kinds are source
            // files, and a group written as "x.nqc" would overwrite or pose as one.
            const QString ext = QStringLiteral("tpr");
            QString chosen = Prompt().SaveFileName(tr("Projektgruppe speichern unter"), ProjectFileFilter(),
                                                   ExtractFileDir(group->FileName()),
                                                   ExtractFileName(group->FileName()), ext);
            if (chosen.isEmpty())
                return false;
            // The extension is added only when the name has none, e.g. "demo" becomes "demo.tpr".
            if (ExtractFileExt(chosen).isEmpty())
                chosen += QLatin1Char('.') + ext;
            group->SetFileName(chosen);
        }
    }
    // Save-as always writes; otherwise only a modified group is written.
    if (saveAs || group->Modified()) {
        group->SaveToFile(group->FileName());
        AddRecentFile(group->FileName());
    }
    return true;
}

// ------------------------------------------------------------ close

bool TDocumentFlows::QueryCloseFilePage(IFilePage* page, TCloseAnswer& answer)
{
    IntfRef<IFilePage> keep(page);
    // answer is shared by a series of calls, so a YesToAll or NoToAll given here applies to the
    // pages that follow.
    if (!QuerySaveFilePage(page, answer))
        return false;
    // The parser state is reset for every page that closes, modified or not.
    if (IIDEServices* s = IDEServices(); s && s->GetParserServices())
        s->GetParserServices()->Reset();
    // Settled before the close, also when the edits were dropped.
    PageSettled(page);
    page->DoCloseFile();
    return true;
}

bool TDocumentFlows::QuerySaveFilePage(IFilePage* page, TCloseAnswer& answer)
{
    IntfRef<IFilePage> keep(page);
    // No means an earlier NoToAll: the edits are dropped without asking.
    if (!page->GetModified() || answer == TCloseAnswer::No)
        return true;
    if (answer == TCloseAnswer::Yes)
        return SaveFilePage(page, false);
    unsigned buttons = pbYes | pbNo | pbCancel;
    // The to-all buttons appear only in batch mode, where more pages may follow.
    if (m_pages && m_pages->IsUpdating())
        buttons |= pbYesToAll | pbNoToAll;
    switch (Confirm(tr("Die Datei %1 wurde verändert. Jetzt speichern?").arg(page->GetCaption()), buttons)) {
    case TPromptAnswer::Yes:
        return SaveFilePage(page, false);
    case TPromptAnswer::No:
        return true;
    case TPromptAnswer::NoToAll:
        answer = TCloseAnswer::No;
        return true;
    case TPromptAnswer::YesToAll:
        answer = TCloseAnswer::Yes;
        return SaveFilePage(page, false);
    // Cancel, or any other answer, stops the series.
    default:
        return false;
    }
}

bool TDocumentFlows::QueryGroupPages()
{
    // Pages of the group's files close with it: their edits are asked for
    // first, as at closing the window.
    QList<IFilePage*> pages;
    // Only pages that are linked to a project file and have edits.
    for (IFilePage* page : FilePages())
        if (page->GetFile() && page->GetModified())
            pages << page;
    if (pages.isEmpty() || !m_pages)
        return true;
    // Batch mode only for two or more pages; a single page gets no to-all buttons.
    const TPageBatch batch(m_pages, pages.size() > 1);
    TCloseAnswer answer = TCloseAnswer::None;
    // Asked from last to first, the same order that CloseAll uses.
    for (int i = pages.size() - 1; i >= 0; --i)
        if (!QuerySaveFilePage(pages.at(i), answer))
            return false;
    return true;
}

bool TDocumentFlows::CloseAll()
{
    if (m_pages) {
        // Batch mode starts only at three pages.
        const TPageBatch batch(m_pages, m_pages->GetPageCount() > 2);
        TCloseAnswer answer = TCloseAnswer::None;
        // Going backwards keeps the indices not yet visited valid while pages close.
        for (int i = m_pages->GetPageCount() - 1; i >= 0; --i) {
            // Closing a page may close others with it.
            if (i >= m_pages->GetPageCount())
                continue;
            auto* page = dynamic_cast<IFilePage*>(m_pages->GetPage(i));
            if (page && !QueryCloseFilePage(page, answer))
                return false;
        }
    }
    // The pages close first, so the group finds no modified project pages left to ask about.
    return CloseProjectGroup();
}

// ------------------------------------------------------------ project group

bool TDocumentFlows::OpenProjectGroup(const QString& fileName)
{
    QString name = fileName;
    if (name.isEmpty()) {
        const QStringList chosen =
            Prompt().OpenFileNames(tr("Projektgruppe öffnen"), ProjectFileFilter(), QString(), false);
        if (chosen.isEmpty())
            return false;
        name = chosen.first();
    }
    // The current group closes first; a cancel there leaves it open and opens nothing.
    if (!CloseProjectGroup())
        return false;
    const IntfRef<IPersonality> personality =
        IDEServices() ? IDEServices()->FindPersonalityByProjectExt(ExtractFileExt(name).mid(1))
                      : IntfRef<IPersonality>();
    // Ends the bulk open on every exit from the function, including a throw.
    struct TBulkOpen {
        IPageManager* pm;
        ~TBulkOpen()
        {
            if (pm)
                pm->EndBulkOpen();
        }
    } bulk{m_pages};
    if (m_pages)
        m_pages->BeginBulkOpen();
    try {
        // A personality that owns the extension opens the project itself; otherwise the group
        // reads the file.
        if (personality)
            personality->OpenProject(name);
        else
            ProjectGroup()->LoadFromFile(name);
    } catch (...) {
        // A half-read group must not be saved over the file later.
        if (ProjectGroup()->Opened())
            ProjectGroup()->Close();
        throw;
    }
    // Reached only on success; a failure rethrows before the recent list is touched.
    AddRecentFile(name);
    return true;
}

// ------------------------------------------------------------ session

TSession TDocumentFlows::CaptureSession() const
{
    TSession session;
    TProjectGroup* group = ProjectGroup();
    // A group is remembered only if it is open, persistent and stored in a file.
    if (group && group->Opened() && group->Persistent() && group->IsStored())
        session.Group = group->FileName();
    ITabPage* active = m_pages ? m_pages->GetActivePage() : nullptr;
    for (IFilePage* page : FilePages()) {
        const QString name = page->GetFileName();
        // Only files on disk: a page never saved has nothing to reopen.
        if (name.isEmpty() || ExtractFileDir(name).isEmpty())
            continue;
        TSessionPage entry;
        entry.File = name;
        const QPoint caret = page->GetCaretPosition();
        entry.Line = caret.y();
        entry.Column = caret.x();
        // Active indexes Pages as written, so skipped unsaved pages are not counted, e.g. the
        // third file page after one skipped page gives 1.
        if (page == dynamic_cast<IFilePage*>(active))
            session.Active = int(session.Pages.size());
        session.Pages << entry;
    }
    return session;
}

void TDocumentFlows::RestoreSession(const TSession& session)
{
    if (!m_pages)
        return;
    // A group file that is gone is skipped without a message.
    if (!session.Group.isEmpty() && QFileInfo(session.Group).isFile())
        Guarded([&] { OpenProjectGroup(session.Group); });
    QSet<QString> wanted;
    IntfRef<IFilePage> front;
    for (int i = 0; i < session.Pages.size(); ++i) {
        const TSessionPage& entry = session.Pages.at(i);
        if (!QFileInfo(entry.File).isFile())
            continue;
        // Forward slashes make the comparison below match however the separators were written.
        wanted.insert(ToForwardSlashes(entry.File));
        Guarded([&] {
            // A file of the group opens as its project's file.
            IntfRef<IFile> file;
            TProjectGroup* group = ProjectGroup();
            // The first project that lists the file wins.
            for (int p = 0; group && !file && p < group->ProjectCount(); ++p)
                file = group->Project(p)->FindFile(entry.File);
            // A project file opens through its IFile, so the page is linked to its project.
            const IntfRef<IFilePage> page = file ? m_pages->OpenProjectFile(file.get()) : m_pages->OpenFile(entry.File);
            if (page)
                page->SetCaretPosition(QPoint(entry.Column, entry.Line));
            // i counts every entry, matching how CaptureSession numbered Active, even when earlier
            // files are now missing.
            if (i == session.Active)
                front = page;
        });
    }
    // Saved, unmodified pages that the session did not name, such as pages the group opened by
    // itself, are closed; modified pages stay open.
    for (IFilePage* page : FilePages())
        if (!page->GetModified() && !page->GetFileName().isEmpty()
            && !wanted.contains(ToForwardSlashes(page->GetFileName()))) {
            // No: nothing is asked, since these pages have no edits.
            TCloseAnswer answer = TCloseAnswer::No;
            QueryCloseFilePage(page, answer);
        }
    // The front page is set last, so the order of opening does not decide which page is on top.
    if (front)
        m_pages->SetActivePage(front.get());
}

bool TDocumentFlows::CloseProjectGroup()
{
    TProjectGroup* group = ProjectGroup();
    // With no open group there is nothing to close, which counts as success.
    if (!group || !group->Opened())
        return true;
    // The project pages are asked about first; a cancel leaves both the group and the pages
    // untouched.
    if (!QueryGroupPages())
        return false;
    bool result = true;
    if (group->Modified()) {
        QString implicit;
        // One project with an implicit group file is saved without this question, although
        // SaveProjectGroup still asks for a name if that file already exists.
        if (group->ProjectCount() == 1 && !group->IsStored() && HasActivePersonality()
            && ActivePersonality()->GetImplicitGroupFile(implicit)) {
            result = SaveProjectGroup(false);
        } else if (group->ProjectCount() == 1 && group->Project(0)->FileCount() == 0) {
            result = true;
        } else {
            switch (Confirm(tr("Die Projektgruppe wurde noch nicht gespeichert. Jetzt speichern?"),
                            pbYes | pbNo | pbCancel)) {
            case TPromptAnswer::Yes: result = SaveProjectGroup(false); break;
            case TPromptAnswer::No: result = true; break;
            default: result = false; break;
            }
        }
    }
    // After a cancel, or a save dialog left without a name, the group and its message windows stay
    // open.
    if (result) {
        if (IMessageServices* ms = MessageServices())
            ms->CloseAllWindows();
        group->Close();
    }
    return result;
}

// ------------------------------------------------------------ recent files

QStringList TDocumentFlows::RecentFiles() const
{
    IIDEServices* s = IDEServices();
    // A fresh TRecentFiles over the options is built on each call, so nothing is cached here.
    return s ? TRecentFiles(s->GetIDEOptions()).Files() : QStringList();
}

void TDocumentFlows::AddRecentFile(const QString& fileName)
{
    IIDEServices* s = IDEServices();
    const QFileInfo info(fileName);
    // A name that is not an existing file is ignored, and so is any name when there is no service
    // hub.
    if (!s || !info.isFile())
        return;
    // Stored as an absolute path, so the entry still opens from any current folder.
    TRecentFiles(s->GetIDEOptions()).Add(info.absoluteFilePath());
    RecentFilesChanged();
}

void TDocumentFlows::OpenRecentFile(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile()) {
        if (IIDEServices* s = IDEServices())
            TRecentFiles(s->GetIDEOptions()).Remove(fileName);
        // Notified even without a service hub, when nothing was removed.
        RecentFilesChanged();
        ShowMessage(tr("Die Datei \"%1\" existiert nicht mehr und wurde aus der Liste entfernt.")
                        .arg(QDir::toNativeSeparators(fileName)));
        return;
    }
    if (OpensAsGroup(fileName))
        OpenProjectGroup(fileName);
    else
        OpenFilePage(fileName);
}

void TDocumentFlows::PageSettled(IFilePage* page)
{
    // Both callbacks are optional; when one is unset, nobody is told.
    if (OnPageSettled)
        OnPageSettled(page);
}

void TDocumentFlows::RecentFilesChanged()
{
    if (OnRecentFilesChanged)
        OnRecentFilesChanged();
}
