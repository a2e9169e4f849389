// Eight application instances, each a process of its own, on one class file, as designers share
// one type-object directory: each loads the file (through a new Admin, or by refreshing its
// entry), adds and releases usages of random type objects, adds type objects of its own now and
// then, and saves, trying again only when the save lock was busy. No save is refused, every
// usage of a completed save is in the file, the file reads whole at every moment, and the tool
// finds it clean; the same when savers are killed at random moments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SaveFile.h"
#include "ScopedWriteAccess.h"
#include "TypedAdmin.h"
#include "support/ChildProcess.h"
#include "support/ReportCapture.h"
#include "support/Samples.h"
#include "support/TempDir.h"
#include "support/ToolCheck.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using Counts = std::map<std::uint32_t, std::int64_t>;  // by the n of guidOf(n)

constexpr int kInstances = 8;
constexpr std::uint32_t kShared = 20;       // guidOf(1..20): the type objects every instance uses
constexpr std::uint64_t kInitial = 5;       // their usages at the start
constexpr std::uint32_t kOwnFirst = 10000;  // instance p's own: kOwnFirst + 1000 p + round

// What an instance changes in one round: the usages it adds (+) and releases (-) per type object.
std::string lineOf(char kind, Counts const& delta) {
  std::ostringstream line;
  line << kind;
  for (auto const& [n, d] : delta) {
    line << ' ' << n << ' ' << d;
  }
  line << '\n';
  return line.str();
}

// One line per write, so that a process killed at any moment leaves whole lines: "P ..." before
// each save with the round's changes, "C" once it is saved.
void logLine(int fd, std::string const& line) {
  [[maybe_unused]] auto const written = ::write(fd, line.data(), line.size());
}

// Instance p's life: `rounds` rounds of load or refresh, changes, save. The exit status says
// what went wrong: 0 nothing; 90 a refresh failed; 100 + the status of a save that failed for
// anything but Busy.
int instanceLife(fs::path const& directory, int p, int rounds, fs::path const& log) {
  int const fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  std::mt19937 random(7919u * static_cast<unsigned>(p) + 13u);
  Counts mine;  // what this instance's completed saves added, per type object
  std::vector<std::uint32_t> own;
  std::unique_ptr<type::TypedAdmin> admin;
  std::mutex writers;
  for (int round = 0; round < rounds; ++round) {
    bool const load = !admin || random() % 2 == 0;
    if (load) {
      admin = std::make_unique<type::TypedAdmin>(directory);
    }
    type::ScopedWriteAccess access(admin->fileEntry<FcPipeSegmentType>(), writers);
    if (!load && !type::refreshFile(access.entry())) {
      return 90;
    }
    auto& file = *access.entry().file;
    Counts delta;
    for (int op = 0, ops = 1 + static_cast<int>(random() % 4); op < ops; ++op) {
      if (random() % 8 == 0) {
        std::uint32_t const n = kOwnFirst + 1000 * static_cast<std::uint32_t>(p) + round;
        access.addTypeObject(pipeType(guidOf(n), n), false);
        own.push_back(n);
        ++delta[n];
        continue;
      }
      std::uint32_t const n = !own.empty() && random() % 3 == 0
                                  ? own[random() % own.size()]
                                  : 1 + static_cast<std::uint32_t>(random() % kShared);
      // Only usages this instance added itself are released, so that no count falls below what
      // the others hold, and no merge is below zero.
      if (random() % 2 == 0 && mine[n] + delta[n] > 0) {
        access.removeTypeObject(guidOf(n));
        --delta[n];
      } else if (file.referenceCount(guidOf(n)) > 0) {
        access.addTypeObjectUsage(guidOf(n));
        ++delta[n];
      }
    }
    logLine(fd, lineOf('P', delta));
    type::SaveResult saved = type::saveFile(access.entry());
    while (saved.status == type::SaveStatus::Busy) {
      saved = type::saveFile(access.entry());
    }
    if (!saved) {
      return 100 + static_cast<int>(saved.status);
    }
    logLine(fd, "C\n");
    for (auto const& [n, d] : delta) {
      mine[n] += d;
    }
  }
  ::close(fd);
  return 0;
}

// An instance's log: the changes of its completed saves, summed, and those of a save it began
// and may or may not have completed before it was killed.
struct Log {
  Counts completed;
  std::optional<Counts> uncertain;
};

Log readLog(fs::path const& path) {
  Log log;
  std::ifstream in(path);
  std::string line;
  std::optional<Counts> pending;
  while (std::getline(in, line)) {
    if (line == "C") {
      for (auto const& [n, d] : pending.value_or(Counts{})) {
        log.completed[n] += d;
      }
      pending.reset();
      continue;
    }
    std::istringstream fields(line.substr(1));
    Counts delta;
    std::uint32_t n = 0;
    std::int64_t d = 0;
    while (fields >> n >> d) {
      delta[n] += d;
    }
    pending = delta;
  }
  log.uncertain = pending;
  return log;
}

// The usage counts on disk, by n, without zeros.
Counts countsOnDisk(fs::path const& path) {
  std::ifstream in(path, std::ios::binary);
  type::FileWithReferenceCounter file;
  EXPECT_TRUE(file.read(in));
  Counts counts;
  for (std::uint32_t n = 1; n <= kShared; ++n) {
    counts[n] = static_cast<std::int64_t>(file.referenceCount(guidOf(n)));
  }
  for (int p = 0; p < kInstances; ++p) {
    for (std::uint32_t round = 0; round < 1000; ++round) {
      std::uint32_t const n = kOwnFirst + 1000 * static_cast<std::uint32_t>(p) + round;
      if (auto const count = file.referenceCount(guidOf(n))) {
        counts[n] = static_cast<std::int64_t>(count);
      }
    }
  }
  EXPECT_EQ(file.referenceCounts.size(), counts.size()) << "a count of a type object nobody added";
  return counts;
}

Counts plus(Counts sum, Counts const& delta) {
  for (auto const& [n, d] : delta) {
    sum[n] += d;
  }
  std::erase_if(sum, [](auto const& entry) { return entry.second == 0; });
  return sum;
}

class SaveInstances : public ::testing::Test {
 protected:
  void SetUp() override {
    type::FileWithReferenceCounter file;
    for (std::uint32_t n = 1; n <= kShared; ++n) {
      use(file, pipeType(guidOf(n), n), static_cast<int>(kInitial));
    }
    auto saved = type::saveFile(file, path);
    ASSERT_TRUE(saved) << saved.message;
  }

  // Runs the instances; kills `kills` of them, chosen at random, at random moments (`killed` says
  // which); reads the file all the while.
  void run(int rounds, int kills) {
    std::vector<std::unique_ptr<ChildProcess>> instances;
    for (int p = 0; p < kInstances; ++p) {
      instances.push_back(std::make_unique<ChildProcess>(
          [&, p] { return instanceLife(dir.path(), p, rounds, logOf(p)); }));
      ASSERT_TRUE(instances.back()->started());
    }
    // Started after the forks: a child never inherits a lock that this thread holds.
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> broken{0};
    std::thread reader([&] {
      while (!done.load()) {
        std::ifstream in(path, std::ios::binary);
        type::FileWithReferenceCounter file;
        broken += in && file.read(in) && !file.referenceCounts.empty() ? 0 : 1;
        ++reads;
      }
    });
    std::mt19937 random(4242);
    std::vector<int> order(kInstances);
    for (int p = 0; p < kInstances; ++p) {
      order[p] = p;
    }
    std::shuffle(order.begin(), order.end(), random);
    killed.assign(kInstances, false);
    for (int k = 0; k < kills; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 150));
      instances[order[k]]->kill();
      killed[order[k]] = true;
    }
    for (int p = 0; p < kInstances; ++p) {
      if (!killed[p]) {
        EXPECT_EQ(instances[p]->exitStatus(std::chrono::seconds(240)), 0) << "instance " << p;
      }
    }
    done.store(true);
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(broken.load(), 0) << "of " << reads.load() << " reads";
  }

  fs::path logOf(int p) const { return dir / ("log-" + std::to_string(p)); }

  ReportCapture capture;
  TempDir dir{"orv-save-instances"};
  fs::path path = dir / "FcPipeSegmentType.type";
  std::vector<bool> killed;
};

Counts initialCounts() {
  Counts counts;
  for (std::uint32_t n = 1; n <= kShared; ++n) {
    counts[n] = static_cast<std::int64_t>(kInitial);
  }
  return counts;
}

TEST_F(SaveInstances, EveryUsageOfEverySaveIsKept) {
  ASSERT_NO_FATAL_FAILURE(run(40, 0));
  Counts expected = initialCounts();
  for (int p = 0; p < kInstances; ++p) {
    Log const log = readLog(logOf(p));
    EXPECT_FALSE(log.uncertain.has_value()) << "instance " << p << " did not complete a save";
    expected = plus(expected, log.completed);
  }
  EXPECT_EQ(countsOnDisk(path), expected);
  EXPECT_EQ(toolCheck(path), 0);
}

TEST_F(SaveInstances, KilledSaversLoseNoCompletedSave) {
  constexpr int kKills = 3;
  ASSERT_NO_FATAL_FAILURE(run(80, kKills));
  Counts completed = initialCounts();
  std::vector<Counts> uncertain;
  for (int p = 0; p < kInstances; ++p) {
    Log const log = readLog(logOf(p));
    completed = plus(completed, log.completed);
    if (log.uncertain) {
      EXPECT_TRUE(killed[p]) << "instance " << p << " ended without completing a save";
      uncertain.push_back(*log.uncertain);
    }
  }
  // A save that a killed instance began is in the file whole, or not at all.
  Counts const onDisk = countsOnDisk(path);
  bool explained = false;
  for (std::size_t taken = 0; taken < (std::size_t{1} << uncertain.size()); ++taken) {
    Counts expected = completed;
    for (std::size_t i = 0; i < uncertain.size(); ++i) {
      if (taken & (std::size_t{1} << i)) {
        expected = plus(expected, uncertain[i]);
      }
    }
    explained = explained || expected == onDisk;
  }
  EXPECT_TRUE(explained) << "the counts on disk are not the completed saves' (plus those begun)";
  EXPECT_EQ(toolCheck(path), 0);
}

}  // namespace
}  // namespace orv::test
