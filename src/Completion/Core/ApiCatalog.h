#pragma once
// Names a language knows without a language server: read from C-like
// headers (the NQC compiler's own API, our NXC list, a board library's
// headers) and from the file being edited. A small scanner of our own: it
// knows comments, strings, preprocessor lines and braces, and takes
// declarations at the top level and inside classes.

#include "Core/CompletionIntf.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct TApiEntry {
    QString Name;
    QString Signature; // "void OnFwd(byte outputs, char pwr)"; a constant's value
    QString Scope;     // the class a member belongs to; "" at the top level
    TCompletionItem::TKind Kind = TCompletionItem::Other;
    QString File;
    int Line = 0;
};

class TApiCatalog {
public:
    // Adds the declarations of a header: functions ("[__nolist] [inline]
    // type name(parameters)"), function-like macros, constants ("#define
    // NAME value"), classes with their public members, and variables.
    // Names beginning with "_" are internal and left out. The first
    // declaration of a name wins.
    void AddHeader(const QByteArray& text, const QString& file);
    void AddKeywords(const QStringList& keywords) { m_keywords += keywords; }

    const QList<TApiEntry>& Entries() const { return m_entries; }
    const QStringList& Keywords() const { return m_keywords; }
    // name at the top level, or as a member of scope.
    const TApiEntry* Find(const QString& name, const QString& scope = QString()) const;
    QList<TApiEntry> Members(const QString& scope) const;
    bool IsEmpty() const { return m_entries.isEmpty(); }

private:
    QList<TApiEntry> m_entries;
    QHash<QString, int> m_index; // scope + "::" + name
    QStringList m_keywords;
};

// The outline of a C-like file: functions, tasks and subs, structures and
// classes, global variables.
QList<TOutlineSymbol> ScanOutline(const QByteArray& text);

// The identifiers of text (outside comments and strings), each once.
QStringList ScanIdentifiers(const QByteArray& text);

// The call whose arguments the byte offset at lies in: the called name and
// the argument index, or an empty name.
struct TCallContext {
    QString Name;
    QString Object; // "bobby" of "bobby.SetMotor("
    int Argument = 0;
};
TCallContext CallAt(const QByteArray& text, int at);

// The word around the byte offset at, and the object before it
// ("bobby" of "bobby.Se").
struct TWordContext {
    QString Word;
    int Start = 0;
    QString Object;
    QString Separator; // ".", "->" or "::" between them
};
TWordContext WordAt(const QByteArray& text, int at, bool extendRight = false);

// The byte offset of a position in text.
int OffsetOf(const QByteArray& text, TTextPosition at);

// The type a variable name is declared with in text ("RazuzIvoze" for
// "RazuzIvoze bobby;"), or "".
QString DeclaredType(const QByteArray& text, const QString& name);
