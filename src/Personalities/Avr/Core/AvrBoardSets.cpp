/*
 * Reads a board-set description in the sets.xml format into a TBoardSetList and builds command
 * argument lists from its templates. Load clears the list, then walks the root's children in
 * document order, reading boards, named file sets and sets, so a set or file can refer only to
 * boards and file sets that appear earlier. Any malformed or unknown reference throws
 * EFileFormatError, and the list-changed handler runs on every exit from Load. SplitArguments
 * expands percent placeholders either into whole arguments or inside a longer one.
 */
#include "Personalities/Avr/Core/AvrBoardSets.h"
#include "Utils/Exceptions.h"
#include "Core/ProjectFiles.h"
#include "Utils/Utils.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <cmath>

using AvrBoardSets::TFileList;

namespace {

const QString AttrName = QStringLiteral("name");

// Marked noreturn so Required has no path past the throw.
[[noreturn]] void RaiseMissing(const QString& attribute)
{
    throw EFileFormatError(QStringLiteral("Es fehlt das XML Attribut \"%1\"").arg(attribute));
}

// A blank value counts as missing: an empty board or set name, or an empty
// file name (which would add the library folder itself as a source), is
// never meant.
QString Required(const QDomElement& e, const QString& attribute)
{
    const QString value = e.attribute(attribute);
    if (IsBlank(value))
        RaiseMissing(attribute);
    return value;
}

// Accepts true or false in any case with surrounding spaces, or any finite C-locale number with
// nonzero meaning true: " TRUE ", "0.0" and "2" give true, false, true. An absent attribute gives
// def, but an empty one throws, being neither word nor number.
bool ReadBool(const QDomElement& e, const QString& attribute, bool def)
{
    if (!e.hasAttribute(attribute))
        return def;
    const QString value = e.attribute(attribute);
    const QString text = value.trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = QLocale::c().toDouble(text, &ok);
    if (ok && std::isfinite(number))
        return number != 0;
    throw EFileFormatError(
        QStringLiteral("Das XML Attribut \"%1\" hat den Wert \"%2\"; erlaubt sind true, false oder eine Zahl.")
            .arg(attribute, value));
}

// An empty value becomes no argument at all rather than one empty argument.
QStringList Single(const QString& value)
{
    return value.isEmpty() ? QStringList() : QStringList{value};
}

} // namespace

// Splits text like a command line, with quotes grouping words, then handles each piece: a piece
// equal to a placeholder name, ignoring case, becomes its arguments as separate entries, none if
// empty; otherwise each name found at a '%' is replaced by its arguments joined with spaces. With
// %fuse% = {-U, x}, "%fuse%" gives two arguments and "a%fuse%" gives the single "a-U x".
QStringList SplitArguments(const QString& text, const QList<TArgPlaceholder>& placeholders)
{
    QStringList result;
    const QStringList pieces = QProcess::splitCommand(text);
    for (const QString& piece : pieces) {
        const TArgPlaceholder* whole = nullptr;
        // When several names match the whole piece the last one wins, while inside a piece the
        // first match is taken.
        for (const TArgPlaceholder& p : placeholders)
            if (piece.compare(p.Name, Qt::CaseInsensitive) == 0)
                whole = &p;
        if (whole) {
            result.append(whole->Arguments);
            continue;
        }
        QString arg;
        qsizetype i = 0;
        while (i < piece.size()) {
            const TArgPlaceholder* found = nullptr;
            if (piece.at(i) == QLatin1Char('%')) {
                for (const TArgPlaceholder& p : placeholders)
                    if (!p.Name.isEmpty() && QStringView(piece).mid(i).startsWith(p.Name, Qt::CaseInsensitive)) {
                        found = &p;
                        break;
                    }
            }
            if (found) {
                arg += found->Arguments.join(QLatin1Char(' '));
                i += found->Name.size();
            } else {
                // A '%' followed by no known name stays a literal character.
                arg += piece.at(i);
                ++i;
            }
        }
        result.append(arg);
    }
    return result;
}

QStringList TBoard::AvrdudeOverwriteArguments(bool setFuse, const QString& port, const QString& programmer) const
{
    // %fuse% yields the fuse arguments only when setFuse is true; an empty port or programmer
    // drops that argument.
    return SplitArguments(AvrdudeOverwrite, {
        {QStringLiteral("%fuse%"), setFuse ? FuseArguments() : QStringList()},
        {QStringLiteral("%name%"), Single(Name)},
        {QStringLiteral("%port%"), Single(port)},
        {QStringLiteral("%programmer%"), Single(programmer)},
    });
}

QString TBoardSet::Caption() const
{
    // A set "Standard" on board "atmega328p" reads "Standard (atmega328p)"; without a board the
    // caption is the bare name.
    return m_board ? QStringLiteral("%1 (%2)").arg(m_name, m_board->Name) : m_name;
}

void TBoardSet::AddSourceFiles(const QString& folder, QStringList& list) const
{
    // Relative names are joined to folder with '/', then made absolute against the working
    // directory and cleaned, so "src/../a.c" in "lib/" becomes the absolute form of "lib/a.c";
    // absolute names ignore folder. Paths are appended, and list is not cleared first.
    const QString base = ExcludeTrailingPathDelimiter(ToForwardSlashes(folder));
    for (int i = 0; i < m_files.Count(); ++i) {
        const QString name = ToForwardSlashes(m_files.Items(i).Name);
        const QString path = IsAbsolutePath(name) ? name : base + QLatin1Char('/') + name;
        list.append(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    }
}

TBoardSetList::~TBoardSetList()
{
    // No events while the owner is going away.
    m_currentSet = nullptr;
    m_defaultSet = nullptr;
}

void TBoardSetList::Changed()
{
    m_onChange(this);
}

void TBoardSetList::Clear()
{
    // Each set leaves the list before it is freed, so a handler of the
    // current-set change sees a consistent list.
    while (!m_sets.empty()) {
        // Sets are taken from the back; the default is dropped silently, while the current one
        // goes through SetCurrentSet, so the change handler fires at most once.
        std::unique_ptr<TBoardSet> set = std::move(m_sets.back());
        m_sets.pop_back();
        if (m_defaultSet == set.get())
            m_defaultSet = nullptr;
        if (m_currentSet == set.get())
            SetCurrentSet(nullptr);
    }
    // File sets, boards and the identify command go only after the sets, since sets point at their
    // boards.
    m_fileSets.clear();
    m_boards.clear();
    m_identifyCmd.clear();
}

void AvrBoardSets::TFileList::Add(const TFileInfo& info)
{
    // Names are compared after cleanPath and case-sensitively, so "a/./b.c" repeats "a/b.c" and is
    // dropped silently; only new names count toward MaxFiles, and one more than that throws.
    const QString key = QDir::cleanPath(info.Name);
    if (m_names.contains(key))
        return;
    if (m_items.size() >= MaxFiles)
        throw EFileFormatError(QStringLiteral("Die Dateiliste \"%1\" in der Datei sets.xml enthält mehr als %2 Dateien")
                                   .arg(m_name)
                                   .arg(MaxFiles));
    m_names.insert(key);
    m_items.append(info);
}

void AvrBoardSets::TFileList::AddFrom(const TFileList& other)
{
    // Goes through Add, so included files obey the same duplicate and limit rules.
    for (const TFileInfo& info : other.m_items)
        Add(info);
}

void TBoardSetList::Load(const std::function<QDomDocument()>& read)
{
    // The guard fires the list-changed handler however Load leaves, by finishing, the early return
    // or an exception, so listeners also see a cleared or partly read list.
    struct Guard {
        TBoardSetList* list;
        ~Guard() { list->m_onListChanged(list); }
    } guard{this};
    Clear();
    // read runs after Clear, so a read that throws leaves an empty list.
    const QDomDocument doc = read();
    const QDomElement root = doc.documentElement();
    // A document with no root leaves the list empty rather than throwing.
    if (root.isNull())
        return;
    m_identifyCmd = root.attribute(QStringLiteral("identifycmd"));
    // Unknown elements, at this level and inside boards, are skipped.
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (ElementNameIs(e, QStringLiteral("boards"))) {
            for (QDomElement b = e.firstChildElement(); !b.isNull(); b = b.nextSiblingElement())
                if (ElementNameIs(b, QStringLiteral("board")))
                    ReadBoard(b);
        } else if (ElementNameIs(e, QStringLiteral("fileset"))) {
            m_fileSets.push_back(ReadFileList(e));
        } else if (ElementNameIs(e, QStringLiteral("set"))) {
            ReadSet(e);
        }
    }
}

void TBoardSetList::LoadFromFile(const QString& fileName)
{
    Load([&] { return ReadXmlDocument(fileName); });
}

void TBoardSetList::LoadFromData(const QByteArray& data, const QString& fileName)
{
    Load([&] { return ParseXmlDocument(data, fileName); });
}

void TBoardSetList::LoadFromDocument(const QDomDocument& doc)
{
    Load([&] { return doc; });
}

void TBoardSetList::ReadBoard(const QDomElement& e)
{
    auto board = std::make_unique<TBoard>();
    // Name and id must be non-blank; fuse, extra and the overwrite template may be empty.
    board->Name = Required(e, AttrName);
    board->Id = Required(e, QStringLiteral("id"));
    board->Fuse = e.attribute(QStringLiteral("fuse"));
    board->Extra = e.attribute(QStringLiteral("extra"));
    board->Mmcu = e.attribute(QStringLiteral("mmcu"));
    // An empty mmcu would compile for no MCU at all.
    if (IsBlank(board->Mmcu))
        board->Mmcu = board->Name;
    // SlaveBoard is true when the attribute is absent.
    board->SlaveBoard = ReadBool(e, QStringLiteral("slaveboad"), true);
    board->AvrdudeOverwrite = e.attribute(QStringLiteral("avrdudeoverwrite")).trimmed();
    // The clock must be whole hertz from 1000 to 100000000: "16000000" passes, "16MHz" and "500"
    // throw; with no attribute Clock keeps its default.
    if (e.hasAttribute(QStringLiteral("clock"))) {
        bool ok = false;
        const qulonglong clock = e.attribute(QStringLiteral("clock")).trimmed().toULongLong(&ok);
        if (!ok || clock < 1000 || clock > 100000000)
            throw EFileFormatError(QStringLiteral("Das XML Attribut \"clock\" des Boards \"%1\" hat den Wert \"%2\"; "
                                                  "erwartet ist der Takt in Hertz, etwa 16000000.")
                                       .arg(board->Name, e.attribute(QStringLiteral("clock"))));
        board->Clock = quint32(clock);
    }
    m_boards.push_back(std::move(board));
}

std::unique_ptr<TFileList> TBoardSetList::ReadFileList(const QDomElement& e) const
{
    // A file set needs a non-blank name, which later includes look up ignoring case.
    auto list = std::make_unique<TFileList>(Required(e, AttrName));
    ReadFiles(e, *list);
    return list;
}

// Each file element either includes an earlier file set, merged through Add, or names one file;
// include wins when both are given, and an element with neither is ignored.
void TBoardSetList::ReadFiles(const QDomElement& e, TFileList& list) const
{
    const QString include = QStringLiteral("include");
    for (QDomElement f = e.firstChildElement(); !f.isNull(); f = f.nextSiblingElement()) {
        if (!ElementNameIs(f, QStringLiteral("file")))
            continue;
        if (f.hasAttribute(include)) {
            list.AddFrom(*FindFileSet(f.attribute(include)));
        } else if (f.hasAttribute(AttrName)) {
            TFileInfo info;
            // Required still throws on a name that is present but blank.
            info.Name = ToForwardSlashes(Required(f, AttrName));
            info.Cacheable = ReadBool(f, QStringLiteral("cacheable"), true);
            list.Add(info);
        }
    }
}

void TBoardSetList::ReadSet(const QDomElement& e)
{
    // Owned here until pushed, so a throw below frees the half-read set without listing it.
    std::unique_ptr<TBoardSet> set(new TBoardSet(this));
    set->m_name = Required(e, AttrName);
    // A project names its set by name: a second set of the same name could
    // never be chosen.
    if (FindSet(set->m_name))
        throw EFileFormatError(
            QStringLiteral("Das set \"%1\" ist in der Datei sets.xml doppelt vorhanden").arg(set->m_name));
    // The board must appear earlier in the document; FindBoard throws otherwise.
    set->m_board = FindBoard(Required(e, QStringLiteral("board")));
    set->m_active = ReadBool(e, QStringLiteral("active"), true);
    const bool isDefault = ReadBool(e, QStringLiteral("default"), false);
    set->m_comment = e.attribute(QStringLiteral("comment"));
    // The file list takes the set's name, which the MaxFiles message shows.
    set->m_files = TFileList(set->m_name);
    ReadFiles(e, set->m_files);
    // Listed only now that it is complete.
    m_sets.push_back(std::move(set));
    // A later set marked default replaces an earlier one.
    if (isDefault)
        m_defaultSet = m_sets.back().get();
}

TBoardSet* TBoardSetList::FindSet(const QString& name) const
{
    for (const auto& s : m_sets)
        if (s->Name().compare(name, Qt::CaseInsensitive) == 0)
            return s.get();
    return nullptr;
}

// Unlike FindBoardById, an unknown name throws instead of giving null.
TBoard* TBoardSetList::FindBoard(const QString& name) const
{
    for (const auto& b : m_boards)
        if (b->Name.compare(name, Qt::CaseInsensitive) == 0)
            return b.get();
    throw EFileFormatError(QStringLiteral("Unbekanntes board \"%1\" in der Datei sets.xml").arg(name));
}

// Matches the id ignoring case and gives null when no board has it.
TBoard* TBoardSetList::FindBoardById(const QString& signature) const
{
    for (const auto& b : m_boards)
        if (b->Id.compare(signature, Qt::CaseInsensitive) == 0)
            return b.get();
    return nullptr;
}

TFileList* TBoardSetList::FindFileSet(const QString& name) const
{
    for (const auto& f : m_fileSets)
        if (f->Name().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    throw EFileFormatError(QStringLiteral("Unbekanntes fileset \"%1\" in der Datei sets.xml").arg(name));
}

// Prefers the default set if it uses board, then the first active set on it, then the first
// inactive one; null for a null board or one no set uses. With the default on another board and
// sets A inactive, B active on board, B is chosen.
TBoardSet* TBoardSetList::SetForBoard(const TBoard* board) const
{
    if (!board)
        return nullptr;
    if (m_defaultSet && m_defaultSet->Board() == board)
        return m_defaultSet;
    TBoardSet* inactive = nullptr;
    for (const auto& set : m_sets) {
        if (set->Board() != board)
            continue;
        if (set->Active())
            return set.get();
        if (!inactive)
            inactive = set.get();
    }
    return inactive;
}

// Gives -1 for null or for a set not in this list.
int TBoardSetList::IndexOfSet(const TBoardSet* set) const
{
    for (size_t i = 0; i < m_sets.size(); ++i)
        if (m_sets[i].get() == set)
            return int(i);
    return -1;
}

void TBoardSetList::SetCurrentSet(TBoardSet* set)
{
    // Setting the same set again fires nothing; the assertion requires set to be null or listed.
    if (set == m_currentSet)
        return;
    VASSERT(!set || IndexOfSet(set) >= 0);
    m_currentSet = set;
    Changed();
}

QStringList TBoardSetList::IdentifyArguments(const QString& port, const QString& programmer) const
{
    // Only port and programmer are expanded here; an empty template gives no arguments.
    return SplitArguments(m_identifyCmd, {
        {QStringLiteral("%port%"), Single(port)},
        {QStringLiteral("%programmer%"), Single(programmer)},
    });
}
