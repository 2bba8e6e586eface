#include "Help/Core/HhkReader.h"
#include "Help/Core/HtmlReader.h"
#include "Core/TextFiles.h"
#include "Utils/Exceptions.h"
#include "Utils/Utils.h"

#include <QCoreApplication>

namespace {

bool SameText(QStringView a, QStringView b, Qt::CaseSensitivity cs)
{
    return a.compare(b, cs) == 0;
}

// Whether keyword is item's qualified name. Walks up from the item, taking
// its name and a "::" off the end of the keyword at every step, so the walk
// is never longer than the keyword however deep the item lies.
bool QualifiedNameIs(const THhkItem* item, QStringView keyword, Qt::CaseSensitivity cs)
{
    while (item) {
        const QString& name = item->Name();
        if (keyword.size() < name.size() || !SameText(keyword.last(name.size()), name, cs))
            return false;
        keyword.chop(name.size());
        item = item->Parent();
        if (!item)
            return keyword.isEmpty();
        if (!keyword.endsWith(QLatin1String("::")))
            return false;
        keyword.chop(2);
    }
    return false;
}

[[noreturn]] void RaiseInvalid()
{
    throw EFileFormatError(QCoreApplication::translate("HhkReader", InvalidHhkText));
}

} // namespace

THhkList::THhkList(THhkList&& other) noexcept
    : m_owning(other.m_owning), m_items(std::move(other.m_items))
{
    other.m_items.clear();
}

THhkList::~THhkList()
{
    Clear();
}

void THhkList::Clear()
{
    if (!m_owning) {
        m_items.clear();
        return;
    }
    // Without recursion: an index may nest deeper than the stack allows.
    QList<THhkItem*> doomed = std::move(m_items);
    m_items.clear();
    while (!doomed.isEmpty()) {
        THhkItem* item = doomed.takeLast();
        doomed.append(item->m_items);
        item->m_items.clear();
        delete item;
    }
}

QString THhkItem::QualifiedName() const
{
    QStringList names;
    for (const THhkItem* i = this; i; i = i->Parent())
        names.prepend(i->Name());
    return names.join(QLatin1String("::"));
}

void THhkList::LoadFromFile(const QString& fileName)
{
    TTextFileFormat format;
    LoadFromText(DecodeText(ReadFileOrRaise(fileName), &format));
}

void THhkList::LoadFromText(const QString& text)
{
    static const QStringList ul = {QStringLiteral("UL")};
    static const QStringList listTags = {QStringLiteral("LI"), QStringLiteral("/UL")};
    static const QStringList entryTags = {QStringLiteral("PARAM"), QStringLiteral("UL"), QStringLiteral("/OBJECT"),
                                          QStringLiteral("LI"), QStringLiteral("/UL")};
    Clear();
    // Read into a list of our own, so that a malformed index leaves this one empty.
    THhkList result(true);
    THtmlReader reader;
    reader.SetText(text);
    if (!reader.NextTag() || !reader.FindTag(ul) || !reader.NextTag())
        return;

    struct TFrame {
        THhkItem* parent;
        THhkList* list;
    };
    // Nested lists are read with a stack of our own rather than recursion.
    QList<TFrame> stack = {{nullptr, &result}};
    while (!stack.isEmpty() && !reader.AtEnd()) {
        const TFrame frame = stack.last();
        // A failed search ends the index: the text holds no further tag.
        if (!reader.FindTag(listTags))
            break;
        if (reader.CurrentTag()->GetUpperName() == QLatin1String("/UL")) {
            reader.NextTag();
            stack.removeLast();
            continue;
        }
        reader.NextTag(); // the LI
        QString name, local;
        THhkItem* last = nullptr;
        while (reader.FindTag(entryTags)) {
            const IntfRef<IAttrListGuard> tag = reader.CurrentTag();
            const QString tagName = tag->GetUpperName();
            if (tagName == QLatin1String("PARAM")) {
                TAttrList& attrs = tag->GetAttrs();
                const QString param = StripQuotes(attrs.GetValue(QStringLiteral("name")));
                if (param.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0)
                    local = DecodeHtmlEntities(StripQuotes(attrs.GetValue(QStringLiteral("value"))));
                else if (param.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
                    name = DecodeHtmlEntities(StripQuotes(attrs.GetValue(QStringLiteral("value"))));
                last = nullptr;
                reader.NextTag();
            } else if (tagName == QLatin1String("/OBJECT")) {
                if (name.isEmpty())
                    RaiseInvalid();
                auto* item = new THhkItem(frame.parent, name, local);
                frame.list->Append(item);
                last = item;
                name.clear();
                local.clear();
                reader.NextTag();
            } else if (tagName == QLatin1String("UL")) {
                if (!last)
                    RaiseInvalid();
                if (reader.NextTag())
                    stack.append(TFrame{last, last});
                break;
            } else {
                break; // LI or /UL: the entry is complete
            }
        }
    }
    std::swap(m_items, result.m_items);
}

THhkList THhkList::Find(const QString& keyword, bool caseSensitive, bool recursive) const
{
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    THhkList found(false);
    auto visit = [&](const THhkItem* item) {
        if (SameText(item->Name(), keyword, cs) || QualifiedNameIs(item, keyword, cs))
            found.Append(const_cast<THhkItem*>(item));
    };
    if (!recursive) {
        for (const THhkItem* item : m_items)
            visit(item);
        return found;
    }
    // Document order: an entry, then its sub-entries, then its next sibling.
    QList<std::pair<const THhkList*, int>> stack = {{this, 0}};
    while (!stack.isEmpty()) {
        auto& [list, index] = stack.last();
        if (index >= list->Count()) {
            stack.removeLast();
            continue;
        }
        const THhkItem* item = list->Item(index++);
        visit(item);
        if (item->Count() > 0)
            stack.append({item, 0});
    }
    return found;
}
