/*
 * Runs a checking tool over a snapshot of a page's text on one shared TAsyncToolRun. Start records
 * the editor's revision, writes the text to the job's file and starts the tool. The completion
 * callback deletes the files, then calls Mark only when the run failed and the revision is
 * unchanged. Cancel, Running and WhenDone forward to that run.
 */
#include "Personalities/Common/Core/BackgroundCheck.h"
#include "Core/EditorIntf.h"
#include "Core/PageIntf.h"
#include "Process/AsyncToolRun.h"
#include "Utils/Utils.h"

#include <QFile>

TBackgroundCheck::TBackgroundCheck() : m_run(std::make_unique<TAsyncToolRun>()) {}

TBackgroundCheck::~TBackgroundCheck() = default;

QStringList TBackgroundCheck::TextToCheck(IFilePage* page)
{
    QStringList lines = page->GetLines();
    for (const QString& line : lines)
        if (!IsBlank(line))
            return lines;
    return {};
}

void TBackgroundCheck::Start(IFilePage* filePage, const QStringList& lines, TJob job)
{
    const IntfRef<IFilePage> page(filePage);
    ITextEditor* editor = page->GetEditor();
    // The callback needs an editor for its revision test, so marks come only if the page has one
    // when the run ends.
    const quint64 revision = editor ? editor->GetRevision() : 0;
    // Lines {"a","b"} are written as "a\nb\n" in UTF-8.
    WriteFileAtomic(job.TextFile, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    m_run->Start(job.Program, job.Arguments, job.WorkDir, TimeoutMs,
                 [page, revision, job](int exitCode, const QStringList& output) {
                     QFile::remove(job.TextFile);
                     for (const QString& file : job.Leftovers)
                         QFile::remove(file);
                     // Marks for a text that changed meanwhile would sit in
                     // the wrong place; the change starts the next check.
                     ITextEditor* now = page->GetEditor();
                     if (exitCode != 0 && now && now->GetRevision() == revision && job.Mark)
                         job.Mark(page.get(), output);
                 });
}

void TBackgroundCheck::Cancel()
{
    m_run->Cancel();
}

bool TBackgroundCheck::Running() const
{
    return m_run->Running();
}

void TBackgroundCheck::WhenDone(const QObject* context, std::function<void()> then)
{
    if (!Running()) {
        then();
        return;
    }
    // SingleShotConnection removes itself after the first Finished, and Qt drops it when context
    // is destroyed.
    QObject::connect(m_run.get(), &TAsyncToolRun::Finished, context, std::move(then), Qt::SingleShotConnection);
}
