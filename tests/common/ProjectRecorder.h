/*
 * Turns each project-group notification into one text line and appends it to events, so a test can
 * compare the whole sequence at once. Each line holds the event name, then the project's display
 * name and/or the file's bare name. AddRef and Unref only count: they return the new value of refs
 * and free nothing. The optional onEvent hook sees each line before it is stored.
 */
#pragma once
// Records every project and group event as a line of text.

#include "Core/ProjectIntf.h"
#include "Utils/Utils.h"

#include <QStringList>
#include <functional>

class TProjectRecorder : public IProjectGroupNotify {
public:
    // Starts at 0 and moves only through AddRef and Unref, so a test can check that every AddRef
    // was matched by an Unref.
    int refs = 0;
    QStringList events;
    // Called with each event line before it is recorded; may throw.
    std::function<void(const QString&)> onEvent;

    int AddRef() override { return ++refs; }
    int Unref() override { return --refs; }

    // A null project gives "-", so the line keeps the same number of words.
    static QString P(IProject* p) { return p ? p->DisplayName() : QStringLiteral("-"); }
    // Only the name part of the path goes into the line, e.g. "/p/main.nqc" gives "main.nqc"; a
    // null file gives "-".
    static QString F(IFile* f) { return f ? ExtractFileName(f->FileName()) : QStringLiteral("-"); }

    void ProjectFileNameChanged(IProject* p) override { Rec(QStringLiteral("ProjectFileNameChanged ") + P(p)); }
    void ProjectDisplayNameChanged(IProject* p) override { Rec(QStringLiteral("ProjectDisplayNameChanged ") + P(p)); }
    void FileAdded(IProject* p, IFile* f) override { Rec(QStringLiteral("FileAdded %1 %2").arg(P(p), F(f))); }
    void FileRemoved(IProject* p, IFile* f) override { Rec(QStringLiteral("FileRemoved %1 %2").arg(P(p), F(f))); }
    void ProjectLoaded(IProject* p) override { Rec(QStringLiteral("ProjectLoaded ") + P(p)); }
    void ProjectSaved(IProject* p, const QString& fileName) override
    {
        // The file saved to is also reduced to its bare name.
        Rec(QStringLiteral("ProjectSaved %1 %2").arg(P(p), ExtractFileName(fileName)));
    }
    void FileNameChanged(IFile* f) override { Rec(QStringLiteral("FileNameChanged ") + F(f)); }
    void SubFilesChanged(IFile* f) override { Rec(QStringLiteral("SubFilesChanged ") + F(f)); }
    void CommentsChanged(IFile* f) override { Rec(QStringLiteral("CommentsChanged ") + F(f)); }
    void LibrariesChanged(IProject* p) override { Rec(QStringLiteral("LibrariesChanged ") + P(p)); }
    void ProjectAdded(IProject* p) override { Rec(QStringLiteral("ProjectAdded ") + P(p)); }
    void ProjectRemoved(IProject* p) override { Rec(QStringLiteral("ProjectRemoved ") + P(p)); }
    void ActiveProjectChanged() override { Rec(QStringLiteral("ActiveProjectChanged")); }
    void GroupOpened() override { Rec(QStringLiteral("GroupOpened")); }
    void GroupClosed() override { Rec(QStringLiteral("GroupClosed")); }
    void GroupFileNameChanged() override { Rec(QStringLiteral("GroupFileNameChanged")); }

private:
    // onEvent runs first: if it throws, the exception leaves Rec before the append, and the line
    // is not recorded.
    void Rec(const QString& line)
    {
        if (onEvent)
            onEvent(line);
        events.append(line);
    }
};
