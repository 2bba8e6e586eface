/*
 * IntfRef<T> holds one count on the object it points to: taking a pointer, copying or converting
 * from a compatible IntfRef adds a count, while destruction, reset or reassignment drops it.
 * Moving hands the count over without touching it. as() and Supports wrap a dynamic_cast, so a
 * failed query yields an empty IntfRef rather than a dangling pointer.
 */
#pragma once
// Reference-counted interfaces. Every interface derives virtually from
// IInterface, so an object implementing several of them has one count.
// Only IntfRef calls AddRef/Unref.

#include <utility>
#include <type_traits>

class IInterface {
public:
    // The returned counts are not used by IntfRef; objects owned elsewhere, such as the service
    // objects, return -1 and stay alive regardless.
    virtual int AddRef() = 0;
    virtual int Unref() = 0;
protected:
    // Protected, so no code can delete an object through an IInterface pointer; ending its life is
    // left to its Unref.
    virtual ~IInterface() = default;
};

template <class T>
class IntfRef {
public:
    IntfRef() = default;
    IntfRef(std::nullptr_t) {}
    IntfRef(T* p) : m_p(p) { if (m_p) m_p->AddRef(); }
    IntfRef(const IntfRef& o) : m_p(o.m_p) { if (m_p) m_p->AddRef(); }
    IntfRef(IntfRef&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    IntfRef(const IntfRef<U>& o) : IntfRef(static_cast<T*>(o.get())) {}
    ~IntfRef() { reset(); }

    // Copy-and-swap: the temporary adds the new count before its destructor drops the old one, so
    // self-assignment leaves the count as it was.
    IntfRef& operator=(const IntfRef& o) { IntfRef(o).swap(*this); return *this; }
    IntfRef& operator=(IntfRef&& o) noexcept { IntfRef(std::move(o)).swap(*this); return *this; }
    IntfRef& operator=(T* p) { IntfRef(p).swap(*this); return *this; }
    IntfRef& operator=(std::nullptr_t) { reset(); return *this; }

    // m_p is cleared before Unref runs, so this ref is already empty if Unref deletes the object.
    void reset() { if (T* p = std::exchange(m_p, nullptr)) p->Unref(); }
    void swap(IntfRef& o) noexcept { std::swap(m_p, o.m_p); }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // Query for another interface of the same object (dynamic_cast).
    template <class U>
    IntfRef<U> as() const { return IntfRef<U>(m_p ? dynamic_cast<U*>(m_p) : nullptr); }

    friend bool operator==(const IntfRef& a, const IntfRef& b) { return a.m_p == b.m_p; }
    friend bool operator==(const IntfRef& a, const T* b) { return a.m_p == b; }
    friend bool operator==(const IntfRef& a, std::nullptr_t) { return a.m_p == nullptr; }

private:
    T* m_p = nullptr;
};

// Query an interface from any interface pointer.
template <class U, class T>
IntfRef<U> Supports(T* p) { return IntfRef<U>(p ? dynamic_cast<U*>(p) : nullptr); }
template <class U, class T>
IntfRef<U> Supports(const IntfRef<T>& p) { return p.template as<U>(); }
