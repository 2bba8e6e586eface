// Project group files: any bytes are read or refused with a program error;
// a group that was read is written and read back without one.

#include "FuzzCommon.h"
#include "Core/ProjectMan.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = FuzzFile(QStringLiteral("Fuzz.tpr"), data, size);
    auto* group = new TProjectGroup;
    if (ProgramErrorOnly([&] { group->LoadFromFile(file); })) {
        const QString copy = FuzzPath(QStringLiteral("Kopie.tpr"));
        group->SaveToFile(copy);
        auto* again = new TProjectGroup;
        again->LoadFromFile(copy);
        if (again->ProjectCount() != group->ProjectCount())
            Broken("a group reads back with all its projects");
        again->Release();
    }
    group->Release();
    return 0;
}
