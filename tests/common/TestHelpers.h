#pragma once
// Small helpers the tests share.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

// Writes text to fileName, creating its folder.
inline void WriteText(const QString& fileName, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile f(fileName);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The message of the E that f raises, or "<kein Fehler>".
template <class E, class F>
QString ErrorOf(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    return QStringLiteral("<kein Fehler>");
}
