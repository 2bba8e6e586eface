/*
 * Answers false for any process and library, loading nothing.
 */
#include "Process/InjectDll.h"

bool InjectLibrary(qint64 processId, const QString& libraryPath)
{
    Q_UNUSED(processId);
    Q_UNUSED(libraryPath);
    return false;
}
