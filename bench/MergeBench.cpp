// The three-way merge of class files (ClassFileMerge): what the base that an entry keeps for it
// costs in memory, against the heap of the type objects it describes; and the time of a merge,
// beside a load and a write of the same file.
//
// Memory is the heap in use (glibc's mallinfo2, allocator overhead included), taken before and
// after with the result held: what stays, not what passed through.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "BenchFiles.h"
#include "ClassFileMerge.h"
#include "MergeBase.h"

namespace orv::bench {
namespace {

using type::ClassFileMerge;
using type::FileWithReferenceCounter;
using type::MergeBase;

std::size_t heapInUse() {
  return mallinfo2().uordblks;
}

std::string const& fileBytes(std::size_t n) {
  static std::map<std::size_t, std::string> files;
  auto& bytes = files[n];
  if (bytes.empty()) {
    bytes = written(*makeFile(makeTypeObjects(n)));
  }
  return bytes;
}

// The heap of a loaded file and of its base, per type object.
void BM_MergeBase(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  std::string const& bytes = fileBytes(n);
  double loaded = 0;
  double base = 0;
  for (auto _ : state) {
    std::size_t const before = heapInUse();
    auto file = readBack(bytes);
    std::size_t const afterLoad = heapInUse();
    MergeBase const kept = MergeBase::of(*file);
    std::size_t const afterBase = heapInUse();
    benchmark::DoNotOptimize(kept.size());
    loaded += static_cast<double>(afterLoad - before);
    base += static_cast<double>(afterBase - afterLoad);
  }
  auto const objects = static_cast<double>(state.iterations()) * static_cast<double>(n);
  state.counters["loaded_heap_per_type_object"] = loaded / objects;
  state.counters["base_heap_per_type_object"] = base / objects;
}
BENCHMARK(BM_MergeBase)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A merge where each side changed a few counts and added a few type objects, as two instances of
// one class file do between two saves: ours is loaded with its base, theirs read anew.
void BM_MergeClassFiles(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  auto ours = readBack(fileBytes(n));
  MergeBase const base = MergeBase::of(*ours);
  auto theirs = readBack(fileBytes(n));
  auto const extra = makeTypeObjects(n + 20);
  for (std::size_t i = 0; i < 10; ++i) {
    ours->addTypeObjectUsage(guidOf(static_cast<std::uint32_t>(i * 97)));
    theirs->addTypeObjectUsage(guidOf(static_cast<std::uint32_t>(i * 89 + 1)));
    auto mine = extra[n + i];
    auto other = extra[n + 10 + i];
    ours->addTypeObjectUsage(mine, false);
    theirs->addTypeObjectUsage(other, false);
  }
  for (auto _ : state) {
    ClassFileMerge merge(base, *ours, *theirs);
    benchmark::DoNotOptimize(merge.merged());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MergeClassFiles)->Arg(100000)->Unit(benchmark::kMillisecond);

// A load and a write of the same file, for scale: what a save costs without merging.
void BM_MergeLoadAndWriteBeside(benchmark::State& state) {
  std::string const& bytes = fileBytes(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto file = readBack(bytes);
    benchmark::DoNotOptimize(written(*file));
  }
}
BENCHMARK(BM_MergeLoadAndWriteBeside)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench
