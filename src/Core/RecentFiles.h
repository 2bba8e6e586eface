#pragma once
// The groups and files opened last, newest first. They live in the IDE
// options ("RecentFiles.1" to "RecentFiles.10"), so they are saved with
// Config.xml; an entry that cannot be a path is skipped when read.

#include <QString>
#include <QStringList>

class TOptionList;

class TRecentFiles {
public:
    static constexpr int MaxCount = 10;

    explicit TRecentFiles(TOptionList& options) : m_options(options) {}

    QStringList Files() const;
    // Puts fileName (absolute) at the top; an earlier entry of the same file
    // goes, and the oldest one beyond the limit.
    void Add(const QString& fileName);
    // False when fileName was not in the list.
    bool Remove(const QString& fileName);

    static QString Key(int number);

private:
    void Store(const QStringList& files);
    TOptionList& m_options;
};
