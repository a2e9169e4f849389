// The one way this library makes a soft-assertion report. Internal: not installed.
//
// Thread-safe: forwards to orv::assert::Assert. A check's condition runs only while reporting is
// enabled, and a message may be given as a callable so that a text built at run time is built
// only when it is reported; it lives until the report returns.
#pragma once

#include <cstdint>
#include <exception>
#include <string_view>
#include <type_traits>
#include <utility>

#include "assert/Assert.h"

namespace orv::type::detail {

// Where a check stands: its function's qualified name, the source path relative to the
// repository, and the documented line of the check.
struct CheckSite {
  std::string_view function;
  std::string_view sourceFile;
  std::int32_t line;
};

inline void report(CheckSite const& site, std::string_view message) {
  assert::Assert::addAssert(
      assert::AssertInfo{0, message, site.function, site.sourceFile, site.line});
}

// Reports `message` at `site` when reporting is enabled: for a check that the caller has found
// violated itself, having to act on it either way (a cheap test, made first so that the common
// case does not ask whether reporting is enabled).
template <class Message>
void reportViolated(CheckSite const& site, Message&& message) {
  if (!assert::Assert::isEnabled()) {
    return;
  }
  if constexpr (std::is_invocable_v<Message>) {
    report(site, message());
  } else {
    report(site, message);
  }
}

// Reports `message` at `site` when reporting is enabled and `holds()` answers false.
template <class Holds, class Message>
void softAssert(CheckSite const& site, Holds&& holds, Message&& message) {
  if (assert::Assert::isEnabled() && !holds()) {
    reportViolated(site, std::forward<Message>(message));
  }
}

// Reports a caught exception's own text while reporting is enabled.
inline void reportCaught(CheckSite const& site, std::exception const& caught) {
  if (assert::Assert::isEnabled()) {
    report(site, caught.what());
  }
}

}  // namespace orv::type::detail
