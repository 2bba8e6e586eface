/*
 * Walks HTML text from one "<" to the next without ever failing. THtmlReader finds each tag's
 * extent and hands out the current tag as a TAttrListGuard, created on first request. The guard
 * splits the tag into a name and a TAttrList, whose attributes are parsed only when first asked
 * for. Positions kept by the reader and its guards are 1-based, with the end one past the closing
 * ">". A tag becomes current only through NextTag, which FindTag calls itself. DecodeHtmlEntities
 * stands apart and works on any string.
 */
#include "Help/Core/HtmlReader.h"

#include <QHash>

// ---------------------------------------------------------------- TAttrList

void TAttrList::SetRawText(const QString& text)
{
    m_raw = text;
    m_attrs.clear();
    // Marking the list unparsed makes the next GetValue, Count or At parse the new text; until
    // then m_attrs stays empty.
    m_parsed = false;
}

namespace {

// Only a blank and a line feed separate attributes. A tab stays inside the attribute it follows,
// and carriage returns are removed before this is asked.
bool IsSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\n');
}

} // namespace

void TAttrList::Parse()
{
    m_parsed = true;
    m_attrs.clear();
    // The appended blank gives the last attribute one trailing Blank, which GetTagText trims off
    // again. An empty raw text becomes just " ", whose empty piece is skipped below.
    QString t = m_raw.trimmed() + QLatin1Char(' ');
    // Carriage returns go after trimming, so a "\r\n" between attributes counts as one line break.
    t.remove(QLatin1Char('\r'));
    const qsizetype n = t.size();
    qsizetype i = 0;
    while (i < n) {
        // One attribute runs to the first separator outside quotes, or to just past a closing
        // quote, whichever comes first. So a="x"b=2 gives the two pieces a="x" and b=2, with no
        // whitespace recorded between them.
        const qsizetype start = i;
        // dq and sq track an open double or single quote; a quote of the other kind inside an open
        // one is plain text, as in "it's".
        bool dq = false, sq = false;
        while (i < n) {
            const QChar c = t.at(i);
            if (c == QLatin1Char('"') && !sq) {
                dq = !dq;
                ++i;
                if (!dq)
                    break; // a closing quote ends the attribute
                continue;
            }
            if (c == QLatin1Char('\'') && !dq) {
                sq = !sq;
                ++i;
                if (!sq)
                    break;
                continue;
            }
            if (!dq && !sq && IsSeparator(c))
                break;
            ++i;
        }
        const QString piece = t.mid(start, i - start);
        TAttr attr;
        // The whitespace after the piece is counted into the attribute so GetTagText can restore
        // it. A line feed resets Blanks, so after "a=1  \n b" only LineBreaks 1 and Blanks 1 are
        // kept.
        while (i < n && IsSeparator(t.at(i))) {
            if (t.at(i) == QLatin1Char('\n')) {
                ++attr.LineBreaks;
                attr.Blanks = 0;
            } else {
                ++attr.Blanks;
            }
            ++i;
        }
        if (piece.isEmpty())
            continue;
        qsizetype eq = -1;
        dq = sq = false;
        // The name ends at the first "=" outside quotes; with none, the whole piece is a name with
        // an empty value, as for "checked". For data-x="a=b" the name is data-x and the value is
        // "a=b" with its quotes.
        for (qsizetype k = 0; k < piece.size() && eq < 0; ++k) {
            const QChar c = piece.at(k);
            if (c == QLatin1Char('"') && !sq)
                dq = !dq;
            else if (c == QLatin1Char('\'') && !dq)
                sq = !sq;
            else if (c == QLatin1Char('=') && !dq && !sq)
                eq = k;
        }
        attr.Name = eq < 0 ? piece : piece.left(eq);
        attr.Value = eq < 0 ? QString() : piece.mid(eq + 1);
        m_attrs.append(attr);
    }
}

// Parses on first use. The match is on the whole name in any case, and the value returned still
// carries its quotes.
QString TAttrList::GetValue(const QString& name)
{
    if (!m_parsed)
        Parse();
    for (const TAttr& a : std::as_const(m_attrs))
        if (a.Name.compare(name, Qt::CaseInsensitive) == 0)
            return a.Value;
    return QString();
}

int TAttrList::Count()
{
    if (!m_parsed)
        Parse();
    return int(m_attrs.size());
}

const TAttrList::TAttr& TAttrList::At(int index)
{
    if (!m_parsed)
        Parse();
    return m_attrs.at(index);
}

// ----------------------------------------------------------- TAttrListGuard

int TAttrListGuard::Unref()
{
    // The count starts at zero, so a guard lives only while references taken through AddRef are
    // held; the call that drops it to zero deletes it.
    const int n = --m_refs;
    if (n == 0)
        delete this;
    return n;
}

// Rebuilds "<name a=1 b>" from the parsed attributes, writing "=value" only for a non-empty value
// and restoring the line breaks and blanks recorded after each. Trailing whitespace is removed
// before the ">". A tag without attributes gives "<name>".
QString TAttrListGuard::GetTagText()
{
    QString text = QLatin1Char('<') + m_name;
    const int count = m_attrs.Count();
    if (count > 0)
        text += QLatin1Char(' ');
    for (int i = 0; i < count; ++i) {
        const TAttrList::TAttr& a = m_attrs.At(i);
        text += a.Name;
        if (!a.Value.isEmpty())
            text += QLatin1Char('=') + a.Value;
        text += QString(a.LineBreaks, QLatin1Char('\n')) + QString(a.Blanks, QLatin1Char(' '));
    }
    while (text.endsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text + QLatin1Char('>');
}

// Takes one tag's raw text, "<" and ">" included, as CurrentTag passes it. The name runs to the
// first blank, CR or LF, and one CR or LF right after that separator is skipped, so "<br\r\nx>"
// gives the attribute text "x". A trailing "/" of the name is dropped, so "<br/>" is named "br",
// while the " /" of "<img src=a />" remains as an attribute named "/".
void TAttrListGuard::Parse(const QString& rawTag)
{
    QStringView s(rawTag);
    if (s.startsWith(QLatin1Char('<')))
        s = s.sliced(1);
    if (s.endsWith(QLatin1Char('>')))
        s.chop(1);
    qsizetype p = -1;
    for (qsizetype i = 0; i < s.size() && p < 0; ++i)
        if (s.at(i) == QLatin1Char(' ') || s.at(i) == QLatin1Char('\r') || s.at(i) == QLatin1Char('\n'))
            p = i;
    QStringView name = p < 0 ? s : s.left(p);
    QStringView rest;
    if (p >= 0) {
        qsizetype q = p + 1;
        if (q < s.size() && (s.at(q) == QLatin1Char('\r') || s.at(q) == QLatin1Char('\n')))
            ++q;
        rest = s.sliced(q);
    }
    name = name.trimmed();
    if (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    // SetName ignores an empty name, so "<>" or "< x>" leaves a new guard's name empty.
    SetName(name.toString());
    m_attrs.SetRawText(rest.toString());
}

void TAttrListGuard::SetName(const QString& text)
{
    const QString t = text.trimmed();
    if (!t.isEmpty())
        m_name = t;
}

// -------------------------------------------------------------- THtmlReader

void THtmlReader::SetText(const QString& text)
{
    m_text = text;
    // m_tagEnd 1 makes the first NextTag search from 0-based index 0.
    m_tagStart = m_tagEnd = 1;
    m_hasTag = false;
    m_current = nullptr;
    m_noPiCloseFrom = -1;
}

// Searches for the next "<" from just after the current tag. The tag then runs to "-->" for a
// comment, to "?>" for a processing instruction such as "<?xml", else to the first ">" outside
// quotes, and to the end of the text when its terminator is missing. For "a<b>c", "<" is at index
// 1 and ">" at 3, giving TagStart 2 and TagEnd 5.
bool THtmlReader::NextTag()
{
    m_current = nullptr;
    const qsizetype length = m_text.size();
    const qsizetype from = m_tagEnd - 1; // 0-based
    const qsizetype lt = from > length ? -1 : m_text.indexOf(QLatin1Char('<'), from);
    if (lt < 0) {
        // Nothing follows: the reader stands beyond the text, so that a
        // caller looping until the end stops.
        m_hasTag = false;
        // With m_tagEnd at length + 2, from exceeds length on every later call, which then fails
        // at once without searching.
        m_tagStart = m_tagEnd = length + 2;
        return false;
    }
    qsizetype end = -1; // 0-based, exclusive
    const QStringView after = QStringView(m_text).sliced(lt + 1);
    if (after.startsWith(QLatin1String("!--"))) {
        // The search starts after "<!--", so "<!-->" is not closed by its own dashes.
        const qsizetype k = m_text.indexOf(QLatin1String("-->"), lt + 4);
        end = k < 0 ? length : k + 3;
    } else {
        // A "?" counts only when a letter follows; "<? " or "<?>" is scanned as an ordinary tag.
        if (after.size() >= 2 && after.at(0) == QLatin1Char('?')
            && ((after.at(1) >= QLatin1Char('A') && after.at(1) <= QLatin1Char('Z'))
                || (after.at(1) >= QLatin1Char('a') && after.at(1) <= QLatin1Char('z')))) {
            // A failed search fails for every later start as well: remember
            // it, or a file full of unclosed "<?x" would take quadratic time.
            if (m_noPiCloseFrom < 0 || lt + 2 < m_noPiCloseFrom) {
                const qsizetype k = m_text.indexOf(QLatin1String("?>"), lt + 2);
                if (k >= 0)
                    end = k + 2;
                else
                    m_noPiCloseFrom = lt + 2;
            }
        }
        // Also reached for a "<?x" with no "?>" after it, which then ends at its first ">" outside
        // quotes.
        if (end < 0) {
            // A ">" inside a quoted value does not end the tag; an unbalanced quote carries the
            // tag to the end of the text.
            bool dq = false, sq = false;
            for (qsizetype i = lt + 1; i < length; ++i) {
                const QChar c = m_text.at(i);
                if (c == QLatin1Char('"') && !sq)
                    dq = !dq;
                else if (c == QLatin1Char('\'') && !dq)
                    sq = !sq;
                else if (c == QLatin1Char('>') && !dq && !sq) {
                    end = i + 1;
                    break;
                }
            }
            if (end < 0)
                end = length;
        }
    }
    m_hasTag = true;
    m_tagStart = lt + 1;
    m_tagEnd = end + 1;
    return true;
}

// The guard is created on first request and kept until the next NextTag, so repeated calls return
// the same object and its attributes are parsed once.
IntfRef<IAttrListGuard> THtmlReader::CurrentTag()
{
    if (!m_hasTag || m_tagEnd <= m_tagStart)
        return nullptr;
    if (!m_current) {
        auto* guard = new TAttrListGuard(m_tagStart, m_tagEnd);
        m_current = guard;
        guard->Parse(m_text.mid(m_tagStart - 1, m_tagEnd - m_tagStart));
    }
    return m_current;
}

bool THtmlReader::FindTag(const QStringList& names)
{
    // Before the first tag the reader advances to it. Afterwards the current tag is tested first,
    // so calling FindTag again without NextTag returns the same tag.
    if (!m_hasTag && !NextTag())
        return false;
    for (;;) {
        if (const IntfRef<IAttrListGuard> tag = CurrentTag()) {
            const QString name = tag->GetName();
            for (const QString& n : names)
                if (name.compare(n, Qt::CaseInsensitive) == 0)
                    return true;
        }
        if (!NextTag())
            return false;
    }
}

// Also true while a tag ending on the last character is current: for the text "<a>", m_tagEnd is 4
// > 3.
bool THtmlReader::AtEnd() const
{
    return m_tagEnd > m_text.size();
}

// ------------------------------------------------------------------ entities

namespace {

struct TEntity {
    const char* name;
    char32_t code;
};

// The XML ones, the Latin-1 set and the typographic marks index files use.
const TEntity Entities[] = {
    {"quot", 34}, {"amp", 38}, {"apos", 39}, {"lt", 60}, {"gt", 62},
    {"nbsp", 160}, {"iexcl", 161}, {"cent", 162}, {"pound", 163}, {"curren", 164}, {"yen", 165},
    {"brvbar", 166}, {"sect", 167}, {"uml", 168}, {"copy", 169}, {"ordf", 170}, {"laquo", 171},
    {"not", 172}, {"shy", 173}, {"reg", 174}, {"macr", 175}, {"deg", 176}, {"plusmn", 177},
    {"sup2", 178}, {"sup3", 179}, {"acute", 180}, {"micro", 181}, {"para", 182}, {"middot", 183},
    {"cedil", 184}, {"sup1", 185}, {"ordm", 186}, {"raquo", 187}, {"frac14", 188}, {"frac12", 189},
    {"frac34", 190}, {"iquest", 191}, {"Agrave", 192}, {"Aacute", 193}, {"Acirc", 194}, {"Atilde", 195},
    {"Auml", 196}, {"Aring", 197}, {"AElig", 198}, {"Ccedil", 199}, {"Egrave", 200}, {"Eacute", 201},
    {"Ecirc", 202}, {"Euml", 203}, {"Igrave", 204}, {"Iacute", 205}, {"Icirc", 206}, {"Iuml", 207},
    {"ETH", 208}, {"Ntilde", 209}, {"Ograve", 210}, {"Oacute", 211}, {"Ocirc", 212}, {"Otilde", 213},
    {"Ouml", 214}, {"times", 215}, {"Oslash", 216}, {"Ugrave", 217}, {"Uacute", 218}, {"Ucirc", 219},
    {"Uuml", 220}, {"Yacute", 221}, {"THORN", 222}, {"szlig", 223}, {"agrave", 224}, {"aacute", 225},
    {"acirc", 226}, {"atilde", 227}, {"auml", 228}, {"aring", 229}, {"aelig", 230}, {"ccedil", 231},
    {"egrave", 232}, {"eacute", 233}, {"ecirc", 234}, {"euml", 235}, {"igrave", 236}, {"iacute", 237},
    {"icirc", 238}, {"iuml", 239}, {"eth", 240}, {"ntilde", 241}, {"ograve", 242}, {"oacute", 243},
    {"ocirc", 244}, {"otilde", 245}, {"ouml", 246}, {"divide", 247}, {"oslash", 248}, {"ugrave", 249},
    {"uacute", 250}, {"ucirc", 251}, {"uuml", 252}, {"yacute", 253}, {"thorn", 254}, {"yuml", 255},
    {"ndash", 0x2013}, {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"sbquo", 0x201A},
    {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"bdquo", 0x201E}, {"hellip", 0x2026}, {"euro", 0x20AC},
    {"trade", 0x2122},
};

const QHash<QString, char32_t>& EntityTable()
{
    // Built once on first call. Lookups are case-sensitive, so "Auml" and "auml" give different
    // letters and "AMP" is unknown.
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> t;
        for (const TEntity& e : Entities)
            t.insert(QLatin1String(e.name), e.code);
        return t;
    }();
    return table;
}

// The character of the reference between "&" and ";", or 0.
char32_t EntityCode(QStringView ref)
{
    // A "#" reference is decimal, or hexadecimal after "x" or "X": "#228" and "#xE4" both give
    // 228. At most 8 digits are read.
    if (ref.startsWith(QLatin1Char('#'))) {
        QStringView digits = ref.sliced(1);
        int base = 10;
        if (digits.startsWith(QLatin1Char('x')) || digits.startsWith(QLatin1Char('X'))) {
            digits = digits.sliced(1);
            base = 16;
        }
        if (digits.isEmpty() || digits.size() > 8)
            return 0;
        bool ok = false;
        const uint code = digits.toUInt(&ok, base);
        // Not a character: NUL, surrogates, beyond Unicode.
        if (!ok || code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return 0;
        return char32_t(code);
    }
    return EntityTable().value(ref.toString(), 0);
}

} // namespace

QString DecodeHtmlEntities(const QString& text)
{
    // Text without "&" is returned unchanged at once.
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString result;
    result.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&')) {
            // References are short; a lone "&" must not make us scan far.
            qsizetype semi = -1;
            // The ";" must lie within 12 characters after the "&". In "a &amp b;" the first ";"
            // encloses "amp b", which is unknown, so the "&" stays.
            for (qsizetype k = i + 1; k < n && k <= i + 12 && semi < 0; ++k)
                if (text.at(k) == QLatin1Char(';'))
                    semi = k;
            // "&;" has an empty reference and is kept.
            if (semi > i + 1) {
                if (const char32_t code = EntityCode(QStringView(text).sliced(i + 1, semi - i - 1))) {
                    result += QString::fromUcs4(&code, 1);
                    i = semi + 1;
                    continue;
                }
            }
        }
        // An unmatched "&" is copied, and scanning goes on right after it, so in "&&amp;" the
        // second "&" still decodes, giving "&&".
        result += c;
        ++i;
    }
    return result;
}
