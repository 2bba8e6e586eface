/*
 * Keeps the files opened last as numbered options, newest at number 1. Every change reads the list
 * back through Files(), edits it in memory and rewrites all keys through Store, so the options are
 * the only state.
 */
#include "Core/RecentFiles.h"
#include "Core/BaseClasses.h"
#include "Utils/Utils.h"

#include <QVariant>

QString TRecentFiles::Key(int number)
{
    return QStringLiteral("RecentFiles.%1").arg(number);
}

static int IndexOfFile(const QStringList& files, const QString& fileName)
{
    for (int i = 0; i < files.size(); ++i)
        if (SameFileName(files.at(i), fileName))
            return i;
    return -1;
}

QStringList TRecentFiles::Files() const
{
    QStringList files;
    for (int i = 1; i <= MaxCount; ++i) {
        // Each entry is trimmed and given forward slashes. A relative or empty entry, or a repeat
        // of an earlier file, is skipped, so gaps in the numbering close up.
        const QString name = ToForwardSlashes(m_options.ReadString(Key(i), QString()).trimmed());
        if (IsAbsolutePath(name) && IndexOfFile(files, name) < 0)
            files << name;
    }
    return files;
}

void TRecentFiles::Add(const QString& fileName)
{
    if (!IsAbsolutePath(fileName))
        return;
    QStringList files = Files();
    if (const int i = IndexOfFile(files, fileName); i >= 0)
        files.removeAt(i);
    files.prepend(fileName);
    // With ten entries already, prepending makes eleven, and mid drops the last one, which is the
    // oldest.
    Store(files.mid(0, MaxCount));
}

bool TRecentFiles::Remove(const QString& fileName)
{
    QStringList files = Files();
    const int i = IndexOfFile(files, fileName);
    if (i < 0)
        return false;
    files.removeAt(i);
    Store(files);
    return true;
}

void TRecentFiles::Store(const QStringList& files)
{
    for (int i = 1; i <= MaxCount; ++i) {
        // Keys past the list's end are removed; storing three names clears any leftover
        // RecentFiles.4 to RecentFiles.10.
        if (i <= files.size())
            m_options.SetValue(Key(i), files.at(i - 1));
        else if (TOption* o = m_options.Find(Key(i)))
            m_options.Remove(o);
    }
}
