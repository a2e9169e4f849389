// ReportTrap: catches the library's soft-assertion reports while it lives, so that they become
// the tool's findings and messages instead of lines spilled onto standard error.
//
// Not thread-safe and not nestable: it swaps the process-wide handler of orv::assert::Assert. On
// destruction the handler is left empty (silent), which is the tool's state between traps.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "assert/Assert.h"

namespace orv::tool {

class ReportTrap {
 public:
  ReportTrap();
  ~ReportTrap();
  ReportTrap(ReportTrap const&) = delete;
  ReportTrap& operator=(ReportTrap const&) = delete;

  // The reports caught so far, oldest first.
  std::vector<assert::AssertRecord> const& reports() const { return *caught; }
  // Their messages alone.
  std::vector<std::string> messages() const;

 private:
  std::shared_ptr<std::vector<assert::AssertRecord>> caught;
};

}  // namespace orv::tool
