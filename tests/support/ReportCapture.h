// Test support: captures the soft-assertion reports made while it lives.
//
// Not thread-safe to construct or destroy while other threads report (it swaps the global
// handler); reports made in between, from any thread, are captured. Restores reporting on, the
// default handler's silence and an empty history when it goes. The library's report sites, by
// name, are in support/ReportLines.h.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "assert/Assert.h"

namespace orv::test {

// One report reduced to what tests compare: the function, the line and the message.
struct Report {
  std::string function;
  std::int32_t line = 0;
  std::string message;

  friend bool operator==(Report const&, Report const&) = default;
};

std::ostream& operator<<(std::ostream& out, Report const& r);

class ReportCapture {
 public:
  explicit ReportCapture(bool enabled = true);
  ~ReportCapture();
  ReportCapture(ReportCapture const&) = delete;
  ReportCapture& operator=(ReportCapture const&) = delete;

  // The reports so far, oldest first.
  std::vector<Report> reports() const;
  // The line numbers of the reports so far, oldest first.
  std::vector<std::int32_t> lines() const;
  std::vector<assert::AssertRecord> records() const;
  void clear();
};

}  // namespace orv::test
