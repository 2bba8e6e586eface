#pragma once
// One message of a tool's output, as every driver's output parser produces
// it: the message list's item carries it, the editor's error marks are made
// from it (one parse, two views).

#include <QString>
#include <QStringList>

enum class TToolMessageKind { Text, Error, ParseError, Warning, Hint };

struct TToolMessage {
    TToolMessageKind Kind = TToolMessageKind::Text;
    QString File;   // as the tool names it, "/" inside; "" for none
    int Line = 0;   // 1-based; 0 when the tool names none
    int Column = 0; // 1-based; 0 when the tool names none
    int Length = 0; // characters the tool underlines (0: up to the end of the word)
    QString Text;
    // Lines that belong to this message (include chains, notes, source echo),
    // shown as its children.
    QStringList Details;
    bool operator==(const TToolMessage&) const = default;
};
