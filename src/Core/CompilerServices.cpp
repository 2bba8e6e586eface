/*
 * Wraps a compile: BeginCompile saves everything through the IDE services, and EndCompile closes
 * the windows of message lists that stayed empty.
 */
#include "Core/CompilerServices.h"
#include "Core/IDEServices.h"
#include "Core/MessageLists.h"

bool TCompilerServices::BeginCompile()
{
    // With no service object at all, the compile may go ahead, so the result is true.
    IIDEServices* ide = m_ideServices ? m_ideServices : IDEServices();
    return !ide || ide->SaveAll();
}

void TCompilerServices::EndCompile()
{
    IMessageServices* messages = m_messageServices;
    if (!messages)
        messages = m_ideServices ? m_ideServices->GetMessageServices() : MessageServices();
    if (!messages)
        return;
    // Walks from the last list down. The index is checked again because closing a window can
    // shrink the count of lists.
    for (int i = messages->Count() - 1; i >= 0; --i) {
        if (i >= messages->Count())
            continue;
        IntfRef<IMessageList> list = messages->GetList(i);
        if (list->Count() == 0)
            list->CloseWindow();
    }
}
