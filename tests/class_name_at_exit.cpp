// A query at every point of a thread's and the process's end: from a thread_local destructor of
// a thread that ends, and of the main thread, from an atexit handler and from a static object's
// destructor. Each runs after the thread's other thread_local objects, and the handlers after
// every thread_local of the main thread, are gone: whatever the class-name cache keeps must
// still be sound then (the address sanitizer build checks that it is), and the answer right.
//
// A program of its own, not a gtest case: the order of those ends is only certain in a process
// that queries for the first time after its guards were made. The last handler to run prints
// how many of the queries found the class file's type object; ctest looks for all of them.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <typeinfo>

#include "support/AdminProbe.h"
#include "support/Samples.h"
#include "support/TempDir.h"

namespace exit_queries {
struct Alpha {};
}  // namespace exit_queries

namespace {

constexpr int kQueries = 6;  // two while the threads run, four at their ends
std::atomic<int> found{0};

// Made in main, and removed by the handler that runs last, after every query.
orv::test::TempDir* scratch = nullptr;

std::filesystem::path const& directory() {
  return scratch->path();
}

// Writes with write(2): stdio may be closing by the time the last handler runs.
void say(std::string const& line) {
  std::string const text = line + "\n";
  (void)!::write(STDOUT_FILENO, text.data(), text.size());
}

void query(char const* where) {
  orv::test::QueryAdmin admin(directory());
  bool const answer = admin.hasTypeObjectMatchingPredicateBase(typeid(exit_queries::Alpha),
                                                               orv::test::named("alpha"));
  found += answer ? 1 : 0;
  say(std::string(where) + (answer ? ": found" : ": NOT FOUND"));
}

struct QueryWhenDestroyed {
  char const* where;
  ~QueryWhenDestroyed() { query(where); }
};

}  // namespace

int main() {
  scratch = new orv::test::TempDir("orv-class-name-at-exit");
  orv::test::writeClassFile(directory() / "Alpha.type",
                            {orv::test::plainTypeObject(orv::test::guidOf(1), "alpha")});

  // Registered first, so it runs last.
  std::atexit([] {
    delete scratch;
    say("queries that found the type object: " + std::to_string(found.load()) + " of " +
        std::to_string(kQueries));
  });
  static QueryWhenDestroyed const atStaticDestruction{"static destructor"};
  std::atexit([] { query("atexit handler"); });
  // Made before this thread's first query, so destroyed after whatever that query made.
  thread_local QueryWhenDestroyed const atMainThreadEnd{"main thread's thread_local destructor"};
  (void)atMainThreadEnd.where;

  std::thread([] {
    thread_local QueryWhenDestroyed const atThreadEnd{"thread's thread_local destructor"};
    (void)atThreadEnd.where;
    query("thread");
  }).join();
  query("main");
  return 0;
}
