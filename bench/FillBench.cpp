// Filling an empty file by usages, one new type object after another, as write accesses do, and
// emptying a full one again by removing every last usage, also with crafted GUIDs. All are judged
// by their time per usage at 100000 type objects against the same at 1000: a file's index by
// GUID keeps each step independent of the file's size, whatever GUIDs a file brings.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "BenchFiles.h"

namespace orv::bench {
namespace {

// Crafted files, what an author could give the index to make it quadratic: distinct GUIDs that a
// hash without a key gave one value (the hash of an earlier version, whose finaliser can be
// inverted: each GUID's last eight bytes make its pre-finaliser value the same), and one GUID
// carried by every type object (the reader lets repeated GUIDs pass). The type objects are the
// sample's, under those GUIDs.
enum class Crafted { No, OneHash, EqualGuids };

std::vector<std::shared_ptr<FcTypeObject>> typeObjectsOf(std::size_t n, Crafted crafted) {
  auto typeObjects = makeTypeObjects(n);
  for (std::size_t i = 0; i < n && crafted != Crafted::No; ++i) {
    Guid& guid = typeObjects[i]->guid;
    if (crafted == Crafted::EqualGuids) {
      guid = guidOf(1);
      continue;
    }
    guid.Data1 = static_cast<std::uint32_t>(i + 1);
    std::uint64_t const a =
        std::uint64_t{guid.Data1} << 32 | std::uint64_t{guid.Data2} << 16 | guid.Data3;
    std::uint64_t b = a - 0x9E3779B97F4A7C15ull - (a << 6) - (a >> 2);  // a ^ (b + ...) == 0
    for (int byte = 7; byte >= 0; --byte, b >>= 8) {
      guid.Data4[byte] = static_cast<std::uint8_t>(b);
    }
  }
  return typeObjects;
}

// The sizes bench/run compares, for every kind of file.
void fileSizes(benchmark::internal::Benchmark* family) {
  family->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

void fillByUsages(benchmark::State& state, Crafted crafted) {
  auto typeObjects = typeObjectsOf(static_cast<std::size_t>(state.range(0)), crafted);
  for (auto _ : state) {
    type::FileWithReferenceCounter file;
    for (auto& typeObject : typeObjects) {
      file.addTypeObjectUsage(typeObject, false);
    }
    benchmark::DoNotOptimize(file.referenceCounts.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FillByUsages(benchmark::State& state) {
  fillByUsages(state, Crafted::No);
}
void BM_FillByUsagesOneHash(benchmark::State& state) {
  fillByUsages(state, Crafted::OneHash);
}
void BM_FillByUsagesEqualGuids(benchmark::State& state) {
  fillByUsages(state, Crafted::EqualGuids);
}
BENCHMARK(BM_FillByUsages)->Apply(fileSizes);
BENCHMARK(BM_FillByUsagesOneHash)->Apply(fileSizes);
BENCHMARK(BM_FillByUsagesEqualGuids)->Apply(fileSizes);

// Every last usage removed in the order the file was filled, oldest first: the worst order for
// a list that closes the gap behind each removal, since every removal is then at its front. The
// file is built directly, as a loaded file is (no index yet), and untimed; its destruction is
// untimed too. What is timed includes whatever the first removal builds: with equal GUIDs, the
// last usage of the one GUID takes all its type objects at once.
void emptyByUsages(benchmark::State& state, Crafted crafted) {
  auto typeObjects = typeObjectsOf(static_cast<std::size_t>(state.range(0)), crafted);
  for (auto _ : state) {
    state.PauseTiming();
    auto file = makeFile(typeObjects);
    state.ResumeTiming();
    for (auto const& typeObject : typeObjects) {
      file->removeTypeObjectUsage(typeObject->guid);
    }
    state.PauseTiming();
    if (!file->referenceCounts.empty() || !file->library->typeObjects.empty() ||
        file->data->size() != 0) {
      state.SkipWithError("the file is not empty");
      break;
    }
    file.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_EmptyByUsages(benchmark::State& state) {
  emptyByUsages(state, Crafted::No);
}
void BM_EmptyByUsagesOneHash(benchmark::State& state) {
  emptyByUsages(state, Crafted::OneHash);
}
void BM_EmptyByUsagesEqualGuids(benchmark::State& state) {
  emptyByUsages(state, Crafted::EqualGuids);
}
BENCHMARK(BM_EmptyByUsages)->Apply(fileSizes);
BENCHMARK(BM_EmptyByUsagesOneHash)->Apply(fileSizes);
BENCHMARK(BM_EmptyByUsagesEqualGuids)->Apply(fileSizes);

// The floors: what filling and emptying must do per usage whatever finds the type objects, for
// bench/run to show how much of the growth per usage is theirs. Not targets.
//
// Filling: read the type object's GUID, count it in an ordered map (the counts map's work), and
// take the file's two references to a new type object, one under a lock as the Data does.
void BM_FillFloor(benchmark::State& state) {
  auto typeObjects = makeTypeObjects(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::map<Guid, std::uint64_t> counts;
    std::vector<std::shared_ptr<FcTypeObject>> list;
    std::vector<std::shared_ptr<fc::FcBase>> held;
    std::shared_mutex mutex;
    for (auto const& typeObject : typeObjects) {
      if (++counts.try_emplace(typeObject->guid, 0).first->second == 1) {
        list.push_back(typeObject);
        std::unique_lock lock(mutex);
        held.push_back(typeObject);
      }
    }
    benchmark::DoNotOptimize(counts.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillFloor)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Emptying, in the order filled: find each count twice (the removal's report looks it up too,
// reporting being on) and erase it, and let the two references go from the back of their lists,
// where nothing needs finding or moving.
void BM_EmptyFloor(benchmark::State& state) {
  auto typeObjects = makeTypeObjects(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    std::map<Guid, std::uint64_t> counts;
    std::vector<std::shared_ptr<FcTypeObject>> list;
    std::vector<std::shared_ptr<fc::FcBase>> held;
    std::shared_mutex mutex;
    for (auto const& typeObject : typeObjects) {
      counts.emplace(typeObject->guid, 1);
      list.push_back(typeObject);
      held.push_back(typeObject);
    }
    state.ResumeTiming();
    for (auto const& typeObject : typeObjects) {
      Guid const guid = typeObject->guid;
      benchmark::DoNotOptimize(counts.find(guid));
      counts.erase(counts.find(guid));
      list.pop_back();
      std::unique_lock lock(mutex);
      held.pop_back();
    }
    benchmark::DoNotOptimize(counts.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EmptyFloor)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench
