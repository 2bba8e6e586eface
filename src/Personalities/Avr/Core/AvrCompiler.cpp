/*
 * Drives the AVR tool chain for one build: TAvrCompiler compiles each source with avr-c++ (or
 * Bcc32Exe when UseBcc32 is set), links the objects, measures the program with avr-size and
 * converts it with avr-objcopy, passing every line of tool output to its callbacks and to Output.
 * BuildAsync decides what to compile by comparing file times with the dependency lists gcc writes
 * beside each object, and by a stamp of the settings kept in the object folder. Objects and lists
 * are written under a ".part" name and renamed only after a successful compile. Answers the
 * compiler gives to single questions are cached per compiler file, in memory and in a JSON file
 * shared between runs.
 */
#include "Personalities/Avr/Core/AvrCompiler.h"
#include "Process/ProcessRunner.h"
#include "Personalities/Avr/Core/AvrBoardSets.h"
#include "Personalities/Avr/Core/AvrOutputParser.h"
#include "Core/IDEServices.h"
#include "Utils/Utils.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVersionNumber>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

// Looks up text under the "AvrCompiler" translation context, so each message below can be
// translated.
QString Tr(const char* text)
{
    return QCoreApplication::translate("AvrCompiler", text);
}

// An argument as a reader of the command line needs it.
QString QuotedArgument(const QString& arg)
{
    // Only a non-empty argument with no space, tab or quote is left as it is: "a b" becomes "\"a
    // b\"", say "hi" becomes "\"say \\\"hi\\\"\"", and an empty argument becomes two quotes, so it
    // still shows as one argument.
    if (!arg.isEmpty() && !arg.contains(u' ') && !arg.contains(u'\t') && !arg.contains(u'"'))
        return arg;
    QString quoted = arg;
    quoted.replace(u'"', QLatin1String("\\\""));
    return u'"' + quoted + u'"';
}

// The prerequisites of a make rule as gcc writes it for -MMD, in order.
QStringList ReadDependencies(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    QStringList words;
    QString word;
    // Everything before the first "target:" is the target; only words after it are kept.
    bool afterTarget = false;
    const auto endWord = [&] {
        if (!word.isEmpty()) {
            if (afterTarget)
                words << word;
            word.clear();
        }
    };
    // Example: "obj/main.o: src/main.cpp src/a.h \\\n src/b.h\n" gives main.cpp, a.h and b.h with
    // their folders, in that order.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar next = text.at(i + 1);
            if (next == u'\n' || next == u'\r') { // continued line
                endWord();
                // A backslash before CR LF skips both characters, so Windows line ends join lines
                // as LF does.
                i += (next == u'\r' && i + 2 < text.size() && text.at(i + 2) == u'\n') ? 2 : 1;
                continue;
            }
            // An escaped space, hash or backslash stays inside the word, so a path with spaces is
            // kept as one word.
            if (next == u' ' || next == u'#' || next == u'\\') {
                word += next;
                ++i;
                continue;
            }
        }
        // Make writes a dollar sign as "$$"; one '$' is kept.
        if (c == u'$' && i + 1 < text.size() && text.at(i + 1) == u'$') {
            word += c;
            ++i;
            continue;
        }
        // The colon has to be followed by white space or the end of text, so the drive colon in
        // "C:/src/a.h" is read as part of a path.
        if (!afterTarget && c == u':' && (i + 1 == text.size() || text.at(i + 1).isSpace())) {
            word.clear();
            afterTarget = true;
            continue;
        }
        if (c.isSpace()) {
            endWord();
            // One rule only: a second one (-MP) lists headers again.
            if (c == u'\n' && afterTarget && !words.isEmpty())
                break;
            continue;
        }
        word += c;
    }
    endWord();
    return words;
}

// What the avr-c++ at program answers to the single argument arg ("" when
// it cannot run). A quick question asked once per compiler: it is waited
// for without processing events.
QString AskCompiler(const QString& program, const QString& arg, const QString& pathPrefix)
{
    QString answer;
    TProcessRunner runner;
    // Only the first real output line counts, trimmed, so "-dumpversion" answers the bare version
    // text.
    runner.OnLine = [&answer](const QString& line, TLineKind kind, TOutputChannel) {
        if (answer.isEmpty() && kind == TLineKind::Line)
            answer = line.trimmed();
    };
    TRunSpec spec;
    spec.Program = program;
    spec.Arguments = QStringList{arg};
    if (!pathPrefix.isEmpty())
        spec.SearchPath = QStringList{pathPrefix};
    if (!runner.Start(spec))
        return QString();
    // Waits at most 10 seconds; a compiler that hangs is killed and given 5 more seconds to end,
    // and the answer is then empty.
    if (!runner.WaitForFinished(10000)) {
        runner.Kill();
        runner.WaitForFinished(5000);
        return QString();
    }
    // An answer is only used when the process ended successfully; output of a failing run gives
    // "".
    return runner.Result().Ok() ? answer : QString();
}

// What identifies a compiler file: its real path, size and times. Another
// compiler installed under the same name changes at least one of them.
struct TCompilerId {
    QString Path;
    qint64 Size = -1;
    qint64 Modified = 0;
    qint64 Changed = 0;

    // An empty Path marks a file that could not be identified (IdentifyCompiler's default result).
    bool Valid() const { return !Path.isEmpty(); }
    QString Key(const QString& arg) const
    {
        // The key joins path, size, both times and the argument with newlines, so one compiler
        // answers each argument under its own key and a changed file gets new keys.
        return Path + u'\n' + QString::number(Size) + u'\n' + QString::number(Modified) + u'\n'
            + QString::number(Changed) + u'\n' + arg;
    }
};

TCompilerId IdentifyCompiler(const QString& program)
{
    const QFileInfo info(program);
    // A missing path or one that is not a file gives an invalid id, and its answers are never
    // cached.
    if (!info.isFile())
        return {};
    const QString path = info.canonicalFilePath();
    if (path.isEmpty())
        return {};
    return {path, info.size(), info.lastModified().toMSecsSinceEpoch(),
            info.metadataChangeTime().toMSecsSinceEpoch()};
}

const QString AnswerFileFormat = QStringLiteral("veltora-compiler-answers");
const int AnswerFileVersion = 1;
const int AnswersKept = 64;

// The answers of the compilers, kept in a small file between runs: a run
// from the command line would otherwise ask the compiler again each time.
// The file is only a hint: an entry is used when its compiler's path, size
// and times are those of the file now; a file that is not ours in every
// part is ignored as a whole and replaced at the next answer.
class TAnswerFile {
public:
    // Loads the file on the first call only; later calls read the entries held in memory.
    QString Find(const TCompilerId& id, const QString& arg)
    {
        Load();
        const auto it = m_entries.constFind(id.Key(arg));
        return it == m_entries.constEnd() ? QString() : it->Answer;
    }

    void Store(const TCompilerId& id, const QString& arg, const QString& answer)
    {
        const QString file = TAvrCompiler::AnswerCacheFileName();
        if (file.isEmpty())
            return;
        // Another run may have added answers since this one read the file.
        m_loaded = false;
        Load();
        // A new entry gets the highest Order, marking it as the newest.
        m_entries.insert(id.Key(arg), {id, arg, answer, ++m_counter});
        // Answers of compilers that changed or went are of no further use.
        QHash<QString, TCompilerId> current;
        // Each distinct compiler path is identified once per store; an entry whose stored key no
        // longer matches what the file is now (or a file that has gone, which gives an empty id)
        // is dropped.
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            const QString& path = it->Id.Path;
            if (!current.contains(path))
                current.insert(path, IdentifyCompiler(path));
            if (current.value(path).Key(it->Argument) != it.key())
                it = m_entries.erase(it);
            else
                ++it;
        }
        QList<const TEntry*> entries;
        for (const TEntry& e : std::as_const(m_entries))
            entries << &e;
        // Newest first, so when more than AnswersKept (64) entries remain, the oldest ones are
        // left out of the file.
        std::sort(entries.begin(), entries.end(), [](const TEntry* a, const TEntry* b) { return a->Order > b->Order; });
        QJsonArray list;
        for (qsizetype i = 0; i < entries.size() && i < AnswersKept; ++i) {
            const TEntry& e = *entries.at(i);
            list.append(QJsonObject{{QStringLiteral("compiler"), e.Id.Path},
                                    {QStringLiteral("size"), double(e.Id.Size)},
                                    {QStringLiteral("modified"), double(e.Id.Modified)},
                                    {QStringLiteral("changed"), double(e.Id.Changed)},
                                    {QStringLiteral("argument"), e.Argument},
                                    {QStringLiteral("answer"), e.Answer}});
        }
        const QJsonObject root{{QStringLiteral("format"), AnswerFileFormat},
                               {QStringLiteral("version"), AnswerFileVersion},
                               {QStringLiteral("answers"), list}};
        try {
            // WriteFileAtomic may throw; the write is skipped when the folder can't be made.
            if (QDir().mkpath(ExtractFileDir(file)))
                WriteFileAtomic(file, QJsonDocument(root).toJson(QJsonDocument::Indented));
        } catch (...) {
            // Without the file the next run asks the compiler again.
        }
    }

private:
    struct TEntry {
        TCompilerId Id;
        QString Argument;
        QString Answer;
        int Order = 0;
    };

    // Reads the file at most once until m_loaded is cleared again; any unreadable, empty or
    // foreign file leaves the entries empty.
    void Load()
    {
        if (m_loaded)
            return;
        m_loaded = true;
        m_entries.clear();
        const QString file = TAvrCompiler::AnswerCacheFileName();
        if (file.isEmpty())
            return;
        const QByteArray data = ReadFileBytes(file);
        if (data.isEmpty())
            return;
        const QJsonDocument doc = QJsonDocument::fromJson(data);
        const QJsonObject root = doc.object();
        // Format name, version and an answers array must all match, else the whole file is
        // ignored.
        if (root.value(QStringLiteral("format")).toString() != AnswerFileFormat
            || root.value(QStringLiteral("version")).toInt() != AnswerFileVersion
            || !root.value(QStringLiteral("answers")).isArray())
            return;
        const QJsonArray list = root.value(QStringLiteral("answers")).toArray();
        QHash<QString, TEntry> entries;
        // The file lists newest first, so the first entry gets Order list.size() and each
        // following one one less; m_counter then continues above them all.
        int order = int(list.size());
        for (const QJsonValue& value : list) {
            const QJsonObject o = value.toObject();
            TEntry e;
            e.Id.Path = o.value(QStringLiteral("compiler")).toString();
            const QJsonValue size = o.value(QStringLiteral("size"));
            const QJsonValue modified = o.value(QStringLiteral("modified"));
            const QJsonValue changed = o.value(QStringLiteral("changed"));
            e.Argument = o.value(QStringLiteral("argument")).toString();
            e.Answer = o.value(QStringLiteral("answer")).toString();
            // One faulty entry and nothing of the file is believed.
            if (!QFileInfo(e.Id.Path).isAbsolute() || !size.isDouble() || !modified.isDouble() || !changed.isDouble()
                || size.toDouble() < 0 || e.Argument.isEmpty() || e.Answer.isEmpty()
                || e.Answer.contains(u'\n') || e.Answer != e.Answer.trimmed())
                return;
            e.Id.Size = qint64(size.toDouble());
            e.Id.Modified = qint64(modified.toDouble());
            e.Id.Changed = qint64(changed.toDouble());
            e.Order = order--;
            entries.insert(e.Id.Key(e.Argument), e);
        }
        // Entries are taken only after every one passed, so a single bad entry leaves m_entries
        // empty.
        m_entries = entries;
        m_counter = int(list.size());
    }

    bool m_loaded = false;
    int m_counter = 0;
    QHash<QString, TEntry> m_entries;
};

// The compiler's answers, asked once per compiler file and argument: kept
// for this run and in the answer file for the next runs.
QString CachedAnswer(const QString& program, const QString& arg, const QString& pathPrefix)
{
    // The in-memory cache is checked first, so each compiler file and argument reads the answer
    // file at most once per run.
    static QHash<QString, QString> cache;
    static TAnswerFile file;
    const TCompilerId id = IdentifyCompiler(program);
    // A compiler that can't be identified is asked every time and its answer is kept nowhere.
    if (!id.Valid())
        return AskCompiler(program, arg, pathPrefix);
    const QString key = id.Key(arg);
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QString answer = file.Find(id, arg);
    // An empty answer, from the file or from the compiler, is never stored, so a failed question
    // is asked again next time.
    if (answer.isEmpty()) {
        answer = AskCompiler(program, arg, pathPrefix);
        if (!answer.isEmpty())
            file.Store(id, arg, answer);
    }
    if (!answer.isEmpty())
        cache.insert(key, answer);
    return answer;
}

} // namespace

// WorkDir starts as the process's current folder; relative paths in every setting are resolved
// against it.
TAvrCompiler::TAvrCompiler(TBoardSet* boardSet)
    : WorkDir(QDir::currentPath()), BoardSet(boardSet), m_runner(std::make_unique<TProcessRunner>())
{
}

void TAvrCompiler::Cancel()
{
    // The flag makes every later RunToolAsync of this build return false without starting a tool.
    m_cancelled = true;
    // Ctrl+C first: the compiler removes its temporary files.
    m_runner->Cancel();
}

TAvrCompiler::~TAvrCompiler() = default;

// ------------------------------------------------------------------ names

QString TAvrCompiler::ShortForm(const QString& path) const
{
    // Despite its name it answers the full cleaned absolute path, resolved against WorkDir, or ""
    // when nothing exists there; callers use "" as "not found".
    if (path.trimmed().isEmpty())
        return QString();
    const QString full = QDir::cleanPath(QDir(WorkDir).absoluteFilePath(path));
    return QFileInfo::exists(full) ? full : QString();
}

QString TAvrCompiler::ObjDir() const
{
    // An empty ObjOutDir puts objects in WorkDir; a relative one is taken from WorkDir.
    return QDir::cleanPath(QDir(WorkDir).absoluteFilePath(ObjOutDir.isEmpty() ? WorkDir : ObjOutDir));
}

QString TAvrCompiler::TargetBase() const
{
    const QString dir = QDir::cleanPath(QDir(WorkDir).absoluteFilePath(BinOutDir.isEmpty() ? WorkDir : BinOutDir));
    // Base of the BIN, HEX and ELF names, without extension; BinOutDir falls back to WorkDir like
    // ObjOutDir.
    return dir + u'/' + TargetName;
}

QString TAvrCompiler::BinFileName() const
{
    return TargetBase() + QStringLiteral(".bin");
}

QString TAvrCompiler::HexFileName() const
{
    return TargetBase() + QStringLiteral(".hex");
}

QString TAvrCompiler::ElfFileName() const
{
    return TargetBase() + QStringLiteral(".elf");
}

QString TAvrCompiler::SimulationElfFileName() const
{
    // The ELF file is moved here after conversion, so it stays in the object folder rather than
    // beside the BIN and HEX files.
    return ObjDir() + u'/' + TargetName + QStringLiteral(".elf");
}

QString TAvrCompiler::ObjectFileName(const QString& source) const
{
    const QString ext = UseBcc32 ? QStringLiteral(".obj") : QStringLiteral(".o");
    const QString full = QDir::cleanPath(QDir(WorkDir).absoluteFilePath(source));
    // Example: with sources "src/util.cpp" and "lib/Util.c", both bases read "util" when case is
    // ignored, so each object becomes "util-" or "Util-" plus the first 8 hex digits of the SHA-1
    // of its own full path.
    const QString base = ChangeFileExt(ExtractFileName(full), QString());
    // Another source of the same name (elsewhere, or with another extension):
    // both objects carry a mark of their source's path, so neither overwrites
    // the other, whatever the order and the case of the names.
    bool shared = false;
    for (const QString& other : SourceFiles) {
        const QString otherFull = QDir::cleanPath(QDir(WorkDir).absoluteFilePath(other));
        if (otherFull != full
            && ChangeFileExt(ExtractFileName(otherFull), QString()).compare(base, Qt::CaseInsensitive) == 0) {
            shared = true;
            break;
        }
    }
    QString name = base;
    if (shared) {
        const QByteArray hash = QCryptographicHash::hash(full.toUtf8(), QCryptographicHash::Sha1);
        name += u'-' + QString::fromLatin1(hash.toHex().left(8));
    }
    return ObjDir() + u'/' + name + ext;
}

QString TAvrCompiler::ToolPath(const QString& tool) const
{
    const QString file = ToolExecutableName(tool);
    // Order of search: an executable file in CompilerDir, then the PATH, then the bare or
    // CompilerDir name, so a failing start names what was tried.
    if (!CompilerDir.isEmpty()) {
        const QFileInfo configured(IncludeTrailingPathDelimiter(CompilerDir) + file);
        if (configured.isFile() && configured.isExecutable())
            return configured.absoluteFilePath();
    }
    const QString onPath = QStandardPaths::findExecutable(file);
    if (!onPath.isEmpty())
        return onPath;
    return CompilerDir.isEmpty() ? file : IncludeTrailingPathDelimiter(CompilerDir) + file;
}

QString TAvrCompiler::Mmcu() const
{
    // "" without a board set or a board; CompileFileAsync and CheckInputs refuse to build for gcc
    // in that case.
    return BoardSet && BoardSet->Board() ? BoardSet->Board()->Mmcu.trimmed() : QString();
}

// --------------------------------------------------------- argument lists

QStringList TAvrCompiler::PreprocessorArguments() const
{
    QStringList args;
    // Folders that don't exist are left out without a message; -iquote takes its folder as a
    // separate argument, -I joins it.
    for (const QString& dir : QuoteIncludeDirs) {
        const QString shortForm = ShortForm(dir);
        if (!shortForm.isEmpty())
            args << QStringLiteral("-iquote") << shortForm;
    }
    for (const QString& dir : IncludeDirs) {
        const QString shortForm = ShortForm(dir);
        if (!shortForm.isEmpty())
            args << QStringLiteral("-I") + shortForm;
    }
    // Blank defines are skipped; others are trimmed so "F_CPU=16000000 " becomes
    // "-DF_CPU=16000000".
    for (const QString& define : Defines)
        if (!define.trimmed().isEmpty())
            args << QStringLiteral("-D") + define.trimmed();
    return args;
}

QStringList TAvrCompiler::CompileArguments(const QString& source) const
{
    const QString sourcePath = QDir::cleanPath(QDir(WorkDir).absoluteFilePath(source));
    const QString optimize = QStringLiteral("-O") + QString::number(OptimizeLevel);
    QStringList args;
    // The Bcc32 run gets no -mmcu, no warnings and no dependency list, so NeedsCompile judges its
    // objects by the source time alone.
    if (UseBcc32) {
        args << optimize << SplitArguments(ExtraOptions) << PreprocessorArguments() << QStringLiteral("-c")
             << QStringLiteral("-o") + ObjectFileName(source) << QStringLiteral("-P") << sourcePath;
        return args;
    }
    // The echoed source lines below each message would read as messages.
    args << QStringLiteral("-Wall") << QStringLiteral("-fno-diagnostics-show-caret")
         << QStringLiteral("-mmcu=") + Mmcu();
    if (Debug)
        args << QStringLiteral("-g");
    args << optimize << SplitArguments(ExtraOptions) << PreprocessorArguments();
    // The object and its dependency list are written under other names and
    // take their own only once the compile succeeded: a compile stopped
    // half-way (cancelled, the assembler killed) leaves nothing a later
    // build would take for up to date.
    const QString object = ObjectFileName(source);
    // -MT names the final object, not the ".part" file, as the rule's target, so the list stays
    // right after the rename.
    if (m_writeDependencies)
        args << QStringLiteral("-MMD") << QStringLiteral("-MF") << PartName(ChangeFileExt(object, QStringLiteral(".d")))
             << QStringLiteral("-MT") << object;
    // "-x c++" compiles every source as C++, whatever its extension.
    args << QStringLiteral("-c") << QStringLiteral("-o") << PartName(object) << QStringLiteral("-x")
         << QStringLiteral("c++") << sourcePath;
    return args;
}

QString TAvrCompiler::PartName(const QString& fileName)
{
    // A ".part" file is only renamed to its real name by TakeCompiledOutputs after a successful
    // compile.
    return fileName + QStringLiteral(".part");
}

QStringList TAvrCompiler::LinkArguments(const QStringList& objectArguments, const QStringList& libraryArguments) const
{
    // Library entries are passed as file paths after the objects, so the linker can resolve what
    // the objects need from them.
    QStringList args{QStringLiteral("-mmcu=") + Mmcu()};
    args << objectArguments << libraryArguments << QStringLiteral("-o") << ElfFileName();
    return args;
}

QStringList TAvrCompiler::BinaryArguments() const
{
    // Only the .text and .data sections go into the image, which is the flash content.
    return {QStringLiteral("-j"), QStringLiteral(".text"), QStringLiteral("-j"), QStringLiteral(".data"),
            QStringLiteral("-O"), QStringLiteral("binary"), ElfFileName(), BinFileName()};
}

QStringList TAvrCompiler::HexArguments() const
{
    return {QStringLiteral("-j"), QStringLiteral(".text"), QStringLiteral("-j"), QStringLiteral(".data"),
            QStringLiteral("-O"), QStringLiteral("ihex"), ElfFileName(), HexFileName()};
}

// ------------------------------------------------------------------- runs

void TAvrCompiler::AddOutputLine(const QString& line)
{
    // The callback sees each line before it is appended to Output.
    if (OnMessage)
        OnMessage(this, line);
    Output.append(line);
}

void TAvrCompiler::DoProgress(int position, int maximum, const QString& text)
{
    if (OnProgress)
        OnProgress(this, position, text, maximum);
}

TTask<bool> TAvrCompiler::RunToolAsync(QString program, QStringList arguments,
                                       std::function<void(const QString&)> lineHandler)
{
    // A cancelled build ends here, so the steps after a cancel never start.
    if (m_cancelled)
        co_return false;
    if (!QFileInfo(WorkDir).isDir())
        WorkDir = QDir::currentPath();
    if (OnCommand) {
        // The program is always quoted, the arguments only as QuotedArgument needs.
        QStringList line{u'"' + program + u'"'};
        for (const QString& arg : arguments)
            line << QuotedArgument(arg);
        OnCommand(this, line.join(u' '));
    }
    TRunSpec spec;
    spec.Program = program;
    spec.Arguments = arguments;
    spec.WorkDir = WorkDir;
    static const QRegularExpression separators(QStringLiteral("[;:]"));
    spec.SearchPath = CompilerDir.split(separators, Qt::SkipEmptyParts);
    // lineHandler is taken by reference from the coroutine frame, so OnLine is cleared after the
    // run and never outlives it.
    m_runner->OnLine = [this, &lineHandler](const QString& line, TLineKind, TOutputChannel) {
        if (lineHandler)
            lineHandler(line);
        else
            AddOutputLine(line);
    };
    const TRunResult result = co_await m_runner->Run(spec);
    m_runner->OnLine = nullptr;
    // Only a failed start adds a message of its own; a tool that ran and failed has already
    // written its messages.
    if (result.Outcome == TRunOutcome::StartFailed) {
        QString text = Tr("Fehler beim Ausführen von %1").arg(program);
        if (!result.Error.isEmpty())
            text += QStringLiteral("\n  ") + result.Error;
        AddOutputLine(text);
    }
    co_return result.Ok();
}

bool TAvrCompiler::MakeFolder(const QString& dir)
{
    // An existing folder counts as made; a failure is reported in the output.
    if (QFileInfo(dir).isDir() || QDir().mkpath(dir))
        return true;
    AddOutputLine(Tr("Der Ordner \"%1\" kann nicht angelegt werden.").arg(dir));
    return false;
}

bool TAvrCompiler::CompileSingle(const QString& file)
{
    // Output is cleared so it holds only this file's messages.
    Output.clear();
    return CompileFile(file);
}

TTask<bool> TAvrCompiler::CompileFileAsync(QString file)
{
    if (OnCompileFile)
        OnCompileFile(this, file);
    // These checks run per file as well, since this path can be reached without CheckInputs.
    if (!UseBcc32 && Mmcu().isEmpty()) {
        AddOutputLine(Tr("Es ist kein Board-Set gewählt. Wählen Sie den Controller des Projekts."));
        co_return false;
    }
    if (ShortForm(file).isEmpty()) {
        AddOutputLine(Tr("Die Quelldatei \"%1\" wurde nicht gefunden.").arg(file));
        co_return false;
    }
    if (!MakeFolder(ObjDir()))
        co_return false;
    const QString program = UseBcc32 ? Bcc32Exe : ToolPath(QStringLiteral("avr-c++"));
    const bool ok = co_await RunToolAsync(program, CompileArguments(file));
    // Bcc32 writes its object directly, so there is nothing to rename.
    if (UseBcc32)
        co_return ok;
    co_return TakeCompiledOutputs(file, ok);
}

bool TAvrCompiler::TakeCompiledOutputs(const QString& source, bool compiled)
{
    const QString object = ObjectFileName(source);
    const QString dependencies = ChangeFileExt(object, QStringLiteral(".d"));
    // A failed compile removes both part files, so no half-written object can be taken later.
    if (!compiled) {
        QFile::remove(PartName(object));
        QFile::remove(PartName(dependencies));
        return false;
    }
    // The list first: an object without its fresh list is compiled again.
    const auto take = [this](const QString& part, const QString& name) {
        // The C rename answers 0 on success and sets errno, which is put into the message.
        if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(name).constData()) == 0)
            return true;
        AddOutputLine(Tr("Die Datei \"%1\" kann nicht geschrieben werden: %2").arg(name, qt_error_string(errno)));
        QFile::remove(part);
        return false;
    };
    // A missing dependency part is not an error; only a failed rename of an existing one is, and
    // then the object part is dropped too.
    if (m_writeDependencies && QFileInfo::exists(PartName(dependencies)) && !take(PartName(dependencies), dependencies)) {
        QFile::remove(PartName(object));
        return false;
    }
    return take(PartName(object), object);
}

TTask<bool> TAvrCompiler::LinkAsync(QStringList objectArguments, QStringList libraryArguments)
{
    if (OnLink)
        OnLink(this, ElfFileName());
    // The folder of the ELF file (BinOutDir) may differ from the object folder, so it is made
    // here.
    if (!MakeFolder(ExtractFileDir(ElfFileName())))
        co_return false;
    const bool ok =
        co_await RunToolAsync(ToolPath(QStringLiteral("avr-c++")), LinkArguments(objectArguments, libraryArguments));
    co_return ok;
}

std::pair<qint64, qint64> TAvrCompiler::ChipMemory(const QString& mmcu)
{
    // Flash and RAM in bytes per controller; these drive the percentages and the size check.
    static const QHash<QString, std::pair<qint64, qint64>> chips{
        {QStringLiteral("atmega8"), {8 * 1024, 1024}},     {QStringLiteral("atmega16"), {16 * 1024, 1024}},
        {QStringLiteral("atmega32"), {32 * 1024, 2048}},   {QStringLiteral("atmega64"), {64 * 1024, 4096}},
        {QStringLiteral("atmega644"), {64 * 1024, 4096}},  {QStringLiteral("atmega644p"), {64 * 1024, 4096}},
        {QStringLiteral("atmega128"), {128 * 1024, 4096}}, {QStringLiteral("atmega1284p"), {128 * 1024, 16384}},
        {QStringLiteral("atmega328p"), {32 * 1024, 2048}}, {QStringLiteral("atmega168"), {16 * 1024, 1024}},
    };
    // Names are trimmed and lowered, so "ATmega328P" finds "atmega328p"; an unknown controller
    // gives {0, 0}.
    return chips.value(mmcu.trimmed().toLower(), {0, 0});
}

std::pair<qint64, qint64> TAvrCompiler::SectionSizes(const QStringList& avrSizeOutput)
{
    qint64 text = 0, data = 0, bss = 0, noinit = 0;
    bool any = false;
    for (const QString& line : avrSizeOutput) {
        // Reads avr-size -A lines of the form "name size address"; headers and totals fail the
        // number check or the name check and are skipped.
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.size() < 2)
            continue;
        bool ok = false;
        const qint64 size = f.at(1).toLongLong(&ok);
        if (!ok)
            continue;
        if (f.at(0) == QLatin1String(".text"))
            text = size, any = true;
        else if (f.at(0) == QLatin1String(".data"))
            data = size, any = true;
        else if (f.at(0) == QLatin1String(".bss"))
            bss = size, any = true;
        else if (f.at(0) == QLatin1String(".noinit"))
            noinit = size, any = true;
    }
    if (!any)
        return {-1, -1};
    // Flash holds code plus the initial data; RAM holds data, bss and noinit. Example: .text 1200,
    // .data 40, .bss 100 gives flash 1240 and RAM 140.
    return {text + data, data + bss + noinit};
}

QString TAvrCompiler::SizeLine(qint64 flash, qint64 ram, const QString& mmcu)
{
    // -1 marks a size that was never measured; no line is then shown.
    if (flash < 0 || ram < 0)
        return QString();
    const auto [flashMax, ramMax] = ChipMemory(mmcu);
    const auto percent = [](qint64 part, qint64 whole) {
        // German number format with one decimal: 1240 of 32768 bytes on an atmega328p gives "3,8";
        // an unknown chip gives "?".
        return whole > 0 ? QLocale(QLocale::German).toString(100.0 * double(part) / double(whole), 'f', 1)
                         : QStringLiteral("?");
    };
    return Tr("Programm: %1 Bytes Flash (%2 %), %3 Bytes RAM (%4 %)")
        .arg(flash)
        .arg(percent(flash, flashMax))
        .arg(ram)
        .arg(percent(ram, ramMax));
}

bool TAvrCompiler::TooLarge(qint64 flash, qint64 ram, const QString& mmcu)
{
    const auto [flashMax, ramMax] = ChipMemory(mmcu);
    // A controller missing from the table is never too large.
    return (flashMax > 0 && flash > flashMax) || (ramMax > 0 && ram > ramMax);
}

TTask<bool> TAvrCompiler::ConvertAsync()
{
    if (OnConvert)
        OnConvert(this, BinFileName());
    // The size is read from the ELF file before it goes.
    QStringList sizes;
    const QString avrSize = ToolPath(QStringLiteral("avr-size"));
    // Without an executable avr-size the program is still converted; ProgramFlash and ProgramRam
    // then keep the -1 BuildAsync set.
    if (QFileInfo(avrSize).isExecutable()) {
        QStringList arguments;
        arguments << QStringLiteral("-A") << ElfFileName();
        std::function<void(const QString&)> collect = [&sizes](const QString& line) { sizes << line; };
        const bool measured = co_await RunToolAsync(avrSize, arguments, collect);
        if (measured)
            std::tie(ProgramFlash, ProgramRam) = SectionSizes(sizes);
    }
    const QString objcopy = ToolPath(QStringLiteral("avr-objcopy"));
    bool ok = co_await RunToolAsync(objcopy, BinaryArguments());
    // HEX is made only when BIN succeeded; both read the ELF, so it must still be in place.
    if (ok)
        ok = co_await RunToolAsync(objcopy, HexArguments());
    QFile::remove(TargetBase() + QStringLiteral(".$$$"));
    // The program with its symbols stays, in the object folder, for the
    // virtual board; beside the BIN and HEX files it would only confuse.
    QFile::remove(SimulationElfFileName());
    // A previous simulation ELF was removed first; when conversion failed or the move failed the
    // ELF is deleted, so no stale program lingers beside BIN and HEX.
    if (!ok || !QFile::rename(ElfFileName(), SimulationElfFileName()))
        QFile::remove(ElfFileName());
    co_return ok;
}

bool TAvrCompiler::CheckInputs()
{
    // Every missing input is reported before the result, not just the first.
    bool ok = true;
    if (!UseBcc32 && Mmcu().isEmpty()) {
        AddOutputLine(Tr("Es ist kein Board-Set gewählt. Wählen Sie den Controller des Projekts."));
        ok = false;
    }
    for (const QString& source : SourceFiles) {
        if (ShortForm(source).isEmpty() || !QFileInfo(ShortForm(source)).isFile()) {
            AddOutputLine(Tr("Die Quelldatei \"%1\" wurde nicht gefunden.").arg(source));
            ok = false;
        }
    }
    if (!UseBcc32) {
        for (const QString& library : Libraries) {
            if (library.trimmed().isEmpty())
                continue;
            if (ShortForm(library).isEmpty() || !QFileInfo(ShortForm(library)).isFile()) {
                AddOutputLine(Tr("Die Bibliothek \"%1\" wurde nicht gefunden.").arg(library));
                ok = false;
            }
        }
    }
    // Folders are made only when every input was found.
    return ok && MakeFolder(ObjDir()) && (UseBcc32 || MakeFolder(ExtractFileDir(ElfFileName())));
}

// ------------------------------------------------------------- time rules

bool TAvrCompiler::NeedsCompile(const QString& source) const
{
    const QString object = ObjectFileName(source);
    const QDateTime objectTime = FileAge(object);
    const QString sourcePath = QDir::cleanPath(QDir(WorkDir).absoluteFilePath(source));
    const QDateTime sourceTime = FileAge(sourcePath);
    // Equal times count as out of date, and so do a missing object or source.
    if (!objectTime.isValid() || !sourceTime.isValid() || sourceTime >= objectTime)
        return true;
    if (UseBcc32)
        return false;
    // The dependency list avr-gcc wrote with the object: the source first, then its headers.
    const QStringList deps = ReadDependencies(ChangeFileExt(object, QStringLiteral(".d")));
    // A list that does not start with this source (another source wrote this object) forces a
    // compile.
    if (deps.isEmpty() || QDir::cleanPath(QDir(WorkDir).absoluteFilePath(deps.first())) != sourcePath)
        return true;
    for (const QString& dep : deps) {
        // Example: object 10:00, source 09:00, a header 10:05: the header is newer, so the source
        // is compiled again; a header that has gone does so too.
        const QDateTime t = FileAge(QDir(WorkDir).absoluteFilePath(dep));
        if (!t.isValid() || t >= objectTime)
            return true;
    }
    return false;
}

QString TAvrCompiler::BuildStamp() const
{
    const QString compiler = ToolPath(QStringLiteral("avr-c++"));
    // The version comes through the answer cache, so a build normally doesn't start the compiler
    // just to ask it.
    QString version = CachedAnswer(compiler, QStringLiteral("-dumpversion"), CompilerDir);
    QStringList lines;
    lines << QStringLiteral("format=1") << QStringLiteral("mcu=") + Mmcu()
          << QStringLiteral("compiler=") + compiler + u' ' + (version.isEmpty() ? QStringLiteral("?") : version)
          << QStringLiteral("optimize=") + QString::number(OptimizeLevel)
          << QStringLiteral("debug=") + (Debug ? u'1' : u'0') << QStringLiteral("extra=") + ExtraOptions;
    // The resolved include arguments are in the stamp, so a changed define or a folder that
    // appears or goes also recompiles everything.
    for (const QString& arg : PreprocessorArguments())
        lines << QStringLiteral("arg=") + arg;
    return lines.join(u'\n') + u'\n';
}

TTask<bool> TAvrCompiler::BuildAsync(QString targetName, bool force)
{
    // A second build on the same compiler while one runs answers false at once.
    if (m_running)
        co_return false;
    Output.clear();
    m_cancelled = false;
    ProgramFlash = ProgramRam = -1;
    TargetName = targetName;
    if (SourceFiles.isEmpty())
        co_return false;
    m_running = true;
    // Resets the running and dependency flags on every way out of the coroutine, including the
    // early co_returns.
    struct Finally {
        TAvrCompiler* self;
        ~Finally()
        {
            self->m_running = false;
            self->m_writeDependencies = false;
        }
    } finally{this};

    if (!CheckInputs())
        co_return false;
    // One step per source, plus link and conversion for gcc; a Bcc32 build counts only sources.
    const int total = int(SourceFiles.size()) + (UseBcc32 ? 0 : 2);

    // Objects made with other settings (another MCU, other defines, another
    // compiler) must not be linked: everything is compiled again.
    bool all = force;
    QString stamp;
    const QString stampFile = ObjDir() + u'/' + StampFileName();
    if (!UseBcc32) {
        stamp = BuildStamp();
        if (QString::fromUtf8(ReadFileBytes(stampFile)) != stamp) {
            all = true;
            // With the stamp gone, a build stopped half-way finds no stamp and compiles everything
            // again next time.
            QFile::remove(stampFile); // a build that stops half-way leaves no stamp
        }
        m_writeDependencies = true;
    }
    for (int i = 0; i < SourceFiles.size(); ++i) {
        const QString file = SourceFiles.at(i);
        if (all || NeedsCompile(file)) {
            const bool compiled = co_await CompileFileAsync(file);
            if (!compiled)
                co_return false;
        }
        // Progress advances for skipped sources too, so the bar reaches the same points in every
        // build.
        DoProgress(i + 1, total, ExtractFileName(file));
    }
    m_writeDependencies = false;
    // The stamp is written only after every source compiled with the current settings; when it
    // already matched, it is left as it is.
    if (!UseBcc32 && all) {
        try {
            WriteFileAtomic(stampFile, stamp.toUtf8());
        } catch (...) {
            // Without a stamp the next build compiles everything again.
        }
    }

    if (UseBcc32) {
        DoProgress(total, total, Tr("Kompilierung abgeschlossen."));
        co_return true;
    }
    DoProgress(total - 1, total, Tr("Linken: ") + ExtractFileName(ElfFileName()));
    QStringList objects;
    for (const QString& file : SourceFiles)
        objects << ObjectFileName(file);
    QStringList libraries;
    for (const QString& library : Libraries)
        if (!library.trimmed().isEmpty())
            libraries << ShortForm(library);
    const bool linked = co_await LinkAsync(objects, libraries);
    if (!linked)
        co_return false;
    DoProgress(total, total, Tr("Binärdatei erzeugen: ") + ExtractFileName(BinFileName()));
    const bool converted = co_await ConvertAsync();
    if (!converted)
        co_return false;
    DoProgress(total, total, Tr("Kompilierung abgeschlossen."));
    co_return true;
}

// --------------------------------------------------------- class functions

QString TAvrCompiler::AnswerCacheFileName()
{
    // With no cache folder there is no answer file, and answers are kept only in memory.
    const QString dir = ProgramCacheFolder();
    if (dir.isEmpty())
        return QString();
    return dir + QStringLiteral("/compiler-answers.json");
}

void TAvrCompiler::AddDefaultIncludeDirs(QStringList& list, const QString& compilerDir)
{
    QString avr;
    if (IIDEServices* services = IDEServices())
        avr = ToForwardSlashes(services->ExpandMacros(QStringLiteral("$(AVR)"), nullptr));
    // The $(AVR) macro must expand fully and hold avr/include; the entries keep the macro form, so
    // they follow the setting when it changes.
    if (!avr.isEmpty() && !avr.contains(QLatin1String("$(")) && QFileInfo(avr + QStringLiteral("/avr/include")).isDir()) {
        list << QStringLiteral("$(AVR)/avr/include");
        // The compiler's own headers, of whichever version is installed there.
        QVersionNumber best;
        QString bestName;
        const QDir gcc(avr + QStringLiteral("/lib/gcc/avr"));
        // Folders are compared as versions; the first folder with an include folder is taken, and
        // then any with a higher version replaces it.
        for (const QString& name : gcc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QVersionNumber v = QVersionNumber::fromString(name);
            if (QFileInfo(gcc.filePath(name) + QStringLiteral("/include")).isDir() && (bestName.isEmpty() || v > best)) {
                best = v;
                bestName = name;
            }
        }
        if (!bestName.isEmpty())
            list << QStringLiteral("$(AVR)/lib/gcc/avr/%1/include").arg(bestName);
        return;
    }
    // A tool chain installed elsewhere (the system's): ask its compiler.
    TAvrCompiler probe(nullptr);
    probe.CompilerDir = compilerDir;
    const QString compiler = probe.ToolPath(QStringLiteral("avr-c++"));
    if (!QFileInfo(compiler).isFile())
        return;
    // libc.a lies in the tool chain's lib folder; its headers sit in the include folder beside
    // that.
    const QString libc = CachedAnswer(compiler, QStringLiteral("-print-file-name=libc.a"), compilerDir);
    if (QFileInfo(libc).isAbsolute()) {
        const QString include = QDir::cleanPath(ExtractFileDir(libc) + QStringLiteral("/../include"));
        if (QFileInfo(include).isDir())
            list << include;
    }
    const QString gccInclude = CachedAnswer(compiler, QStringLiteral("-print-file-name=include"), compilerDir);
    // An answer that is not an absolute existing folder (the compiler couldn't find it) is left
    // out.
    if (QFileInfo(gccInclude).isAbsolute() && QFileInfo(gccInclude).isDir())
        list << QDir::cleanPath(gccInclude);
}

void TAvrCompiler::AddErrorMarks(IFilePage* filePage, const QStringList& output, const QString& checkedFile)
{
    // Both overloads pass the raw output on; this one marks a file page, the next an editor
    // through the parsed messages.
    AvrAddErrorMarks(filePage, output, checkedFile);
}

void TAvrCompiler::AddErrorMarks(ITextEditor* editor, const QStringList& output, const QString& checkedFile)
{
    AddToolErrorMarks(editor, AvrErrorMarkMessages(output), checkedFile);
}
