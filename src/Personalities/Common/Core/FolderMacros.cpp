#include "Personalities/Common/Core/FolderMacros.h"
#include "Core/IDEServices.h"
#include "Utils/Utils.h"

QString ExpandFolderMacros(const QString& text, IProject* project)
{
    IIDEServices* s = IDEServices();
    QString result = s ? s->ExpandMacros(text, project) : text;
#ifndef Q_OS_WIN
    result = ToForwardSlashes(result);
#endif
    return result;
}

QString ContractFolderMacros(const QString& folder, IProject* project)
{
    IIDEServices* s = IDEServices();
    if (!s || folder.isEmpty())
        return folder;
    // The macros are replaced with the delimiter behind them, so a folder
    // gets one for the replacement.
    const QString path = ToForwardSlashes(folder);
    const bool delimited = path.endsWith(QLatin1Char('/'));
    QString result = s->ContractMacros(delimited ? path : path + QLatin1Char('/'), project);
    if (!delimited)
        result.chop(1);
    return result;
}
