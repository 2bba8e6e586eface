#pragma once

#include "Core/MessageLists.h"

#include <QStringList>

// Every item of list as "kind|file|line|text".
inline QStringList DumpItems(IMessageList* list)
{
    QStringList items;
    for (int i = 0; list && i < list->Count(); ++i) {
        const IntfRef<IMessageItem> item = list->GetItem(i);
        const auto* t = dynamic_cast<TMessageItem*>(item.get());
        items << QStringLiteral("%1|%2|%3|%4").arg(t ? t->Kind() : -1).arg(item->FileName()).arg(item->Line()).arg(item->Text());
    }
    return items;
}

// A list without a window, as the drivers fill it.
inline IntfRef<IMessageList> NewWindowlessList(const QString& name = QStringLiteral("NQC Compiler"))
{
    return IntfRef<IMessageList>(new TMessageList(name));
}
