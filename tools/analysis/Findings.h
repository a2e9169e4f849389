// findingsOf: what check says about one analysed file, in a fixed order (damage first, then the
// reader's other reports, then the counts, then the class).
//
// Pure function of the analysis and the file's name: thread-safe. Each finding's `kind` is a
// stable key (docs/tool.md); `message` is the line a person reads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "FileAnalysis.h"
#include "foundation_classes/Guid.h"

namespace orv::tool {

struct Finding {
  std::string kind;
  std::string message;
  std::optional<Guid> guid;  // the type object or count it is about, when there is one
};

std::vector<Finding> findingsOf(FileAnalysis const& analysis);

}  // namespace orv::tool
