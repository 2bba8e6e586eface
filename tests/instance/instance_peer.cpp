// Usage: instance_peer <identifier> <wait in ms> [arguments...]
// Exit code 0: a running instance confirmed the arguments; 1: none did, the
// program would start normally.

#include "Main/SingleInstance.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3)
        return 2;
    const QString id = arguments.takeAt(1);
    const int wait = arguments.takeAt(1).toInt();
    return SearchOtherInstance(id, arguments, wait) ? 1 : 0;
}
