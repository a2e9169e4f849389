// Soft assertions: the switch, owning copies of every report, the bounded history, concurrent
// reporting, and the library's one report helper (which evaluates nothing while reporting is off).
#include "assert/Assert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "SoftAssert.h"
#include "support/ReportCapture.h"

namespace orv::test {
namespace {

using assert::Assert;
using assert::AssertInfo;
using assert::AssertRecord;

TEST(Assert, SwitchTurnsChecksOnAndOff) {
  ReportCapture capture;
  EXPECT_TRUE(Assert::isEnabled());
  Assert::setEnabled(false);
  EXPECT_FALSE(Assert::isEnabled());
  Assert::setEnabled(true);
  EXPECT_TRUE(Assert::isEnabled());
}

// The texts of an AssertInfo live only during addAssert: what is kept must be a copy of every
// byte, embedded NULs included, that survives the caller's storage.
TEST(Assert, ReportsOwnWholeCopiesOfRunTimeTexts) {
  ReportCapture capture;
  std::vector<std::string> seen;
  Assert::setHandler([&](AssertInfo const& info) { seen.emplace_back(info.message); });
  std::string const expectedMessage = std::string("size 4096 of \0 ", 15) + std::string(300, 'x');
  {
    auto message = std::make_unique<std::string>(expectedMessage);
    auto function = std::make_unique<std::string>("orv::test::someFunction");
    auto source = std::make_unique<std::string>("tests/assert_test.cpp");
    Assert::addAssert(AssertInfo{7, *message, *function, *source, 42});
    message->assign(message->size(), '?');
    function->clear();
  }
  Assert::setHandler({});
  EXPECT_EQ(capture.records(),
            (std::vector<AssertRecord>{
                {7, expectedMessage, "orv::test::someFunction", "tests/assert_test.cpp", 42}}));
  EXPECT_EQ(seen, std::vector<std::string>{expectedMessage});
}

TEST(Assert, HistoryKeepsTheMostRecentReports) {
  ReportCapture capture;
  std::size_t const total = Assert::kMaxKeptReports + 10;
  for (std::size_t i = 0; i < total; ++i) {
    std::string const message = std::to_string(i);
    Assert::addAssert(AssertInfo{0, message, "f", "s", static_cast<std::int32_t>(i)});
  }
  auto records = capture.records();
  ASSERT_EQ(records.size(), Assert::kMaxKeptReports);
  EXPECT_EQ(records.front().message, "10");
  EXPECT_EQ(records.back().message, std::to_string(total - 1));
  capture.clear();
  EXPECT_TRUE(capture.records().empty());
}

// A report never changes the reporting code's path, not even when the handler throws.
TEST(Assert, ThrowingHandlerDoesNotEscape) {
  ReportCapture capture;
  Assert::setHandler([](AssertInfo const&) { throw std::runtime_error("handler failed"); });
  EXPECT_NO_THROW(Assert::addAssert(AssertInfo{0, "kept", "f", "s", 1}));
  Assert::setHandler({});
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records().front().message, "kept");
}

TEST(Assert, ConcurrentReportsAllArriveInTheirThreadsOrder) {
  ReportCapture capture;
  constexpr int kThreads = 8;
  constexpr int kReports = 200;
  static_assert(kThreads * kReports <= Assert::kMaxKeptReports);
  std::atomic<int> handled{0};
  Assert::setHandler([&](AssertInfo const&) { handled.fetch_add(1, std::memory_order_relaxed); });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kReports; ++i) {
        std::string const message = "thread " + std::to_string(t) + " report " + std::to_string(i);
        Assert::addAssert(AssertInfo{t, message, "f", "s", i});
        (void)Assert::isEnabled();
      }
    });
  }
  // Reading the history while others report must be safe as well.
  for (int i = 0; i < 20; ++i) {
    (void)capture.records();
  }
  for (auto& thread : threads) {
    thread.join();
  }
  Assert::setHandler({});
  EXPECT_EQ(handled.load(), kThreads * kReports);
  auto records = capture.records();
  ASSERT_EQ(records.size(), static_cast<std::size_t>(kThreads * kReports));
  std::vector<int> next(kThreads, 0);
  for (auto const& r : records) {
    ASSERT_EQ(r.line, next[r.kind]) << "thread " << r.kind;
    EXPECT_EQ(r.message, "thread " + std::to_string(r.kind) + " report " + std::to_string(r.line));
    ++next[r.kind];
  }
}

// The one helper behind every report of the library: the condition and a run-time message are
// evaluated only while reporting is enabled, and the message only when the condition fails.
TEST(SoftAssert, EvaluatesNothingWhileReportingIsOff) {
  type::detail::CheckSite const site{"orv::test::check", "tests/assert_test.cpp", 12};
  struct Case {
    bool enabled;
    bool holds;
    int conditionCalls;
    int messageCalls;
    std::vector<Report> reports;
  };
  Case const cases[] = {
      {false, false, 0, 0, {}},
      {false, true, 0, 0, {}},
      {true, true, 1, 0, {}},
      {true, false, 1, 1, {{"orv::test::check", 12, "built late"}}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.enabled ? "on" : "off") + (c.holds ? ", holds" : ", fails"));
    ReportCapture capture(c.enabled);
    int conditionCalls = 0;
    int messageCalls = 0;
    type::detail::softAssert(
        site,
        [&] {
          ++conditionCalls;
          return c.holds;
        },
        [&] {
          ++messageCalls;
          return std::string("built late");
        });
    EXPECT_EQ(conditionCalls, c.conditionCalls);
    EXPECT_EQ(messageCalls, c.messageCalls);
    EXPECT_EQ(capture.reports(), c.reports);
  }
}

TEST(SoftAssert, CaughtExceptionIsReportedWithItsOwnTextOnlyWhileOn) {
  type::detail::CheckSite const site{"orv::test::read", "tests/assert_test.cpp", 79};
  std::runtime_error const failure("object graph: unexpected end at offset 12");
  {
    ReportCapture capture(false);
    type::detail::reportCaught(site, failure);
    EXPECT_TRUE(capture.reports().empty());
  }
  ReportCapture capture;
  type::detail::reportCaught(site, failure);
  EXPECT_EQ(capture.reports(), (std::vector<Report>{{"orv::test::read", 79, failure.what()}}));
  EXPECT_EQ(capture.records().front().sourceFile, "tests/assert_test.cpp");
}

}  // namespace
}  // namespace orv::test
