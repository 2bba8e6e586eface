/*
 * Loads Qt's own German catalogue and installs it into the application, trying Qt's translation
 * folder first and then a "translations" folder beside the program.
 */
#include "Main/Core/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QTranslator* InstallQtTranslation()
{
    const QStringList folders{QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                              QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
    // Parented to the application object, so once installed the application owns and later deletes
    // it.
    auto* translator = new QTranslator(QCoreApplication::instance());
    for (const QString& folder : folders) {
        // The locale overload tries names built from the locale, such as qtbase_de_DE and then
        // qtbase_de, in this folder. The first folder where loading and installing both succeed
        // ends the search.
        if (translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                             QStringLiteral("_"), folder)
            && QCoreApplication::installTranslator(translator))
            return translator;
    }
    // Neither folder worked: the unused translator goes at once so no idle child stays with the
    // application.
    delete translator;
    return nullptr;
}
