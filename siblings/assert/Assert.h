// Soft assertions: a check that fails is reported and the program goes on.
//
// Thread-safe: every member of Assert may be called from many threads at once. Reports are handed
// to one handler at a time (under an internal mutex) and copied into a bounded history, so the
// texts of an AssertInfo need only live for the duration of addAssert. A ThreadCapture collects,
// besides, the reports of the one thread that made it, so that a caller can learn why its own
// call failed without reading the history that every thread shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "assert/AssertExport.h"

namespace orv::assert {

// One report as the reporting code builds it. The views are valid only during addAssert.
struct AssertInfo {
  std::int32_t kind = 0;
  std::string_view message;
  std::string_view function;
  std::string_view sourceFile;
  std::int32_t line = 0;
};

// An owning copy of one report, as kept in the history.
struct AssertRecord {
  std::int32_t kind = 0;
  std::string message;
  std::string function;
  std::string sourceFile;
  std::int32_t line = 0;

  friend bool operator==(AssertRecord const&, AssertRecord const&) = default;
};

class ORV_ASSERT_EXPORT Assert {
 public:
  using Handler = std::function<void(AssertInfo const&)>;

  // How many reports the history keeps; older ones are dropped first.
  static constexpr std::size_t kMaxKeptReports = 4096;

  Assert() = delete;

  // Whether checks are made now. Enabled by default. Callers ask anew before every check.
  static bool isEnabled() noexcept;
  static void setEnabled(bool enabled) noexcept;

  // Records one report and passes it to the handler. Never throws: a handler that throws, or a
  // failure to copy the report, is swallowed so that a report cannot change what happens next.
  static void addAssert(AssertInfo const& info) noexcept;

  // The kept reports, oldest first, as copies.
  static std::vector<AssertRecord> reports();
  static void clearReports();

  // Replaces the handler; an empty handler means no output. The default handler writes one line
  // per report to standard error. The handler runs under the internal mutex, one report at a
  // time: it must not call back into Assert.
  static void setHandler(Handler handler);
};

// Not thread-safe: belongs to the thread that constructs it, which must also destroy it (make it a
// local variable). While it lives, every report that addAssert receives on that thread is also
// copied into it, in the order made; reports of other threads never reach it. Captures nest: each
// one alive on the thread gets every report made there while it lives, the outer ones included.
// The handler and the history still get every report as before. A report that cannot be copied
// for lack of memory is missing from the capture (addAssert never throws). With reporting
// disabled, checks make no reports, so a capture stays empty.
class ORV_ASSERT_EXPORT ThreadCapture {
 public:
  ThreadCapture() noexcept;
  ~ThreadCapture();
  ThreadCapture(ThreadCapture const&) = delete;
  ThreadCapture& operator=(ThreadCapture const&) = delete;

  // The reports captured so far, oldest first. The reference is valid while the capture lives;
  // the next report on this thread may add to it.
  std::vector<AssertRecord> const& reports() const noexcept { return captured; }

 private:
  friend class Assert;
  ThreadCapture* outer;
  std::vector<AssertRecord> captured;
};

}  // namespace orv::assert
