// The tool's exit codes; docs/tool.md documents them and scripts rely on them.
#pragma once

namespace orv::tool {

enum ExitCode : int {
  kClean = 0,     // done, nothing to report
  kFindings = 1,  // check found something, a file is damaged, a query found nothing
  kUsage = 2,     // a usage error, or a path that cannot be read or written
  kInternal = 3,  // the tool itself failed (for example, out of memory)
};

}  // namespace orv::tool
