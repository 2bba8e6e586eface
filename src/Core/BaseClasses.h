#pragma once
// The base of every model object: identity, the Modified flag with change
// broadcast and update nesting, explicit Release of objects handed out as
// interfaces, listener lists, option lists and option-page descriptors.

#include "Core/Intf.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>

class QDomElement;
class TNonIntfObject;
class TModifyObject;

class IInstance : public virtual IInterface {
public:
    virtual TNonIntfObject* GetInstance() = 0;
};

class IModifyObject : public virtual IInstance {
public:
    virtual TModifyObject* GetModifyObject() = 0;
    virtual bool GetModified() = 0;
    virtual void SetModified(bool value) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
};

// A handler taking the sender. Handlers made from (object, member function)
// compare equal when both match, so Remove can find them again; handlers made
// from a key and a callable compare by key.
class TNotifyEvent {
public:
    using Fn = std::function<void(TNonIntfObject* sender)>;
    TNotifyEvent() = default;
    TNotifyEvent(const void* key, Fn fn) : m_fn(std::move(fn)), m_obj(key) {}
    template <class C, class S>
    TNotifyEvent(C* obj, void (C::*method)(S*))
        : m_fn([obj, method](TNonIntfObject* s) { (obj->*method)(static_cast<S*>(s)); }),
          m_obj(obj), m_method(reinterpret_cast<const char*>(&method), sizeof(method)) {}

    void operator()(TNonIntfObject* sender) const { if (m_fn) m_fn(sender); }
    explicit operator bool() const { return bool(m_fn); }
    bool operator==(const TNotifyEvent& o) const { return m_obj == o.m_obj && m_method == o.m_method; }

private:
    Fn m_fn;
    const void* m_obj = nullptr;
    QByteArray m_method;
};

struct TNotifyListItem {
    TNotifyEvent Handler;
    const void* Owner = nullptr;
};

// Ordered listeners. An owner that is a QObject is watched: when it is
// destroyed its entries are dropped.
class TNotifyList : public QObject {
    Q_OBJECT
public:
    explicit TNotifyList(QObject* parent = nullptr);
    ~TNotifyList() override;

    void Add(const TNotifyEvent& handler, QObject* owner);
    void Add(const TNotifyEvent& handler, const void* owner = nullptr);
    void Remove(const TNotifyEvent& handler, QObject* owner);
    void Remove(const TNotifyEvent& handler, const void* owner = nullptr);
    void Notify(TNonIntfObject* sender);
    int Count() const { return m_items.size(); }
    const TNotifyListItem& Items(int index) const { return m_items.at(index); }

private:
    void OwnerDestroyed(QObject* owner);
    QList<TNotifyListItem> m_items;
    QList<QObject*> m_watched;
};

class TNonIntfObject : public virtual IInterface {
public:
    TNonIntfObject() = default;
    TNonIntfObject(const TNonIntfObject&) = delete;
    TNonIntfObject& operator=(const TNonIntfObject&) = delete;
    virtual ~TNonIntfObject() = default;
    int AddRef() override { return -1; }
    int Unref() override { return -1; }
    // The class name as the program reports it ("TProject").
    QString ClassName() const;
};

class TModifyObject : public TNonIntfObject, public virtual IModifyObject {
public:
    TModifyObject();
    ~TModifyObject() override;

    // IInstance, IModifyObject
    TNonIntfObject* GetInstance() override { return this; }
    TModifyObject* GetModifyObject() override { return this; }
    bool GetModified() override { return m_modified; }
    void SetModified(bool value) override { m_modified = value; }
    void BeginUpdate() override;
    void EndUpdate() override;

    virtual void Changed();

    bool Modified() const { return m_modified; }
    bool IsUpdating() const { return m_updateCount > 0; }
    int UpdateCount() const { return m_updateCount; }
    const TNotifyEvent& OnChange() const { return m_onChange; }
    void SetOnChange(const TNotifyEvent& handler) { m_onChange = handler; }
    TNotifyList* NotifyList() const { return m_notifyList.get(); }

private:
    bool m_modified = false;
    int m_updateCount = 0;
    TNotifyEvent m_onChange;
    std::unique_ptr<TNotifyList> m_notifyList;
};

// Handed out as interfaces but disposed only by its owner's Release: the
// object survives until the last interface reference is dropped.
class TInterfaceNeutralObject : public TModifyObject {
public:
    TInterfaceNeutralObject() = default;
    ~TInterfaceNeutralObject() override = default;

    int AddRef() override;
    int Unref() override;

    void Release();
    virtual void BeforeRelease() {}

    int RefCount() const { return m_refCount; }
    bool ReleaseRequested() const { return m_releaseRequested; }

    // Every delete runs through here, so a direct one is reported with the
    // real class name before the destructors run.
    static void operator delete(TInterfaceNeutralObject* p, std::destroying_delete_t);

private:
    int m_refCount = 0;
    bool m_releaseRequested = false;
};

// An owning list that releases, never deletes, what it discards.
template <class T = TInterfaceNeutralObject>
class TIntfNeutralObjectList {
    static_assert(std::is_base_of_v<TInterfaceNeutralObject, T>);
public:
    TIntfNeutralObjectList() = default;
    TIntfNeutralObjectList(const TIntfNeutralObjectList&) = delete;
    TIntfNeutralObjectList& operator=(const TIntfNeutralObjectList&) = delete;
    ~TIntfNeutralObjectList() { Clear(); }

    int Add(T* item) { m_items.append(item); return m_items.size() - 1; }
    void Insert(int index, T* item) { m_items.insert(index, item); }
    int IndexOf(const T* item) const { return m_items.indexOf(const_cast<T*>(item)); }
    T* Extract(T* item) { return m_items.removeOne(item) ? item : nullptr; }
    void Remove(T* item) { if (m_items.removeOne(item)) item->Release(); }
    void Delete(int index) { T* item = m_items.takeAt(index); item->Release(); }
    void Move(int from, int to) { m_items.move(from, to); }
    void Clear()
    {
        while (!m_items.isEmpty())
            m_items.takeLast()->Release();
    }
    T* Items(int index) const { return m_items.at(index); }
    T* operator[](int index) const { return m_items.at(index); }
    int Count() const { return m_items.size(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    QList<T*> m_items;
};

// Variant conversions. A null value gives the default; a text that is not a
// number gives the default; a value that is no Boolean raises EConvertError.
QString VarToStrDef(const QVariant& value, const QString& def);
int VarToIntDef(const QVariant& value, int def);
bool VarToBoolDef(const QVariant& value, bool def);
// Compares with conversion between texts, numbers and Booleans. Answers
// false in *ok when the two cannot be brought to one type.
bool VarSameValue(const QVariant& a, const QVariant& b, bool* ok);
// The text form stored in XML: decimal integers, "true"/"false", texts unchanged.
QString VarToXmlText(const QVariant& value);

class TOption {
public:
    TOption(TModifyObject* owner, const QString& name, const QVariant& value)
        : m_owner(owner), m_name(name), m_value(value) {}
    TModifyObject* Owner() const { return m_owner; }
    const QString& Name() const { return m_name; }
    const QVariant& Value() const { return m_value; }
    void SetValue(const QVariant& value);

private:
    TModifyObject* m_owner;
    QString m_name;
    QVariant m_value;
};

// Ordered, case-sensitive named settings; typed reads never raise.
class TOptionList {
public:
    explicit TOptionList(TModifyObject* owner = nullptr) : m_owner(owner) {}
    TOptionList(const TOptionList&) = delete;
    TOptionList& operator=(const TOptionList&) = delete;
    ~TOptionList();

    TModifyObject* Owner() const { return m_owner; }
    TOption* Find(const QString& name) const;
    QVariant GetValue(const QString& name) const;
    QVariant GetValueDef(const QString& name, const QVariant& def) const;
    bool ReadBool(const QString& name, bool def) const;
    int ReadInteger(const QString& name, int def) const;
    QString ReadString(const QString& name, const QString& def) const;
    void SetValue(const QString& name, const QVariant& value);

    TOption* Add(const QString& name, const QVariant& value);
    void Remove(TOption* option);
    void Clear();
    TOption* Items(int index) const { return m_items.at(index); }
    int Count() const { return m_items.size(); }

    void LoadFromXML(const QDomElement& node);
    void SaveToXML(QDomElement& node) const;

private:
    void OwnerChanged();
    TModifyObject* m_owner;
    QList<TOption*> m_items;
};

// A page of the environment-options dialog, implemented by a frame.
class ITreePageComponent : public virtual IInterface {
public:
    virtual void LoadOptions() = 0;
    virtual void SaveOptions() = 0;
    virtual void PageShown() = 0;
    virtual void PageHidden() = 0;
};

// Optional: a frame that wants the page's Data before LoadOptions.
class ITreePageComponentUserData : public virtual IInterface {
public:
    virtual void SetUserData(TNonIntfObject* data) = 0;
};

// The class of a page component: a factory plus what the class implements.
struct TTreePageClass {
    QString ClassName;
    bool ImplementsPageComponent = false;
    std::function<QObject*(QObject* owner)> Create;

    explicit operator bool() const { return bool(Create); }

    template <class T>
    static TTreePageClass Of(const QString& className)
    {
        TTreePageClass c;
        c.ClassName = className;
        c.ImplementsPageComponent = std::is_base_of_v<ITreePageComponent, T>;
        c.Create = [](QObject* owner) -> QObject* { return new T(owner); };
        return c;
    }
};

// The class of a page frame that is a widget, created with the dialog's page
// area as parent. The parent's type is named through T, so that this header
// needs no widget header.
template <class T>
TTreePageClass TreePageClassOf(const QString& className)
{
    TTreePageClass c;
    c.ClassName = className;
    c.ImplementsPageComponent = std::is_base_of_v<ITreePageComponent, T>;
    c.Create = [](QObject* owner) -> QObject* {
        using TParent = std::remove_pointer_t<decltype(std::declval<T&>().parentWidget())>;
        return new T(qobject_cast<TParent*>(owner));
    };
    return c;
}

class TTreePage {
public:
    // Raises EPersonalityError when pageClass is given and lacks ITreePageComponent.
    TTreePage(const QString& caption, TNonIntfObject* data = nullptr,
              const TTreePageClass& pageClass = TTreePageClass());
    TTreePage(const TTreePage&) = delete;
    TTreePage& operator=(const TTreePage&) = delete;
    ~TTreePage();

    void AddChild(TTreePage* page);
    int ChildCount() const { return m_children.size(); }
    TTreePage* Child(int index) const { return m_children.at(index); }
    void ClearChildren();

    TTreePage* Parent() const { return m_parent; }
    const QString& Caption() const { return m_caption; }
    const TTreePageClass& PageClass() const { return m_pageClass; }
    TNonIntfObject* Data() const { return m_data; }

private:
    TTreePage* m_parent = nullptr;
    QList<TTreePage*> m_children;
    QString m_caption;
    TTreePageClass m_pageClass;
    TNonIntfObject* m_data;
};
