#pragma once
// Builds without a window: veltora --compile, --download, --check, --help
// and --version. main() asks IsCommandLineRun before anything else; every
// other argument keeps its meaning for the window (files to open).
//
// The run uses the window's settings folder, personalities and tool look-up
// and the personalities' own compile, download and check flows, but creates
// no widget (a QCoreApplication; no display needed) and writes no settings,
// group or source file. Exit status: 0 success, 1 a build, check or download
// failed, 2 a usage error or missing or unreadable input.

namespace CommandLineExit {
constexpr int Success = 0;
constexpr int Failed = 1;
constexpr int Usage = 2;
} // namespace CommandLineExit

// Whether the arguments ask for one of the options above.
bool IsCommandLineRun(int argc, char** argv);

// Runs it and answers the exit status.
int RunCommandLine(int argc, char** argv);

// For a start of the window: -1 when it can start; otherwise the exit status
// after saying why (an unknown option, or no display to show a window on).
// Needs no application object.
int RefuseWindowStart(int argc, char** argv);
