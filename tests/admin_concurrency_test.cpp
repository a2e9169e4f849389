// Admin under concurrent use (run under ThreadSanitizer by CI): first queries from many threads at
// once, then queries while a writer changes the same class files through ScopedWriteAccess; and
// TypedAdmin's queries, which share the file's list of candidates, beside two writers of the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ScopedWriteAccess.h"
#include "TypedAdmin.h"
#include "support/AdminProbe.h"
#include "support/ReportCapture.h"
#include "support/Samples.h"
#include "support/TempDir.h"

namespace conc {
// One entity class per N, so one class file "Kind<N>.type" per N.
template <int N>
struct Kind : orv::fc::core::kernel::FcTypeObject {};
}  // namespace conc

namespace orv::test {
namespace {

constexpr int kClasses = 12;
constexpr int kReaders = 16;
constexpr int kStableObjects = 3;  // per class, never removed
constexpr int kReadRounds = 50;    // at least; readers go on until the writer is done
constexpr int kWriteRounds = 40;

template <std::size_t... N>
constexpr std::array<std::type_info const*, sizeof...(N)> kindTypes(std::index_sequence<N...>) {
  return {&typeid(conc::Kind<static_cast<int>(N)>)...};
}
std::array<std::type_info const*, kClasses> const types =
    kindTypes(std::make_index_sequence<kClasses>{});

// Type objects of class c have GUIDs whose Data1 is c * 1000 + k.
std::uint32_t classOf(Guid const& guid) {
  return guid.Data1 / 1000;
}

TEST(AdminConcurrency, FirstQueriesAndQueriesDuringWritesStaySound) {
  TempDir dir{"orv-concurrency"};
  for (int c = 0; c < kClasses; ++c) {
    std::vector<std::shared_ptr<FcTypeObject>> stable;
    for (int k = 0; k < kStableObjects; ++k) {
      stable.push_back(plainTypeObject(guidOf(c * 1000 + k), "stable"));
    }
    ASSERT_NO_FATAL_FAILURE(
        writeClassFile(dir / ("Kind<" + std::to_string(c) + ">.type"), std::move(stable)));
  }
  ReportCapture capture;  // before any thread starts: it swaps the global handler
  QueryAdmin admin(dir.path());
  std::array<std::mutex, kClasses> writeMutexes;

  std::latch start(kReaders + 1);
  std::atomic<bool> writerDone{false};
  std::vector<std::array<type::FileEntry const*, kClasses>> seenEntries(kReaders);
  std::vector<int> failures(kReaders, 0);

  std::vector<std::thread> threads;
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&, r] {
      start.arrive_and_wait();
      // First queries, each thread starting at another class.
      for (int i = 0; i < kClasses; ++i) {
        int const c = (r + i) % kClasses;
        seenEntries[r][c] = &admin.fileEntryBase(*types[c]);
      }
      for (int round = 0; round < kReadRounds || !writerDone.load(); ++round) {
        int const c = round % kClasses;
        auto const stableGuid = guidOf(c * 1000 + round % kStableObjects);
        bool const hasStable = admin.hasTypeObjectMatchingPredicateBase(
            *types[c], [&](FcTypeObject const& t) { return t.guid == stableGuid; });
        auto const last = admin.getTypeObjectMatchingPredicateBase(
            *types[c], [&](FcTypeObject const& t) { return classOf(t.guid) == std::uint32_t(c); });
        bool const sound = hasStable && last != nullptr &&
                           classOf(last->guid) == std::uint32_t(c) && !last->name.empty();
        failures[r] += sound ? 0 : 1;
      }
    });
  }
  threads.emplace_back([&] {
    start.arrive_and_wait();
    for (int round = 0; round < kWriteRounds; ++round) {
      for (int c = 0; c < kClasses; ++c) {
        type::ScopedWriteAccess access(admin.fileEntryBase(*types[c]), writeMutexes[c]);
        auto transient = plainTypeObject(guidOf(c * 1000 + 100 + round), "transient");
        access.addTypeObject(transient, false);
        access.addTypeObjectUsage(transient->guid);
        access.removeTypeObject(transient->guid);
        if (round % 2 == 1) {
          access.removeTypeObject(transient->guid);  // odd rounds leave nothing behind
        }
      }
    }
    writerDone = true;
  });
  for (auto& t : threads) {
    t.join();
  }

  for (int r = 0; r < kReaders; ++r) {
    EXPECT_EQ(failures[r], 0) << "reader " << r;
    EXPECT_EQ(seenEntries[r], seenEntries[0]) << "reader " << r << " saw another entry";
  }
  for (int c = 0; c < kClasses; ++c) {
    auto const& file = *admin.fileEntryBase(*types[c]).file;
    EXPECT_EQ(file.data->typeObjects().size(), std::size_t(kStableObjects + kWriteRounds / 2));
    EXPECT_EQ(file.referenceCount(guidOf(c * 1000)), 1u);
  }
  EXPECT_THAT(capture.reports(), ::testing::IsEmpty());
}

// Eight threads query one class through TypedAdmin while one writer adds and removes usages
// (type objects enter and leave the file) and another replaces type objects under their GUIDs.
// Every answer must be a type object that was in the file at some moment of its query: a ledger
// records, for every object that can be in the file, the epoch at which it came in and the epoch
// after it went out, and a query that began after an object's epoch out may not see it.
TEST(TypedAdminConcurrency, QueriesBesideTwoWritersAnswerTypeObjectsOfTheFile) {
  using fc::core::kernel::FcPipeSegmentType;
  constexpr int kQueryThreads = 8;
  constexpr int kStable = 32;  // GUIDs always in the file (their objects replaced, never removed)
  constexpr int kRounds = 200;
  constexpr int kMinimumQueries = 40;  // per thread; queries go on until both writers are done

  TempDir dir{"orv-typed-concurrency"};
  std::vector<std::shared_ptr<FcTypeObject>> stable;
  for (int k = 0; k < kStable; ++k) {
    stable.push_back(pipeType(guidOf(k), k));
  }
  ASSERT_NO_FATAL_FAILURE(writeClassFile(dir / "FcPipeSegmentType.type", stable));
  ReportCapture capture;
  type::TypedAdmin admin(dir.path());
  type::FileEntry& entry = admin.fileEntry<FcPipeSegmentType>();
  std::mutex writeMutex;  // both writers of the one class file

  // The ledger, made before any thread starts and only read by the queries.
  struct Life {
    std::atomic<std::uint64_t> in{0};   // 0: in the file from the start
    std::atomic<std::uint64_t> out{0};  // 0: not gone out (yet)
  };
  std::vector<std::shared_ptr<FcTypeObject>> current;  // the replacing writer's own view
  std::vector<std::shared_ptr<FcTypeObject>> replacements, transients;
  for (auto const& loaded : entry.file->data->typeObjects()) {
    current.push_back(loaded);
  }
  ASSERT_EQ(current.size(), std::size_t(kStable));
  for (int r = 0; r < kRounds; ++r) {
    auto const& old = std::static_pointer_cast<FcPipeSegmentType>(current[r % kStable]);
    replacements.push_back(pipeType(old->guid, old->nominalDiameter));
    transients.push_back(pipeType(guidOf(1000 + r), 1000 + r));
  }
  std::vector<Life> lives(current.size() + replacements.size() + transients.size());
  std::unordered_map<FcTypeObject const*, Life*> lifeOf;
  std::size_t next = 0;
  for (auto const* list : {&current, &replacements, &transients}) {
    for (auto const& t : *list) {
      lifeOf.emplace(t.get(), &lives[next++]);
    }
  }
  for (auto const* list : {&replacements, &transients}) {
    for (auto const& t : *list) {
      lifeOf.at(t.get())->in = ~std::uint64_t{0};  // not in the file yet
    }
  }
  std::atomic<std::uint64_t> epoch{1};
  auto cameIn = [&](FcTypeObject const& t) { lifeOf.at(&t)->in = ++epoch; };    // before it is in
  auto wentOut = [&](FcTypeObject const& t) { lifeOf.at(&t)->out = ++epoch; };  // after it left

  std::latch start(kQueryThreads + 2);
  std::atomic<int> writersDone{0};
  std::atomic<int> answered{0};
  std::vector<std::string> faults(kQueryThreads);
  std::vector<std::thread> threads;
  for (int q = 0; q < kQueryThreads; ++q) {
    threads.emplace_back([&, q] {
      start.arrive_and_wait();
      auto& fault = faults[q];
      auto isListed = [&](FcPipeSegmentType const& pipe) {
        if (!lifeOf.contains(&pipe)) {
          fault = "a candidate that was never in the file";
        }
      };
      for (int round = 0; fault.empty() && (round < kMinimumQueries || writersDone < 2); ++round) {
        double const wanted = round % 2 == 0 ? (q + round) % kStable : 1000 + round % kRounds;
        std::uint64_t const began = epoch.load();
        auto const answer = admin.getTypeObjectMatchingPredicate<FcPipeSegmentType>(
            [&](FcPipeSegmentType const& pipe) {
              isListed(pipe);
              return pipe.nominalDiameter == wanted;
            });
        // Every candidate is checked; that no stable GUID is ever missing is the next test's.
        (void)admin.hasTypeObjectMatchingPredicate<FcPipeSegmentType>(
            [&](FcPipeSegmentType const& pipe) {
              isListed(pipe);
              return pipe.guid == guidOf(round % kStable);
            });
        std::uint64_t const ended = epoch.load();
        if (answer == nullptr) {
          continue;
        }
        ++answered;
        auto const life = lifeOf.find(answer.get());
        if (life == lifeOf.end()) {
          fault = "an answer that was never in the file";
        } else if (life->second->in > ended) {
          fault = "an answer that came into the file only after its query";
        } else if (auto out = life->second->out.load(); out != 0 && out <= began) {
          fault = "an answer that had left the file before its query began";
        } else if (answer->nominalDiameter != wanted) {
          fault = "an answer that does not satisfy the predicate";
        }
      }
    });
  }
  // Usages: each transient comes in with its first usage and goes out with its last; the stable
  // GUIDs gain and lose a usage without leaving.
  threads.emplace_back([&] {
    start.arrive_and_wait();
    for (int r = 0; r < kRounds; ++r) {
      auto const& transient = transients[r];
      {
        type::ScopedWriteAccess access(entry, writeMutex);
        cameIn(*transient);
        access.addTypeObject(transient, false);
        access.addTypeObjectUsage(guidOf(r % kStable));
      }
      {
        type::ScopedWriteAccess access(entry, writeMutex);
        access.addTypeObjectUsage(transient->guid);
        access.removeTypeObject(transient->guid);
        access.removeTypeObject(guidOf(r % kStable));
      }
      type::ScopedWriteAccess access(entry, writeMutex);
      access.removeTypeObject(transient->guid);
      wentOut(*transient);
    }
    ++writersDone;
  });
  // Replacing: a new object under a stable GUID takes the old one's place in the file.
  threads.emplace_back([&] {
    start.arrive_and_wait();
    for (int r = 0; r < kRounds; ++r) {
      type::ScopedWriteAccess access(entry, writeMutex);
      auto& held = current[r % kStable];
      cameIn(*replacements[r]);
      access.entry().file->addTypeObject(replacements[r], true);
      wentOut(*held);
      held = replacements[r];
    }
    ++writersDone;
  });
  for (auto& t : threads) {
    t.join();
  }

  for (int q = 0; q < kQueryThreads; ++q) {
    EXPECT_EQ(faults[q], "") << "query thread " << q;
  }
  EXPECT_GT(answered, kQueryThreads * kMinimumQueries / 4);
  auto const& file = *entry.file;
  EXPECT_EQ(file.data->typeObjects().size(), std::size_t(kStable));
  EXPECT_EQ(file.referenceCounts.size(), std::size_t(kStable));
  for (int k = 0; k < kStable; ++k) {
    EXPECT_EQ(file.referenceCount(guidOf(k)), 1u) << k;
    auto const now = admin.getTypeObjectMatchingPredicate<FcPipeSegmentType>(
        [&](FcPipeSegmentType const& pipe) { return pipe.guid == guidOf(k); });
    EXPECT_EQ(now, current[k]) << k;
  }
  EXPECT_THAT(capture.reports(), ::testing::IsEmpty());
}

// Writers replace the type objects of GUIDs that never leave the file, as a refresh from disk or
// a merged save does, while query threads check that every query, typed or protected, meets
// every one of those GUIDs: a replacement is one step of the Data, never a removal and then an
// addition.
TEST(TypedAdminConcurrency, ReplacedTypeObjectsAreNeverMissingForAQuery) {
  using fc::core::kernel::FcPipeSegmentType;
  constexpr int kQueryThreads = 4;
  constexpr int kWriters = 2;
  constexpr int kStable = 16;
  constexpr int kReplacements = 400;   // per writer
  constexpr int kMinimumQueries = 50;  // per thread; queries go on until the writers are done

  struct Probe : type::TypedAdmin {
    using TypedAdmin::hasTypeObjectMatchingPredicateBase;
    using TypedAdmin::TypedAdmin;
  };
  TempDir dir{"orv-replace-concurrency"};
  std::vector<std::shared_ptr<FcTypeObject>> stable;
  for (int k = 0; k < kStable; ++k) {
    stable.push_back(pipeType(guidOf(k), k));
  }
  ASSERT_NO_FATAL_FAILURE(writeClassFile(dir / "FcPipeSegmentType.type", stable));
  ReportCapture capture;
  Probe admin(dir.path());
  type::FileEntry& entry = admin.fileEntry<FcPipeSegmentType>();
  ASSERT_EQ(entry.file->data->size(), std::size_t(kStable));
  std::mutex writeMutex;

  std::latch start(kQueryThreads + kWriters);
  std::atomic<int> writersDone{0};
  std::vector<std::string> faults(kQueryThreads);
  std::vector<std::thread> threads;
  for (int q = 0; q < kQueryThreads; ++q) {
    threads.emplace_back([&, q] {
      start.arrive_and_wait();
      for (int round = 0; faults[q].empty() && (round < kMinimumQueries || writersDone < kWriters);
           ++round) {
        std::vector<int> seen(kStable, 0);
        auto see = [&](Guid const& guid) {
          if (guid.Data1 < std::uint32_t(kStable)) {
            ++seen[guid.Data1];
          }
          return false;  // every candidate
        };
        if (round % 2 == 0) {
          (void)admin.hasTypeObjectMatchingPredicate<FcPipeSegmentType>(
              [&](FcPipeSegmentType const& pipe) { return see(pipe.guid); });
        } else {
          (void)admin.hasTypeObjectMatchingPredicateBase(
              typeid(FcPipeSegmentType), [&](FcTypeObject const& t) { return see(t.guid); });
        }
        for (int k = 0; k < kStable; ++k) {
          if (seen[k] != 1) {
            faults[q] = (round % 2 == 0 ? "typed" : "protected") + std::string(" query ") +
                        std::to_string(round) + " met GUID " + std::to_string(k) + " " +
                        std::to_string(seen[k]) + " times";
          }
        }
      }
    });
  }
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      start.arrive_and_wait();
      for (int r = 0; r < kReplacements; ++r) {
        int const k = (r * kWriters + w) % kStable;
        auto const replacement = pipeType(guidOf(k), k);
        type::ScopedWriteAccess access(entry, writeMutex);
        access.entry().file->addTypeObject(replacement, true);
      }
      ++writersDone;
    });
  }
  for (auto& t : threads) {
    t.join();
  }

  for (int q = 0; q < kQueryThreads; ++q) {
    EXPECT_EQ(faults[q], "") << "query thread " << q;
  }
  EXPECT_EQ(entry.file->data->size(), std::size_t(kStable));
  EXPECT_EQ(entry.file->library->typeObjects.size(), std::size_t(kStable));
  EXPECT_THAT(capture.reports(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace orv::test
