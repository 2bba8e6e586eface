// Stand-alone project files: any bytes are read or refused with a program
// error; a project that was read is written and read back without one.

#include "FuzzCommon.h"
#include "Core/ProjectMan.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = FuzzFile(QStringLiteral("Fuzz.prj"), data, size);
    auto* group = new TProjectGroup;
    group->SetFileName(FuzzPath(QStringLiteral("Gruppe.tpr")));
    IntfRef<IProject> project = group->NewProject(FuzzEnv().personality);
    if (ProgramErrorOnly([&] { project->LoadFromFile(file); })) {
        const QString copy = FuzzPath(QStringLiteral("Kopie.prj"));
        project->SaveToFile(copy);
        IntfRef<IProject> again = group->NewProject(FuzzEnv().personality);
        again->LoadFromFile(copy);
        if (again->FileCount() != project->FileCount())
            Broken("a project reads back with all its files");
    }
    project = IntfRef<IProject>();
    group->Release();
    return 0;
}
