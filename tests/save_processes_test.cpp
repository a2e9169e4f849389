// saveFile between real processes on one directory: two that loaded the same class file (or found
// none) and both save (the second merges the first's change in), one that waits for another's save
// lock (Busy after the bounded wait, or saved once the lock is free), and saves killed at random
// moments (the file is always one of the saved versions; check lists every temporary file left).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "SaveFile.h"
#include "ScopedWriteAccess.h"
#include "TypedAdmin.h"
#include "support/AdminProbe.h"
#include "support/ChildProcess.h"
#include "support/Printers.h"
#include "support/ReportCapture.h"
#include "support/Samples.h"
#include "support/TempDir.h"
#include "support/ToolCheck.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using type::SaveStatus;

constexpr int statusCode(SaveStatus status) {
  return static_cast<int>(status);
}

// Version v of a class file: one pipe type that names v, with v % 7 + 1 usages.
void fillVersion(type::FileWithReferenceCounter& file, int v) {
  auto pipe = pipeType(guidOf(1), v);
  pipe->name = "version " + std::to_string(v);
  use(file, pipe, v % 7 + 1);
}

// Saves version v of the class file at `path`; `expected` and `options` go to saveFile as they are.
type::SaveResult saveVersion(fs::path const& path, int v,
                             std::optional<type::FileIdentity> expected = std::nullopt,
                             type::SaveOptions const& options = {}) {
  type::FileWithReferenceCounter file;
  fillVersion(file, v);
  return type::saveFile(file, path, expected, options);
}

// The version a class file holds, or -1 when it is no whole version.
int versionOnDisk(fs::path const& path) {
  std::ifstream in(path, std::ios::binary);
  type::FileWithReferenceCounter file;
  if (!in || !file.read(in)) {
    return -1;
  }
  auto const typeObjects = file.data->typeObjects();
  if (typeObjects.size() != 1) {
    return -1;
  }
  auto const* pipe = dynamic_cast<FcPipeSegmentType const*>(typeObjects[0].get());
  int const v = pipe ? static_cast<int>(pipe->nominalDiameter) : -1;
  bool const whole = v >= 0 && pipe->name == "version " + std::to_string(v) &&
                     file.referenceCount(pipe->guid) == static_cast<std::uint64_t>(v % 7 + 1);
  return whole ? v : -1;
}

// Two instances load one class file, or find none (a class nobody has used yet), and each adds a
// pipe type of its own and a usage of one that both add: the second save finds the first's
// version on disk and merges with it, against what it loaded (the empty class file where it found
// none), so that both keep their changes.
TEST(SaveProcesses, TwoInstancesBothKeepTheirChanges) {
  ReportCapture capture;
  struct Case {
    char const* what;
    std::vector<std::shared_ptr<FcTypeObject>> atStart;  // each with one usage; none: no file
  };
  Case const cases[] = {
      {"both loaded the file", {pipeType(guidOf(1), 15), pipeType(guidOf(2), 20)}},
      {"both found no file", {}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir{"orv-save-processes"};
    auto const path = dir / "FcPipeSegmentType.type";
    if (!c.atStart.empty()) {
      ASSERT_NO_FATAL_FAILURE(writeClassFile(path, c.atStart));
    }
    Signal loadedA, loadedB, goA, goB;
    // Loads the directory, adds its own pipe type and one usage of guidOf(1), saves when told.
    auto client = [&](std::uint32_t own, Signal& loaded, Signal& go) {
      return [&, own] {
        type::TypedAdmin admin(dir.path());
        std::mutex writers;
        type::ScopedWriteAccess access(admin.fileEntry<FcPipeSegmentType>(), writers);
        access.addTypeObject(pipeType(guidOf(own), own), false);
        access.addTypeObject(pipeType(guidOf(1), 15), false);
        loaded.raise();
        if (!go.await()) {
          return 98;
        }
        return statusCode(type::saveFile(access.entry()).status);
      };
    };
    ChildProcess first(client(200, loadedA, goA));
    ChildProcess second(client(300, loadedB, goB));
    ASSERT_TRUE(first.started() && second.started());
    ASSERT_TRUE(loadedA.await());
    ASSERT_TRUE(loadedB.await());
    goA.raise();
    EXPECT_EQ(first.exitStatus(), statusCode(SaveStatus::Saved));
    goB.raise();
    EXPECT_EQ(second.exitStatus(), statusCode(SaveStatus::Saved));

    QueryAdmin reader(dir.path());
    auto const& file = *reader.fileEntryBase(typeid(FcPipeSegmentType)).file;
    EXPECT_EQ(file.referenceCount(guidOf(1)), (c.atStart.empty() ? 0u : 1u) + 2u);
    EXPECT_EQ(file.referenceCount(guidOf(200)), 1u);
    EXPECT_EQ(file.referenceCount(guidOf(300)), 1u);
    EXPECT_EQ(file.data->typeObjects().size(), c.atStart.empty() ? 3u : 4u);
    EXPECT_EQ(toolCheck(path), 0);
  }
}

TEST(SaveProcesses, SaveWaitsForAnotherProcesssLockWithinItsBound) {
  ReportCapture capture;
  TempDir dir{"orv-save-processes"};
  auto const path = dir / "X.type";
  auto created = saveVersion(path, 0);
  ASSERT_TRUE(created) << created.message;
  Signal holding, release;
  // Holds the directory's lock in the middle of its save until released.
  ChildProcess holder([&] {
    type::SaveOptions options;
    options.sink = [&, first = true](int fd, char const* data, std::size_t size) mutable {
      if (first) {
        first = false;
        holding.raise();
        release.await();
      }
      return static_cast<long>(::write(fd, data, size));
    };
    return statusCode(saveVersion(path, 1, created.identity, options).status);
  });
  ASSERT_TRUE(holding.await());

  type::SaveOptions brief;
  brief.lockTimeout = std::chrono::milliseconds(100);
  auto busy = saveVersion(path, 2, created.identity, brief);
  EXPECT_EQ(busy.status, SaveStatus::Busy);
  EXPECT_THAT(busy.message, ::testing::HasSubstr(path.string()));
  EXPECT_EQ(versionOnDisk(path), 0);

  // A process that waits long enough gets the lock once the holder has renamed its file.
  ChildProcess waiter([&] {
    type::SaveOptions patient;
    patient.replace = true;
    patient.lockTimeout = std::chrono::seconds(20);
    return statusCode(saveVersion(path, 3, std::nullopt, patient).status);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  release.raise();
  EXPECT_EQ(holder.exitStatus(), statusCode(SaveStatus::Saved));
  EXPECT_EQ(waiter.exitStatus(), statusCode(SaveStatus::Saved));
  EXPECT_EQ(versionOnDisk(path), 3);
}

// A process forks while its save holds the directory's lock (another thread of an application
// may fork at any moment), the child lives on and the parent ends: the lock ends with the save,
// not with the child. It was once held until the child ended, and every save of the directory
// was Busy meanwhile.
TEST(SaveProcesses, ChildForkedDuringASaveDoesNotHoldTheLock) {
  ReportCapture capture;
  TempDir dir{"orv-save-fork"};
  auto const path = dir / "X.type";
  int pids[2];
  ASSERT_EQ(::pipe(pids), 0);
  ChildProcess parent([&] {
    type::SaveOptions options;
    options.sink = [&, first = true](int fd, char const* data, std::size_t size) mutable {
      if (first) {
        first = false;
        pid_t const child = ::fork();
        if (child == 0) {
          ::sleep(30);  // outlives the test unless killed; it never returns into the save
          ::_exit(0);
        }
        [[maybe_unused]] auto sent = ::write(pids[1], &child, sizeof child);
      }
      return static_cast<long>(::write(fd, data, size));
    };
    return statusCode(saveVersion(path, 1, std::nullopt, options).status);
  });
  pid_t child = -1;
  ASSERT_EQ(::read(pids[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  ::close(pids[0]);
  ::close(pids[1]);
  EXPECT_EQ(parent.exitStatus(), statusCode(SaveStatus::Saved));

  type::SaveOptions once;
  once.replace = true;
  once.lockTimeout = std::chrono::milliseconds(0);
  auto saved = saveVersion(path, 2, std::nullopt, once);
  ::kill(child, SIGKILL);  // not ours to reap: its parent has ended
  EXPECT_TRUE(saved) << saved.message;
  EXPECT_EQ(versionOnDisk(path), 2);
}

// Under a file-size limit (ulimit -f) that the file exceeds, the write would raise SIGXFSZ and
// kill a process that does not ignore it, leaving the temporary file behind: the save refuses it
// before writing, with the reason, and leaves nothing. It once died, saying nothing.
TEST(SaveProcesses, FileSizeLimitFailsTheSaveWithoutKillingTheProcess) {
  ReportCapture capture;
  TempDir dir{"orv-save-fsize"};
  auto const path = dir / "X.type";
  ChildProcess limited([&] {
    struct rlimit const limit{1024, 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      return 97;
    }
    type::FileWithReferenceCounter file;
    for (std::uint32_t i = 1; i <= 50; ++i) {
      use(file, pipeType(guidOf(i), i));
    }
    auto saved = type::saveFile(file, path);
    bool const said = saved.message.find("File too large") != std::string::npos &&
                      saved.message.find("ulimit -f") != std::string::npos;
    return saved.status == SaveStatus::Io && said ? 0 : 1;
  });
  EXPECT_EQ(limited.exitStatus(), 0);
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{}));
}

// What `orv-typeobjects check --json DIR` prints and its exit status, where the tool is built.
std::optional<std::pair<std::string, int>> checkDirectory(fs::path const& directory) {
#ifdef ORV_TOOL_FILE
  auto run = runProgram({ORV_TOOL_FILE, "check", "--json", directory.string()});
  if (!run.started) {
    return std::nullopt;
  }
  return std::pair{std::move(run.output), run.exitStatus.value_or(-1)};
#else
  (void)directory;
  return std::nullopt;
#endif
}

// A process saving version after version is killed at a random moment, again and again: the file
// always reads back as one whole version, the next save still gets the lock, and everything left
// beside it is a temporary file that check lists.
TEST(SaveProcesses, KilledSavesLeaveAWholeVersionAndListedLeftovers) {
  ReportCapture capture;
  TempDir dir{"orv-save-killed"};
  auto const path = dir / "X.type";
  auto created = saveVersion(path, 0);
  ASSERT_TRUE(created) << created.message;

  std::mt19937 random(13);
  std::uniform_int_distribution<int> delayMicroseconds(0, 20000);
  constexpr int kKills = 40;
  int version = 1;
  for (int kill = 0; kill < kKills; ++kill) {
    int const from = version;
    Signal started;
    ChildProcess saver([&] {
      type::SaveOptions options;
      options.replace = true;
      started.raise();
      for (int v = from;; ++v) {
        if (!saveVersion(path, v, std::nullopt, options)) {
          return 1;
        }
      }
    });
    ASSERT_TRUE(started.await());
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
    saver.kill();
    int const onDisk = versionOnDisk(path);
    ASSERT_GE(onDisk, 0) << "after kill " << kill << ", the file is no whole version";
    version = std::max(version, onDisk + 1);
  }

  std::set<std::string> leftovers;
  for (auto const& name : namesIn(dir.path())) {
    if (name != "X.type" && name != type::kSaveLockFileName) {
      EXPECT_TRUE(type::isSaveTemporary(name)) << name;
      leftovers.insert(name);
    }
  }
  std::cout << "killed saves left " << leftovers.size() << " temporary files in " << kKills
            << " kills\n";
  if (auto checked = checkDirectory(dir.path())) {
    auto const& [output, status] = *checked;
    EXPECT_EQ(status, leftovers.empty() ? 0 : 1) << output;
    for (auto const& name : leftovers) {
      EXPECT_THAT(output, ::testing::HasSubstr(name));
    }
    std::size_t listed = 0;
    for (auto at = output.find("leftover-temporary"); at != std::string::npos;
         at = output.find("leftover-temporary", at + 1)) {
      ++listed;
    }
    EXPECT_EQ(listed, leftovers.size()) << output;
  }

  type::SaveOptions options;
  options.replace = true;
  options.lockTimeout = std::chrono::milliseconds(0);  // no killed save may still hold it
  auto saved = saveVersion(path, version, std::nullopt, options);
  ASSERT_TRUE(saved) << saved.message;
  EXPECT_EQ(versionOnDisk(path), version);
}

}  // namespace
}  // namespace orv::test
