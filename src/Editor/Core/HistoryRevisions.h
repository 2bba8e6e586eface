#pragma once
// What the history page shows, without widgets: the text of a revision, two
// revisions merged into one text with a mark per line, and the way from one
// difference to the next. Texts are UTF-8 throughout, as the editor control
// holds them, so that long files are neither decoded nor copied twice.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

// The mark of a line of the merged text.
enum THistoryMark : signed char {
    hmSame = 0,   // in both revisions
    hmLeft = -1,  // only in the left (older) revision: removed
    hmRight = 1,  // only in the right revision: added
};

// A file's bytes as UTF-8 text, decoded as the editor decodes files (byte-
// order mark, else UTF-8 when valid, else Windows-1252). Raises
// EFileFormatError naming fileName when the data holds a NUL character:
// that is no text file.
QByteArray RevisionText(const QByteArray& data, const QString& fileName);
// The same for a file on disk; raises EOSError when it cannot be read.
QByteArray ReadRevisionText(const QString& fileName);

struct TMergedRevisions {
    QByteArray Text; // the lines, each but the last followed by "\n"
    std::vector<signed char> Marks; // one per line of Text
};

// left and right merged: the lines of right in their order, with the lines
// of left that right lacks in front of the lines that replace them.
TMergedRevisions MergeRevisions(QByteArrayView left, QByteArrayView right);
// One revision on its own, unmarked.
TMergedRevisions SingleRevision(QByteArrayView text);

// The first line of the next (direction 1) or previous (-1) block of marked
// lines as seen from line; -1 when there is none.
int FindDifference(const std::vector<signed char>& marks, int line, int direction);
