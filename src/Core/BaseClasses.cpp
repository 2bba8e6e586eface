/*
 * Implements the model-object base classes: listener lists, change broadcast with update nesting,
 * objects disposed through Release, variant conversions, option lists and option-dialog pages. A
 * TModifyObject's Changed calls its OnChange handler and then its TNotifyList, but only when no
 * BeginUpdate is open. TOption and TOptionList report each change to their owner's Changed.
 * LoadFromXML wraps its changes in BeginUpdate/EndUpdate, so listeners hear nothing until the list
 * has no gaps.
 */
#include "Core/BaseClasses.h"
#include "Utils/Exceptions.h"
#include "Core/Prompt.h"

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace {

// Falls back to the mangled name when demangling fails. __cxa_demangle allocates its result with
// malloc, so it is released with free.
QString Demangle(const std::type_info& ti)
{
    int status = 0;
    char* name = abi::__cxa_demangle(ti.name(), nullptr, nullptr, &status);
    QString result = status == 0 && name ? QString::fromLatin1(name) : QString::fromLatin1(ti.name());
    std::free(name);
    return result;
}

} // namespace

// ---------------------------------------------------------------- TNotifyList

TNotifyList::TNotifyList(QObject* parent) : QObject(parent) {}

TNotifyList::~TNotifyList() = default;

void TNotifyList::Add(const TNotifyEvent& handler, QObject* owner)
{
    // Each QObject owner is connected to destroyed only once, however many handlers it adds.
    // m_watched records which owners are already connected.
    if (owner && !m_watched.contains(owner)) {
        m_watched.append(owner);
        connect(owner, &QObject::destroyed, this, &TNotifyList::OwnerDestroyed);
    }
    m_items.append({handler, owner});
}

// A plain pointer owner is not watched, so its entries stay until Remove drops them.
void TNotifyList::Add(const TNotifyEvent& handler, const void* owner)
{
    m_items.append({handler, owner});
}

void TNotifyList::Remove(const TNotifyEvent& handler, QObject* owner)
{
    Remove(handler, static_cast<const void*>(owner));
}

void TNotifyList::Remove(const TNotifyEvent& handler, const void* owner)
{
    // Walks backwards so that removeAt does not skip the next item. Every entry matching both
    // owner and handler goes, duplicates included.
    for (int i = m_items.size() - 1; i >= 0; --i) {
        if (m_items.at(i).Owner == owner && m_items.at(i).Handler == handler)
            m_items.removeAt(i);
    }
}

void TNotifyList::Notify(TNonIntfObject* sender)
{
    // Handlers added during the round are not called, because count is fixed first. The size check
    // ends the loop early when handlers remove entries.
    const int count = m_items.size();
    for (int i = 0; i < count && i < m_items.size(); ++i) {
        // Copy: the handler may remove itself.
        const TNotifyEvent handler = m_items.at(i).Handler;
        handler(sender);
    }
}

// Drops all entries of the destroyed owner. Owners are stored as const void*, so the comparison is
// made on that type.
void TNotifyList::OwnerDestroyed(QObject* owner)
{
    m_watched.removeAll(owner);
    for (int i = m_items.size() - 1; i >= 0; --i) {
        if (m_items.at(i).Owner == static_cast<const void*>(owner))
            m_items.removeAt(i);
    }
}

// ------------------------------------------------------------- TNonIntfObject

QString TNonIntfObject::ClassName() const
{
    // typeid on *this yields the dynamic type, so a subclass reports its own name.
    return Demangle(typeid(*this));
}

// -------------------------------------------------------------- TModifyObject

TModifyObject::TModifyObject() : m_notifyList(std::make_unique<TNotifyList>()) {}

TModifyObject::~TModifyObject() = default;

// Modified is set even inside an update; only the broadcast waits.
void TModifyObject::Changed()
{
    m_modified = true;
    if (m_updateCount == 0) {
        if (m_onChange)
            m_onChange(this);
        m_notifyList->Notify(this);
    }
}

void TModifyObject::BeginUpdate()
{
    ++m_updateCount;
}

// When the last nesting level closes and Modified is set, Changed runs once. For example, Begin,
// Begin, Changed, Changed, End, End gives a single broadcast, at the second End.
void TModifyObject::EndUpdate()
{
    VASSERT_MSG(m_updateCount > 0, "Unpaired call to EndUpdate");
    --m_updateCount;
    if (m_updateCount == 0 && m_modified)
        Changed();
}

// ---------------------------------------------------- TInterfaceNeutralObject

int TInterfaceNeutralObject::AddRef()
{
    // Answers -1 rather than a count. Lifetime is decided by Unref and Release together.
    ++m_refCount;
    return -1;
}

int TInterfaceNeutralObject::Unref()
{
    --m_refCount;
    // Reaching zero deletes the object only after Release was requested; before that the object
    // stays alive.
    if (m_refCount <= 0 && m_releaseRequested)
        delete this;
    return -1;
}

// A second Release is ignored, so BeforeRelease runs once. If references remain, the last Unref
// deletes the object.
void TInterfaceNeutralObject::Release()
{
    if (m_releaseRequested)
        return;
    BeforeRelease();
    m_releaseRequested = true;
    if (m_refCount <= 0)
        delete this;
}

// As a destroying delete, this replaces both the destructor call and the freeing of memory. That
// is why it can report a direct delete while ClassName still sees the full object.
void TInterfaceNeutralObject::operator delete(TInterfaceNeutralObject* p, std::destroying_delete_t)
{
    if (!p->m_releaseRequested) {
        ShowErrorBox(QStringLiteral("Error"),
                     QStringLiteral("InterfaceNeutralObject \"%1\" was not destroyed by Release")
                         .arg(p->ClassName()));
    }
    // dynamic_cast<void*> gives the start of the most derived object, the address that was
    // allocated. With virtual bases, that address can differ from p.
    void* memory = dynamic_cast<void*>(p);
    p->~TInterfaceNeutralObject();
    ::operator delete(memory);
}

// ---------------------------------------------------------- Variant helpers

namespace {

bool IsNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Tries decimal first, then "$" or "0x" hex, parsed unsigned and cast to int. "0x1F" gives 31, and
// "$FFFFFFFF" gives -1. On failure *out is left untouched.
bool TextToInt(const QString& text, int* out)
{
    bool ok = false;
    const QString t = text.trimmed();
    int v = t.toInt(&ok);
    if (!ok && (t.startsWith(QLatin1Char('$')) || t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))) {
        v = int(t.mid(t.startsWith(QLatin1Char('$')) ? 1 : 2).toUInt(&ok, 16));
    }
    if (ok)
        *out = v;
    return ok;
}

// Accepts "true" or "false" in any case, otherwise any number, with non-zero meaning true. "2"
// gives true and "0.0" gives false. "abc" fails and leaves *out untouched.
bool TextToBool(const QString& text, bool* out)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) { *out = true; return true; }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) { *out = false; return true; }
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok)
        *out = d != 0;
    return ok;
}

bool ToBool(const QVariant& v, bool* out)
{
    switch (v.typeId()) {
    case QMetaType::Bool: *out = v.toBool(); return true;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Double:
        *out = v.toDouble() != 0; return true;
    case QMetaType::QString: return TextToBool(v.toString(), out);
    default: return false;
    }
}

bool ToNumber(const QVariant& v, double* out)
{
    switch (v.typeId()) {
    // true counts as -1, the same as in VarToIntDef.
    case QMetaType::Bool: *out = v.toBool() ? -1 : 0; return true;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Double:
        *out = v.toDouble(); return true;
    // Tries a decimal double first, then the hex forms through TextToInt.
    case QMetaType::QString: {
        bool ok = false;
        *out = v.toString().trimmed().toDouble(&ok);
        if (!ok) {
            int i = 0;
            ok = TextToInt(v.toString(), &i);
            *out = i;
        }
        return ok;
    }
    default: return false;
    }
}

} // namespace

QString VarToStrDef(const QVariant& value, const QString& def)
{
    if (IsNull(value))
        return def;
    return VarToXmlText(value);
}

// Non-Boolean values go through their text form. A double 2.5 becomes "2.5", which fails toInt and
// yields def.
int VarToIntDef(const QVariant& value, int def)
{
    if (IsNull(value))
        return def;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? -1 : 0;
    int result = def;
    return TextToInt(VarToXmlText(value), &result) ? result : def;
}

// Text such as "abc" raises EConvertError rather than returning def.
bool VarToBoolDef(const QVariant& value, bool def)
{
    if (IsNull(value))
        return def;
    bool result = def;
    if (!ToBool(value, &result))
        throw EConvertError(QStringLiteral("Konvertierung von \"%1\" in Boolean nicht möglich")
                                .arg(VarToXmlText(value)));
    return result;
}

// Null equals only null, and two texts compare exactly. If either side is Boolean, both compare as
// Booleans, so "1" equals true. Otherwise both compare as numbers, so "0x10" equals 16, and "abc"
// against 1 sets *ok false.
bool VarSameValue(const QVariant& a, const QVariant& b, bool* ok)
{
    *ok = true;
    const bool an = IsNull(a), bn = IsNull(b);
    if (an || bn)
        return an && bn;
    const int at = a.typeId(), bt = b.typeId();
    if (at == QMetaType::QString && bt == QMetaType::QString)
        return a.toString() == b.toString();
    if (at == QMetaType::Bool || bt == QMetaType::Bool) {
        bool x = false, y = false;
        if (!ToBool(a, &x) || !ToBool(b, &y)) {
            *ok = false;
            return false;
        }
        return x == y;
    }
    double x = 0, y = 0;
    if (!ToNumber(a, &x) || !ToNumber(b, &y)) {
        *ok = false;
        return false;
    }
    return x == y;
}

// Types other than Bool use QVariant::toString.
QString VarToXmlText(const QVariant& value)
{
    if (IsNull(value))
        return QString();
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

// -------------------------------------------------------------------- TOption

void TOption::SetValue(const QVariant& value)
{
    // Nothing changes and the owner is not told when the values are equal after conversion, or
    // when they cannot be compared.
    bool ok = false;
    const bool same = VarSameValue(m_value, value, &ok);
    if (!ok || same)
        return;
    m_value = value;
    if (m_owner)
        m_owner->Changed();
}

// ---------------------------------------------------------------- TOptionList

TOptionList::~TOptionList()
{
    // The list owns its options.
    qDeleteAll(m_items);
}

// Linear search returning the first match; names are case-sensitive.
TOption* TOptionList::Find(const QString& name) const
{
    for (TOption* o : m_items)
        if (o->Name() == name)
            return o;
    return nullptr;
}

QVariant TOptionList::GetValue(const QString& name) const
{
    const TOption* o = Find(name);
    return o ? o->Value() : QVariant();
}

QVariant TOptionList::GetValueDef(const QString& name, const QVariant& def) const
{
    const QVariant v = GetValue(name);
    return IsNull(v) ? def : v;
}

// The catch turns EConvertError into def, so reads never raise.
bool TOptionList::ReadBool(const QString& name, bool def) const
{
    try {
        return VarToBoolDef(GetValueDef(name, def), def);
    } catch (...) {
        return def;
    }
}

int TOptionList::ReadInteger(const QString& name, int def) const
{
    return VarToIntDef(GetValueDef(name, def), def);
}

QString TOptionList::ReadString(const QString& name, const QString& def) const
{
    return VarToStrDef(GetValueDef(name, def), def);
}

// An unknown name is appended, even with a null value. A known name with a non-null value is
// updated through TOption::SetValue. A null value removes only the first option of that name.
void TOptionList::SetValue(const QString& name, const QVariant& value)
{
    TOption* o = Find(name);
    if (!o) {
        m_items.append(new TOption(m_owner, name, value));
        OwnerChanged();
    } else if (!IsNull(value)) {
        o->SetValue(value);
    } else {
        m_items.removeOne(o);
        delete o;
        OwnerChanged();
    }
}

TOption* TOptionList::Add(const QString& name, const QVariant& value)
{
    auto* o = new TOption(m_owner, name, value);
    m_items.append(o);
    OwnerChanged();
    return o;
}

void TOptionList::Remove(TOption* option)
{
    if (m_items.removeOne(option)) {
        delete option;
        OwnerChanged();
    }
}

void TOptionList::Clear()
{
    if (m_items.isEmpty())
        return;
    qDeleteAll(m_items);
    m_items.clear();
    OwnerChanged();
}

void TOptionList::OwnerChanged()
{
    if (m_owner)
        m_owner->Changed();
}

// Uses node itself if it is an Options element, else its first Options child, matching tag names
// case-insensitively. With neither, nothing changes.
void TOptionList::LoadFromXML(const QDomElement& node)
{
    QDomElement options;
    if (node.tagName().compare(QLatin1String("Options"), Qt::CaseInsensitive) == 0) {
        options = node;
    } else {
        for (QDomElement e = node.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            if (e.tagName().compare(QLatin1String("Options"), Qt::CaseInsensitive) == 0) {
                options = e;
                break;
            }
        }
    }
    if (options.isNull())
        return;
    // SetValue for each element, without searching the list each time (a
    // file of many options would take quadratic time): the first item of
    // each name is found by hash, further items of the same name through
    // next, and removed items leave a gap until the end.
    QHash<QString, qsizetype> first;
    // next chains duplicate names in list order. Building backwards leaves first at the lowest
    // index: for A,B,A, first[A]=0, next[0]=2 and first[B]=1.
    QList<qsizetype> next(m_items.size(), -1);
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        const auto it = first.find(m_items.at(i)->Name());
        if (it == first.end()) {
            first.insert(m_items.at(i)->Name(), i);
        } else {
            next[i] = *it;
            *it = i;
        }
    }
    // Nobody sees the list with gaps: notifications wait until it is whole.
    struct TGuard {
        TOptionList* list;
        bool gaps = false;
        ~TGuard()
        {
            if (gaps)
                list->m_items.removeAll(nullptr);
            if (list->m_owner)
                list->m_owner->EndUpdate();
        }
    } guard{this};
    if (m_owner)
        m_owner->BeginUpdate();
    for (QDomElement e = options.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName().compare(QLatin1String("Option"), Qt::CaseInsensitive) != 0)
            continue;
        const QString name = e.attribute(QStringLiteral("Name"));
        const QString text = e.text();
        // An empty element yields a null value, which removes the option.
        const QVariant value = text.isEmpty() ? QVariant() : QVariant(text);
        const auto it = first.find(name);
        if (it == first.end()) {
            // A new name is registered so that a later element with the same name finds it.
            first.insert(name, m_items.size());
            next.append(-1);
            m_items.append(new TOption(m_owner, name, value));
            OwnerChanged();
        } else if (!IsNull(value)) {
            // Among duplicates, only the current first one is updated.
            m_items.at(*it)->SetValue(value);
        } else {
            // The slot becomes nullptr instead of being removed, so indices in first and next stay
            // valid. first moves on to the next duplicate: with A at 0 and 2, removing A sets
            // first[A] to 2.
            const qsizetype i = *it;
            delete m_items.at(i);
            m_items[i] = nullptr;
            guard.gaps = true;
            if (next.at(i) >= 0)
                *it = next.at(i);
            else
                first.erase(it);
            OwnerChanged();
        }
    }
}

// An empty list writes nothing, not even an Options element. Here the Options tag test is
// case-sensitive, unlike in LoadFromXML.
void TOptionList::SaveToXML(QDomElement& node) const
{
    if (m_items.isEmpty())
        return;
    QDomDocument doc = node.ownerDocument();
    QDomElement options = node;
    if (node.tagName() != QLatin1String("Options")) {
        // Plain elements: they inherit the default namespace of the root
        // when read back, and QDom would repeat xmlns on every NS element.
        options = doc.createElement(QStringLiteral("Options"));
        node.appendChild(options);
    }
    for (const TOption* o : m_items) {
        QDomElement e = doc.createElement(QStringLiteral("Option"));
        e.setAttribute(QStringLiteral("Name"), o->Name());
        // A null value writes no text, which LoadFromXML reads back as removal.
        const QString text = VarToXmlText(o->Value());
        if (!text.isEmpty())
            e.appendChild(doc.createTextNode(text));
        options.appendChild(e);
    }
}

// ------------------------------------------------------------------ TTreePage

TTreePage::TTreePage(const QString& caption, TNonIntfObject* data, const TTreePageClass& pageClass)
    : m_caption(caption), m_pageClass(pageClass), m_data(data)
{
    // A pageClass without a factory is accepted. One whose class lacks ITreePageComponent is
    // refused.
    if (pageClass && !pageClass.ImplementsPageComponent)
        throw EPersonalityError(
            QStringLiteral("Die Personality Umgebungsoption-Seite unterstützt das IEnvironmentOptions nicht"));
}

// Unlinks the page from its parent, then deletes its subtree.
TTreePage::~TTreePage()
{
    if (m_parent)
        m_parent->m_children.removeOne(this);
    ClearChildren();
}

void TTreePage::AddChild(TTreePage* page)
{
    // The page takes ownership of the child; a null page is ignored.
    if (!page)
        return;
    page->m_parent = this;
    m_children.append(page);
}

void TTreePage::ClearChildren()
{
    while (!m_children.isEmpty()) {
        TTreePage* child = m_children.takeLast();
        // The parent is cleared first, so the child's destructor does not search m_children, from
        // which takeLast already removed it.
        child->m_parent = nullptr;
        delete child;
    }
}
