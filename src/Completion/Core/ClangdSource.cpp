/*
 * Drives a clangd server through TLspClient to answer completion, signature help, definitions,
 * hover and outline for C++ sources. The server starts on the first request that needs it, right
 * after a compile_commands.json is written into a cache folder derived from the setup's key;
 * ClangdArguments reduces each compile command to flags clang can take. Before every request the
 * document text is synced and the caret column is converted to the offset encoding the server
 * uses. Completion and signature help are held back until clangd has published diagnostics for the
 * file, or until eight seconds have passed. Member lists after "object." are cached per file and
 * object; Closed drops a file's readiness and cached lists.
 */
#include "Completion/Core/ClangdSource.h"
#include "Completion/Core/ApiCatalog.h"
#include "Utils/Utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTimer>

namespace {

TLspClient::TOptions ClientOptions(const TClangdSource::TSetup& setup)
{
    TLspClient::TOptions o;
    o.Program = setup.Program;
    // The working folder and --compile-commands-dir are both the folder WriteDatabase writes to,
    // so clangd finds the database there. Indexing uses one worker thread, and each completion is
    // capped at 300 results.
    const QString folder = TClangdSource::DatabaseFolder(setup.Key);
    o.WorkDir = folder;
    o.Arguments = {QStringLiteral("--compile-commands-dir=") + folder, QStringLiteral("--background-index"),
                   QStringLiteral("--header-insertion=never"), QStringLiteral("--limit-results=300"),
                   QStringLiteral("--pch-storage=memory"), QStringLiteral("-j=1")};
    if (!setup.QueryDriver.isEmpty())
        o.Arguments << QStringLiteral("--query-driver=") + setup.QueryDriver;
    if (!setup.FallbackFlags.isEmpty())
        o.InitializationOptions.insert(QStringLiteral("fallbackFlags"), QJsonArray::fromStringList(setup.FallbackFlags));
    o.RequestTimeoutMs = setup.RequestTimeoutMs;
    return o;
}

TCompletionItem::TKind ItemKind(int lsp)
{
    switch (lsp) {
    case 2: // method
    case 3: // function
    case 4: // constructor
        return TCompletionItem::Function;
    case 5: // field
    case 6: // variable
    case 10: // property
        return TCompletionItem::Variable;
    case 7: // class
    case 8: // interface
    case 22: // struct
    case 13: // enum
        return TCompletionItem::Class;
    case 20: // enum member
    case 21: // constant
        return TCompletionItem::Constant;
    case 14:
        return TCompletionItem::Keyword;
    default:
        return TCompletionItem::Other;
    }
}

TOutlineSymbol::TKind SymbolKind(int lsp)
{
    switch (lsp) {
    case 6: // method
    case 9: // constructor
    case 12: // function
        return TOutlineSymbol::Function;
    case 5: // class
    case 10: // enum
    case 23: // struct
        return TOutlineSymbol::Class;
    case 7: // property
    case 8: // field
    case 13: // variable
    case 14: // constant
        return TOutlineSymbol::Variable;
    default:
        return TOutlineSymbol::Other;
    }
}

// The text of line (0-based) of text.
QByteArray LineOf(const QByteArray& text, int line)
{
    qsizetype start = 0;
    for (int l = 0; l < line; ++l) {
        start = text.indexOf('\n', start);
        if (start < 0)
            return {};
        ++start;
    }
    qsizetype end = text.indexOf('\n', start);
    if (end < 0)
        end = text.size();
    return text.mid(start, end - start);
}

QList<TOutlineSymbol> Symbols(const QJsonArray& list)
{
    QList<TOutlineSymbol> symbols;
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        TOutlineSymbol s;
        s.Name = o.value(QStringLiteral("name")).toString();
        s.Detail = o.value(QStringLiteral("detail")).toString();
        s.Kind = SymbolKind(o.value(QStringLiteral("kind")).toInt());
        // Hierarchical symbols carry selectionRange, while flat ones carry location.range; both
        // give a 0-based start line.
        QJsonObject range = o.value(QStringLiteral("selectionRange")).toObject();
        if (range.isEmpty())
            range = o.value(QStringLiteral("location")).toObject().value(QStringLiteral("range")).toObject();
        s.Line = range.value(QStringLiteral("start")).toObject().value(QStringLiteral("line")).toInt();
        // Nested symbols are read recursively; a flat symbol has no children, so this gives an
        // empty list.
        s.Children = Symbols(o.value(QStringLiteral("children")).toArray());
        symbols << s;
    }
    return symbols;
}

} // namespace

QStringList ClangdArguments(const QStringList& compilerArguments)
{
    QStringList out;
    if (compilerArguments.isEmpty())
        return out;
    // The compiler itself is always kept first, because clangd and --query-driver look at it.
    out << compilerArguments.first();
    bool hasStd = false;
    // Flags that take the next argument and that are kept with it.
    static const QStringList keptWithValue = {QStringLiteral("-I"), QStringLiteral("-isystem"), QStringLiteral("-iquote"),
                                              QStringLiteral("-D"), QStringLiteral("-U"), QStringLiteral("-include"),
                                              QStringLiteral("-x")};
    static const QStringList droppedWithValue = {QStringLiteral("-o"), QStringLiteral("-MF"), QStringLiteral("-MT"),
                                                 QStringLiteral("-MQ")};
    static const QStringList keptF = {QStringLiteral("exceptions"), QStringLiteral("rtti"), QStringLiteral("signed-char"),
                                      QStringLiteral("unsigned-char"), QStringLiteral("short-enums"),
                                      QStringLiteral("pack-struct"), QStringLiteral("threadsafe-statics"),
                                      QStringLiteral("permissive")};
    for (int i = 1; i < compilerArguments.size(); ++i) {
        const QString& a = compilerArguments.at(i);
        // A flag whose value follows as the next argument takes that value with it. A trailing
        // "-I" with nothing after it falls to the prefix branch below and is kept alone.
        if (keptWithValue.contains(a) && i + 1 < compilerArguments.size()) {
            out << a << compilerArguments.at(++i);
        } else if (droppedWithValue.contains(a)) {
            ++i;
        } else if (a.startsWith(QLatin1String("-I")) || a.startsWith(QLatin1String("-D"))
                   || a.startsWith(QLatin1String("-U")) || a.startsWith(QLatin1String("-mmcu="))
                   || (a.startsWith(QLatin1String("-W")) && !a.startsWith(QLatin1String("-Wl,"))
                       && !a.startsWith(QLatin1String("-Wa,")))) {
            out << a;
        } else if (a.startsWith(QLatin1String("-std="))) {
            out << a;
            hasStd = true;
        } else if (a.startsWith(QLatin1String("-f"))) {
            // "-fno-rtti" and "-frtti" both check "rtti"; a flag such as "-ffunction-sections" is
            // dropped.
            const QString name = a.mid(a.startsWith(QLatin1String("-fno-")) ? 5 : 2);
            if (keptF.contains(name))
                out << a;
        } else if (!a.startsWith(QLatin1Char('-'))) {
            out << a; // the source
        }
    }
    // avr-g++ 5 speaks gnu++98 unless told otherwise, so clang must too; it
    // would take C++11 as an extension where avr-g++ refuses it.
    if (!hasStd)
        out.insert(1, QStringLiteral("-std=gnu++98"));
    // Inserting at 2 always has room: either a -std flag was inserted at 1, or a -std flag was
    // found, so the list already holds at least two arguments.
    out.insert(2, QStringLiteral("-Werror=c++11-extensions"));
    out.insert(3, QStringLiteral("-Wno-unknown-attributes"));
    out.insert(4, QStringLiteral("-Wno-ignored-attributes"));
    return out;
}

TClangdSource::TClangdSource(const TSetup& setup, QObject* parent)
    : QObject(parent), m_setup(setup), m_client(ClientOptions(setup))
{
    // Errors of the client are passed on through this object's own Failed signal.
    connect(&m_client, &TLspClient::Failed, this, &TClangdSource::Failed);
    // Its first diagnostics for a file say that clangd has read the file's
    // headers; a restarted clangd reads them again.
    connect(&m_client, &TLspClient::ServerNotification, this, [this](const QString& method, const QJsonObject& params) {
        if (method != QLatin1String("textDocument/publishDiagnostics"))
            return;
        // A file counts as ready from its first diagnostics on. Everything queued for it by
        // WhenReady runs right away, and take removes the queue so it runs only once.
        const QString file = TLspClient::UriFile(params.value(QStringLiteral("uri")).toString());
        m_ready.insert(file);
        const QList<std::function<void()>> waiting = m_waiting.take(file);
        for (const std::function<void()>& go : waiting)
            go();
    });
    connect(&m_client, &TLspClient::StateChanged, this, [this] {
        // A server that is starting again reads every header anew, so each file has to wait for
        // its diagnostics again.
        if (m_client.State() == TLspClient::TState::Starting)
            m_ready.clear();
    });
}

void TClangdSource::WhenReady(const QString& file, std::function<void()> go)
{
    // Once the file is ready the request goes out at once; otherwise it joins the file's queue.
    if (m_ready.contains(file)) {
        go();
        return;
    }
    const bool first = !m_waiting.contains(file);
    m_waiting[file].append(std::move(go));
    // Only the first waiter for a file starts the timer. If diagnostics arrive before it fires,
    // the queue is already gone and the timer finds nothing to run. A later diagnostic still marks
    // the file as ready.
    if (first)
        // A clangd that never reports on the file is asked all the same.
        QTimer::singleShot(8000, this, [this, file] {
            const QList<std::function<void()>> waiting = m_waiting.take(file);
            for (const std::function<void()>& g : waiting)
                g();
        });
}

TClangdSource::~TClangdSource()
{
    m_client.Shutdown(500);
}

QString TClangdSource::FindProgram(const QString& configured)
{
    // A configured absolute path must be an executable file, otherwise the answer is empty and no
    // search is made. A configured bare name is searched on PATH. With nothing configured,
    // "clangd" is tried, then "clangd-14".
    if (!configured.trimmed().isEmpty()) {
        const QFileInfo info(configured.trimmed());
        if (info.isAbsolute())
            return info.isExecutable() && info.isFile() ? info.absoluteFilePath() : QString();
        return QStandardPaths::findExecutable(configured.trimmed());
    }
    for (const QString& name : {QStringLiteral("clangd"), QStringLiteral("clangd-14")}) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QString TClangdSource::DatabaseFolder(const QString& key)
{
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    QString cache = ProgramCacheFolder();
    if (cache.isEmpty())
        cache = PrivateTempDir();
    return cache + QStringLiteral("/clangd/") + hash;
}

void TClangdSource::WriteDatabase()
{
    const QString folder = DatabaseFolder(m_setup.Key);
    QDir().mkpath(folder);
    QJsonArray entries;
    // Without a commands function an empty array is written, and every file then uses the fallback
    // flags.
    const QList<TCompileCommand> commands = m_setup.Commands ? m_setup.Commands() : QList<TCompileCommand>();
    for (const TCompileCommand& c : commands)
        entries.append(QJsonObject{{QStringLiteral("directory"), c.Directory},
                                   {QStringLiteral("file"), c.File},
                                   {QStringLiteral("arguments"), QJsonArray::fromStringList(ClangdArguments(c.Arguments))}});
    try {
        WriteFileAtomic(folder + QStringLiteral("/compile_commands.json"), QJsonDocument(entries).toJson());
    } catch (...) {
        // Without a database clangd still completes with the fallback flags.
    }
}

void TClangdSource::Refresh()
{
    // Before the server starts nothing is written, because EnsureStarted writes the database just
    // before starting.
    if (m_started)
        WriteDatabase();
}

void TClangdSource::EnsureStarted()
{
    if (m_started)
        return;
    m_started = true;
    // The database is written before Start, so clangd finds it when it starts up.
    WriteDatabase();
    m_client.Start();
}

QJsonObject TClangdSource::Position(const QString& file, const QByteArray& text, TTextPosition at)
{
    EnsureStarted();
    // The server always gets the editor's current text, even when it has not been saved.
    m_client.SyncDocument(file, text, QStringLiteral("cpp"));
    int character = at.Column;
    if (m_client.OffsetEncoding() != QLatin1String("utf-8"))
        character = QString::fromUtf8(LineOf(text, at.Line).left(at.Column)).size();
    return QJsonObject{{QStringLiteral("textDocument"), QJsonObject{{QStringLiteral("uri"), TLspClient::FileUri(file)}}},
                       {QStringLiteral("position"),
                        QJsonObject{{QStringLiteral("line"), at.Line}, {QStringLiteral("character"), character}}}};
}

void TClangdSource::Complete(const QString& file, const QByteArray& text, TTextPosition at,
                             std::function<void(const QList<TCompletionItem>&)> done)
{
    const QJsonObject position = Position(file, text, at);
    // The members after "bobby." are the same from one line to the next: the
    // last list for the object answers at once, and clangd's new answer
    // replaces it for the next time.
    const TWordContext word = WordAt(text, OffsetOf(text, at));
    // The key holds the file, the object and its separator, such as "/p/a.cpp|bobby.", so "bobby."
    // and "bobby->" are cached apart.
    const QString key = word.Object.isEmpty() ? QString() : file + QLatin1Char('|') + word.Object + word.Separator;
    const auto cached = key.isEmpty() ? m_members.constEnd() : m_members.constFind(key);
    const bool answered = cached != m_members.constEnd();
    // A cached list answers at once, but the request is still sent so that the cache is refreshed.
    if (answered)
        done(*cached);
    // Only a list asked for with nothing typed after the separator is the full member list, so
    // only that one is worth keeping.
    const bool store = !key.isEmpty() && word.Word.isEmpty();
    // The answer can arrive after this source has been destroyed; self is checked before the cache
    // is touched.
    QPointer<TClangdSource> self(this);
    WhenReady(file, [this, self, position, done, answered, store, key] {
        m_client.Request(
            QStringLiteral("textDocument/completion"), position,
            [self, done, answered, store, key](const QJsonValue& result, const QString& error) {
                // clangd may answer with a bare array or with a completion-list object whose items
                // hold the entries.
                const QJsonArray list = result.isArray() ? result.toArray()
                                                         : result.toObject().value(QStringLiteral("items")).toArray();
                const bool incomplete = result.toObject().value(QStringLiteral("isIncomplete")).toBool();
                QList<TCompletionItem> items;
                for (const QJsonValue& v : list) {
                    const QJsonObject o = v.toObject();
                    TCompletionItem item;
                    item.Label = o.value(QStringLiteral("filterText")).toString();
                    if (item.Label.isEmpty())
                        item.Label = o.value(QStringLiteral("insertText")).toString();
                    const QString label = o.value(QStringLiteral("label")).toString().trimmed();
                    // The name to insert comes from the filter text, then the insert text, then
                    // the label up to "(". Example: the label "SetMotor(int a)" gives "SetMotor".
                    if (item.Label.isEmpty())
                        item.Label = label.section(QLatin1Char('('), 0, 0);
                    const QString detail = o.value(QStringLiteral("detail")).toString();
                    // Example: detail "void" and label "SetMotor(int a)" make "void SetMotor(int
                    // a)".
                    item.Detail = detail.isEmpty() ? label : detail + QLatin1Char(' ') + label;
                    item.Kind = ItemKind(o.value(QStringLiteral("kind")).toInt());
                    if (!item.Label.isEmpty())
                        items << item;
                }
                // Failed, incomplete or prefix-filtered lists are not stored, and an empty list
                // removes an old entry.
                if (self && store && error.isEmpty() && !incomplete) {
                    if (items.isEmpty())
                        self->m_members.remove(key);
                    else
                        self->m_members.insert(key, items);
                }
                // If the cache has already answered, done is not called a second time; the new
                // list only goes into the cache.
                if (!answered)
                    done(items);
            });
    });
}

void TClangdSource::Signature(const QString& file, const QByteArray& text, TTextPosition at,
                              std::function<void(const TSignatureHelp&)> done)
{
    const QJsonObject position = Position(file, text, at);
    WhenReady(file, [this, position, done] {
    m_client.Request(QStringLiteral("textDocument/signatureHelp"), position,
                     [done](const QJsonValue& result, const QString&) {
                         const QJsonObject r = result.toObject();
                         const QJsonArray signatures = r.value(QStringLiteral("signatures")).toArray();
                         TSignatureHelp help;
                         // A missing activeSignature reads as 0, so the first signature is used.
                         const int active = r.value(QStringLiteral("activeSignature")).toInt();
                         if (active >= 0 && active < signatures.size()) {
                             const QJsonObject s = signatures.at(active).toObject();
                             help.Label = s.value(QStringLiteral("label")).toString();
                             for (const QJsonValue& p : s.value(QStringLiteral("parameters")).toArray()) {
                                 const QJsonValue label = p.toObject().value(QStringLiteral("label"));
                                 // A parameter label is either a [start, end] pair of offsets into
                                 // the signature label or a text. Example: [7,12] in "void f(int
                                 // a, int b)" becomes (7,5).
                                 if (label.isArray()) {
                                     const int from = label.toArray().at(0).toInt();
                                     help.Parameters.append({from, label.toArray().at(1).toInt() - from});
                                 } else {
                                     // A text label is located by its first occurrence in the
                                     // signature; a label that cannot be found is left out.
                                     const int from = help.Label.indexOf(label.toString());
                                     if (from >= 0)
                                         help.Parameters.append({from, int(label.toString().size())});
                                 }
                             }
                             // The signature's own activeParameter takes precedence over the one
                             // given for the whole answer.
                             help.Active = s.contains(QStringLiteral("activeParameter"))
                                 ? s.value(QStringLiteral("activeParameter")).toInt()
                                 : r.value(QStringLiteral("activeParameter")).toInt();
                         }
                         done(help);
                     });
    });
}

void TClangdSource::Definition(const QString& file, const QByteArray& text, TTextPosition at,
                               std::function<void(const TSourceLocation&)> done)
{
    const bool utf8 = m_client.OffsetEncoding() == QLatin1String("utf-8");
    auto location = [utf8](const QJsonValue& result) {
        // The answer may be one location, a list of locations or a list of links; only the first
        // entry is used. For a link, its target selection range is taken.
        const QJsonObject o = result.isArray() ? result.toArray().at(0).toObject() : result.toObject();
        const QString uri = o.contains(QStringLiteral("targetUri")) ? o.value(QStringLiteral("targetUri")).toString()
                                                                     : o.value(QStringLiteral("uri")).toString();
        const QJsonObject range = o.contains(QStringLiteral("targetSelectionRange"))
            ? o.value(QStringLiteral("targetSelectionRange")).toObject()
            : o.value(QStringLiteral("range")).toObject();
        TSourceLocation where;
        if (uri.isEmpty())
            return where;
        where.File = TLspClient::UriFile(uri);
        const QJsonObject start = range.value(QStringLiteral("start")).toObject();
        where.Line = start.value(QStringLiteral("line")).toInt();
        where.Column = start.value(QStringLiteral("character")).toInt();
        // The server's UTF-16 column is turned back into bytes using the target file as it is on
        // disk. If the file cannot be opened, the column is left unconverted.
        if (!utf8) {
            // To bytes, through the file's own line.
            QFile f(where.File);
            if (f.open(QIODevice::ReadOnly))
                where.Column = QString::fromUtf8(LineOf(f.readAll(), where.Line)).left(where.Column).toUtf8().size();
        }
        return where;
    };
    // The declaration first (a library's header, with its comments); from
    // the declaration itself on to the definition in the source.
    const QJsonObject position = Position(file, text, at);
    QPointer<TClangdSource> self(this);
    m_client.Request(QStringLiteral("textDocument/declaration"), position,
                     [self, done, location, position, file, text, at](const QJsonValue& result, const QString&) {
                         const TSourceLocation declaration = location(result);
                         // The word at the caret, in columns of its line.
                         const int offset = OffsetOf(text, at);
                         const TWordContext here = WordAt(text, offset, true);
                         // This is the byte column where the word under the caret starts. Example:
                         // caret column 10 at offset 110 with the word starting at offset 107
                         // gives from 7, and "foo" gives to 10.
                         const int from = at.Column - (offset - here.Start);
                         const int to = from + int(here.Word.toUtf8().size());
                         const bool atDeclaration = declaration.IsValid() && declaration.File == file
                             && declaration.Line == at.Line && declaration.Column >= from && declaration.Column <= to;
                         // A declaration found somewhere else is the answer. If there is none, or
                         // the caret is already on the declaration itself, the definition is
                         // requested instead.
                         if (declaration.IsValid() && !atDeclaration) {
                             done(declaration);
                             return;
                         }
                         // The second request needs the client, which is gone once the source has
                         // been destroyed; the caller then gets an empty location.
                         if (!self) {
                             done({});
                             return;
                         }
                         self->m_client.Request(QStringLiteral("textDocument/definition"), position,
                                                [done, location](const QJsonValue& r, const QString&) { done(location(r)); });
                     });
}

void TClangdSource::Hover(const QString& file, const QByteArray& text, TTextPosition at,
                          std::function<void(const QString&)> done)
{
    // Unlike completion and signature help, hover does not wait for the file to be ready.
    m_client.Request(QStringLiteral("textDocument/hover"), Position(file, text, at),
                     [done](const QJsonValue& result, const QString&) {
                         const QJsonValue contents = result.toObject().value(QStringLiteral("contents"));
                         // The contents are either a plain string or an object whose value holds
                         // the text.
                         QString text = contents.isString() ? contents.toString()
                                                            : contents.toObject().value(QStringLiteral("value")).toString();
                         done(text.trimmed());
                     });
}

void TClangdSource::Outline(const QString& file, const QByteArray& text,
                            std::function<void(const QList<TOutlineSymbol>&)> done)
{
    // The outline does not wait for diagnostics either; Symbols handles both the flat and the
    // hierarchical forms of the answer.
    EnsureStarted();
    m_client.SyncDocument(file, text, QStringLiteral("cpp"));
    m_client.Request(QStringLiteral("textDocument/documentSymbol"),
                     QJsonObject{{QStringLiteral("textDocument"),
                                  QJsonObject{{QStringLiteral("uri"), TLspClient::FileUri(file)}}}},
                     [done](const QJsonValue& result, const QString&) { done(Symbols(result.toArray())); });
}

void TClangdSource::Closed(const QString& file)
{
    // A file opened again must wait for fresh diagnostics, and its cached member lists, whose keys
    // begin with "file|", are dropped before the server is told to close the document.
    m_ready.remove(file);
    for (auto it = m_members.begin(); it != m_members.end();)
        it = it.key().startsWith(file + QLatin1Char('|')) ? m_members.erase(it) : std::next(it);
    m_client.CloseDocument(file);
}
