#include "Help/Core/HelpServices.h"
#include "Core/IDEServices.h"
#include "Core/PageIntf.h"
#include "Help/Core/HhkReader.h"
#include "Utils/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

THelpDocumentOpener g_opener;

// Whether an index entry names a page of the help folder: an index from
// elsewhere must not open files outside it, or other places.
bool InsideHelpFolder(const QString& page)
{
    QString p = ToForwardSlashes(page);
    p.truncate(p.indexOf(QLatin1Char('#')) < 0 ? p.size() : p.indexOf(QLatin1Char('#')));
    if (p.isEmpty() || p.startsWith(QLatin1Char('/')) || p.contains(QLatin1Char(':')))
        return false;
    const QString clean = QDir::cleanPath(p);
    return clean != QLatin1String("..") && !clean.startsWith(QLatin1String("../"));
}

// The page of the first match named exactly keyword, else of the first
// match: "strcat" and "StrCat" are different commands of one library.
// Entries outside the help folder are passed over.
QString BestPage(const THhkList& found, const QString& keyword)
{
    QString first;
    for (int i = 0; i < found.Count(); ++i) {
        const QString page = found.Item(i)->Local();
        if (!InsideHelpFolder(page))
            continue;
        if (found.Item(i)->Name() == keyword)
            return page;
        if (first.isEmpty())
            first = page;
    }
    return first;
}

} // namespace

void SetHelpDocumentOpener(THelpDocumentOpener opener)
{
    g_opener = std::move(opener);
}

QString THelpServices::HelpPage(const QString& helpFolder, const QString& keyword, const QString& section)
{
    const QString folder = ExcludeTrailingPathDelimiter(ToForwardSlashes(helpFolder));
    QString page;
    if (!keyword.isEmpty()) {
        const QString index = folder + QStringLiteral("/index.hhk");
        if (QFileInfo::exists(index)) {
            THhkReader reader;
            reader.LoadFromFile(index);
            if (!section.isEmpty())
                page = BestPage(reader.Find(section + QStringLiteral("::") + keyword, false, true), keyword);
            if (page.isEmpty())
                page = BestPage(reader.Find(keyword, false, false), keyword);
        }
        if (page.isEmpty()) {
            page = keyword + QStringLiteral("_8h.html");
            if (!QFileInfo::exists(folder + QLatin1Char('/') + page))
                page.clear();
        }
    }
    if (page.isEmpty())
        page = QStringLiteral("annotated.html");
    return page;
}

QUrl THelpServices::HelpUrl(const QString& helpFolder, const QString& page)
{
    const QString p = ToForwardSlashes(page);
    const qsizetype hash = p.indexOf(QLatin1Char('#'));
    QUrl url = QUrl::fromLocalFile(ExcludeTrailingPathDelimiter(ToForwardSlashes(helpFolder)) + QLatin1Char('/')
                                   + (hash < 0 ? p : p.left(hash)));
    if (hash >= 0)
        url.setFragment(p.mid(hash + 1));
    return url;
}

bool THelpServices::DoxygenHelp(const QString& helpFolder, const QString& caption, const QString& keyword,
                                const QString& section)
{
    const QUrl url = HelpUrl(helpFolder, HelpPage(helpFolder, keyword, section));
    IPageManager* pages = m_owner ? m_owner->GetPageManager() : nullptr;
    // A missing page is reported by the opener, not shown as an empty page.
    const bool present = !url.isLocalFile() || QFileInfo::exists(url.toLocalFile());
    IntfRef<IWebPage> page =
        present && pages ? pages->OpenWebPage(caption, url.toString(QUrl::FullyEncoded), true) : nullptr;
    if (!page && g_opener)
        g_opener(url);
    return true;
}
