// Linked into every test: the test and every program it starts get a
// runtime folder of their own, so that a window of the user's, or of a test
// running beside this one, never takes part in its single-instance exchange;
// and a cache folder of their own, so that no test writes into the user's.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

namespace {

struct TOwnRuntimeFolder {
    // Created owner-only, as a runtime folder must be.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/veltora-test-runtime-XXXXXX")};
    TOwnRuntimeFolder()
    {
        if (dir.isValid()) {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
            qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path() + QStringLiteral("/cache")));
        }
    }
};

const TOwnRuntimeFolder g_runtime;

} // namespace
