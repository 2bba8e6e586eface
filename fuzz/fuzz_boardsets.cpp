// sets.xml of a board library: any bytes are read or refused with a program
// error; a list that was read holds only complete sets, each with its board.

#include "FuzzCommon.h"
#include "Personalities/Avr/Core/AvrBoardSets.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TBoardSetList list;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ProgramErrorOnly([&] { list.LoadFromData(bytes, FuzzPath(QStringLiteral("lib/sets.xml"))); });
    for (int i = 0; i < list.SetCount(); ++i) {
        TBoardSet* set = list.Sets(i);
        if (!set || !set->Board())
            Broken("every listed set has its board", set ? set->Name() : QString());
        QStringList sources;
        set->AddSourceFiles(FuzzPath(QStringLiteral("lib")), sources);
        (void)set->Board()->FuseArguments();
        (void)set->Board()->AvrdudeOverwriteArguments(true, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("avr910"));
    }
    (void)list.IdentifyArguments(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("avr910"));
    return 0;
}
