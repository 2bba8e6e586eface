#pragma once
// The single entry point of the background syntax check: decides whether a
// check runs and which personality performs it.

#include "Core/Intf.h"

#include <QObject>

class IFilePage;

class IParserServices : public virtual IInterface {
public:
    // Empties the parse results (error records, parsed items).
    virtual void Reset() = 0;
    virtual void Unused(bool flag) = 0;
    // Checks the text of page again; the flag has no effect.
    virtual void CheckPage(IFilePage* page, bool flag) = 0;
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

private:
    // Runs the check of the personality that owns the page's file; answers
    // whether one ran.
    bool RunCheck(IFilePage* page);
    void ReportFailure(const QString& className, const QString& message);
    int m_checkCount = 0;
};
