// Filling an empty file by usages, one new type object after another, as write accesses do, and
// emptying a full one again by removing every last usage. Both are judged by their time per
// usage at 100000 type objects against the same at 1000: a file's index by GUID keeps each step
// independent of the file's size.
#include <benchmark/benchmark.h>

#include "BenchFiles.h"

namespace orv::bench {
namespace {

void BM_FillByUsages(benchmark::State& state) {
  auto typeObjects = makeTypeObjects(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    type::FileWithReferenceCounter file;
    for (auto& typeObject : typeObjects) {
      file.addTypeObjectUsage(typeObject, false);
    }
    benchmark::DoNotOptimize(file.referenceCounts.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillByUsages)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Every last usage removed in the order the file was filled, oldest first: the worst order for
// a list that closes the gap behind each removal, since every removal is then at its front. The
// file is built directly, as a loaded file is (no index yet), and untimed; its destruction is
// untimed too. What is timed includes whatever the first removal builds.
void BM_EmptyByUsages(benchmark::State& state) {
  auto typeObjects = makeTypeObjects(static_cast<std::size_t>(state.range(0)));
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
BENCHMARK(BM_EmptyByUsages)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench
