#pragma once
// The keyword index of an HTML help set ("index.hhk"): nested UL lists of LI
// entries, each with an object whose PARAM elements give the keyword
// ("Name") and the page ("Local").

#include <QList>
#include <QString>

class THhkItem;

// A list of index entries; owning for the index and the sub-entries of an
// entry, not owning for search results.
class THhkList {
public:
    explicit THhkList(bool owning = true) : m_owning(owning) {}
    THhkList(const THhkList&) = delete;
    THhkList& operator=(const THhkList&) = delete;
    THhkList(THhkList&& other) noexcept;
    virtual ~THhkList();

    // The file's bytes are decoded as text files are: byte-order mark, else
    // UTF-8 when valid, else Windows-1252. Raises EOSError when it cannot be
    // read and EFileFormatError "Ungültige index.hhk Datei" when it is malformed.
    void LoadFromFile(const QString& fileName);
    void LoadFromText(const QString& text);
    // Entries whose name, or whose names from the outermost ancestor joined
    // by "::", equal keyword; in document order. recursive also searches the
    // sub-entries (each right after its entry).
    THhkList Find(const QString& keyword, bool caseSensitive, bool recursive) const;

    int Count() const { return int(m_items.size()); }
    THhkItem* Item(int index) const { return m_items.at(index); }
    void Clear();

protected:
    void Append(THhkItem* item) { m_items.append(item); }

private:
    bool m_owning;
    QList<THhkItem*> m_items;
};

class THhkItem : public THhkList {
public:
    THhkItem(THhkItem* parent, const QString& name, const QString& local)
        : m_parent(parent), m_name(name), m_local(local) {}
    const QString& Name() const { return m_name; }
    // The page, relative to the help folder.
    const QString& Local() const { return m_local; }
    THhkItem* Parent() const { return m_parent; }
    // The ancestors' names and this one's, joined by "::".
    QString QualifiedName() const;

private:
    friend class THhkList;
    THhkItem* m_parent;
    QString m_name;
    QString m_local;
};

// The whole index (its top-level entries).
class THhkReader : public THhkList {
public:
    THhkReader() : THhkList(true) {}
};

inline constexpr const char* InvalidHhkText = "Ungültige index.hhk Datei";
