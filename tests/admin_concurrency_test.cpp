// Admin under concurrent use (run under ThreadSanitizer by CI): first queries from many threads at
// once, then queries while a writer changes the same class files through ScopedWriteAccess.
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
#include <utility>
#include <vector>

#include "ScopedWriteAccess.h"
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

}  // namespace
}  // namespace orv::test
