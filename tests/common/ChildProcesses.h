#pragma once
// What a test leaves running: the direct children of the test process.

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <unistd.h>

// Every direct child of parent (this process by default), zombies included.
inline QList<int> ChildPids(int parent = ::getpid())
{
    QList<int> pids;
    const QByteArray self = QByteArray::number(parent);
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool ok = false;
        const int pid = e.toInt(&ok);
        if (!ok)
            continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const QList<QByteArray> rest = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest.at(1) == self)
            pids << pid;
    }
    return pids;
}
