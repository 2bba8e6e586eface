// Prints the private temporary folder after putting a file in it, then ends
// as the program does, so that the test can see the folder go at exit.
#include "Utils/Exceptions.h"
#include "Utils/Utils.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        const QString dir = PrivateTempDir();
        QFile f(dir + QStringLiteral("/rbtmp.nqc"));
        if (!f.open(QIODevice::WriteOnly))
            return 2;
        f.write("task main() {}\n");
        f.close();
        std::printf("%s\n", qPrintable(dir));
        return 0;
    } catch (const EVeltoraError& e) {
        std::printf("%s\n", e.Message().toUtf8().constData());
        return 1;
    }
}
