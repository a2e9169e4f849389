// Load under concurrency: in each round a fresh Admin, 32 reader threads released by one barrier
// making the first queries for many classes at once, and a writer changing the same class files
// through ScopedWriteAccess and saving some of them. Every answer must be a whole, valid type
// object of the class asked; no report may be made; ThreadSanitizer (tsan preset) must see no race.
// Bounded in rounds and, as a guard for slow machines, in time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <barrier>
#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "SaveFile.h"
#include "ScopedWriteAccess.h"
#include "support/AdminProbe.h"
#include "support/ReportCapture.h"
#include "support/Samples.h"
#include "support/TempDir.h"

namespace orv::test {
namespace {

constexpr int kReaders = 32;
constexpr int kClasses = 16;
constexpr int kRounds = 300;
constexpr int kKeptTypeObjects = 4;
constexpr auto kTimeGuard = std::chrono::seconds(60);

// One entity class per index; only its name matters (it names the class file).
template <int I>
struct StressClass {};

template <std::size_t... I>
std::array<std::type_info const*, kClasses> classesOf(std::index_sequence<I...>) {
  return {&typeid(StressClass<static_cast<int>(I)>)...};
}
std::array<std::type_info const*, kClasses> const kClassTypes =
    classesOf(std::make_index_sequence<kClasses>{});

// The GUID of type object `serial` of class `classIndex`, and the name that goes with it: a reader
// that sees a name not matching its GUID has seen a torn or foreign object.
Guid guidFor(int classIndex, int serial) {
  return guidOf(static_cast<std::uint32_t>(classIndex * 100000 + serial));
}
std::string nameFor(Guid const& guid) {
  return "type " + guid.toString();
}

std::shared_ptr<FcTypeObject> typeObjectFor(int classIndex, int serial) {
  auto typeObject = pipeType(guidFor(classIndex, serial), serial);
  typeObject->name = nameFor(typeObject->guid);
  return typeObject;
}

// Which class a type object's GUID says it belongs to, or -1 for a GUID no class uses.
int classOf(FcTypeObject const& typeObject) {
  int k = static_cast<int>(typeObject.guid.Data1 / 100000);
  int serial = static_cast<int>(typeObject.guid.Data1 % 100000);
  bool known =
      k < kClasses && serial < kKeptTypeObjects + kRounds && typeObject.guid == guidFor(k, serial);
  return known ? k : -1;
}

TEST(StressConcurrency, FirstQueriesOfAFreshAdminWhileAWriterChangesTheFiles) {
  ReportCapture capture;
  TempDir dir{"orv-stress"};
  auto fileOf = [&](int k) { return dir / ("StressClass<" + std::to_string(k) + ">.type"); };
  for (int k = 0; k < kClasses; ++k) {
    std::vector<std::shared_ptr<FcTypeObject>> kept;
    for (int serial = 0; serial < kKeptTypeObjects; ++serial) {
      kept.push_back(typeObjectFor(k, serial));
    }
    ASSERT_NO_FATAL_FAILURE(writeClassFile(fileOf(k), kept));
  }

  std::unique_ptr<QueryAdmin> admin;
  std::array<std::mutex, kClasses> writeLocks;
  std::atomic<int> invalidAnswers{0};
  std::atomic<long> answers{0};
  int roundsRun = 0;
  bool stop = false;
  auto const started = std::chrono::steady_clock::now();
  // Runs alone between rounds: every thread has arrived, so nobody uses the old Admin.
  auto nextRound = [&]() noexcept {
    stop = roundsRun == kRounds || std::chrono::steady_clock::now() - started > kTimeGuard;
    admin = stop ? nullptr : std::make_unique<QueryAdmin>(dir.path());
    roundsRun += stop ? 0 : 1;
  };
  std::barrier sync(kReaders + 1, nextRound);

  auto reader = [&](int index) {
    for (;;) {
      sync.arrive_and_wait();
      if (stop) {
        return;
      }
      for (int i = 0; i < kClasses; ++i) {
        int k = (index + i) % kClasses;
        auto answer = admin->getTypeObjectMatchingPredicateBase(
            *kClassTypes[k], [](FcTypeObject const&) { return true; });
        bool valid = answer && classOf(*answer) == k && answer->name == nameFor(answer->guid);
        bool found = admin->hasTypeObjectMatchingPredicateBase(
            *kClassTypes[k], [&](FcTypeObject const& t) { return t.name == nameFor(t.guid); });
        invalidAnswers += valid && found ? 0 : 1;
        ++answers;
      }
    }
  };
  auto writer = [&] {
    for (int round = 0;; ++round) {
      sync.arrive_and_wait();
      if (stop) {
        return;
      }
      for (int k = 0; k < kClasses; ++k) {
        type::ScopedWriteAccess access(admin->fileEntryBase(*kClassTypes[k]), writeLocks[k]);
        Guid previous = guidFor(k, kKeptTypeObjects + round - 1);
        access.addTypeObject(typeObjectFor(k, kKeptTypeObjects + round), false);
        if (round > 0 && access.entry().file->referenceCount(previous) > 0) {
          access.removeTypeObject(previous);
        }
        if ((round + k) % 8 == 0) {
          auto saved = type::saveFile(access.entry());
          invalidAnswers += saved ? 0 : 1;
        }
      }
    }
  };

  std::vector<std::thread> threads;
  for (int i = 0; i < kReaders; ++i) {
    threads.emplace_back(reader, i);
  }
  threads.emplace_back(writer);
  for (auto& thread : threads) {
    thread.join();
  }

  EXPECT_GT(roundsRun, 0);
  EXPECT_EQ(answers.load(), static_cast<long>(roundsRun) * kReaders * kClasses);
  EXPECT_EQ(invalidAnswers.load(), 0);
  EXPECT_THAT(capture.reports(), ::testing::IsEmpty());
  if (roundsRun < kRounds) {
    std::cout << "time guard: " << roundsRun << " of " << kRounds << " rounds\n";
  }
}

}  // namespace
}  // namespace orv::test
