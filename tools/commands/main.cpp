// orv-typeobjects: looks into type-object directories for the people who look after them, and
// turns their class files into text and back.
// Exit codes: ExitCode.h and docs/tool.md.
#include <csignal>
#include <exception>
#include <iostream>
#include <new>

#include <CLI/CLI.hpp>

#include "Commands.h"
#include "ExitCode.h"
#include "StandardOutput.h"
#include "Text.h"
#include "assert/Assert.h"

namespace {

using namespace orv::tool;

// The run's exit code once its output is out: a write that failed (a full disk, /dev/full) makes
// it 2, with one line, whatever the command found.
int finishOutput(StandardOutput& output, int exitCode) {
  std::cout.flush();
  if (auto const error = output.finish()) {
    printError("cannot write to standard output: " + error->message());
    return exitCode == kInternal ? kInternal : kUsage;
  }
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  // Every command's results go through it, so that a lost write is seen (StandardOutput.h).
  StandardOutput output;
  struct Restore {
    std::streambuf* previous;
    ~Restore() { std::cout.rdbuf(previous); }  // before `output` goes: cout is flushed at exit
  } const restore{std::cout.rdbuf(&output)};
  // The library's reports go to the commands' traps, never straight to standard error.
  orv::assert::Assert::setHandler({});
  // A write past a file-size limit (ulimit -f) fails with EFBIG, which every command reports and
  // cleans up after, rather than killing the tool part way.
  std::signal(SIGXFSZ, SIG_IGN);

  CLI::App app(
      "Inspect, check, query and compare type-object directories; write a sample one; turn "
      "class files into text and back.",
      std::string(kToolName));
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string(kToolName) + ' ' + ORV_TOOL_VERSION,
                       "print the tool's version and exit");
  Runner run;
  addSampleCommand(app, run);
  addInspectCommand(app, run);
  addCheckCommand(app, run);
  addQueryCommand(app, run);
  addDiffCommand(app, run);
  addMergeCommand(app, run);
  addExportCommand(app, run);
  addImportCommand(app, run);
  addPurgeCommand(app, run);
  addSchemaCommand(app, run);
  addIfcExportCommand(app, run);
  addIfcImportCommand(app, run);
  app.footer("Run 'orv-typeobjects COMMAND --help' for a command's arguments.");

  try {
    app.parse(argc, argv);
  } catch (CLI::ParseError const& error) {
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      return finishOutput(output, app.exit(error));  // --help, --version
    }
    printParseError(app, error);
    return kUsage;
  }
  int exitCode = kInternal;
  try {
    exitCode = run ? run() : kUsage;
  } catch (std::bad_alloc const&) {
    printError("out of memory");
  } catch (std::exception const& failure) {
    printError(std::string("unexpected failure: ") + failure.what());
  }
  return finishOutput(output, exitCode);
}
