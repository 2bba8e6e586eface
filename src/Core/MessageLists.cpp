/*
 * Message lists, their items and the service that hands out named lists. A TMessageList holds
 * counted references to its items; each item is itself a list, and an item added to a list points
 * back through m_parent, so a repaint request climbs to the nearest list that has a window. A list
 * reaches its window only through IMessageWindow, and either side can cut the link: the list's
 * destructor releases the window, and FormDestroyed makes the list forget it. TMessageServices
 * finds lists by case-insensitive name and makes their windows through an optional factory.
 */
#include "Core/MessageLists.h"
#include "Utils/Exceptions.h"
#include "Utils/Utils.h"

namespace {
IMessageServices* g_messageServices = nullptr;
} // namespace

IMessageServices* MessageServices()
{
    return g_messageServices;
}

void SetMessageServices(IMessageServices* services)
{
    g_messageServices = services;
}

// Kinds without an entry, mkText among them, use the window's text colour.
TMessageColor MessageKindColor(int kind)
{
    switch (kind) {
    case mkError: return TMessageColor::Rgb(128, 0, 0);
    case mkParseError: return TMessageColor::Rgb(255, 0, 0);
    case mkWarning: return TMessageColor::Rgb(128, 128, 128);
    case mkHint: return TMessageColor::Rgb(0, 0, 255);
    default: return TMessageColor::WindowTextColor();
    }
}

// ------------------------------------------------------------- TMessageList

TMessageList::TMessageList(const QString& name, IMessageWindow* window)
    : m_name(name), m_window(window)
{
}

// m_destroying is set first because the window's SetMessageList(nullptr) may drop the last
// reference to this list.
TMessageList::~TMessageList()
{
    m_destroying = true;
    // Children added here must not keep pointing at a list that no longer exists.
    for (const IntfRef<IMessageItem>& item : m_items)
        Detach(item.get());
    if (IMessageWindow* window = std::exchange(m_window, nullptr)) {
        window->SetMessageList(nullptr);
        window->ReleaseWindow();
    }
}

// The count starts at 0, so the first IntfRef makes it 1 and the last one dropped deletes the
// list.
int TMessageList::AddRef()
{
    return ++m_refCount;
}

int TMessageList::Unref()
{
    const int count = --m_refCount;
    // References dropped by the window while we are going away must not
    // start a second destruction.
    if (count == 0 && !m_destroying)
        delete this;
    return count;
}

void TMessageList::ShowWindow()
{
    if (m_window)
        m_window->ShowMessages();
}

void TMessageList::CloseWindow()
{
    if (m_window)
        m_window->HideMessages();
}

void TMessageList::AddItem(IMessageItem* item)
{
    VASSERT(item);
    // The list's own reference keeps the item alive even when the caller holds no reference to it.
    IntfRef<IMessageItem> ref(item);
    m_items.append(ref);
    if (auto* child = dynamic_cast<TMessageList*>(item))
        child->m_parent = this;
    // The item is already in m_items, so a window that reads the list while running events sees
    // it.
    if (m_window)
        m_window->AddMessage(item);
}

void TMessageList::RemoveItem(IMessageItem* item)
{
    const int index = IndexOf(item);
    if (index < 0)
        return;
    // Holds the item through the window call and the removal, so dropping it from m_items cannot
    // delete it before Detach.
    IntfRef<IMessageItem> keep(item);
    if (m_window)
        m_window->RemoveMessage(item);
    // The window may have run events; look the item up again.
    const int now = IndexOf(item);
    if (now >= 0)
        m_items.removeAt(now);
    Detach(item);
}

int TMessageList::IndexOf(IMessageItem* item)
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).get() == item)
            return i;
    }
    return -1;
}

// Swapping first leaves the list already empty while the items are being released.
void TMessageList::Clear()
{
    if (m_window)
        m_window->ClearMessages();
    QList<IntfRef<IMessageItem>> items;
    items.swap(m_items);
    for (const IntfRef<IMessageItem>& item : items)
        Detach(item.get());
    // Dropping the references releases the items (destructors do not throw).
    items.clear();
}

IntfRef<IMessageItem> TMessageList::AddNew(int kind, const QString& fileName, int line, const QString& text,
                                           const TToolMessage* tool)
{
    // The raw pointer is kept only to attach the tool message; the IntfRef owns the item.
    auto* created = new TMessageItem(kind, fileName, line, text);
    IntfRef<IMessageItem> item(created);
    if (tool) {
        TToolMessage m = *tool;
        // A negative column becomes 0, which means the tool named no column.
        m.Column = qMax(0, m.Column);
        created->SetToolMessage(m);
    }
    AddItem(item.get());
    return item;
}

IntfRef<IMessageItem> TMessageList::AddToolMessage(const TToolMessage& message, int line, const QString& text)
{
    // Plain text messages lose the file name, so they show no file column; an unknown tool kind
    // stays mkText.
    int kind = mkText;
    switch (message.Kind) {
    case TToolMessageKind::Text: kind = mkText; break;
    case TToolMessageKind::Error: kind = mkError; break;
    case TToolMessageKind::ParseError: kind = mkParseError; break;
    case TToolMessageKind::Warning: kind = mkWarning; break;
    case TToolMessageKind::Hint: kind = mkHint; break;
    }
    return AddNew(kind, kind == mkText ? QString() : message.File, line, text, &message);
}

IntfRef<IMessageItem> TMessageList::AddText(const QString& text)
{
    return AddNew(mkText, QString(), -1, text);
}

IntfRef<IMessageItem> TMessageList::AddError(const QString& fileName, int line, const QString& text)
{
    return AddNew(mkError, fileName, line, text);
}

IntfRef<IMessageItem> TMessageList::AddParseError(const QString& fileName, int line, const QString& text)
{
    return AddNew(mkParseError, fileName, line, text);
}

IntfRef<IMessageItem> TMessageList::AddWarning(const QString& fileName, int line, const QString& text)
{
    return AddNew(mkWarning, fileName, line, text);
}

IntfRef<IMessageItem> TMessageList::AddHint(const QString& fileName, int line, const QString& text)
{
    return AddNew(mkHint, fileName, line, text);
}

IntfRef<IMessageItem> TMessageList::GetItem(int index)
{
    VASSERT_MSG(index >= 0 && index < m_items.size(), "List index out of bounds");
    return m_items.at(index);
}

void TMessageList::FormDestroyed()
{
    m_window = nullptr;
}

void TMessageList::RequestRepaint()
{
    // The first list up the chain with a window repaints; if no list has one, nothing happens.
    for (TMessageList* list = this; list; list = list->m_parent) {
        if (list->m_window) {
            list->m_window->RepaintMessages();
            return;
        }
    }
}

void TMessageList::Detach(IMessageItem* item)
{
    auto* child = dynamic_cast<TMessageList*>(item);
    // Only a link to this list is cleared, so an item later added to another list keeps that link.
    if (child && child->m_parent == this)
        child->m_parent = nullptr;
}

// ------------------------------------------------------------- TMessageItem

TMessageItem::TMessageItem(int kind, const QString& fileName, int line, const QString& text)
    : TMessageList(QString()), m_fileName(fileName), m_line(line), m_text(text), m_kind(kind)
{
    m_columns[0] = ExtractFileName(fileName);
    // Lines of 0 or less, such as the -1 that AddText passes, leave the column empty.
    m_columns[1] = line > 0 ? QString::number(line) : QString();
    m_columns[2] = text;
}

TMessageColor TMessageItem::Color()
{
    return m_color ? *m_color : MessageKindColor(m_kind);
}

QString TMessageItem::Column(int index)
{
    VASSERT_MSG(index >= 0 && index < 3, "List index out of bounds");
    return m_columns[index];
}

void TMessageItem::SetBold(bool value)
{
    if (m_bold == value)
        return;
    m_bold = value;
    RequestRepaint();
}

void TMessageItem::SetColor(const TMessageColor& value)
{
    // Compared against the shown colour, so setting the kind's own colour stores nothing and
    // causes no repaint.
    if (Color() == value)
        return;
    m_color = value;
    RequestRepaint();
}

// --------------------------------------------------------- TMessageServices

TMessageServices::~TMessageServices()
{
    // Clears the global pointer only when it still names this object.
    if (g_messageServices == this)
        g_messageServices = nullptr;
}

void TMessageServices::CloseAllWindows()
{
    // Runs backwards and rechecks the bound because CloseWindow may change m_lists; the temporary
    // IntfRef holds the list during the call.
    for (int i = int(m_lists.size()) - 1; i >= 0; --i) {
        if (i < m_lists.size())
            IntfRef<IMessageList>(m_lists.at(i))->CloseWindow();
    }
}

IntfRef<IMessageList> TMessageServices::GetList(int index)
{
    VASSERT_MSG(index >= 0 && index < m_lists.size(), "List index out of bounds");
    return m_lists.at(index);
}

IntfRef<IMessageList> TMessageServices::NewList(const QString& name)
{
    // A name already in use, even in different case such as "Build" and "build", gives back that
    // list emptied instead of a second one.
    if (IntfRef<IMessageList> list = FindList(name)) {
        list->Clear();
        return list;
    }
    IMessageWindow* window = m_windowFactory ? m_windowFactory() : nullptr;
    IntfRef<IMessageList> list(new TMessageList(name, window));
    m_lists.append(list);
    // The list is already stored before the window receives its reference to it.
    if (window)
        window->SetMessageList(list.get());
    return list;
}

IntfRef<IMessageList> TMessageServices::FindList(const QString& name)
{
    for (const IntfRef<IMessageList>& list : m_lists) {
        if (list->Name().compare(name, Qt::CaseInsensitive) == 0)
            return list;
    }
    return {};
}
