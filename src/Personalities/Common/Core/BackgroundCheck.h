#pragma once
// The check of an editor page's text that runs while the user goes on
// typing: the text as it is now goes into a file of the program's private
// temporary folder, the tool runs asynchronously, and its complaints become
// marks only while the page still holds that text (its editor's revision
// tells). A newer check supersedes an older one.

#include "Core/Intf.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class IFilePage;
class QObject;
class TAsyncToolRun;

class TBackgroundCheck {
public:
    struct TJob {
        QString Program;
        QStringList Arguments;
        QString WorkDir;
        // Receives the page's text; it and the leftovers are removed when the run ends.
        QString TextFile;
        QStringList Leftovers;
        // Marks the complaints of a failed run in the page.
        std::function<void(IFilePage* page, const QStringList& output)> Mark;
    };

    TBackgroundCheck();
    ~TBackgroundCheck();

    // The lines of page worth a check: none when it holds only blanks.
    static QStringList TextToCheck(IFilePage* page);
    // Writes lines into job.TextFile and starts the tool.
    void Start(IFilePage* page, const QStringList& lines, TJob job);
    // Stops a check still running; its marks never come.
    void Cancel();
    bool Running() const;
    // Calls then once the running check has ended (at once when none runs;
    // never when it is cancelled or context is gone).
    void WhenDone(const QObject* context, std::function<void()> then);

    // A check whose tool runs longer is stopped.
    static constexpr int TimeoutMs = 30000;

private:
    std::unique_ptr<TAsyncToolRun> m_run;
};
