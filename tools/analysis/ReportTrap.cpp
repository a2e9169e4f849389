#include "ReportTrap.h"

namespace orv::tool {

ReportTrap::ReportTrap() : caught(std::make_shared<std::vector<assert::AssertRecord>>()) {
  assert::Assert::setEnabled(true);
  // The handler owns a share of the list, so a report can never reach a destroyed trap.
  assert::Assert::setHandler([list = caught](assert::AssertInfo const& info) {
    list->push_back({info.kind, std::string(info.message), std::string(info.function),
                     std::string(info.sourceFile), info.line});
  });
}

ReportTrap::~ReportTrap() {
  assert::Assert::setHandler({});
}

std::vector<std::string> ReportTrap::messages() const {
  std::vector<std::string> out;
  for (auto const& report : *caught) {
    out.push_back(report.message);
  }
  return out;
}

}  // namespace orv::tool
