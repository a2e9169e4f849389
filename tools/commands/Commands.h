// The tool's commands on its command line. Each adds its subcommand to the application; when the
// command line names that subcommand, `run` is set to the command's work, which returns an exit
// code (ExitCode.h). They are defined in CommandLine.cpp, the one file besides main.cpp that
// includes CLI11; the work itself, and the options it takes, are in CommandOptions.h.
//
// Single-threaded, like the whole tool. Errors of files and paths become one line on standard
// error each ("orv-typeobjects: <path>: <problem>") and an exit code; nothing is thrown for them.
#pragma once

#include <functional>

#include <CLI/CLI.hpp>

namespace orv::tool {

using Runner = std::function<int()>;

void addSampleCommand(CLI::App& app, Runner& run);
void addInspectCommand(CLI::App& app, Runner& run);
void addCheckCommand(CLI::App& app, Runner& run);
void addQueryCommand(CLI::App& app, Runner& run);
void addExportCommand(CLI::App& app, Runner& run);
void addImportCommand(CLI::App& app, Runner& run);
void addDiffCommand(CLI::App& app, Runner& run);
void addMergeCommand(CLI::App& app, Runner& run);
void addPurgeCommand(CLI::App& app, Runner& run);
void addSchemaCommand(CLI::App& app, Runner& run);
void addIfcExportCommand(CLI::App& app, Runner& run);
void addIfcImportCommand(CLI::App& app, Runner& run);

// Says what is wrong with a command line that `app` refused, in one line on standard error that
// points to the help of the command concerned: an unknown option or argument first (with the
// known name it most likely meant), whatever else CLI11 found; then a missing command; then
// CLI11's own reason.
void printParseError(CLI::App& app, CLI::ParseError const& error);

}  // namespace orv::tool
