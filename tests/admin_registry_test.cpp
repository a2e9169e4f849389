// The class-file registry behind Admin's queries: which file a type names, when it is read, and
// what an entry holds afterwards.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "support/AdminProbe.h"
#include "support/AllocationProbe.h"
#include "support/ReportCapture.h"
#include "support/ReportLines.h"
#include "support/Samples.h"
#include "support/TempDir.h"

namespace a {
// These types are used only through typeid, and no object of them is created. This X and the one
// in b differ only in their namespace, so both lead to X.type.
struct X : orv::fc::core::kernel::FcTypeObject {};
}  // namespace a
namespace b {
struct X : orv::fc::core::kernel::FcTypeObject {};
}  // namespace b
namespace outer::inner {
struct Deep : orv::fc::core::kernel::FcTypeObject {};
}  // namespace outer::inner
namespace casing {
// The two names differ only in the case of one letter, which gives the file names Valve.type and
// valve.type.
struct Valve : orv::fc::core::kernel::FcTypeObject {};
struct valve : orv::fc::core::kernel::FcTypeObject {};
}  // namespace casing
// Must stay in the global namespace, since inside any other its name would contain a "::".
struct Unscoped : orv::fc::core::kernel::FcTypeObject {};

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using type::FileEntry;

class AdminRegistry : public ::testing::Test {
 protected:
  TempDir dir{"orv-registry"};
  ReportCapture capture;
};

// An entry keeps what its first query loaded: neither removing nor replacing the file changes
// later answers, down to the identity of the object returned.
TEST_F(AdminRegistry, ClassFileIsReadOnlyAtTheFirstQuery) {
  ASSERT_NO_FATAL_FAILURE(writeClassFile(dir / "X.type", {plainTypeObject(guidOf(1), "one")}));
  QueryAdmin admin(dir.path());
  auto first = admin.getTypeObjectMatchingPredicateBase(typeid(a::X), named("one"));
  ASSERT_NE(first, nullptr);
  // A copy, not a reference into the entry, so the comparison at the end would notice a new stamp.
  auto loadedAt = admin.fileEntryBase(typeid(a::X)).lastWriteTime;
  EXPECT_TRUE(admin.fileEntryBase(typeid(a::X)).loaded);

  fs::remove(dir / "X.type");
  EXPECT_EQ(admin.getTypeObjectMatchingPredicateBase(typeid(a::X), named("one")), first);

  // The new file holds "two" instead of "one", so a second read would show twice: "one" would be
  // gone and "two" would be found.
  ASSERT_NO_FATAL_FAILURE(writeClassFile(dir / "X.type", {plainTypeObject(guidOf(2), "two")}));
  EXPECT_EQ(admin.getTypeObjectMatchingPredicateBase(typeid(a::X), named("one")), first);
  EXPECT_FALSE(admin.hasTypeObjectMatchingPredicateBase(typeid(a::X), named("two")));
  EXPECT_EQ(admin.fileEntryBase(typeid(a::X)).lastWriteTime, loadedAt);
  EXPECT_THAT(capture.reports(), ::testing::IsEmpty());
}

TEST_F(AdminRegistry, ClassNameIsTheTextAfterTheLastSeparator) {
  struct Case {
    std::type_info const& type;
    char const* file;
  };
  Case const cases[] = {
      {typeid(a::X), "X.type"},
      {typeid(outer::inner::Deep), "Deep.type"},
      {typeid(FcTypeObject), "FcTypeObject.type"},
      {typeid(Unscoped), "Unscoped.type"},  // no "::" at all: the whole name
  };
  // The directory holds no class files. An entry gets its path from the type's name even when
  // there is nothing to load, e.g. outer::inner::Deep gives Deep.type.
  QueryAdmin admin(dir.path());
  for (auto const& c : cases) {
    // Compared as strings because path equality goes by elements and would accept a doubled
    // separator.
    EXPECT_EQ(admin.fileEntryBase(c.type).path.string(), (dir / c.file).string()) << c.file;
  }
}

TEST_F(AdminRegistry, SameUnqualifiedNameInTwoNamespacesSharesOneEntry) {
  ASSERT_NO_FATAL_FAILURE(writeClassFile(dir / "X.type", {plainTypeObject(guidOf(1), "one")}));
  QueryAdmin admin(dir.path());
  FileEntry& fromA = admin.fileEntryBase(typeid(a::X));
  // Addresses are compared, so two entries with equal contents would not pass.
  EXPECT_EQ(&admin.fileEntryBase(typeid(b::X)), &fromA);
  EXPECT_EQ(fromA.path, dir / "X.type");
  EXPECT_EQ(admin.getTypeObjectMatchingPredicateBase(typeid(b::X), named("one")),
            admin.getTypeObjectMatchingPredicateBase(typeid(a::X), named("one")));
}

TEST_F(AdminRegistry, MissingFileGivesAnEmptyEntryThatAFileCreatedLaterDoesNotChange) {
  QueryAdmin admin(dir.path());
  EXPECT_FALSE(admin.hasTypeObjectMatchingPredicateBase(typeid(a::X), named("one")));
  // This reference is used again after the next query, so it also relies on the entry staying
  // where it is in the registry.
  FileEntry& entry = admin.fileEntryBase(typeid(a::X));
  ASSERT_NE(entry.file, nullptr);
  EXPECT_TRUE(entry.file->data->typeObjects().empty());
  // A default file_time_type marks an entry for which no file was read.
  EXPECT_EQ(entry.lastWriteTime, fs::file_time_type{});
  EXPECT_FALSE(entry.loaded);

  ASSERT_NO_FATAL_FAILURE(writeClassFile(dir / "X.type", {plainTypeObject(guidOf(1), "one")}));
  EXPECT_FALSE(admin.hasTypeObjectMatchingPredicateBase(typeid(a::X), named("one")));
  EXPECT_EQ(entry.lastWriteTime, fs::file_time_type{});
  EXPECT_THAT(capture.reports(), ::testing::IsEmpty());

  // The registry belongs to one Admin, so a new one looks at the directory again and finds the
  // file.
  QueryAdmin fresh(dir.path());
  EXPECT_TRUE(fresh.hasTypeObjectMatchingPredicateBase(typeid(a::X), named("one")));
}

// A file that opens but that read rejects still registers an entry, stamped with its time.
TEST_F(AdminRegistry, RejectedFileIsRegisteredWithReadsReportAndItsWriteTime) {
  struct Case {
    char const* name;
    std::string bytes;
    ReportLine const& reported;  // by read
    char const* messageStart;
  };
  Case const cases[] = {
      {"empty", "", kReadEmptyFile, "You have got an empty file without header"},
      {"not a type-object file", "plain text, no header", kReadFailed, "file header: "},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // The capture is shared by the cases. Without this the second case would count the first one's
    // report too and fail the size check.
    capture.clear();
    auto path = dir.writeFile("X.type", c.bytes);
    // Each case needs its own Admin: both write X.type, and an Admin that had already registered
    // the first content would not read the second.
    QueryAdmin admin(dir.path());
    EXPECT_FALSE(admin.hasTypeObjectMatchingPredicateBase(typeid(a::X), named("one")));
    FileEntry& entry = admin.fileEntryBase(typeid(a::X));
    ASSERT_NE(entry.file, nullptr);
    EXPECT_TRUE(entry.file->data->typeObjects().empty());
    EXPECT_EQ(entry.lastWriteTime, fs::last_write_time(path));
    // The file pointer is set and the time is stamped, yet loaded stays false, so only this flag
    // tells a rejected file from one that was read.
    EXPECT_FALSE(entry.loaded);
    auto reports = capture.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].function, c.reported.function);
    EXPECT_EQ(reports[0].line, c.reported.line);
    EXPECT_THAT(reports[0].message, ::testing::StartsWith(c.messageStart));
  }
}

// A Unix-domain socket file at `path` (the file stays after the socket is closed).
void makeSocket(fs::path const& path) {
  int const fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, because strcpy also writes the terminating null: with a sun_path of 108 bytes
  // the longest path that fits has 107.
  ASSERT_LT(path.native().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  int const bound = ::bind(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address);
  // Saved before close, which may overwrite errno and so hide why bind failed.
  int const error = errno;
  ::close(fd);
  ASSERT_EQ(bound, 0) << std::strerror(error);
}

// Returns void, as ASSERT macros require. A failure leaves only this helper, so the caller wraps
// the call in ASSERT_NO_FATAL_FAILURE.
void makeFifo(fs::path const& path) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
}

// A class file that is no regular file (after links) is as good as one that cannot be opened:
// an empty entry, no report, no time. Nothing may block on it: a FIFO without a writer blocks
// an ordinary open, and with it every query of the Admin. The query runs on its own thread with a
// guard, so a regression fails here instead of hanging the suite.
TEST_F(AdminRegistry, ClassFileThatIsNoRegularFileGivesAnEmptyEntryPromptly) {
  struct Case {
    char const* name;
    std::function<void(fs::path const&)> make;
  };
  Case const cases[] = {
      {"fifo", makeFifo},
      {"symbolic link to a fifo",
       [](fs::path const& path) {
         makeFifo(path.parent_path() / "target.fifo");
         // A relative link target is resolved from the directory of the link, so this finds the
         // FIFO made beside it.
         fs::create_symlink("target.fifo", path);
       }},
      {"directory", [](fs::path const& path) { fs::create_directory(path); }},
      {"socket", makeSocket},
      {"character device", [](fs::path const& path) { fs::create_symlink("/dev/zero", path); }},
  };
  int n = 0;
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // One directory per case ("0", "1" and so on), as every case creates an X.type and mkfifo,
    // bind and create_symlink fail on a name that exists.
    fs::path const caseDir = dir / std::to_string(n++);
    fs::create_directory(caseDir);
    fs::path const path = caseDir / "X.type";
    ASSERT_NO_FATAL_FAILURE(c.make(path));
    capture.clear();
    QueryAdmin admin(caseDir);
    // The async policy is needed: a deferred task would start only in get(), and wait_for would
    // never report ready, leaving the loop below without an end.
    auto query = std::async(std::launch::async, [&] {
      return admin.hasTypeObjectMatchingPredicateBase(typeid(a::X), named("one"));
    });
    if (query.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // Not fatal on purpose. Returning here would destroy the future, whose destructor waits for
      // the blocked thread, and the suite would hang after all.
      ADD_FAILURE() << "the query blocked";
      // A reader blocked in opening a FIFO goes on once a writer has opened it.
      while (query.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        // With O_NONBLOCK this open fails at once while no reader is waiting, so it is tried again
        // every 100 ms. When it succeeds the reader wakes, and the close then gives it end of
        // file.
        int const fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          ::close(fd);
        }
      }
    }
    // get() also ends the other thread's use of admin, so the entry can be inspected here without
    // a race.
    EXPECT_FALSE(query.get());
    FileEntry& entry = admin.fileEntryBase(typeid(a::X));
    ASSERT_NE(entry.file, nullptr);
    EXPECT_TRUE(entry.file->data->typeObjects().empty());
    EXPECT_EQ(entry.file->library, nullptr);
    EXPECT_EQ(entry.lastWriteTime, fs::file_time_type{});
    EXPECT_FALSE(entry.loaded);
    EXPECT_THAT(capture.reports(), ::testing::IsEmpty());
  }
}

// Restores the working directory on every exit.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(fs::path const& to) : previous(fs::current_path()) {
    fs::current_path(to);
  }
  ~WorkingDirectory() {
    // The overload with an error code does not throw on a file system error, which in a destructor
    // would end the program.
    std::error_code ignored;
    fs::current_path(previous, ignored);
  }
  // A copy would restore the directory a second time, at a moment nobody expects.
  WorkingDirectory(WorkingDirectory const&) = delete;
  WorkingDirectory& operator=(WorkingDirectory const&) = delete;

 private:
  fs::path previous;
};

// The separator is added only where it is needed: base and base + "/" both give base + "/X.type",
// and an empty directory gives the relative "X.type", not "/X.type".
TEST_F(AdminRegistry, DirectoryWithOrWithoutTrailingSeparatorOrEmpty) {
  ASSERT_NO_FATAL_FAILURE(writeClassFile(dir / "X.type", {plainTypeObject(guidOf(1), "one")}));
  std::string const base = dir.path().string();
  struct Case {
    char const* name;
    std::string directory;
    std::string expectedPath;
  };
  Case const cases[] = {
      {"plain", base, base + "/X.type"},
      {"trailing separator", base + "/", base + "/X.type"},
      {"empty: the working directory", "", "X.type"},
  };
  // Lets the empty directory case find the class file. As a local it is destroyed before the
  // fixture's dir, so the process has left that directory by then.
  WorkingDirectory inside(dir.path());
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    QueryAdmin admin(c.directory);
    EXPECT_TRUE(admin.hasTypeObjectMatchingPredicateBase(typeid(a::X), named("one")));
    EXPECT_EQ(admin.fileEntryBase(typeid(a::X)).path.string(), c.expectedPath);
  }
}

// Needs a file system that tells case apart; otherwise the second write would replace the first
// file and "upper" would not be found.
TEST_F(AdminRegistry, NamesDifferingOnlyInCaseAreDifferentEntries) {
  ASSERT_NO_FATAL_FAILURE(
      writeClassFile(dir / "Valve.type", {plainTypeObject(guidOf(1), "upper")}));
  ASSERT_NO_FATAL_FAILURE(
      writeClassFile(dir / "valve.type", {plainTypeObject(guidOf(2), "lower")}));
  QueryAdmin admin(dir.path());
  EXPECT_NE(&admin.fileEntryBase(typeid(casing::Valve)),
            &admin.fileEntryBase(typeid(casing::valve)));
  EXPECT_TRUE(admin.hasTypeObjectMatchingPredicateBase(typeid(casing::Valve), named("upper")));
  EXPECT_FALSE(admin.hasTypeObjectMatchingPredicateBase(typeid(casing::Valve), named("lower")));
  EXPECT_TRUE(admin.hasTypeObjectMatchingPredicateBase(typeid(casing::valve), named("lower")));
}

TEST_F(AdminRegistry, LoadThatThrowsRegistersNothingAndTheNextQueryLoadsAgain) {
  ASSERT_NO_FATAL_FAILURE(writeClassFile(dir / "X.type", {plainTypeObject(guidOf(1), "one")}));
  // Built before any probe exists, so its own allocations are not among those counted.
  auto const one = named("one");
  // Fail each allocation of a first query in turn; a query after the failure must load the file
  // afresh rather than find an entry that the failed load left behind.
  bool failedOne = true;
  // Ends with the first round in which no allocation failed. If a first query made three
  // allocations, rounds 1 to 3 would fail one each and round 4 would run through and stop the
  // loop.
  for (std::size_t n = 1; failedOne; ++n) {
    QueryAdmin admin(dir.path());
    bool threw = false;
    {
      // The scope holds only the query under test, so neither building the Admin nor the checks
      // below can hit the injected failure.
      AllocationProbe probe(n);
      try {
        admin.hasTypeObjectMatchingPredicateBase(typeid(a::X), one);
      } catch (std::bad_alloc const&) {
        threw = true;
      }
      failedOne = probe.failed();
    }
    // An injected failure has to reach the caller as bad_alloc; one swallowed on the way would
    // show as failedOne without threw.
    EXPECT_EQ(threw, failedOne) << "allocation " << n;
    // Asks the same Admin again, now without the probe. An empty entry left by the failed load
    // would answer false here.
    EXPECT_TRUE(admin.hasTypeObjectMatchingPredicateBase(typeid(a::X), one)) << "allocation " << n;
  }
}

}  // namespace
}  // namespace orv::test
