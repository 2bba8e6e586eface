/*
 * Keeps the program's central service object: a global pointer to the current one, and
 * TIDEServices with its program and settings folders, option list, its own message, compiler and
 * parser services, path macros and project file extensions. File and project commands are handed
 * on to the main window; without one, they give false or an empty result. Macros live in one flat
 * list of name and value pairs, walked two entries at a time.
 */
#include "Core/IDEServices.h"
#include "Core/CompilerServices.h"
#include "Core/HelpIntf.h"
#include "Core/IDEOptionConfig.h"
#include "Core/MessageLists.h"
#include "Core/ParserServices.h"
#include "Core/PageIntf.h"
#include "Core/Personalities.h"
#include "Core/ProjectMan.h"
#include "Utils/Exceptions.h"
#include "Utils/Utils.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// Set only through SetIDEServices; the destructor clears it when it points to the object being
// destroyed.
IIDEServices* g_services = nullptr;

// Replaces the first occurrence of what in text (cs) by with.
void ReplaceFirst(QString& text, const QString& what, const QString& with, Qt::CaseSensitivity cs)
{
    // An empty what would match at position 0 and put with in front of the text, so it is ignored.
    if (what.isEmpty())
        return;
    const int i = text.indexOf(what, 0, cs);
    // Only the first match changes, so "$(ROOT)/a;$(ROOT)/b" keeps its second "$(ROOT)".
    if (i >= 0)
        text.replace(i, what.size(), with);
}
} // namespace

IIDEServices* IDEServices()
{
    return g_services;
}

void SetIDEServices(IIDEServices* services)
{
    g_services = services;
}

QString TIDEServices::DefaultSettingsDir(const QString& appDir)
{
    // The environment variable wins over the platform's config folder, which in turn wins over a
    // folder below the program.
    const QString env = qEnvironmentVariable("VELTORA_SETTINGS_DIR");
    if (!env.isEmpty())
        return ExcludeTrailingPathDelimiter(ToForwardSlashes(env));
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!config.isEmpty())
        return config + QStringLiteral("/Veltora");
    return appDir + QStringLiteral("/AppData/Veltora");
}

// m_settingsDir is built from m_appDir, so m_appDir must be declared before it, because members
// initialize in declaration order. An empty settingsDir falls back to DefaultSettingsDir.
TIDEServices::TIDEServices(const QString& appDir, TIDEOptions* options, const QString& settingsDir,
                           QObject* parent)
    : QObject(parent),
      m_appDir(ExcludeTrailingPathDelimiter(ToForwardSlashes(appDir))),
      m_settingsDir(settingsDir.isEmpty() ? DefaultSettingsDir(m_appDir)
                                          : ExcludeTrailingPathDelimiter(ToForwardSlashes(settingsDir))),
      m_options(options)
{
    m_ownMessageServices = std::make_unique<TMessageServices>();
    m_messageServices = m_ownMessageServices.get();
    // A message service that is already registered globally stays registered; this object still
    // uses its own.
    if (!::MessageServices())
        ::SetMessageServices(m_messageServices);
    // The compiler services get this object, so BeginCompile saves through it rather than through
    // the global pointer.
    m_ownCompilerServices = std::make_unique<TCompilerServices>(this);
    m_compilerServices = m_ownCompilerServices.get();
    m_ownParserServices = std::make_unique<TParserServices>();
    m_parserServices = m_ownParserServices.get();
}

TIDEServices::~TIDEServices()
{
    if (g_services == this)
        g_services = nullptr;
}

IPageManager* TIDEServices::GetPageManager()
{
    return m_mainWindow ? m_mainWindow->GetPageManager() : nullptr;
}

IntfRef<IProject> TIDEServices::GetActiveProject()
{
    TProjectGroup* group = ProjectGroup();
    return group ? group->ActiveProject() : IntfRef<IProject>();
}

QStatusBar* TIDEServices::GetStatusBar()
{
    return m_mainWindow ? m_mainWindow->GetStatusBar() : nullptr;
}

QString TIDEServices::GetRootDir()
{
    // Gives the folder above the program folder, or the program folder itself when there is none.
    const QString parent = ExtractFileDir(m_appDir);
    return parent.isEmpty() ? m_appDir : parent;
}

TOptionList& TIDEServices::GetIDEOptions()
{
    return m_options->Options();
}

QString TIDEServices::ExpandMacros(const QString& text, IProject* project)
{
    QString result = text;
    // User macros go first, then $(PROJECT), then $(ROOT), so a macro value containing "$(ROOT)"
    // is expanded too. With LIB set to "$(ROOT)/lib", "$(lib)/x.h" becomes the root folder plus
    // "/lib/x.h".
    for (int i = 0; i + 1 < m_macros.size(); i += 2)
        ReplaceFirst(result, QStringLiteral("$(") + m_macros.at(i) + QLatin1Char(')'), m_macros.at(i + 1),
                     Qt::CaseInsensitive);
    if (project)
        ReplaceFirst(result, QStringLiteral("$(PROJECT)"), project->ProjectDir(), Qt::CaseInsensitive);
    ReplaceFirst(result, QStringLiteral("$(ROOT)"), GetRootDir(), Qt::CaseInsensitive);
    return result;
}

QString TIDEServices::ContractMacros(const QString& text, IProject* project)
{
    QString result = text;
    // Runs in the reverse order of ExpandMacros. Each pattern ends in "/", so with root "/opt/v",
    // "/opt/v/help" becomes "$(ROOT)/help" while "/opt/v" itself stays unchanged.
    ReplaceFirst(result, GetRootDir() + QLatin1Char('/'), QStringLiteral("$(ROOT)/"), Qt::CaseInsensitive);
    if (project) {
        const QString dir = project->ProjectDir();
        // An empty project folder would turn a leading "/" into "$(PROJECT)/", so it is skipped.
        if (!dir.isEmpty())
            ReplaceFirst(result, dir + QLatin1Char('/'), QStringLiteral("$(PROJECT)/"), Qt::CaseSensitive);
    }
    for (int i = 0; i + 1 < m_macros.size(); i += 2)
        ReplaceFirst(result, m_macros.at(i + 1) + QLatin1Char('/'),
                     QStringLiteral("$(") + m_macros.at(i) + QStringLiteral(")/"), Qt::CaseSensitive);
    return result;
}

void TIDEServices::SetMacro(const QString& name, const QString& value)
{
    // Values are kept with forward slashes and no trailing delimiter, so the "/" that
    // ContractMacros appends lines up.
    const QString v = ExcludeTrailingPathDelimiter(ToForwardSlashes(value));
    for (int i = 0; i + 1 < m_macros.size(); i += 2) {
        // A name already present in any case gets the new value and keeps its place; the stored
        // name keeps its old spelling.
        if (m_macros.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            m_macros[i + 1] = v;
            return;
        }
    }
    m_macros << name << v;
}

void TIDEServices::RemoveMacro(const QString& name)
{
    for (int i = 0; i + 1 < m_macros.size(); i += 2) {
        if (m_macros.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            m_macros.remove(i, 2);
            return;
        }
    }
}

void TIDEServices::RegisterProjectFileExt(const QString& description, const QString& ext,
                                          IPersonality* personality)
{
    // A null personality is stored with an empty id. Extensions are kept without the dot, because
    // GetProjectFileFilter puts "*." in front of them.
    m_projectFileExts.append({personality ? personality->GetId() : QString(), ext, description});
}

IntfRef<IPersonality> TIDEServices::FindPersonalityByProjectExt(const QString& ext)
{
    // The first registration of an extension wins; later duplicates are never reached.
    for (const TProjectFileExt& r : m_projectFileExts) {
        if (r.Extension.compare(ext, Qt::CaseInsensitive) == 0)
            return IntfRef<IPersonality>(FindPersonality(r.PersonalityId));
    }
    return {};
}

QString TIDEServices::GetProjectFileFilter()
{
    // Builds pipe-separated pairs of description and pattern: all project types together, then the
    // group file, then each registered type. With one type ("C-Projekt", "cpr") it begins "Alle
    // Projekte|*.tpr;*.cpr|" and ends "|C-Projekt (*.cpr)|*.cpr".
    QString filter = tr("Alle Projekte") + QStringLiteral("|*") + QStringLiteral(".tpr");
    for (const TProjectFileExt& r : m_projectFileExts)
        filter += QStringLiteral(";*.") + r.Extension;
    filter += QLatin1Char('|') + tr("Veltora-Projektgruppe (*%1)|*%2").arg(QStringLiteral(".tpr"), QStringLiteral(".tpr"));
    for (const TProjectFileExt& r : m_projectFileExts)
        filter += QStringLiteral("|%1 (*.%2)|*.%2").arg(r.Description, r.Extension);
    return filter;
}

QString TIDEServices::GetHistoryBase(const QString& fileName)
{
    const QFileInfo fi(ToForwardSlashes(fileName));
    return fi.absolutePath() + QStringLiteral("/.history/") + fi.fileName();
}

void TIDEServices::EnumHistoryFiles(const QString& fileName, IHistoryFileTarget* target)
{
    const QString base = GetHistoryBase(fileName);
    const QFileInfo baseInfo(base);
    const QString prefix = baseInfo.fileName() + QStringLiteral(".~");
    const QDir dir(baseInfo.absolutePath());
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& fi : entries) {
        const QString name = fi.fileName();
        // The size check drops a name that is only the prefix, such as "a.c.~", whose "~" would
        // otherwise count as both ends.
        if (!name.startsWith(prefix) || !name.endsWith(QLatin1Char('~')) || name.size() < prefix.size() + 1)
            continue;
        // The extension ".~N~": its third character up to the one before the last.
        const QString digits = name.mid(prefix.size(), name.size() - prefix.size() - 1);
        bool ok = false;
        const int n = digits.toInt(&ok, 10);
        // Only positive decimal numbers without a sign are reported: "a.c.~3~" gives 3, while
        // "a.c.~+3~" and "a.c.~0~" give nothing.
        if (ok && n > 0 && !digits.startsWith(QLatin1Char('+')) && !digits.startsWith(QLatin1Char('-')))
            target->AddHistoryFile(fi.absoluteFilePath(), n);
    }
}

// Like the commands below, this is false when no main window is attached.
bool TIDEServices::OpenProjectGroup(const QString& fileName)
{
    return m_mainWindow && m_mainWindow->OpenProjectGroup(fileName);
}

bool TIDEServices::SaveProjectGroup(bool saveAs)
{
    return m_mainWindow && m_mainWindow->SaveProjectGroup(saveAs);
}

bool TIDEServices::CloseProjectGroup()
{
    return m_mainWindow && m_mainWindow->CloseProjectGroup();
}

bool TIDEServices::SaveActiveFile()
{
    return m_mainWindow && m_mainWindow->SaveActiveFile();
}

bool TIDEServices::SaveAll()
{
    return m_mainWindow && m_mainWindow->SaveAll();
}

bool TIDEServices::SaveProjectFiles()
{
    return m_mainWindow && m_mainWindow->SaveProjectFiles();
}

bool TIDEServices::CloseAll()
{
    return m_mainWindow && m_mainWindow->CloseAll();
}

IntfRef<IFilePage> TIDEServices::NewProjectFile(const QString& extWithDot)
{
    return m_mainWindow ? m_mainWindow->NewProjectFile(extWithDot) : IntfRef<IFilePage>();
}

bool TIDEServices::ShowNewProjectDialog(QString& name)
{
    return m_mainWindow && m_mainWindow->ShowNewProjectDialog(name);
}

namespace {
// The folder new projects were last made in.
const QString NewProjectLocationKey = QStringLiteral("NewProjectLocation");
} // namespace

IntfRef<IProject> TIDEServices::NewProject(IPersonality* personality, TNewProjectRequest* request)
{
    // Without a request from the caller, a local one is filled. The caller's Location is always
    // replaced by the remembered folder, or by a folder in the home directory when none is stored.
    TNewProjectRequest own;
    TNewProjectRequest& r = request ? *request : own;
    const QString remembered = GetIDEOptions().ReadString(NewProjectLocationKey, QString());
    r.Location = remembered.isEmpty() ? QDir::homePath() + QStringLiteral("/Veltora") : remembered;
    // A cancelled dialog or a missing project group creates nothing.
    if (!m_mainWindow || !m_mainWindow->ShowNewProjectDialog(r))
        return {};
    TProjectGroup* group = ProjectGroup();
    if (!group)
        return {};
    const QString name = r.Name.trimmed();
    // An empty Location skips creating and remembering the folder. A folder that cannot be made
    // raises EOSError before any project exists.
    if (!r.Location.isEmpty()) {
        if (!QDir().mkpath(r.Folder()))
            throw EOSError(tr("Der Ordner \"%1\" kann nicht angelegt werden.").arg(QDir::toNativeSeparators(r.Folder())));
        if (r.Location != remembered)
            GetIDEOptions().SetValue(NewProjectLocationKey, r.Location);
    }
    IntfRef<IProject> project = group->NewProject(personality);
    project->SetDisplayName(name);
    // The first project of a group also gives the group its name.
    if (group->ProjectCount() == 1)
        group->Rename(name);
    group->SetActiveProject(project.get());
    return project;
}

void TIDEServices::SetPersonalityStatusText(const QString& text)
{
    if (text == m_personalityStatusText)
        return;
    m_personalityStatusText = text;
    emit PersonalityStatusTextChanged(text);
}

void TIDEServices::UpdateEditorOptions()
{
    if (m_mainWindow)
        m_mainWindow->UpdateEditorOptions();
}
