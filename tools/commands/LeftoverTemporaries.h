// leftoverTemporaries: the temporary files that saves left in a directory, recognised by
// saveFile's own name pattern (isSaveTemporary in SaveFile.h). A save killed part way leaves its
// temporary file behind; check lists each one as a file with a `leftover-temporary` finding. The
// save lock's file is no leftover: it stays by design.
//
// Thread-safe (it only reads the directory). A path that is no directory, or a directory that
// cannot be read, gives none: check reports those on its own.
#pragma once

#include <filesystem>
#include <vector>

#include "Findings.h"

namespace orv::tool {

struct LeftoverTemporary {
  std::filesystem::path path;
  Finding finding;
};

// In name order.
std::vector<LeftoverTemporary> leftoverTemporaries(std::filesystem::path const& directory);

}  // namespace orv::tool
