#pragma once
// What one line of avrdude's output says, as far as the downloader cares:
// a pure function of the line, so that it can be tested with tables of
// real avrdude lines. The downloader turns the result into its state and
// its messages.

#include <QString>

struct TAvrdudeLine {
    enum TKind {
        Other,             // nothing the downloader acts on
        Bar,               // "Writing | ###... | 100% 0.52s" (Percent; Writing: a write, else a read)
        NotReady,          // the controller does not answer
        Signature,         // Text: the signature ("0x1e9502") or what avrdude printed instead;
                           // Part: avrdude's guess of the part ("m32"), if any
        WritingFlash,      // the flash write begins
        Giveio,            // the giveio driver is missing
        ParallelPort,      // Text: the parallel port that cannot be opened
        Silent,            // the programmer does not answer (avrdude 7 would ask for ever)
        CannotOpenPort,    // Text: the port, Reason: what the system said
        CannotOpenProgrammer, // Text: the programmer, Port: the port
        UnknownProgrammer, // Text: the programmer id avrdude does not know
        OtherSignature,    // Text: the part whose signature avrdude expected
    };
    TKind Kind = Other;
    QString Text;
    QString Port;
    QString Reason;
    QString Part;
    int Percent = -1;
    bool Writing = false;
};

TAvrdudeLine ParseAvrdudeLine(const QString& line);

// The controller an avrdude part id names ("m644" → "atmega644", "t85" →
// "attiny85"); other ids as they are.
QString AvrdudePartChip(const QString& part);

// The percentage of a finished bar line ("| 100%"); -1 when there is none.
int AvrdudeBarPercent(const QString& line);
// Whether line is a bar of that name ("Writing |", "Reading | ").
bool IsAvrdudeBar(const QString& line, QLatin1String name);
