/*
 * Keeps the in-memory model of a project group: the group owns projects, each project owns
 * top-level files, and each file owns a list of sub-files that can nest further. Reading goes
 * TProjectGroup::LoadFromFile → ReadXmlDocument → LoadFromXML down through TProjectList, TProject,
 * TFileList, TFile and TSubFileList, and saving walks the same path back to WriteXmlDocument.
 * Changes climb the other way: TFile::Changed calls TProject::Changed, which calls
 * TProjectGroup::Changed. Each project fires events on its own listener list, the group subscribes
 * to that list and re-dispatches every event to its own listeners. While the group is loading,
 * CreateProject skips personality setup and MakePersistent does nothing.
 */
#include "Core/ProjectMan.h"
#include "Utils/Exceptions.h"
#include "Core/IDEServices.h"
#include "Core/Personalities.h"
#include "Core/ProjectFiles.h"
#include "Core/Prompt.h"
#include "Utils/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <algorithm>

namespace {

// Answered by ProjectGroup() and set by SetProjectGroup; the group's destructor clears it only
// when it still points at that group.
TProjectGroup* g_projectGroup = nullptr;
// Incremented by every TProject constructor and never decremented, so default names stay distinct
// after projects are removed; CreatedCount answers it.
int g_projectCounter = 0;
// Called by TProject::RecheckActivePage; while no handler is installed through
// SetRecheckActivePageHandler that call does nothing.
std::function<void(IProject*)> g_recheckActivePage;

// Name the constructor gives a new group and Close gives it back.
const QString DefaultGroupFileName = QStringLiteral("ProjectGroup.tpr");

// A folder of that name is no file.
bool FileExists(const QString& name)
{
    // An empty name answers false without asking the file system.
    return !name.isEmpty() && QFileInfo(name).isFile();
}

QString AbsoluteName(const QString& fileName)
{
    // Backslashes become slashes first, QFileInfo resolves a relative name against the working
    // directory, and cleanPath drops "." and ".." steps: "sub\..\g.tpr" in /home/u gives
    // "/home/u/g.tpr".
    return QDir::cleanPath(QFileInfo(ToForwardSlashes(fileName)).absoluteFilePath());
}

// Libraries are kept sorted ignoring case (ties by case) without duplicates.
QStringList SortedLibraries(const QStringList& list)
{
    QStringList result = list;
    // Case-insensitive order first, ties broken case-sensitively, so "Lib" and "lib" both stay,
    // next to each other with "Lib" first.
    std::sort(result.begin(), result.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    // std::unique drops only exact duplicates, which works because the sort placed equal strings
    // together: {"b","A","a","b"} becomes "A","a","b".
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

#ifdef Q_OS_WIN
// Path comparisons in RelativePath follow the platform's file-system case rule.
constexpr Qt::CaseSensitivity PathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity PathCase = Qt::CaseSensitive;
#endif

// A ".." that climbs above the root of base is bad input, not the root again.
void CheckRelativePath(const QString& base, const QString& path)
{
    const QString p = ToForwardSlashes(path);
    // Nothing is checked for an absolute path, or when base itself is relative and has no known
    // depth.
    if (IsAbsolutePath(p) || !IsAbsolutePath(base))
        return;
    // depth starts at the number of folders in base; each ".." lowers it and each normal step
    // raises it. Base "/a/b" gives 2, so "../../x" reaches 0 and passes, while "../../../x"
    // reaches -1 and throws.
    int depth = QDir::cleanPath(ToForwardSlashes(base)).split(QLatin1Char('/'), Qt::SkipEmptyParts).size();
    const QStringList pieces = p.split(QLatin1Char('/'));
    // The last piece is taken as the file name and is not counted.
    for (int i = 0; i < pieces.size() - 1; ++i) {
        const QString& piece = pieces.at(i);
        if (piece == QLatin1String("..")) {
            if (--depth < 0)
                throw EOSError(QStringLiteral("Relativer Pfad \"%1\" ist Fehlerhaft.").arg(path));
        } else if (!piece.isEmpty() && piece != QLatin1String(".")) {
            ++depth;
        }
    }
}

void AppendText(QDomElement& e, const QString& text)
{
    // An empty text adds no node, so an empty library item or comment text becomes an empty
    // element.
    if (!text.isEmpty())
        e.appendChild(e.ownerDocument().createTextNode(text));
}

} // namespace

// CR, LF and CRLF each end one line. A final break adds no empty last line, so "a\r\nb\r\n" gives
// ["a","b"] and "\r\n" gives [""], which reverses TFile::SaveToXML's joining. An empty text gives
// an empty list.
QStringList SplitCommentLines(const QString& text)
{
    QStringList lines;
    int start = 0;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            // The LF of a CRLF pair is skipped so it does not end a second, empty line.
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

TProjectGroup* ProjectGroup()
{
    return g_projectGroup;
}

void SetProjectGroup(TProjectGroup* group)
{
    g_projectGroup = group;
}

// --------------------------------------------------------- TProjectNotifyList

void TProjectNotifyList::AddListener(IProjectNotify* listener)
{
    // A null listener is ignored. The same listener can be added twice and then hears each event
    // twice.
    if (listener)
        m_listeners.append(IntfRef<IProjectNotify>(listener));
}

void TProjectNotifyList::RemoveListener(IProjectNotify* listener)
{
    // Walks backwards so removals do not shift entries still to be visited; every entry for that
    // listener is removed in one call.
    for (int i = m_listeners.size() - 1; i >= 0; --i)
        if (m_listeners.at(i).get() == listener)
            m_listeners.removeAt(i);
}

// Like every notify method below, hands Dispatch a lambda that calls the same event on one
// listener.
void TProjectNotifyList::ProjectFileNameChanged(IProject* project)
{
    Dispatch<IProjectNotify>([&](IProjectNotify* l) { l->ProjectFileNameChanged(project); });
}

void TProjectNotifyList::ProjectDisplayNameChanged(IProject* project)
{
    Dispatch<IProjectNotify>([&](IProjectNotify* l) { l->ProjectDisplayNameChanged(project); });
}

void TProjectNotifyList::FileAdded(IProject* project, IFile* file)
{
    Dispatch<IProjectNotify>([&](IProjectNotify* l) { l->FileAdded(project, file); });
}

void TProjectNotifyList::FileRemoved(IProject* project, IFile* file)
{
    Dispatch<IProjectNotify>([&](IProjectNotify* l) { l->FileRemoved(project, file); });
}

void TProjectNotifyList::ProjectLoaded(IProject* project)
{
    Dispatch<IProjectNotify>([&](IProjectNotify* l) { l->ProjectLoaded(project); });
}

void TProjectNotifyList::ProjectSaved(IProject* project, const QString& fileName)
{
    Dispatch<IProjectNotify>([&](IProjectNotify* l) { l->ProjectSaved(project, fileName); });
}

void TProjectNotifyList::FileNameChanged(IFile* file)
{
    Dispatch<IProjectNotify>([&](IProjectNotify* l) { l->FileNameChanged(file); });
}

void TProjectNotifyList::SubFilesChanged(IFile* file)
{
    Dispatch<IProjectNotify>([&](IProjectNotify* l) { l->SubFilesChanged(file); });
}

void TProjectNotifyList::CommentsChanged(IFile* file)
{
    Dispatch<IProjectNotify>([&](IProjectNotify* l) { l->CommentsChanged(file); });
}

void TProjectNotifyList::LibrariesChanged(IProject* project)
{
    Dispatch<IProjectNotify>([&](IProjectNotify* l) { l->LibrariesChanged(project); });
}

void TProjectGroupNotifyList::ProjectAdded(IProject* project)
{
    Dispatch<IProjectGroupNotify>([&](IProjectGroupNotify* l) { l->ProjectAdded(project); });
}

void TProjectGroupNotifyList::ProjectRemoved(IProject* project)
{
    Dispatch<IProjectGroupNotify>([&](IProjectGroupNotify* l) { l->ProjectRemoved(project); });
}

void TProjectGroupNotifyList::ActiveProjectChanged()
{
    Dispatch<IProjectGroupNotify>([&](IProjectGroupNotify* l) { l->ActiveProjectChanged(); });
}

void TProjectGroupNotifyList::GroupOpened()
{
    Dispatch<IProjectGroupNotify>([&](IProjectGroupNotify* l) { l->GroupOpened(); });
}

void TProjectGroupNotifyList::GroupClosed()
{
    Dispatch<IProjectGroupNotify>([&](IProjectGroupNotify* l) { l->GroupClosed(); });
}

void TProjectGroupNotifyList::GroupFileNameChanged()
{
    Dispatch<IProjectGroupNotify>([&](IProjectGroupNotify* l) { l->GroupFileNameChanged(); });
}

// --------------------------------------------------------------- TSubFileList

TSubFileList::TSubFileList(TFile* owner) : m_owner(owner) {}

TSubFileList::~TSubFileList() = default;

// Writes a "Files" wrapper with one "File" per sub-file. Under TFile's "SubFiles" element this
// gives SubFiles/Files/File, nested again for sub-files of sub-files.
void TSubFileList::SaveToXML(QDomElement& node)
{
    QDomElement files = AppendChildElement(node, QStringLiteral("Files"));
    for (TFile* f : m_items) {
        QDomElement e = AppendChildElement(files, QStringLiteral("File"));
        f->SaveToXML(e);
    }
}

void TSubFileList::LoadFromXML(const QDomElement& node)
{
    // Clearing here fires neither DoChange nor Changed. A missing "Files" element is a null
    // element with no children, so the list stays empty.
    m_items.Clear();
    const QDomElement files = FindChildElement(node, QStringLiteral("Files"));
    for (QDomElement e = files.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (!ElementNameIs(e, QStringLiteral("File")))
            continue;
        // Read sub-files are created with isSubFile set.
        auto* f = new TFile(m_owner->OwnerProject(), true);
        // Added before it is read, so a read that throws leaves the half-read file in the list.
        m_items.Add(f);
        f->LoadFromXML(e);
    }
}

void TSubFileList::DoChange()
{
    // m_onChange is installed by TFile's constructor and reports SubFilesChanged.
    if (m_onChange)
        m_onChange(this);
}

IntfRef<IFile> TSubFileList::GetItem(int index)
{
    VASSERT(index >= 0 && index < m_items.Count());
    return IntfRef<IFile>(m_items.Items(index));
}

IntfRef<IFile> TSubFileList::OwnerFile()
{
    return IntfRef<IFile>(m_owner);
}

void TSubFileList::Add(const QString& ext)
{
    // The name is the owner's with its extension swapped: owner "/p/main.c" with ".h" gives
    // "/p/main.h". IndexOfExt is not consulted, so adding ".h" twice gives two entries.
    auto* f = new TFile(m_owner->OwnerProject());
    try {
        // The new file's SetFileName calls its own Changed, which marks the project but not the
        // owner file. If it throws, the new object is released before the exception continues.
        f->SetFileName(ChangeFileExt(m_owner->FileName(), ext));
    } catch (...) {
        f->Release();
        throw;
    }
    f->SetIsSubFile(true);
    m_items.Add(f);
    DoChange();
}

int TSubFileList::RemoveByExt(const QString& ext)
{
    const int index = IndexOfExt(ext);
    // Only the first sub-file with that extension is removed.
    if (index < 0)
        return -1;
    m_items.Delete(index);
    DoChange();
    // Unlike the list change itself, a removal must be saved.
    m_owner->Changed();
    return index;
}

void TSubFileList::Remove(IFile* file)
{
    TFile* f = dynamic_cast<TFile*>(file);
    const int index = f ? m_items.IndexOf(f) : -1;
    // Ignored when file is not a TFile or is not a direct item of this list; RemoveNested searches
    // deeper.
    if (index < 0)
        return;
    m_items.Delete(index);
    DoChange();
    m_owner->Changed();
}

bool TSubFileList::RemoveNested(TFile* file)
{
    // Depth first: this list's own items, then each item's sub-files recursively, stopping at the
    // first removal.
    if (m_items.IndexOf(file) >= 0) {
        Remove(file);
        return true;
    }
    for (TFile* f : m_items)
        if (f->SubFileList().RemoveNested(file))
            return true;
    return false;
}

int TSubFileList::IndexOfExt(const QString& ext)
{
    for (int i = 0; i < m_items.Count(); ++i)
        if (SameFileName(ExtractFileExt(m_items.Items(i)->FileName()), ext))
            return i;
    return -1;
}

void TSubFileList::Clear()
{
    // An empty list returns early, so it fires no event and marks nothing modified.
    if (m_items.Count() == 0)
        return;
    m_items.Clear();
    DoChange();
    m_owner->Changed();
}

// ---------------------------------------------------------------------- TFile

TFile::TFile(TProject* project, bool isSubFile)
    : m_project(project), m_subFiles(std::make_unique<TSubFileList>(this)), m_isSubFile(isSubFile)
{
    // Sub-file list changes reach the project's listeners as SubFilesChanged, unless
    // ProjectListeners answers null.
    m_subFiles->SetOnChange(TNotifyEvent(this, [this](TNonIntfObject*) {
        if (TProjectNotifyList* listeners = ProjectListeners())
            listeners->SubFilesChanged(this);
    }));
}

TFile::~TFile() = default;

ISubFileList* TFile::SubFiles()
{
    return m_subFiles.get();
}

TProject* TFile::OwnerProject() const
{
    return m_project.get();
}

TProjectNotifyList* TFile::ProjectListeners() const
{
    // No events are sent once release has been requested or when the file has no project.
    if (ReleaseRequested() || !m_project)
        return nullptr;
    return &m_project->Listeners();
}

void TFile::Changed()
{
    TInterfaceNeutralObject::Changed();
    // Own change is recorded first. It climbs to the project only outside BeginUpdate/EndUpdate,
    // before release and with a project.
    if (!IsUpdating() && !ReleaseRequested() && m_project)
        m_project->Changed();
}

void TFile::BeforeRelease()
{
    // The list exists only if ReleaseListeners was called, so files nobody listened to notify no
    // one.
    if (m_releaseListeners)
        m_releaseListeners->Notify(this);
}

// Created on first use: a group holds thousands of files, few have listeners.
TNotifyList* TFile::RenameListeners()
{
    if (!m_renameListeners)
        m_renameListeners = std::make_unique<TNotifyList>();
    return m_renameListeners.get();
}

TNotifyList* TFile::ReleaseListeners()
{
    if (!m_releaseListeners)
        m_releaseListeners = std::make_unique<TNotifyList>();
    return m_releaseListeners.get();
}

namespace {
// "/x", "\\x" or "C:\\x": a name that does not move with the group.
bool IsStoredAbsolute(const QString& name)
{
    // Besides what IsAbsolutePath accepts on this platform, a drive-letter form such as "C:\x" or
    // "c:/x" counts as absolute everywhere, while "C:" or "C:x" does not.
    if (IsAbsolutePath(ToForwardSlashes(name)))
        return true;
    return name.size() > 2 && name.at(1) == u':' && name.at(0).isLetter() && (name.at(2) == u'\\' || name.at(2) == u'/');
}
} // namespace

QString TFile::StoredName()
{
    const QString relative = RelativeFileName();
    // Outside the group's folder means an absolute relative name or one that climbs with "../".
    const bool outside = IsStoredAbsolute(relative) || relative.startsWith(QLatin1String("../"));
    // A file read with an absolute stored name and not renamed since writes that stored text back
    // unchanged. m_loadedFileName is set only for such files, and SetFileName makes m_fileName
    // differ from it.
    if (outside && !m_storedAbsoluteName.isEmpty() && m_fileName == m_loadedFileName)
        return m_storedAbsoluteName;
    if (IsStoredAbsolute(relative))
        return relative;
    // Group files are exchanged with Windows installations, which split only at "\\".
    QString name = relative;
    // A name inside the folder is written with backslashes: "src/main.c" becomes "src\main.c".
    name.replace(u'/', u'\\');
    return name;
}

void TFile::SaveToXML(QDomElement& node)
{
    node.setAttribute(QStringLiteral("Name"), StoredName());
    if (!m_comments.isEmpty()) {
        QString text;
        // Every line gets CRLF after it, so ["a",""] becomes "a\r\n\r\n", which SplitCommentLines
        // reads back as ["a",""].
        for (const QString& line : std::as_const(m_comments))
            text += line + QStringLiteral("\r\n");
        QDomElement comments = AppendChildElement(node, QStringLiteral("Comments"));
        AppendText(comments, text);
    }
    // The SubFiles element is written only when there are sub-files.
    if (m_subFiles->Count() > 0) {
        QDomElement subFiles = AppendChildElement(node, QStringLiteral("SubFiles"));
        m_subFiles->SaveToXML(subFiles);
    }
    // Once written, the file counts as saved.
    SetModified(false);
}

void TFile::LoadFromXML(const QDomElement& node)
{
    // Inside the update bracket, changes made while reading do not climb to the project.
    BeginUpdate();
    try {
        m_comments.clear();
        const QString stored = node.attribute(QStringLiteral("Name"));
        // Stored names are resolved by the project's ExpandPath, so macros and relative names
        // depend on the group's folder. The field is set directly, so no rename events fire.
        m_fileName = m_project ? m_project->ExpandPath(stored) : stored;
        m_storedAbsoluteName = IsStoredAbsolute(stored) ? stored : QString();
        m_loadedFileName = m_storedAbsoluteName.isEmpty() ? QString() : m_fileName;
        // Comments and sub-files are looked up only when the node has children.
        if (node.hasChildNodes()) {
            const QDomElement comments = FindChildElement(node, QStringLiteral("Comments"));
            if (!comments.isNull())
                m_comments = SplitCommentLines(comments.text());
            const QDomElement subFiles = FindChildElement(node, QStringLiteral("SubFiles"));
            if (!subFiles.isNull())
                m_subFiles->LoadFromXML(subFiles);
        }
        // The cached exists flag is taken once per read; UpdateExists refreshes it later.
        m_exists = FileExists(m_fileName);
    } catch (...) {
        // The read leaves the file unmodified and the update bracket balanced whether or not it
        // failed.
        SetModified(false);
        EndUpdate();
        throw;
    }
    SetModified(false);
    EndUpdate();
}

void TFile::SetFileName(const QString& name)
{
    // Setting the same name again fires nothing and marks nothing modified.
    if (name == m_fileName)
        return;
    m_fileName = name;
    m_exists = FileExists(name);
    // Order: project listeners, then rename listeners, then Changed, so every listener already
    // sees the new name and exists flag.
    if (TProjectNotifyList* listeners = ProjectListeners())
        listeners->FileNameChanged(this);
    if (m_renameListeners)
        m_renameListeners->Notify(this);
    Changed();
}

void TFile::SetComments(const QStringList& list)
{
    if (list == m_comments)
        return;
    m_comments = list;
    if (TProjectNotifyList* listeners = ProjectListeners())
        listeners->CommentsChanged(this);
    Changed();
}

QString TFile::RelativeFileName()
{
    return m_project ? m_project->RelativePath(m_fileName) : m_fileName;
}

QString TFile::DisplayName()
{
    // Once the group has been stored, the name relative to its folder is shown; before that, only
    // the name without folder.
    if (m_project && m_project->IsGroupStored())
        return RelativeFileName();
    return ExtractFileName(m_fileName);
}

IntfRef<IProject> TFile::Project()
{
    return IntfRef<IProject>(m_project.get());
}

bool TFile::UpdateExists()
{
    m_exists = FileExists(m_fileName);
    return m_exists;
}

// ------------------------------------------------------------------ TFileList

void TFileList::SaveToXML(QDomElement& node)
{
    // One "File" element per top-level file, inside the "Files" element that TProject creates.
    for (TFile* f : *this) {
        QDomElement e = AppendChildElement(node, QStringLiteral("File"));
        f->SaveToXML(e);
    }
}

void TFileList::LoadFromXML(const QDomElement& node)
{
    // The list is not cleared here; TProject::LoadFromXML clears it first.
    for (QDomElement e = node.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (!ElementNameIs(e, QStringLiteral("File")))
            continue;
        auto* f = new TFile(m_owner);
        Add(f);
        f->LoadFromXML(e);
    }
}

// ------------------------------------------------------------------- TProject

TProject::TProject(TProjectGroup* group, IPersonality* personality)
    : m_personality(personality), m_files(this), m_options(this), m_group(group)
{
    // The first project made in a process is named "Projekt1".
    m_displayName = QStringLiteral("Projekt%1").arg(++g_projectCounter);
}

TProject::~TProject() = default;

int TProject::CreatedCount()
{
    return g_projectCounter;
}

void TProject::SetRecheckActivePageHandler(std::function<void(IProject*)> handler)
{
    g_recheckActivePage = std::move(handler);
}

void TProject::Changed()
{
    TInterfaceNeutralObject::Changed();
    // A non-persistent project marks itself changed and at once unmodified, so it never asks to be
    // saved and its group is not told.
    if (!m_persistent) {
        SetModified(false);
        return;
    }
    if (!IsUpdating() && m_group && !ReleaseRequested())
        m_group->Changed();
}

void TProject::BeforeRelease()
{
    // The project first leaves the group's list. If it was active, the group's active project is
    // cleared inside Guarded.
    if (TProjectGroup* group = m_group) {
        group->DetachProject(this);
        if (group->m_activeProject == this)
            Guarded([group] { group->SetActiveProject(nullptr); });
    }
    // Listener references are dropped before the files are cleared, ending the group's
    // subscription to this project.
    m_listeners.ClearListeners();
    m_files.Clear();
    m_group = nullptr;
}

void TProject::SaveToXML(QDomElement& node)
{
    node.setAttribute(QStringLiteral("Name"), m_displayName);
    // A project read with an unknown personality writes that id back, not the id of the substitute
    // it was edited with.
    node.setAttribute(QStringLiteral("Personality"), !m_missingPersonalityId.isEmpty() ? m_missingPersonalityId
                                                     : m_personality                  ? m_personality->GetId()
                                                                                      : QString());
    QDomElement files = AppendChildElement(node, QStringLiteral("Files"));
    m_files.SaveToXML(files);
    // Options write their own elements directly under the project node.
    m_options.SaveToXML(node);
    // The Libraries element is written even when the list is empty.
    QDomElement libraries = AppendChildElement(node, QStringLiteral("Libraries"));
    for (const QString& library : std::as_const(m_libraries)) {
        QDomElement item = AppendChildElement(libraries, QStringLiteral("Item"));
        AppendText(item, library);
    }
    SetModified(false);
}

void TProject::LoadFromXML(const QDomElement& node)
{
    BeginUpdate();
    try {
        m_displayName = node.attribute(QStringLiteral("Name"));
        TPersonality* personality = nullptr;
        // A missing attribute gives an empty id, which is never looked up.
        const QString id = node.attribute(QStringLiteral("Personality"));
        if (node.hasAttribute(QStringLiteral("Personality")))
            personality = FindPersonality(id);
        m_missingPersonalityId.clear();
        // Any unresolved or absent id falls back to the first installed personality. An absent id
        // stays empty, so that project is not reported and is saved under the substitute's id.
        if (!personality && PersonalityCount() > 0) {
            personality = PersonalityAt(0);
            // Edited with the first personality, but stored as it came.
            m_missingPersonalityId = id;
        }
        // With no personality installed at all the read fails.
        if (!personality)
            throw EPersonalityError(
                QStringLiteral("Für das Projekt \"%1\" ist keine Personality installiert").arg(m_displayName));
        m_personality = personality;

        m_files.Clear();
        m_files.LoadFromXML(FindChildElement(node, QStringLiteral("Files")));
        m_options.LoadFromXML(node);
        QStringList libraries;
        // Items of every "Libraries" element are collected, then sorted and de-duplicated as
        // SetLibraries would do.
        for (QDomElement e = node.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            if (!ElementNameIs(e, QStringLiteral("Libraries")))
                continue;
            for (QDomElement item = e.firstChildElement(); !item.isNull(); item = item.nextSiblingElement())
                if (ElementNameIs(item, QStringLiteral("Item")))
                    libraries.append(item.text());
        }
        m_libraries = SortedLibraries(libraries);
    } catch (...) {
        SetModified(false);
        EndUpdate();
        throw;
    }
    SetModified(false);
    EndUpdate();
    // The personality hears of the project only after a read that did not throw.
    m_personality->ProjectOpened(this);
}

IntfRef<IFile> TProject::GetFile(int index)
{
    VASSERT(index >= 0 && index < m_files.Count());
    return IntfRef<IFile>(m_files.Items(index));
}

void TProject::SetFileName(const QString& name)
{
    if (name == m_fileName)
        return;
    m_fileName = name;
    // A project without a display name takes the file's base name: "/p/motor.tprj" gives "motor",
    // and that change fires its own event before this one.
    if (m_displayName.isEmpty())
        SetDisplayName(ChangeFileExt(ExtractFileName(name), QString()));
    m_listeners.ProjectFileNameChanged(this);
    Changed();
}

void TProject::SetDisplayName(const QString& name)
{
    if (name == m_displayName)
        return;
    m_displayName = name;
    m_listeners.ProjectDisplayNameChanged(this);
    Changed();
}

QString TProject::ProjectDir()
{
    return m_group ? m_group->Folder() : QString();
}

void TProject::SetLibraries(const QStringList& list)
{
    // The list is sorted before comparing, so a reordering alone is no change.
    const QStringList sorted = SortedLibraries(list);
    if (sorted == m_libraries)
        return;
    m_libraries = sorted;
    m_listeners.LibrariesChanged(this);
    // A changed library list must be saved like any other change.
    Changed();
}

bool TProject::IsGroupStored()
{
    return m_group && m_group->IsStored();
}

void TProject::RecheckActivePage()
{
    if (g_recheckActivePage)
        g_recheckActivePage(this);
}

void TProject::SaveToFile(const QString& fileName)
{
    // SaveToXML clears the modified flag before the write. A failed write restores it, and
    // ProjectSaved fires only after success.
    const bool wasModified = Modified();
    QDomDocument doc = NewXmlDocumentNS(QStringLiteral("Project"), QLatin1String(ProjectNamespace));
    QDomElement root = doc.documentElement();
    SaveToXML(root);
    try {
        WriteXmlDocument(fileName, doc, false);
    } catch (...) {
        SetModified(wasModified);
        throw;
    }
    m_listeners.ProjectSaved(this, fileName);
}

void TProject::LoadFromFile(const QString& fileName)
{
    // The document is read before any field changes, so a file that cannot be read leaves the
    // project as it was. The fields are then set without events.
    const QDomDocument doc = ReadXmlDocument(fileName);
    m_fileName = fileName;
    m_displayName = ChangeFileExt(ExtractFileName(fileName), QString());
    LoadFromXML(doc.documentElement());
    m_listeners.ProjectLoaded(this);
}

IntfRef<IFile> TProject::AddFile(const QString& name)
{
    VASSERT(!name.isEmpty());
    // A name already present, possibly as a sub-file, answers that file instead of adding a
    // duplicate.
    if (IntfRef<IFile> existing = FindFile(name))
        return existing;
    auto* f = new TFile(this);
    m_files.Add(f);
    // The reference is taken before SetFileName, so FileAdded later sees a named file.
    IntfRef<IFile> result(f);
    f->SetFileName(name);
    m_listeners.FileAdded(this, f);
    Changed();
    return result;
}

void TProject::RemoveFile(IFile* file)
{
    TFile* f = dynamic_cast<TFile*>(file);
    if (!f)
        return;
    // A file that is not top level is looked for among nested sub-files. Removing it there fires
    // no FileRemoved on the project.
    if (m_files.IndexOf(f) < 0) {
        for (TFile* top : m_files)
            if (top->SubFileList().RemoveNested(f))
                return;
        return;
    }
    // keep holds the file while it is out of the list and listeners run. It is released on both
    // paths and the project marks the change.
    const IntfRef<IFile> keep(f);
    m_files.Extract(f);
    try {
        m_listeners.FileRemoved(this, f);
    } catch (...) {
        f->Release();
        Changed();
        throw;
    }
    f->Release();
    Changed();
}

IntfRef<IFile> TProject::FindFile(const QString& name)
{
    // Each top-level file matches by its name, then by its expanded name, then by base name plus a
    // sub-file's extension. "/p/main.h" finds the ".h" sub-file of "/p/main.c"; only one level of
    // sub-files is searched.
    const QString nameBase = ChangeFileExt(name, QString());
    for (TFile* f : m_files) {
        const QString fileName = f->FileName();
        if (SameFileName(fileName, name))
            return IntfRef<IFile>(f);
        try {
            if (SameFileName(ExpandPath(fileName), name))
                return IntfRef<IFile>(f);
        } catch (const EVeltoraError&) {
            // A name that cannot be resolved matches nothing.
        }
        if (SameFileName(ChangeFileExt(fileName, QString()), nameBase)) {
            const int index = f->SubFileList().IndexOfExt(ExtractFileExt(name));
            if (index >= 0)
                return IntfRef<IFile>(f->SubFileList().Items(index));
        }
    }
    return {};
}

QString TProject::RelativePath(const QString& name)
{
    const QString dir = ProjectDir();
    // Without a group folder, and for relative names or a relative folder, the name is returned
    // unchanged.
    if (dir.isEmpty())
        return name;
    const QString file = ToForwardSlashes(name);
    if (!IsAbsolutePath(file) || !IsAbsolutePath(dir))
        return name;
    // The usual case: a plain name below the group's folder.
    if (file.size() > dir.size() + 1 && file.startsWith(dir, PathCase) && file.at(dir.size()) == u'/'
        && !file.contains(QLatin1String("./")) && !file.contains(QLatin1String("//")) && !dir.endsWith(u'/'))
        return file.mid(dir.size() + 1);
    const QStringList base = QDir::cleanPath(ToForwardSlashes(dir)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList parts = QDir::cleanPath(file).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Names that share nothing but the root stay absolute, like a name on
    // another drive: they do not move with the group.
    if (base.isEmpty() || parts.isEmpty() || base.first().compare(parts.first(), PathCase) != 0)
        return QDir::cleanPath(file);
    int common = 0;
    // The limit parts.size() - 1 keeps the file name out of the common folders. Dir "/g/proj" and
    // "/g/lib/x.c" share 1, giving "../lib/x.c".
    while (common < base.size() && common < parts.size() - 1
           && base.at(common).compare(parts.at(common), PathCase) == 0)
        ++common;
    QStringList result;
    for (int i = common; i < base.size(); ++i)
        result << QStringLiteral("..");
    for (int i = common; i < parts.size(); ++i)
        result << parts.at(i);
    return result.join(QLatin1Char('/'));
}

QString TProject::ExpandPath(const QString& storedName)
{
    // An empty stored name expands to empty.
    if (storedName.isEmpty())
        return QString();
    // Macros are expanded only when IDE services exist and the name contains "$(".
    const QString expanded = IDEServices() && storedName.contains(QLatin1String("$("))
        ? IDEServices()->ExpandMacros(storedName, this)
        : storedName;
    const QString dir = ProjectDir();
    // A group without a folder resolves relative names against the temporary folder.
    const QString base = dir.isEmpty() ? QDir::tempPath() : dir;
    // The usual stored name has no "." or ".." steps: append it (reading a
    // group spends most of its time here).
    const QString p = expanded.contains(u'\\') ? ToForwardSlashes(expanded) : expanded;
    if (IsAbsolutePath(p))
        return p;
    // Dir "/g" and "src\a.c" give "/g/src/a.c". "../x.c" contains "./" and so is checked and
    // resolved below.
    if (IsAbsolutePath(base) && !p.contains(QLatin1String("./")) && !p.contains(QLatin1String("//"))) {
        QString result;
        result.reserve(base.size() + 1 + p.size());
        result += base;
        if (!base.endsWith(u'/'))
            result += u'/';
        result += p;
        return result;
    }
    // Throws EOSError when ".." steps climb above base's root.
    CheckRelativePath(base, expanded);
    return ResolveRelativePath(base, expanded);
}

// --------------------------------------------------------------- TProjectList

void TProjectList::SaveToXML(QDomElement& node)
{
    // One "Project" element per project, in list order.
    for (TProject* p : *this) {
        QDomElement e = AppendChildElement(node, QStringLiteral("Project"));
        p->SaveToXML(e);
    }
}

void TProjectList::LoadFromXML(const QDomElement& node)
{
    for (QDomElement e = node.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (!ElementNameIs(e, QStringLiteral("Project")))
            continue;
        // The group is loading here, so CreateProject leaves the personality null and skips its
        // setup until the project's own read picks one.
        TProject* p = m_owner->CreateProject(nullptr);
        Add(p);
        try {
            p->LoadFromXML(e);
        } catch (...) {
            // The group keeps the projects read completely.
            Remove(p);
            throw;
        }
        // The group subscribes to a project only after it has been read completely.
        m_owner->Subscribe(p);
    }
}

// -------------------------------------------------------------- TProjectGroup

TProjectGroup::TProjectGroup() : m_projects(this), m_fileName(DefaultGroupFileName) {}

void TProjectGroup::SetFileNameDirectly(const QString& name)
{
    // The name and folder change without events and without touching the stored flag.
    m_fileName = name;
    m_folder = ExtractFileDir(name);
}

TProjectGroup::~TProjectGroup()
{
    if (g_projectGroup == this)
        g_projectGroup = nullptr;
}

void TProjectGroup::Changed()
{
    TInterfaceNeutralObject::Changed();
    // A non-persistent group drops its modified flag as soon as it is set.
    if (!m_persistent)
        SetModified(false);
}

void TProjectGroup::BeforeRelease()
{
    m_listeners.ClearListeners();
    m_activeProject = nullptr;
    m_projects.Clear();
}

void TProjectGroup::SaveToXML(QDomElement& node)
{
    QDomElement projects = AppendChildElement(node, QStringLiteral("Projects"));
    m_projects.SaveToXML(projects);
    // The active project is stored by display name. FindProject matches it ignoring case, so the
    // first case-insensitive match wins on reading.
    if (m_activeProject)
        node.setAttribute(QStringLiteral("ActiveProject"), m_activeProject->DisplayName());
    SetModified(false);
}

void TProjectGroup::LoadFromXML(const QDomElement& node)
{
    if (!m_opened)
        Open();
    // While loading, CreateProject skips personality setup and MakePersistent does nothing. The
    // flag is cleared on both paths.
    m_loading = true;
    QString active;
    try {
        m_projects.Clear();
        m_projects.LoadFromXML(FindChildElement(node, QStringLiteral("Projects")));
        active = node.attribute(QStringLiteral("ActiveProject"));
    } catch (...) {
        m_loading = false;
        throw;
    }
    m_loading = false;
    // An empty or unknown name finds no project and leaves the active project unchanged.
    if (IntfRef<IProject> p = FindProject(active))
        SetActiveProject(p.get());
    SetModified(false);
    ReportMissingPersonalities();
}

void TProjectGroup::ReportMissingPersonalities()
{
    QStringList projects;
    // One warning lists every project opened with a substitute, as "name (id)".
    for (TProject* p : m_projects)
        if (!p->MissingPersonalityId().isEmpty())
            projects << QStringLiteral("\"%1\" (%2)").arg(p->DisplayName(), p->MissingPersonalityId());
    if (projects.isEmpty())
        return;
    const IntfRef<IPersonality> used = m_projects.Items(0)->Personality();
    Prompt().Ask(TPromptKind::Warning, QCoreApplication::applicationName(),
                 QCoreApplication::translate("ProjectMan",
                                             "Für folgende Projekte ist keine Personality installiert:\n%1\n\n"
                                             "Sie werden mit der Personality \"%2\" geöffnet. Beim Speichern "
                                             "bleibt ihre eigene Personality in der Projektgruppe erhalten.")
                     .arg(projects.join(QLatin1Char('\n')), used ? used->GetId() : QString()),
                 pbOK);
}

void TProjectGroup::Open()
{
    VASSERT_MSG(!m_opened, "Projectgroup already opened");
    m_opened = true;
    m_listeners.GroupOpened();
}

void TProjectGroup::Close()
{
    VASSERT_MSG(m_opened, "Projectgroup already closed");
    // Closing resets the name and folder, the stored flag and persistence, and clears the projects
    // before GroupClosed fires.
    SetFileNameDirectly(DefaultGroupFileName);
    m_isStored = false;
    m_persistent = true;
    m_opened = false;
    m_activeProject = nullptr;
    m_projects.Clear();
    SetModified(false);
    m_listeners.GroupClosed();
}

TProject* TProjectGroup::CreateProject(IPersonality* personality)
{
    IPersonality* p = personality;
    // Outside loading, a missing personality means the active one, and the project is initialised
    // and opened at once. If either step throws, the new project is released.
    if (!p && !m_loading)
        p = ActivePersonality();
    auto* project = new TProject(this, p);
    if (!m_loading) {
        try {
            p->InitNewProject(project);
            p->ProjectOpened(project);
        } catch (...) {
            project->Release();
            throw;
        }
    }
    return project;
}

void TProjectGroup::DetachProject(TProject* project)
{
    // Called from TProject::BeforeRelease.
    m_projects.Extract(project);
}

void TProjectGroup::Subscribe(TProject* project)
{
    // The group becomes a listener of the project and forwards its events.
    project->Listeners().AddListener(this);
}

IntfRef<IProject> TProjectGroup::NewProject(IPersonality* personality)
{
    if (!m_opened)
        Open();
    TProject* project = CreateProject(personality);
    m_projects.Add(project);
    IntfRef<IProject> result(project);
    Subscribe(project);
    m_listeners.ProjectAdded(project);
    // A second project makes the group persistent, after ProjectAdded has fired.
    if (m_projects.Count() > 1)
        MakePersistent();
    Changed();
    return result;
}

void TProjectGroup::MakePersistent()
{
    // Until this runs, Changed on the group and its projects clears their modified flag again. It
    // is triggered by a second project, a project renaming or a project's second file.
    if (m_persistent || !m_opened || m_loading)
        return;
    m_persistent = true;
    for (TProject* p : m_projects)
        p->SetPersistent(true);
    Changed();
}

void TProjectGroup::RemoveProject(IProject* project)
{
    TProject* p = dynamic_cast<TProject*>(project);
    const int index = p ? m_projects.IndexOf(p) : -1;
    if (index < 0)
        return;
    const IntfRef<IProject> keep(p);
    m_projects.Extract(p);
    try {
        if (m_activeProject == p) {
            TProject* next = nullptr;
            // The next active project is the one that moved into the removed index, else the one
            // before it: [A,B,C] removing active B gives C, removing active C gives B, and a sole
            // project leaves none.
            if (index < m_projects.Count())
                next = m_projects.Items(index);
            else if (index > 0)
                next = m_projects.Items(index - 1);
            SetActiveProject(next);
        }
        m_listeners.ProjectRemoved(p);
    } catch (...) {
        p->Release();
        Changed();
        throw;
    }
    p->Release();
    Changed();
}

void TProjectGroup::SetActiveProject(IProject* project)
{
    TProject* p = dynamic_cast<TProject*>(project);
    // A non-null project must be a TProject of this group.
    VASSERT(!project || (p && m_projects.IndexOf(p) >= 0));
    // Activating the current project again fires nothing. Otherwise the active personality follows
    // the project, and ActiveProjectChanged fires once.
    if (p == m_activeProject)
        return;
    m_activeProject = p;
    if (p) {
        IntfRef<IPersonality> personality = p->Personality();
        SetActivePersonality(personality.get());
        if (personality)
            personality->ProjectActivated(p);
    } else {
        SetActivePersonality(nullptr);
    }
    m_listeners.ActiveProjectChanged();
}

IntfRef<IProject> TProjectGroup::ActiveProject() const
{
    return IntfRef<IProject>(m_activeProject);
}

IntfRef<IProject> TProjectGroup::Project(int index) const
{
    VASSERT(index >= 0 && index < m_projects.Count());
    return IntfRef<IProject>(m_projects.Items(index));
}

IntfRef<IProject> TProjectGroup::FindProject(const QString& name) const
{
    for (TProject* p : m_projects)
        if (p->DisplayName().compare(name, Qt::CaseInsensitive) == 0)
            return IntfRef<IProject>(p);
    return {};
}

QString TProjectGroup::Name() const
{
    // "/g/Motor.tpr" gives "Motor".
    return ChangeFileExt(ExtractFileName(m_fileName), QString());
}

void TProjectGroup::SetFileName(const QString& name)
{
    if (name == m_fileName)
        return;
    SetFileNameDirectly(name);
    // Stored means a file of that name exists on disk now.
    m_isStored = FileExists(name);
    m_listeners.GroupFileNameChanged();
}

void TProjectGroup::Rename(const QString& name)
{
    if (name == Name())
        return;
    const QString dir = ExtractFileDir(m_fileName);
    // Keeps the folder and appends ".tpr": "Motor" with "/g/Old.tpr" gives "/g/Motor.tpr". The
    // stored flag and the disk are untouched.
    SetFileNameDirectly((dir.isEmpty() ? QString() : IncludeTrailingPathDelimiter(dir)) + name + QStringLiteral(".tpr"));
    m_listeners.GroupFileNameChanged();
}

void TProjectGroup::LoadFromFile(const QString& fileName)
{
    // The absolute name is set before reading, so ExpandPath resolves stored relative names
    // against this file's folder.
    const QString name = AbsoluteName(fileName);
    SetFileName(name);
    const QDomDocument doc = ReadXmlDocument(name);
    LoadFromXML(doc.documentElement());
    m_listeners.ProjectLoaded(nullptr);
    // Marked stored only after a complete read and the ProjectLoaded(nullptr) event.
    m_isStored = true;
}

void TProjectGroup::SaveToFile(const QString& fileName)
{
    // Relative names are taken against the folder of the file written.
    const QString name = AbsoluteName(fileName);
    SetFileName(name);
    // TProject::SaveToXML clears each project's flag before the write, so the modified projects
    // are noted to restore them if the write fails.
    QList<TProject*> modifiedProjects;
    for (TProject* p : m_projects)
        if (p->Modified())
            modifiedProjects.append(p);
    const bool wasModified = Modified();
    QDomDocument doc = NewXmlDocumentNS(QStringLiteral("ProjectGroup"), QLatin1String(ProjectGroupNamespace));
    QDomElement root = doc.documentElement();
    SaveToXML(root);
    try {
        WriteXmlDocument(name, doc, false);
    } catch (...) {
        // Nothing was stored: the group still asks to be saved.
        SetModified(wasModified);
        for (TProject* p : std::as_const(modifiedProjects))
            p->SetModified(true);
        throw;
    }
    // Stored before the listeners hear of it: they see the group's files
    // named as the stored group names them.
    m_isStored = true;
    m_listeners.ProjectSaved(nullptr, name);
}

void TProjectGroup::ProjectFileNameChanged(IProject* project) { m_listeners.ProjectFileNameChanged(project); }
void TProjectGroup::ProjectDisplayNameChanged(IProject* project)
{
    // Renaming a project makes the group persistent.
    MakePersistent();
    m_listeners.ProjectDisplayNameChanged(project);
}

void TProjectGroup::FileAdded(IProject* project, IFile* file)
{
    // A project's second file makes the group persistent.
    if (project && project->FileCount() > 1)
        MakePersistent();
    m_listeners.FileAdded(project, file);
}
void TProjectGroup::FileRemoved(IProject* project, IFile* file) { m_listeners.FileRemoved(project, file); }
void TProjectGroup::ProjectLoaded(IProject* project) { m_listeners.ProjectLoaded(project); }
void TProjectGroup::ProjectSaved(IProject* project, const QString& fileName) { m_listeners.ProjectSaved(project, fileName); }
void TProjectGroup::FileNameChanged(IFile* file) { m_listeners.FileNameChanged(file); }
void TProjectGroup::SubFilesChanged(IFile* file) { m_listeners.SubFilesChanged(file); }
void TProjectGroup::CommentsChanged(IFile* file) { m_listeners.CommentsChanged(file); }
void TProjectGroup::LibrariesChanged(IProject* project) { m_listeners.LibrariesChanged(project); }
