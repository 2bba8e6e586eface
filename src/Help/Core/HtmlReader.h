#pragma once
// A small tolerant reader of HTML tags, enough for keyword index files: it
// walks from tag to tag, never fails on bad mark-up, and parses a tag's
// attributes only when one is asked for.

#include "Core/Intf.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// The attributes of one tag, parsed on first use.
class TAttrList {
public:
    struct TAttr {
        QString Name;
        QString Value;     // raw: quotes kept
        int LineBreaks = 0; // whitespace that followed the attribute
        int Blanks = 0;
    };

    // Clears the list and keeps the text for later parsing.
    void SetRawText(const QString& text);
    const QString& RawText() const { return m_raw; }
    // The raw value of the first attribute called name (any case), else "".
    QString GetValue(const QString& name);
    int Count();
    const TAttr& At(int index);

private:
    void Parse();
    QString m_raw;
    QList<TAttr> m_attrs;
    bool m_parsed = true;
};

class IAttrListGuard : public virtual IInterface {
public:
    virtual TAttrList& GetAttrs() = 0;
    // The tag rebuilt from its name and attributes.
    virtual QString GetTagText() = 0;
    virtual void Parse(const QString& rawTag) = 0;
    virtual QString GetName() = 0;
    // Ignored when the trimmed text is empty.
    virtual void SetName(const QString& text) = 0;
    virtual QString GetUpperName() = 0;
    // 1-based position of the tag's "<", and just after its end.
    virtual qsizetype GetStart() = 0;
    virtual qsizetype GetEnd() = 0;
};

class TAttrListGuard : public IAttrListGuard {
public:
    TAttrListGuard(qsizetype start, qsizetype end) : m_start(start), m_end(end) {}
    int AddRef() override { return ++m_refs; }
    int Unref() override;

    TAttrList& GetAttrs() override { return m_attrs; }
    QString GetTagText() override;
    void Parse(const QString& rawTag) override;
    QString GetName() override { return m_name; }
    void SetName(const QString& text) override;
    QString GetUpperName() override { return m_name.toUpper(); }
    qsizetype GetStart() override { return m_start; }
    qsizetype GetEnd() override { return m_end; }

private:
    int m_refs = 0;
    qsizetype m_start;
    qsizetype m_end;
    QString m_name;
    TAttrList m_attrs;
};

class THtmlReader {
public:
    // Positions go back to the start.
    void SetText(const QString& text);
    const QString& Text() const { return m_text; }
    // Moves to the tag after the current one; false when there is none,
    // and the reader is then at the end.
    bool NextTag();
    // The current tag, or none before the first and after the last.
    IntfRef<IAttrListGuard> CurrentTag();
    // From the current tag on, the first whose name is one of names (any
    // case) becomes current; false at the end of the text.
    bool FindTag(const QStringList& names);
    bool AtEnd() const;
    // 1-based, as in the guard.
    qsizetype TagStart() const { return m_tagStart; }
    qsizetype TagEnd() const { return m_tagEnd; }

private:
    QString m_text;
    qsizetype m_tagStart = 1;
    qsizetype m_tagEnd = 1;
    bool m_hasTag = false;
    IntfRef<IAttrListGuard> m_current;
    // 0-based start from which no "?>" follows (-1: not known).
    qsizetype m_noPiCloseFrom = -1;
};

// Character references (&amp; &#228; &#xE4; &auml; ...) replaced by their
// characters; unknown or unterminated ones stay as they are.
QString DecodeHtmlEntities(const QString& text);
