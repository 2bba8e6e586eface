#pragma once
// The readers of the AVR tool chain's output: avr-gcc (compiler, linker,
// object converter) and the Borland command-line compiler. Both are pure:
// they see one line at a time and know nothing of files or editors.

#include "Personalities/Common/Core/ToolMessage.h"

#include <QList>
#include <QString>

class IFilePage;

// One line of the Borland compiler: "Error E2451 x.cc 7: text",
// "Warning W8004 x.cc 7: text" (also "Fehler"/"Warnung"). Errors become
// parse errors, warnings warnings; other lines text; empty lines and lines
// ending in ":" are dropped.
class TBorlandOutputParser : public IToolOutputParser {
public:
    void Feed(const QString& line) override;
    void Finish() override {}
    const QList<TToolMessage>& Messages() const override { return m_messages; }

private:
    QList<TToolMessage> m_messages;
};

// The output of a build with avr-gcc, avr-objcopy and the linker, as one
// run writes it. A line "Borland C++ ..." hands the rest of the run to the
// Borland reader. After a linker line about a member of an archive
// ("lib.a(x.o): ...") the rest of the run is taken as it is: plain text,
// or an error without file for the linker's failures.
//
// An include chain ("In file included from a.h:1:0," and the "from" lines
// below it) is rewritten into items that point at the including lines; they
// take the kind of the message the chain leads to, so they are held back
// until that message arrives (Finish releases what is still held).
class TAvrGccOutputParser : public IToolOutputParser {
public:
    // rawMode: whether an archive member switches to raw mode (the syntax
    // check reads without it).
    explicit TAvrGccOutputParser(bool rawMode = true) : m_allowRaw(rawMode) {}

    void Feed(const QString& line) override;
    void Finish() override;
    const QList<TToolMessage>& Messages() const override { return m_messages; }

    bool BorlandMode() const { return m_borland; }
    bool RawMode() const { return m_raw; }

    // avr-c++, avr-g++, collect2, ld, ... (with or without folder and ".exe"):
    // names of tools, not of files, at the start of a line.
    static bool IsToolName(const QString& name);

private:
    enum class TLineClass { Plain, Chain, Context, Message };
    TLineClass ParseLine(const QString& line, TToolMessage& m) const;
    TToolMessage RawLine(const QString& line) const;
    void Flush(TToolMessageKind chainKind);

    QList<TToolMessage> m_messages;
    QList<TToolMessage> m_held;   // an include chain and what followed it
    QList<bool> m_heldIsChain;
    TBorlandOutputParser m_borlandParser;
    bool m_allowRaw;
    bool m_borland = false;
    bool m_raw = false;
};

// The error marks of a syntax check: the errors avr-gcc reported for
// checkedFile (the file it compiled) in output, at their line and column,
// with the message text after "error: ". Errors in included files mark
// nothing in the page.
void AvrAddErrorMarks(IFilePage* filePage, const QStringList& output, const QString& checkedFile);
QList<TToolMessage> AvrErrorMarkMessages(const QStringList& output);
