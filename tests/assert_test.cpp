// Soft assertions: the switch, owning copies of every report, the bounded history, concurrent
// reporting, a thread's own capture of its reports, and the library's one report helper (which
// evaluates nothing while reporting is off).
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
using assert::ThreadCapture;

std::vector<std::string> messagesOf(std::vector<AssertRecord> const& records) {
  std::vector<std::string> messages;
  for (auto const& record : records) {
    messages.push_back(record.message);
  }
  return messages;
}

void reportMessage(std::string const& message) {
  Assert::addAssert(AssertInfo{0, message, "orv::test::f", "tests/assert_test.cpp", 1});
}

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

// A capture gets the reports of its lifetime, in order; nested captures each get theirs, the
// outer one all; the handler and the history still get every report.
TEST(ThreadCapture, CollectsThisThreadsReportsWhileItLives) {
  ReportCapture capture;
  std::vector<std::string> handled;
  Assert::setHandler([&](AssertInfo const& info) { handled.emplace_back(info.message); });
  reportMessage("before");
  std::vector<AssertRecord> innerSeen;
  std::vector<AssertRecord> outerSeen;
  {
    ThreadCapture outer;
    reportMessage("one");
    {
      ThreadCapture inner;
      reportMessage("two");
      innerSeen = inner.reports();
    }
    reportMessage("three");
    outerSeen = outer.reports();
  }
  reportMessage("after");
  Assert::setHandler({});
  EXPECT_EQ(messagesOf(innerSeen), (std::vector<std::string>{"two"}));
  EXPECT_EQ(messagesOf(outerSeen), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(outerSeen.front(),
            (AssertRecord{0, "one", "orv::test::f", "tests/assert_test.cpp", 1}));
  auto const all = std::vector<std::string>{"before", "one", "two", "three", "after"};
  EXPECT_EQ(handled, all);
  EXPECT_EQ(messagesOf(capture.records()), all);
}

// Two captures that go out of the order they came in (held by one owner) leave the chain sound.
TEST(ThreadCapture, DestroyedOutOfOrderLeavesTheOthersWorking) {
  ReportCapture capture;
  auto first = std::make_unique<ThreadCapture>();
  auto second = std::make_unique<ThreadCapture>();
  first.reset();
  reportMessage("kept");
  EXPECT_EQ(messagesOf(second->reports()), (std::vector<std::string>{"kept"}));
  second.reset();
  ThreadCapture later;
  reportMessage("later");
  EXPECT_EQ(messagesOf(later.reports()), (std::vector<std::string>{"later"}));
}

// Each thread's capture holds exactly its own thread's reports, however they interleave.
TEST(ThreadCaptureConcurrency, OtherThreadsReportsNeverArrive) {
  ReportCapture capture;
  constexpr int kThreads = 8;
  constexpr int kReports = 300;
  std::vector<std::vector<AssertRecord>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &seen] {
      ThreadCapture own;
      for (int i = 0; i < kReports; ++i) {
        Assert::addAssert(AssertInfo{t, "m", "f", "s", i});
      }
      seen[t] = own.reports();
    });
  }
  {
    ThreadCapture mainThread;  // lives through all of the others' reports
    for (auto& thread : threads) {
      thread.join();
    }
    EXPECT_TRUE(mainThread.reports().empty());
  }
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kReports)) << "thread " << t;
    for (int i = 0; i < kReports; ++i) {
      EXPECT_EQ(seen[t][i].kind, t);
      EXPECT_EQ(seen[t][i].line, i);
    }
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
