// nbc's messages and error marks (its echo squeezes the indentation, which
// the marks correct from the checked page's text).

#include "CompilerOutputFuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzCompilerOutput(data, size, TEchoStyle::Nxc, FuzzPath(QStringLiteral("syntax.nxc")));
    return 0;
}
