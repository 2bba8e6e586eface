/*
 * Answers completion, parameter hints, definitions, hover and outline for C-like languages without
 * a language server, using two catalogues. One is built from the edited text on every request. The
 * other is a shared catalogue returned by the function given to the constructor. The file's own
 * catalogue is always asked first, so its declarations win over library ones of the same name and
 * scope. A word written after an object is resolved in a class scope: the object itself after
 * "::", otherwise the type the object is declared with in the text. NqcApi fills the shared
 * catalogue for an NQC compiler once per compiler identity, either from a cache file or by running
 * the compiler, and then calls back whoever was waiting.
 */
#include "Completion/Core/ApiSource.h"
#include "Utils/Utils.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

// Splits the text between the first "(" and the last ")" at commas outside (), <> and [] nesting,
// trims each piece and records it as an offset and length into the label. An empty piece or a lone
// "void" is skipped, so "void f()" and "void f(void)" both have no parameters. Example: for "void
// f(int a, int b)", open is 6 and close is 19, which gives (7,5) "int a" and (14,5) "int b".
TSignatureHelp SignatureOf(const QString& signature, int active)
{
    TSignatureHelp help;
    const int open = signature.indexOf(QLatin1Char('('));
    const int close = signature.lastIndexOf(QLatin1Char(')'));
    // With no parenthesis, or a ")" before the "(", the help is returned with no label at all.
    if (open < 0 || close < open)
        return help;
    help.Label = signature;
    help.Active = active;
    int depth = 0;
    int start = open + 1;
    for (int i = open + 1; i <= close; ++i) {
        const QChar c = signature.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('<') || c == QLatin1Char('['))
            ++depth;
        else if ((c == QLatin1Char(')') || c == QLatin1Char('>') || c == QLatin1Char(']')) && i < close)
            --depth;
        else if ((c == QLatin1Char(',') && depth == 0) || i == close) {
            int from = start, to = i;
            while (from < to && signature.at(from).isSpace())
                ++from;
            while (to > from && signature.at(to - 1).isSpace())
                --to;
            if (to > from && signature.mid(from, to - from) != QLatin1String("void"))
                help.Parameters.append({from, to - from});
            start = i + 1;
        }
    }
    return help;
}

QStringList NqcKeywords()
{
    return {QStringLiteral("abs"),      QStringLiteral("acquire"), QStringLiteral("asm"),      QStringLiteral("bool"),
            QStringLiteral("break"),    QStringLiteral("byte"),    QStringLiteral("case"),     QStringLiteral("catch"),
            QStringLiteral("char"),     QStringLiteral("const"),   QStringLiteral("continue"), QStringLiteral("default"),
            QStringLiteral("do"),       QStringLiteral("else"),    QStringLiteral("enum"),     QStringLiteral("false"),
            QStringLiteral("float"),    QStringLiteral("for"),     QStringLiteral("goto"),     QStringLiteral("if"),
            QStringLiteral("inline"),   QStringLiteral("int"),     QStringLiteral("long"),     QStringLiteral("monitor"),
            QStringLiteral("mutex"),    QStringLiteral("priority"), QStringLiteral("repeat"),  QStringLiteral("return"),
            QStringLiteral("safecall"), QStringLiteral("short"),   QStringLiteral("sign"),     QStringLiteral("start"),
            QStringLiteral("stop"),     QStringLiteral("string"),  QStringLiteral("struct"),   QStringLiteral("sub"),
            QStringLiteral("switch"),   QStringLiteral("task"),    QStringLiteral("true"),     QStringLiteral("typedef"),
            QStringLiteral("unsigned"), QStringLiteral("until"),   QStringLiteral("void"),     QStringLiteral("while")};
}

// The function is called on every request rather than once, so a catalogue that was still empty
// here (the NQC API being read) is seen once it has been filled.
TApiSource::TApiSource(std::function<std::shared_ptr<const TApiCatalog>()> catalog) : m_catalog(std::move(catalog)) {}

// With no object the scope is "" (the top level). If DeclaredType finds no type for the object,
// the scope is also "", so the name is then looked up at the top level. api may be null and is
// then skipped.
const TApiEntry* TApiSource::Lookup(const TApiCatalog& own, const TApiCatalog* api, const QByteArray& text,
                                    const QString& name, const QString& object, const QString& separator) const
{
    QString scope;
    if (!object.isEmpty())
        scope = separator == QLatin1String("::") ? object : DeclaredType(text, object);
    for (const TApiCatalog* c : {static_cast<const TApiCatalog*>(&own), api}) {
        if (!c)
            continue;
        if (const TApiEntry* e = c->Find(name, scope))
            return e;
    }
    return nullptr;
}

void TApiSource::Complete(const QString& file, const QByteArray& text, TTextPosition at,
                          std::function<void(const QList<TCompletionItem>&)> done)
{
    // With no catalogue function, api is null and only the file's own names are offered.
    const std::shared_ptr<const TApiCatalog> api = m_catalog ? m_catalog() : nullptr;
    TApiCatalog own;
    // The edited text is scanned as a header under its own path, so its entries point back into
    // this file for Definition.
    own.AddHeader(text, file);
    const TWordContext word = WordAt(text, OffsetOf(text, at));
    QList<TCompletionItem> items;
    // The duplicate check keys on label plus detail. An identical entry found in both catalogues
    // is listed once, while the same name with two different signatures is listed twice.
    QSet<QString> seen;
    auto add = [&](const QString& label, const QString& detail, TCompletionItem::TKind kind) {
        if (label.isEmpty() || seen.contains(label + detail))
            return;
        seen.insert(label + detail);
        items.append({label, detail, kind});
    };
    // After an object and separator, only that class's members are offered: no keywords and no
    // top-level names. An unknown scope gives an empty list.
    if (!word.Object.isEmpty()) {
        // Members of the object's class, or of the class named before "::".
        const QString scope = word.Separator == QLatin1String("::") ? word.Object : DeclaredType(text, word.Object);
        if (!scope.isEmpty())
            for (const TApiCatalog* c : {static_cast<const TApiCatalog*>(&own), api.get()})
                if (c)
                    for (const TApiEntry& e : c->Members(scope))
                        add(e.Name, e.Signature, e.Kind);
        done(items);
        return;
    }
    // Order of the list: the file's top-level entries, then its keywords (none are added here),
    // then the library's top-level entries and keywords.
    for (const TApiCatalog* c : {static_cast<const TApiCatalog*>(&own), api.get()}) {
        if (!c)
            continue;
        for (const TApiEntry& e : c->Entries())
            if (e.Scope.isEmpty())
                add(e.Name, e.Signature, e.Kind);
        for (const QString& k : c->Keywords())
            add(k, QString(), TCompletionItem::Keyword);
    }
    // The file's other names (not the word being typed itself).
    const QString typed = word.Word;
    // Names of one character are skipped, as is the word being typed, so typing "mot" does not
    // offer "mot" back.
    for (const QString& name : ScanIdentifiers(text))
        if (name != typed && name.size() > 1 && !seen.contains(name))
            add(name, QString(), TCompletionItem::Other);
    done(items);
}

void TApiSource::Signature(const QString& file, const QByteArray& text, TTextPosition at,
                           std::function<void(const TSignatureHelp&)> done)
{
    const std::shared_ptr<const TApiCatalog> api = m_catalog ? m_catalog() : nullptr;
    // CallAt gives the called name and the index of the argument the caret is in; outside any
    // call's parentheses the name is empty and the answer is empty help.
    const TCallContext call = CallAt(text, OffsetOf(text, at));
    if (call.Name.isEmpty()) {
        done({});
        return;
    }
    TApiCatalog own;
    own.AddHeader(text, file);
    const TApiEntry* e = Lookup(own, api.get(), text, call.Name, call.Object, QStringLiteral("."));
    // Only Function entries have a parameter list to split; a macro, constant or variable of the
    // same name gives empty help.
    done(e && e->Kind == TCompletionItem::Function ? SignatureOf(e->Signature, call.Argument) : TSignatureHelp());
}

void TApiSource::Definition(const QString& file, const QByteArray& text, TTextPosition at,
                            std::function<void(const TSourceLocation&)> done)
{
    const std::shared_ptr<const TApiCatalog> api = m_catalog ? m_catalog() : nullptr;
    TApiCatalog own;
    own.AddHeader(text, file);
    // extendRight takes the whole word under the caret, not only the part to its left.
    const TWordContext word = WordAt(text, OffsetOf(text, at), true);
    const TApiEntry* e = Lookup(own, api.get(), text, word.Word, word.Object, word.Separator);
    // If the object's class has no such member, for example because the object's type is unknown,
    // the name is tried again at the top level.
    if (!e && !word.Object.isEmpty())
        e = Lookup(own, api.get(), text, word.Word, QString(), QString());
    // An entry with no file, such as an API header that could not be cached, leaves the location
    // empty.
    TSourceLocation where;
    if (e && !e->File.isEmpty()) {
        where.File = e->File;
        where.Line = e->Line;
        // The name's column in its line, so that the caret lands on it.
        const QByteArray source = e->File == file ? text : ReadFileBytes(e->File);
        // e->Line is used as a 0-based index into the lines; an index past the end gives an empty
        // line and no column.
        const QByteArray line = source.split('\n').value(e->Line);
        const QRegularExpression name(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(e->Name)));
        const QRegularExpressionMatch m = name.match(QString::fromUtf8(line));
        if (m.hasMatch())
            where.Column = int(QString::fromUtf8(line).left(m.capturedStart()).toUtf8().size());
    }
    done(where);
}

void TApiSource::Hover(const QString& file, const QByteArray& text, TTextPosition at,
                       std::function<void(const QString&)> done)
{
    const std::shared_ptr<const TApiCatalog> api = m_catalog ? m_catalog() : nullptr;
    TApiCatalog own;
    own.AddHeader(text, file);
    const TWordContext word = WordAt(text, OffsetOf(text, at), true);
    const TApiEntry* e = word.Word.isEmpty() ? nullptr
                                             : Lookup(own, api.get(), text, word.Word, word.Object, word.Separator);
    // The signature is the whole hover text; for a constant that is its value.
    done(e ? e->Signature : QString());
}

void TApiSource::Outline(const QString&, const QByteArray& text, std::function<void(const QList<TOutlineSymbol>&)> done)
{
    // Needs no catalogue; the outline comes only from the text.
    done(ScanOutline(text));
}

// ---------------------------------------------------------------- NQC API

namespace {

// The catalogue is created at once and handed out while still empty, then filled in place, so
// every holder of the pointer sees the entries once they are read. Reading keeps a second compiler
// run from starting. Waiting holds callbacks, each guarded by its context object.
struct TNqcApiState {
    std::shared_ptr<TApiCatalog> Catalog = std::make_shared<TApiCatalog>();
    bool Reading = false;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> Waiting;
};

QHash<QString, TNqcApiState>& NqcApis()
{
    // One state per compiler identity for the life of the program. Code that runs later looks the
    // state up again by key instead of keeping a reference, because inserting into the hash may
    // move its entries.
    static QHash<QString, TNqcApiState> apis;
    return apis;
}

} // namespace

std::shared_ptr<const TApiCatalog> NqcApi(const QString& nqcProgram, QObject* context, std::function<void()> loaded)
{
    QString program = nqcProgram;
    if (!QFileInfo(program).isAbsolute())
        program = QStandardPaths::findExecutable(program);
    const QFileInfo info(program);
    if (program.isEmpty() || !info.isExecutable())
        return nullptr;
    // Another compiler, or the same one updated, has an API of its own.
    const QString key = info.absoluteFilePath() + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|')
        + QString::number(info.lastModified().toMSecsSinceEpoch());
    TNqcApiState& state = NqcApis()[key];
    if (!state.Catalog->IsEmpty())
        return state.Catalog;
    // The cache file is named after the first 16 hex digits of the key's SHA-1, giving one file
    // per compiler identity.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    QString folder = ProgramCacheFolder();
    if (folder.isEmpty())
        folder = PrivateTempDir();
    const QString cacheFile = folder + QStringLiteral("/nqc-api-") + hash + QStringLiteral(".nqh");
    const QByteArray cached = ReadFileBytes(cacheFile);
    // A cache hit fills the catalogue synchronously. loaded is not called or kept, because the
    // returned catalogue is already full.
    if (!cached.isEmpty()) {
        state.Catalog->AddHeader(cached, cacheFile);
        state.Catalog->AddKeywords(NqcKeywords());
        return state.Catalog;
    }
    // The callback is queued even when a run is already under way. Only the first caller starts
    // the compiler; later callers just wait with it.
    if (loaded)
        state.Waiting.append({QPointer<QObject>(context), std::move(loaded)});
    if (state.Reading)
        return state.Catalog;
    state.Reading = true;
    // The process has no parent; each handler that ends it releases it with deleteLater.
    auto* process = new QProcess;
    process->setProgram(info.absoluteFilePath());
    process->setArguments({QStringLiteral("-api")});
    QObject::connect(process, &QProcess::finished, process, [process, key, cacheFile](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        TNqcApiState& s = NqcApis()[key];
        s.Reading = false;
        const QByteArray header = process->readAllStandardOutput();
        // Only a clean exit with code 0 and some output fills the catalogue. Otherwise it stays
        // empty, and because Reading is reset, the next call runs the compiler again.
        if (status == QProcess::NormalExit && code == 0 && !header.isEmpty()) {
            // If creating the folder or writing the cache throws, the header is still read, but
            // with no file, so Definition cannot open it.
            try {
                QDir().mkpath(ExtractFileDir(cacheFile));
                WriteFileAtomic(cacheFile, header);
                s.Catalog->AddHeader(header, cacheFile);
            } catch (...) {
                s.Catalog->AddHeader(header, QString());
            }
            s.Catalog->AddKeywords(NqcKeywords());
        }
        // Waiting is emptied before the calls, so a callback that calls NqcApi again queues into a
        // fresh list. Callbacks whose context object is gone are dropped.
        const auto waiting = std::exchange(s.Waiting, {});
        for (const auto& [who, then] : waiting)
            if (who)
                then();
    });
    // Only a failed start is handled here, since then QProcess emits no finished. Other errors,
    // such as a crash or the timer's kill, are followed by finished, which resets the state. The
    // waiting callbacks are dropped without being called.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, key](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        process->deleteLater();
        NqcApis()[key].Reading = false;
        NqcApis()[key].Waiting.clear();
    });
    process->start(QIODevice::ReadOnly);
    // A compiler that never ends its answer is given up.
    QTimer::singleShot(10000, process, [process] { process->kill(); });
    return state.Catalog;
}
