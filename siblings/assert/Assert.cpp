#include "assert/Assert.h"

#include <atomic>
#include <deque>
#include <iostream>
#include <mutex>

namespace orv::assert {
namespace {

void writeToStandardError(AssertInfo const& info) {
  std::cerr << info.sourceFile << ':' << info.line << ": " << info.function << ": " << info.message
            << '\n';
}

struct State {
  std::atomic<bool> enabled{true};
  std::mutex mutex;
  std::deque<AssertRecord> kept;
  Assert::Handler handler = writeToStandardError;
};

State& state() {
  static State instance;  // Built on first use, so reports made during static init are safe.
  return instance;
}

// The innermost capture alive on this thread; each links to the one made before it.
thread_local ThreadCapture* innermostCapture = nullptr;

}  // namespace

bool Assert::isEnabled() noexcept {
  return state().enabled.load(std::memory_order_relaxed);
}

void Assert::setEnabled(bool enabled) noexcept {
  state().enabled.store(enabled, std::memory_order_relaxed);
}

void Assert::addAssert(AssertInfo const& info) noexcept {
  State& s = state();
  // First to this thread's captures, without the mutex: they are this thread's alone, and a
  // handler that throws must not cost a caller its reason.
  for (ThreadCapture* capture = innermostCapture; capture != nullptr; capture = capture->outer) {
    try {
      capture->captured.push_back({info.kind, std::string(info.message), std::string(info.function),
                                   std::string(info.sourceFile), info.line});
    } catch (...) {
      // Lack of memory: this capture misses the report; the others may still get it.
    }
  }
  try {
    AssertRecord record{info.kind, std::string(info.message), std::string(info.function),
                        std::string(info.sourceFile), info.line};
    std::lock_guard lock(s.mutex);
    if (s.kept.size() == kMaxKeptReports) {
      s.kept.pop_front();
    }
    s.kept.push_back(std::move(record));
    if (s.handler) {
      s.handler(info);
    }
  } catch (...) {
    // A report must never change the reporting code's path.
  }
}

std::vector<AssertRecord> Assert::reports() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return {s.kept.begin(), s.kept.end()};
}

void Assert::clearReports() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.kept.clear();
}

ThreadCapture::ThreadCapture() noexcept : outer(innermostCapture) {
  innermostCapture = this;
}

ThreadCapture::~ThreadCapture() {
  // Destroyed out of order (two captures held by one owner, say): unlink it wherever it stands.
  for (ThreadCapture** link = &innermostCapture; *link != nullptr; link = &(*link)->outer) {
    if (*link == this) {
      *link = outer;
      return;
    }
  }
}

void Assert::setHandler(Handler handler) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.handler = std::move(handler);
}

}  // namespace orv::assert
