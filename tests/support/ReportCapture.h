// Test support: captures the soft-assertion reports made while it lives.
//
// Not thread-safe to construct or destroy while other threads report (it swaps the global
// handler); reports made in between, from any thread, are captured. Restores reporting on, the
// default handler's silence and an empty history when it goes.
#pragma once

#include <cstdint>
#include <ostream>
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

inline std::ostream& operator<<(std::ostream& out, Report const& r) {
  return out << r.function << ":" << r.line << " \"" << r.message << "\"";
}

class ReportCapture {
 public:
  explicit ReportCapture(bool enabled = true) {
    assert::Assert::setHandler({});
    assert::Assert::clearReports();
    assert::Assert::setEnabled(enabled);
  }
  ~ReportCapture() {
    assert::Assert::setEnabled(true);
    assert::Assert::clearReports();
  }
  ReportCapture(ReportCapture const&) = delete;
  ReportCapture& operator=(ReportCapture const&) = delete;

  // The reports so far, oldest first.
  std::vector<Report> reports() const {
    std::vector<Report> out;
    for (auto const& r : assert::Assert::reports()) {
      out.push_back({r.function, r.line, r.message});
    }
    return out;
  }
  // The line numbers of the reports so far, oldest first.
  std::vector<std::int32_t> lines() const {
    std::vector<std::int32_t> out;
    for (auto const& r : assert::Assert::reports()) {
      out.push_back(r.line);
    }
    return out;
  }
  std::vector<assert::AssertRecord> records() const { return assert::Assert::reports(); }
  void clear() { assert::Assert::clearReports(); }
};

}  // namespace orv::test
