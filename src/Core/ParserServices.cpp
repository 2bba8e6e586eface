/*
 * Runs the background syntax check of one file page through the personality that owns its file,
 * and turns any exception from that check into an entry of the compiler message list instead of
 * letting it escape. CheckPage clears the page's old error marks, reads the option that enables
 * checking, and hands over to RunCheck, which resolves the personality via PersonalityOfPage. If
 * the check throws, CurrentError reads the exception's class name and message, and ReportFailure
 * writes them out. A file-wide pointer holds the code explorer tree, and Reset empties it along
 * with the stored records.
 */
#include "Core/ParserServices.h"
#include "Core/EditorIntf.h"
#include "Core/EditorOptions.h"
#include "Utils/Exceptions.h"
#include "Core/IDEServices.h"
#include "Core/MessageLists.h"
#include "Core/PageIntf.h"
#include "Core/Personalities.h"
#include "Core/ProjectIntf.h"

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace {

ICodeExplorerTree* g_codeExplorer = nullptr;

// The class name of the exception being handled, and its message.
void CurrentError(QString* className, QString* message)
{
    // Must only be called from inside a catch handler: the bare rethrow needs an exception being
    // handled, and without one the program terminates.
    try {
        throw;
    } catch (const EVeltoraError& e) {
        *className = e.ClassName();
        *message = e.Message();
    } catch (const std::exception& e) {
        int status = 0;
        // Demangles the dynamic type of the exception; status is 0 only on success, and the buffer
        // is allocated with malloc, hence the std::free below, which also accepts null.
        char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        *className = status == 0 && name ? QString::fromLatin1(name) : QStringLiteral("Exception");
        std::free(name);
        *message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        *className = QStringLiteral("Exception");
        *message = QString();
    }
}

} // namespace

ICodeExplorerTree* CodeExplorer()
{
    return g_codeExplorer;
}

void SetCodeExplorer(ICodeExplorerTree* tree)
{
    g_codeExplorer = tree;
}

TParserServices::TParserServices(QObject* parent) : QObject(parent) {}

void TParserServices::Reset()
{
    if (ICodeExplorerTree* tree = CodeExplorer())
        tree->ClearTree();
    m_errors.clear();
    m_items.clear();
}

void TParserServices::CheckPage(IFilePage* page, bool flag)
{
    Q_UNUSED(flag);
    if (!page)
        return;
    // Marks are cleared before the option is read, so turning error insight off still removes
    // marks left by an earlier check.
    if (ITextEditor* editor = page->GetEditor())
        editor->ClearErrorMarks();
    IIDEServices* services = IDEServices();
    // An option that was never stored counts as on; with no IDE services, nothing is checked.
    if (!services || !services->GetIDEOptions().ReadBool(EditorKeys::ErrorInsight, true))
        return;
    try {
        if (RunCheck(page))
            ++m_checkCount;
    } catch (...) {
        QString className, message;
        CurrentError(&className, &message);
        ReportFailure(className, message);
    }
}

TPersonality* PersonalityOfPage(IFilePage* page)
{
    if (!page)
        return nullptr;
    IntfRef<IProject> project;
    // The file's own project comes first; the active project is used only when the page has no
    // file or the file has no project.
    if (IFile* file = page->GetFile())
        project = file->Project();
    if (!project && IDEServices())
        project = IDEServices()->GetActiveProject();
    const IntfRef<IPersonality> personality = project ? project->Personality() : IntfRef<IPersonality>();
    // A personality whose instance is not a TPersonality yields null, just as no personality does.
    return personality ? dynamic_cast<TPersonality*>(personality->GetInstance()) : nullptr;
}

bool TParserServices::RunCheck(IFilePage* page)
{
    TPersonality* p = PersonalityOfPage(page);
    if (!p)
        return false;
    p->CheckSyntax(page);
    return true;
}

void TParserServices::ReportFailure(const QString& className, const QString& message)
{
    IIDEServices* services = IDEServices();
    IMessageServices* ms = services ? services->GetMessageServices() : nullptr;
    if (!ms)
        return;
    // The list is made when no compile has made it yet.
    IntfRef<IMessageList> list = ms->FindList(QStringLiteral("CompilerMessages"));
    // An existing list is reused, so failures add to earlier compiler output instead of replacing
    // it.
    if (!list)
        list = ms->NewList(QStringLiteral("CompilerMessages"));
    IntfRef<IMessageItem> item = list->AddText(tr("Die Syntaxprüfung schlug fehl: ") + className);
    item->AddText(message);
}
