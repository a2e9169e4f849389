// Filling an empty file by usages, one new type object after another, as write accesses do:
// every new GUID is first looked for in the file, so the fill is quadratic in the file's size
// by contract. The figure to watch is the time per usage at 100000 type objects.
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
BENCHMARK(BM_FillByUsages)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
// Seconds per fill: once, whatever the repetitions asked for.
BENCHMARK(BM_FillByUsages)
    ->Arg(100000)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench
