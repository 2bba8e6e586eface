#pragma once
// What the window showed when it closed, so that the next start opens the
// same group with the same pages where the user left them.

#include <QByteArray>
#include <QList>
#include <QString>

struct TSessionPage {
    QString File;
    int Line = 0;   // 0-based caret line
    int Column = 0; // 0-based caret column
    bool operator==(const TSessionPage&) const = default;
};

struct TSession {
    // The stored project group ("" when none was open or it was never saved).
    QString Group;
    QList<TSessionPage> Pages;
    // Index into Pages of the page in front (-1: none of them).
    int Active = -1;
    // The window's geometry and its docks (QMainWindow's own formats).
    QByteArray Geometry;
    QByteArray DockState;
    bool IsEmpty() const { return Group.isEmpty() && Pages.isEmpty() && Geometry.isEmpty(); }
    bool operator==(const TSession&) const = default;
};

QString SessionFileName(const QString& settingsDir);
// The session in fileName; a missing or unreadable file gives an empty
// session, what a broken file says is dropped as a whole.
TSession ReadSession(const QString& fileName);
// Atomically; raises EOSError.
void WriteSession(const TSession& session, const QString& fileName);
