#pragma once
// The procedures behind the commands of the AVR personalities: compile (and
// download) a project, the slave program, the LCD firmware, and the syntax
// check of an editor page. Each uses the options, board sets and library
// folders of the personality it is given (for a project: the project's own).

#include "Completion/Core/ClangdSource.h"
#include "Core/Intf.h"
#include "Core/ToolProgress.h"
#include "Process/Task.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class IFilePage;
class IProject;
class TAvrCompiler;
class TAvrPersonality;

namespace AvrFlows {

// What the flows show while they run: without progress installed the
// personality view's progress window; a run without a window installs its
// own (not owned; nullptr: the view's again).
void SetFlowProgress(IToolProgress* progress);

// A compiler for project set up as the personality's flows use it; raises an
// error naming the project when no board set can be found for it.
std::unique_ptr<TAvrCompiler> SetUpCompiler(TAvrPersonality* p, IProject* project);

// What the virtual board needs of a built project: its program with the
// symbols, the controller, the clock and the board library's pin table.
struct TSimulationTarget {
    QString Elf;
    QString Mmcu;
    QString PinsFile;
    quint32 Frequency = 16000000;
};
// Raises EVeltoraError when the board set names no pin table.
TSimulationTarget SimulationTarget(TAvrPersonality* p, IProject* project);

// What completion needs of a project: a compile command for each source
// (the project's and the board set's library sources) as the build makes
// it, the flags for other files, the compiler and the header folders.
// Raises EVeltoraError when no board set can be found.
struct TCompletionSetup {
    QList<TCompileCommand> Commands;
    QStringList FallbackFlags;
    QString Compiler;
    QStringList HeaderFolders;
};
TCompletionSetup CompletionSetup(TAvrPersonality* p, IProject* project);

// Answers the build result; downloaded (if given) tells whether the program
// reached the board.
TTask<bool> CompileProject(TAvrPersonality* p, IntfRef<IProject> project, bool download, bool force,
                           bool* downloaded = nullptr);
TTask<bool> DownloadSlaveProgram(TAvrPersonality* p, IntfRef<IProject> project, int slaveId);
TTask<void> DownloadLcdFirmware(TAvrPersonality* p);
// Starts the background check of the page's text (a newer one supersedes it).
void CheckPageSyntax(TAvrPersonality* p, IFilePage* filePage);

// The firmware file of the LCD controller.
QString LcdFirmwareFile(TAvrPersonality* p);
// Where the syntax check writes the page's text.
QString SyntaxCheckFile();


} // namespace AvrFlows
