#pragma once
// The boards of an AVR board library and the library sources of each board
// configuration, read from the library's sets.xml. Read only; nothing here
// writes the file.

#include "Core/BaseClasses.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QDomDocument;
class QDomElement;
class TBoardSetList;

// One placeholder of a stored argument text: its name with the percent
// signs ("%port%") and the arguments it stands for.
struct TArgPlaceholder {
    QString Name;
    QStringList Arguments;
};

// Splits a stored argument text the way a command line would (blanks
// separate, double quotes group) and then replaces placeholders inside each
// argument, ignoring letter case. An argument that is nothing but a
// placeholder becomes that placeholder's arguments, so an empty value adds
// no argument; inside a longer argument the placeholder becomes its
// arguments joined by blanks. Substituted text is not scanned again.
QStringList SplitArguments(const QString& text, const QList<TArgPlaceholder>& placeholders = {});

struct TBoard {
    QString Name;     // also the avrdude part and the STK500 device name
    QString Fuse;     // avrdude arguments setting the fuses
    QString Id;       // signature, "0x" and six hexadecimal digits
    QString Mmcu;     // -mmcu= of the compiler
    QString Extra;    // further avrdude arguments
    bool SlaveBoard = true;
    quint32 Clock = 16000000; // the controller's clock in Hz (F_CPU)
    QString AvrdudeOverwrite; // replaces the download arguments when not empty

    QStringList FuseArguments() const { return SplitArguments(Fuse); }
    QStringList ExtraArguments() const { return SplitArguments(Extra); }
    // The download arguments AvrdudeOverwrite stands for, with "%fuse%"
    // (the fuse arguments when setFuse, else nothing), "%name%", "%port%"
    // and "%programmer%" replaced; without the file to write. Empty when
    // AvrdudeOverwrite is.
    QStringList AvrdudeOverwriteArguments(bool setFuse, const QString& port, const QString& programmer) const;
};

struct TFileInfo {
    QString Name; // relative to the library folder, "/" inside
    bool Cacheable = true;
};

// The library sources of a fileset or a set.
// A namespace of its own: the project model has a TFileList of its own.
namespace AvrBoardSets {

class TFileList {
public:
    explicit TFileList(const QString& name = QString()) : m_name(name) {}

    // A list holds each file once, at its first place: a file reached through
    // two includes would be compiled and linked twice.
    static constexpr int MaxFiles = 10000;

    // A fileset's name, or the set's.
    const QString& Name() const { return m_name; }
    int Count() const { return m_items.size(); }
    const TFileInfo& Items(int index) const { return m_items.at(index); }
    // Appends info unless its file is listed already; raises EFileFormatError
    // when the list would hold more than MaxFiles files.
    void Add(const TFileInfo& info);
    // Appends copies of the entries of other that are not listed yet.
    void AddFrom(const TFileList& other);

private:
    QString m_name;
    QList<TFileInfo> m_items;
    QSet<QString> m_names;
};

} // namespace AvrBoardSets


// One board plus its library sources. Made and owned by the list only.
class TBoardSet {
public:
    TBoardSet(const TBoardSet&) = delete;
    TBoardSet& operator=(const TBoardSet&) = delete;

    TBoardSetList* Owner() const { return m_owner; }
    const QString& Name() const { return m_name; }
    const QString& Comment() const { return m_comment; }
    const AvrBoardSets::TFileList& Files() const { return m_files; }
    // Never null: a set is only listed once its board was found.
    TBoard* Board() const { return m_board; }
    bool Active() const { return m_active; }
    // The name with the board's controller: "RazuzIvoze644 (atmega644)".
    QString Caption() const;

    // Appends, in order, the full path of every library source below folder
    // ("\" accepted in folder and names; ".." resolved; "/" in the result).
    void AddSourceFiles(const QString& folder, QStringList& list) const;

private:
    friend class TBoardSetList;
    explicit TBoardSet(TBoardSetList* owner) : m_owner(owner) {}

    TBoardSetList* m_owner;
    QString m_name;
    QString m_comment;
    AvrBoardSets::TFileList m_files;
    TBoard* m_board = nullptr;
    bool m_active = true;
};

class TBoardSetList : public TNonIntfObject {
public:
    TBoardSetList() = default;
    ~TBoardSetList() override;

    // Replaces everything by the contents of fileName. Raises the reader's
    // error for a file that cannot be read or is not XML, and
    // EFileFormatError for bad contents; what was read completely before the
    // error stays listed.
    void LoadFromFile(const QString& fileName);
    // The same for the bytes of a file; fileName only names it in errors.
    void LoadFromData(const QByteArray& data, const QString& fileName);
    // The same for a parsed document.
    void LoadFromDocument(const QDomDocument& doc);

    // Ignoring case; null when none.
    TBoardSet* FindSet(const QString& name) const;
    // Ignoring case; raises "Unbekanntes board ..." when none.
    TBoard* FindBoard(const QString& name) const;
    // Ignoring case; null when none.
    TBoard* FindBoardById(const QString& signature) const;
    // Ignoring case; raises "Unbekanntes fileset ..." when none.
    AvrBoardSets::TFileList* FindFileSet(const QString& name) const;

    int BoardCount() const { return int(m_boards.size()); }
    TBoard* Boards(int index) const { return m_boards.at(index).get(); }
    int FileSetCount() const { return int(m_fileSets.size()); }
    AvrBoardSets::TFileList* FileSets(int index) const { return m_fileSets.at(index).get(); }
    int SetCount() const { return int(m_sets.size()); }
    TBoardSet* Sets(int index) const { return m_sets.at(index).get(); }
    // -1 when set is not (or no longer) listed.
    int IndexOfSet(const TBoardSet* set) const;
    // The set for board: the default set when it has that board, else the
    // first active one, else the first inactive one; null when none.
    TBoardSet* SetForBoard(const TBoard* board) const;

    TBoardSet* DefaultSet() const { return m_defaultSet; }
    TBoardSet* CurrentSet() const { return m_currentSet; }
    // Changed when set differs from the current set; set must be listed.
    void SetCurrentSet(TBoardSet* set);
    // Replacement of the avrdude identification arguments ("" for none).
    const QString& IdentifyCmd() const { return m_identifyCmd; }
    // IdentifyCmd split into arguments with "%port%" and "%programmer%"
    // replaced; empty when IdentifyCmd is.
    QStringList IdentifyArguments(const QString& port, const QString& programmer) const;

    // Fired with the list as sender when the current set changes.
    const TNotifyEvent& OnChange() const { return m_onChange; }
    void SetOnChange(const TNotifyEvent& handler) { m_onChange = handler; }
    // Fired with the list as sender when a load has replaced the sets (also
    // when it failed): whatever holds set pointers, such as a selector's
    // items, must be rebuilt from the list.
    const TNotifyEvent& OnListChanged() const { return m_onListChanged; }
    void SetOnListChanged(const TNotifyEvent& handler) { m_onListChanged = handler; }

protected:
    virtual void Changed();

private:
    void Clear();
    // Clears, reads the document read() gives, fires OnListChanged.
    void Load(const std::function<QDomDocument()>& read);
    void ReadBoard(const QDomElement& e);
    std::unique_ptr<AvrBoardSets::TFileList> ReadFileList(const QDomElement& e) const;
    void ReadFiles(const QDomElement& e, AvrBoardSets::TFileList& list) const;
    void ReadSet(const QDomElement& e);

    std::vector<std::unique_ptr<TBoard>> m_boards;
    std::vector<std::unique_ptr<AvrBoardSets::TFileList>> m_fileSets;
    std::vector<std::unique_ptr<TBoardSet>> m_sets;
    TBoardSet* m_defaultSet = nullptr;
    TBoardSet* m_currentSet = nullptr;
    QString m_identifyCmd;
    TNotifyEvent m_onChange;
    TNotifyEvent m_onListChanged;
};
