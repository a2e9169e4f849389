// Test support: a kernel setting under /proc/sys (such as fs/protected_regular) set for the
// object's lifetime and put back as it was when the object goes, also when the test fails.
//
// Not thread-safe, and machine-wide: other processes see the setting meanwhile, so keep the object
// short-lived. ok() says whether the setting holds the value asked for (false: not root, or the
// kernel has no such setting); why() says why not.
#pragma once

#include <string>

namespace orv::test {

class SystemSetting {
 public:
  SystemSetting(std::string name, std::string value);
  ~SystemSetting();
  SystemSetting(SystemSetting const&) = delete;
  SystemSetting& operator=(SystemSetting const&) = delete;

  bool ok() const { return holds; }
  std::string const& why() const { return reason; }

 private:
  std::string path;
  std::string previous;
  bool changed = false;
  bool holds = false;
  std::string reason;
};

}  // namespace orv::test
