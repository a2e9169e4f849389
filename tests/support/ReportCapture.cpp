/*
 * Gives a test an empty assertion log and reads it back in several forms. The constructor clears
 * what earlier code reported, the accessors copy out what has come in since, and the destructor
 * clears it again. All of it goes through Assert's static functions, so a capture holds no log of
 * its own.
 */
#include "support/ReportCapture.h"

#include <ostream>

namespace orv::test {

std::ostream& operator<<(std::ostream& out, Report const& r) {
  return out << r.function << ":" << r.line << " \"" << r.message << "\"";
}

ReportCapture::ReportCapture(bool enabled) {
  assert::Assert::setHandler({});
  assert::Assert::clearReports();
  assert::Assert::setEnabled(enabled);
}

ReportCapture::~ReportCapture() {
  // Turns reporting on whatever the constructor was given, so that a disabled capture does not
  // silence later tests.
  assert::Assert::setEnabled(true);
  assert::Assert::clearReports();
}

std::vector<Report> ReportCapture::reports() const {
  std::vector<Report> out;
  for (auto const& r : assert::Assert::reports()) {
    out.push_back({r.function, r.line, r.message});
  }
  return out;
}

std::vector<std::int32_t> ReportCapture::lines() const {
  std::vector<std::int32_t> out;
  for (auto const& r : assert::Assert::reports()) {
    out.push_back(r.line);
  }
  return out;
}

std::vector<assert::AssertRecord> ReportCapture::records() const {
  return assert::Assert::reports();
}

void ReportCapture::clear() {
  assert::Assert::clearReports();
}

}  // namespace orv::test
