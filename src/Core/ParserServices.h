#pragma once
// The single entry point of the background syntax check: decides whether a
// check runs and which personality performs it, and owns the parse results
// the code explorer shows.

#include "Core/Intf.h"

#include <QObject>
#include <QString>
#include <QList>

class IFilePage;
class TPersonality;

class IParserServices : public virtual IInterface {
public:
    // Empties the code explorer's tree, the error records and the parsed items.
    virtual void Reset() = 0;
    virtual void Unused(bool flag) = 0;
    // Checks the text of page again; the flag has no effect.
    virtual void CheckPage(IFilePage* page, bool flag) = 0;
};

// The tree of the code explorer window, reached without widget headers.
class ICodeExplorerTree {
public:
    virtual ~ICodeExplorerTree() = default;
    // Deletes every node, with the tree's updates held meanwhile.
    virtual void ClearTree() = 0;
};

// The code explorer of the running program (none while no window exists).
// The personality that checks and completes the page: that of the file's
// own project, else of the active project; null when there is none.
TPersonality* PersonalityOfPage(IFilePage* page);

ICodeExplorerTree* CodeExplorer();
void SetCodeExplorer(ICodeExplorerTree* tree);

// One complaint of a check, or one symbol for the code explorer.
struct TParseRecord {
    QString FileName;
    int Line = 0;
    QString Text;
};

class TParserServices : public QObject, public IParserServices {
    Q_OBJECT
public:
    explicit TParserServices(QObject* parent = nullptr);

    int AddRef() override { return -1; }
    int Unref() override { return -1; }

    void Reset() override;
    void Unused(bool) override {}
    void CheckPage(IFilePage* page, bool flag) override;

    // Checks made (a check that found no personality does not count).
    int CheckCount() const { return m_checkCount; }
    const QList<TParseRecord>& Errors() const { return m_errors; }
    const QList<TParseRecord>& Items() const { return m_items; }

private:
    // Runs the check of the personality that owns the page's file; answers
    // whether one ran.
    bool RunCheck(IFilePage* page);
    void ReportFailure(const QString& className, const QString& message);
    int m_checkCount = 0;
    QList<TParseRecord> m_errors;
    QList<TParseRecord> m_items;
};
