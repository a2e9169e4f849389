// A fresh Admin's first query of a class: opening and reading its file, building its type
// objects and its counts, and listing them once; beside building the same objects in memory.
// bench/run judges the load against that bound plus BM_CountsReadBound of the same size, the
// counts map that the load must build as well.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "BenchFiles.h"
#include "support/AllocationProbe.h"

namespace orv::bench {
namespace {

bool isAbsent(FcTypeObject const& candidate) {
  return candidate.guid == kAbsentGuid;
}

std::filesystem::path const& firstLoadDirectory(std::size_t n) {
  static std::map<std::size_t, std::filesystem::path> directories;
  auto& directory = directories[n];
  if (directory.empty()) {
    directory = classDirectory("first-load-" + std::to_string(n), "FcTypeObject", n);
  }
  return directory;
}

void BM_FirstLoad(benchmark::State& state) {
  auto n = static_cast<std::size_t>(state.range(0));
  auto const& directory = firstLoadDirectory(n);
  test::AllocationProbe allocations;
  for (auto _ : state) {
    BenchAdmin admin(directory);
    benchmark::DoNotOptimize(
        admin.getTypeObjectMatchingPredicateBase(typeid(FcTypeObject), isAbsent));
  }
  auto stats = allocations.stats();
  auto loaded = static_cast<double>(state.iterations() * state.range(0));
  state.counters["bytes_per_type_object"] = static_cast<double>(stats.bytes) / loaded;
  state.counters["allocs_per_type_object"] = static_cast<double>(stats.count) / loaded;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FirstLoad)->Arg(1000)->Arg(10000);

void BM_FirstLoadBound(benchmark::State& state) {
  auto const recipes = typeObjectRecipes(static_cast<std::size_t>(state.range(0)));
  test::AllocationProbe allocations;
  for (auto _ : state) {
    auto data = std::make_shared<fc::Data>();
    for (auto& typeObject : buildTypeObjects(recipes)) {
      data->addEntity(std::move(typeObject));
    }
    benchmark::DoNotOptimize(data);
  }
  state.counters["allocs_per_type_object"] =
      static_cast<double>(allocations.stats().count) /
      static_cast<double>(state.iterations() * state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FirstLoadBound)->Arg(1000)->Arg(10000);

}  // namespace
}  // namespace orv::bench
