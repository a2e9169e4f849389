/*
 * Swaps a kernel setting by reading the old value, writing the new one only if it differs, and
 * reading it back to confirm. The destructor restores the old value only after a write that
 * succeeded.
 */
#include "support/SystemSetting.h"

#include <fstream>
#include <iterator>

namespace orv::test {
namespace {

bool readSetting(std::string const& path, std::string& value) {
  std::ifstream in(path);
  if (!in) {
    return false;
  }
  value.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // The kernel ends the value with a newline, which would defeat the comparison with the value
  // asked for.
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) {
    value.pop_back();
  }
  return true;
}

bool writeSetting(std::string const& path, std::string const& value) {
  std::ofstream out(path);
  out << value << '\n';
  // Closing flushes the buffer, so a write the kernel refuses shows in the stream's state.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

SystemSetting::SystemSetting(std::string name, std::string value) : path("/proc/sys/" + name) {
  if (!readSetting(path, previous)) {
    reason = "the kernel has no setting " + name;
    return;
  }
  if (previous == value) {
    holds = true;
    return;
  }
  changed = writeSetting(path, value);
  std::string now;
  holds = changed && readSetting(path, now) && now == value;
  if (!holds) {
    reason = "cannot set " + name + " to " + value + " (it needs root)";
  }
}

SystemSetting::~SystemSetting() {
  if (changed) {
    writeSetting(path, previous);
  }
}

}  // namespace orv::test
