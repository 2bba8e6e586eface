#pragma once
// A stand-in for nqc or nbc where the real tool cannot show a case (a
// transfer without a brick, a hanging or flooding tool): a shell script
// that records its folder and arguments and answers as fake.conf says.

#include <QDir>
#include <QFile>
#include <QStringList>

class TFakeTool {
public:
    // Creates dir/name.
    TFakeTool(const QString& dir, const QString& name) : m_dir(dir)
    {
        QDir().mkpath(dir);
        m_path = dir + QLatin1Char('/') + name;
        QFile f(m_path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write the fake tool");
        f.write("#!/bin/sh\n"
                "here=\"$(dirname \"$0\")\"\n"
                "{ printf 'cwd=%s\\n' \"$PWD\"; for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done; } >> \"$here/calls.log\"\n"
                "[ -f \"$here/fake.conf\" ] && . \"$here/fake.conf\"\n"
                "[ -n \"$OUT\" ] && printf '%s\\n' \"$OUT\"\n"
                "[ -n \"$ERR\" ] && printf '%s\\n' \"$ERR\" >&2\n"
                "[ -n \"$RUN\" ] && eval \"$RUN\"\n"
                "[ -n \"$SLEEP\" ] && sleep \"$SLEEP\"\n"
                "exit ${CODE:-0}\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Configure(QString());
    }

    // Lines of shell assignments (OUT=..., ERR=..., CODE=3, SLEEP=1, RUN=...).
    void Configure(const QString& conf)
    {
        QFile f(m_dir + QStringLiteral("/fake.conf"));
        if (f.open(QIODevice::WriteOnly))
            f.write(conf.toUtf8());
        QFile::remove(m_dir + QStringLiteral("/calls.log"));
    }

    // One entry per call: the folder, then the arguments.
    QList<QStringList> Calls() const
    {
        QList<QStringList> calls;
        QFile f(m_dir + QStringLiteral("/calls.log"));
        if (!f.open(QIODevice::ReadOnly))
            return calls;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("cwd=")))
                calls.append({line.mid(4)});
            else if (!calls.isEmpty())
                calls.last().append(line.mid(4));
        }
        return calls;
    }

    const QString& Path() const { return m_path; }
    const QString& Dir() const { return m_dir; }

private:
    QString m_dir;
    QString m_path;
};

inline QStringList ReadLines(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

inline void WriteText(const QString& fileName, const QByteArray& text)
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write a fixture");
    f.write(text);
}
