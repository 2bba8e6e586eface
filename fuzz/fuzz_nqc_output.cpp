// nqc's messages and error marks.

#include "CompilerOutputFuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Checks nqc-style output and marks, with syntax.nqc in the private folder as the source file
    // name.
    FuzzCompilerOutput(data, size, TEchoStyle::Nqc, FuzzPath(QStringLiteral("syntax.nqc")));
    return 0;
}
