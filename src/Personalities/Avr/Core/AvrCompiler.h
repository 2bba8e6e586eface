#pragma once
// TAvrCompiler turns the C++ sources of an AVR project into a flash image:
// avr-c++ compiles every source to an object and links them with the
// libraries into an ELF file, avr-objcopy extracts a raw binary and an
// Intel HEX file from it. The flows of the AVR personalities make one
// driver per run, fill its lists and folders, connect its events to their
// progress window and await BuildAsync (the command line and tests call
// Build, which waits for it).
//
// The tools run from argument lists with the configured CompilerDir in
// front of PATH; a tool missing there is taken from PATH.

#include "Process/Task.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

class TBoardSet;
class TProcessRunner;
class IFilePage;
class ITextEditor;

class TAvrCompiler {
public:
    using TFileEvent = std::function<void(TAvrCompiler* sender, const QString& file)>;
    using TLineEvent = std::function<void(TAvrCompiler* sender, const QString& line)>;
    using TProgressEvent = std::function<void(TAvrCompiler* sender, int position, const QString& text, int maximum)>;

    explicit TAvrCompiler(TBoardSet* boardSet);
    virtual ~TAvrCompiler();
    TAvrCompiler(const TAvrCompiler&) = delete;
    TAvrCompiler& operator=(const TAvrCompiler&) = delete;

    QString CompilerDir;     // folder of avr-c++ and avr-objcopy; also put in front of PATH
    QStringList IncludeDirs; // a folder that does not exist is left out
    QStringList QuoteIncludeDirs; // searched first, for #include "..." only
    QStringList Libraries;   // link inputs after the objects; all must exist
    QStringList SourceFiles; // in build order; all must exist
    QStringList Output;      // every line of the last Build or CompileSingle
    QString BinOutDir;       // ELF, BIN, HEX (made when missing; "" is WorkDir)
    QString ObjOutDir;       // objects (made when missing; "" is WorkDir)
    QStringList Defines;
    QString WorkDir;         // the tools' working folder; relative names are taken from here
    QString ExtraOptions;    // split like a command line
    quint8 OptimizeLevel = 2;
    QString TargetName;      // base name of ELF, BIN and HEX, set by Build
    TFileEvent OnCompileFile;
    TFileEvent OnLink;       // with the ELF file
    TFileEvent OnConvert;    // with the BIN file
    TLineEvent OnMessage;    // every line a tool writes
    TLineEvent OnCommand;    // before every run: "program" and the arguments
    TProgressEvent OnProgress;
    QString Bcc32Exe;        // the Borland compiler (check only, no link)
    bool UseBcc32 = false;
    TBoardSet* BoardSet;     // not owned; its board's Mmcu is the target
    bool Debug = false;

    // Compiles what is out of date (every source when force), links and
    // converts. False at the first failure; the reason is in Output.
    TTask<bool> BuildAsync(QString targetName, bool force);
    bool Build(const QString& targetName, bool force) { return WaitForTask(BuildAsync(targetName, force)); }
    // Output cleared, then CompileFile.
    bool CompileSingle(const QString& file);
    TTask<bool> CompileFileAsync(QString file);
    // The name a compile writes fileName under until it has succeeded.
    static QString PartName(const QString& fileName);
    bool CompileFile(const QString& file) { return WaitForTask(CompileFileAsync(file)); }
    TTask<bool> LinkAsync(QStringList objectArguments, QStringList libraryArguments);
    bool Link(const QStringList& objectArguments, const QStringList& libraryArguments)
    {
        return WaitForTask(LinkAsync(objectArguments, libraryArguments));
    }
    TTask<bool> ConvertAsync();
    bool Convert() { return WaitForTask(ConvertAsync()); }
    // Runs program with arguments in WorkDir; true when it exits with 0.
    // Every line goes to lineHandler, or to AddOutputLine when none is given.
    TTask<bool> RunToolAsync(QString program, QStringList arguments,
                             std::function<void(const QString&)> lineHandler = {});
    bool RunTool(const QString& program, const QStringList& arguments,
                 const std::function<void(const QString&)>& lineHandler = {})
    {
        return WaitForTask(RunToolAsync(program, arguments, lineHandler));
    }
    // The program's size after the last successful Build (-1: unknown):
    // flash is .text + .data, RAM is .data + .bss + .noinit, as avr-size -A counts them.
    qint64 ProgramFlash = -1;
    qint64 ProgramRam = -1;
    // Flash and RAM bytes of a controller ({0, 0} when unknown).
    static std::pair<qint64, qint64> ChipMemory(const QString& mmcu);
    // The sizes of the sections avr-size -A printed.
    static std::pair<qint64, qint64> SectionSizes(const QStringList& avrSizeOutput);
    // "Programm: ... Bytes Flash (... %), ... Bytes RAM (... %)" for mmcu; "" when the size is unknown.
    static QString SizeLine(qint64 flash, qint64 ram, const QString& mmcu);
    // Whether the program does not fit the controller.
    static bool TooLarge(qint64 flash, qint64 ram, const QString& mmcu);
    // The linked program with its symbols, kept in the object folder.
    QString SimulationElfFileName() const;
    QString TargetMmcu() const { return Mmcu(); }

    // Stops the tool that runs; the build then fails.
    void Cancel();
    bool Cancelled() const { return m_cancelled; }
    // OnMessage, then the line appended to Output.
    void AddOutputLine(const QString& line);
    QString BinFileName() const;
    QString HexFileName() const;
    QString ElfFileName() const;

    // The object file a source is compiled to. Sources of the same name in
    // different folders get objects of different names.
    QString ObjectFileName(const QString& source) const;
    // The program a tool name runs: CompilerDir's, else the one on PATH,
    // else (for the error message) CompilerDir's name.
    QString ToolPath(const QString& tool) const;

    // The argument lists of the steps.
    QStringList CompileArguments(const QString& source) const;
    QStringList LinkArguments(const QStringList& objectArguments, const QStringList& libraryArguments) const;
    QStringList BinaryArguments() const;
    QStringList HexArguments() const;

    // Whether Build would compile source (without force): it or its object
    // or dependency list missing, the object made from another source, or
    // the source or a header it included not older than the object.
    bool NeedsCompile(const QString& source) const;
    // What the objects in ObjOutDir were built with, as Build writes it
    // ("" when the compiler cannot be asked for its version).
    QString BuildStamp() const;
    static QString StampFileName() { return QStringLiteral(".veltora-objects"); }

    // Appends the include folders of the tool chain: those of $(AVR) when
    // it holds one, else those the avr-c++ of compilerDir (or of PATH)
    // names for itself.
    static void AddDefaultIncludeDirs(QStringList& list, const QString& compilerDir = QString());
    // The file that keeps the compilers' answers (version, own folders)
    // between runs: in "cache" below VELTORA_SETTINGS_DIR when that is set,
    // else in the user's cache folder; "" when there is none.
    static QString AnswerCacheFileName();

    // The error marks of a syntax check of checkedFile with this output.
    static void AddErrorMarks(IFilePage* filePage, const QStringList& output, const QString& checkedFile);
    static void AddErrorMarks(ITextEditor* editor, const QStringList& output, const QString& checkedFile);

    // -I of every include folder that exists, -D of every define.
    QStringList PreprocessorArguments() const;

protected:
    virtual void DoProgress(int position, int maximum, const QString& text);

private:
    // path made absolute against WorkDir when it exists, else "".
    QString ShortForm(const QString& path) const;
    QString ObjDir() const;
    QString TargetBase() const;
    QString Mmcu() const;
    bool CheckInputs();
    bool MakeFolder(const QString& dir);

    bool m_running = false;
    bool m_writeDependencies = false;
    // Gives the object (and dependency list) of source their names after a
    // compile, or removes them after a failed one; false when that failed.
    bool TakeCompiledOutputs(const QString& source, bool compiled);
    bool m_cancelled = false;
    std::unique_ptr<TProcessRunner> m_runner;
};
