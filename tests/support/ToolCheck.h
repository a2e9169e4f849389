// Test support: the tool's verdict on a class file (`orv-typeobjects check`), for tests that end
// with what another program reads. Header only: the tool's path is a definition of the test binary
// that runs it (ORV_TOOL_FILE), absent when it is built without the tool.
//
// Thread-safe: runs the tool in a process of its own.
#pragma once

#include <filesystem>
#include <string>

#include "support/ChildProcess.h"

namespace orv::test {

// The tool's exit status on `path`: 0 when clean; -1 when it did not exit. 0 without the tool.
inline int toolCheck(std::filesystem::path const& path) {
#ifdef ORV_TOOL_FILE
  return runProgram({ORV_TOOL_FILE, "check", path.string()}).exitStatus.value_or(-1);
#else
  (void)path;
  return 0;  // built without the tool
#endif
}

}  // namespace orv::test
