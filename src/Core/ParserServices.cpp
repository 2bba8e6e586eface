#include "Core/ParserServices.h"
#include "Core/EditorIntf.h"
#include "Core/EditorOptions.h"
#include "Core/IDEServices.h"
#include "Core/PageIntf.h"

TParserServices::TParserServices(QObject* parent) : QObject(parent) {}

void TParserServices::Reset()
{
}

void TParserServices::CheckPage(IFilePage* page, bool flag)
{
    Q_UNUSED(flag);
    if (!page)
        return;
    if (ITextEditor* editor = page->GetEditor())
        editor->ClearErrorMarks();
    IIDEServices* services = IDEServices();
    if (!services || !services->GetIDEOptions().ReadBool(EditorKeys::ErrorInsight, true))
        return;
    ++m_checkCount;
}
