#pragma once
// What the AVR compiler tests share: messages as one line each, and a board
// set list read from text.

#include "Personalities/Avr/Core/AvrBoardSets.h"
#include "Personalities/Common/Core/ToolMessage.h"

#include <QStringList>
#include <memory>

// "E|file|line|column|text" (T text, E error, P parse error, W warning, H hint).
inline QString DumpMessage(const TToolMessage& m)
{
    static const char kinds[] = {'T', 'E', 'P', 'W', 'H'};
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(QLatin1Char(kinds[int(m.Kind)]))
        .arg(m.File)
        .arg(m.Line)
        .arg(m.Column)
        .arg(m.Text);
}

inline QStringList DumpMessages(const QList<TToolMessage>& messages)
{
    QStringList lines;
    for (const TToolMessage& m : messages)
        lines << DumpMessage(m);
    return lines;
}

// Two boards: "atmega32" (its name is its MCU) and "m128" (MCU atmega128);
// the set "Vizo32" holds the library files src/Timer.cc and src/Led.cc.
inline std::unique_ptr<TBoardSetList> TestBoardSets()
{
    auto list = std::make_unique<TBoardSetList>();
    list->LoadFromData(R"(<sets>
  <boards>
    <board name="atmega32" id="0x1e9502"/>
    <board name="m128" id="0x1e9702" mmcu="atmega128"/>
  </boards>
  <fileset name="base"><file name="src/Timer.cc"/><file name="src/Led.cc"/></fileset>
  <set name="Vizo32" board="atmega32" default="true"><file include="base"/></set>
  <set name="Vizo128" board="m128"><file include="base"/></set>
</sets>)",
                       QStringLiteral("sets.xml"));
    return list;
}
