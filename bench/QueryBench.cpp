// The query's cost: its fixed part on a registered class without candidates, its part per
// candidate, and how the per-candidate part behaves when threads query one class at once; for
// the protected query and for TypedAdmin's, which shares the file's list of candidates.
#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "BenchFiles.h"
#include "support/AllocationProbe.h"

namespace orv::bench {
namespace {

// 150 entity classes, so that the registry is as full as an application's.
namespace classes {
template <int N>
class Class {};
}  // namespace classes

constexpr int kClassCount = 150;
constexpr int kQueriedClass = 75;

template <int... I>
std::array<std::type_info const*, sizeof...(I)> classTypes(
    std::integer_sequence<int, I...> /*indices*/) {
  return {&typeid(classes::Class<I>)...};
}

// The class name that the registry keys each of those classes by.
std::string classNameAt(int index) {
  return "Class<" + std::to_string(index) + ">";
}

bool isAbsent(FcTypeObject const& candidate) {
  return candidate.guid == kAbsentGuid;
}

// An Admin with all 150 classes registered (each without a file, so without candidates).
BenchAdmin& registeredAdmin() {
  static BenchAdmin admin(emptyDirectory("registered"));
  static bool const registered = [] {
    for (auto const* type : classTypes(std::make_integer_sequence<int, kClassCount>{})) {
      admin.getTypeObjectMatchingPredicateBase(*type, isAbsent);
    }
    return true;
  }();
  benchmark::DoNotOptimize(registered);
  return admin;
}

void BM_QueryFixedCost(benchmark::State& state) {
  auto& admin = registeredAdmin();
  auto const& type = typeid(classes::Class<kQueriedClass>);
  test::AllocationProbe allocations;
  for (auto _ : state) {
    benchmark::DoNotOptimize(admin.getTypeObjectMatchingPredicateBase(type, isAbsent));
  }
  auto calls = allocations.stats().count;
  state.counters["allocs_per_query"] =
      static_cast<double>(calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_QueryFixedCost);

void BM_LookupBound(benchmark::State& state) {
  std::map<std::string, int, std::less<>> registry;
  for (int i = 0; i < kClassCount; ++i) {
    registry.emplace(classNameAt(i), i);
  }
  std::mutex mutex;
  std::string const name = classNameAt(kQueriedClass);
  std::string_view const searched = name;
  for (auto _ : state) {
    std::lock_guard lock(mutex);
    benchmark::DoNotOptimize(registry.find(searched));
  }
}
BENCHMARK(BM_LookupBound);

// One Admin per size whose FcTypeObject class holds n type objects, loaded before timing starts.
BenchAdmin& loadedAdmin(std::size_t n) {
  static std::mutex mutex;
  static std::map<std::size_t, std::unique_ptr<BenchAdmin>> admins;
  std::lock_guard lock(mutex);
  auto& admin = admins[n];
  if (!admin) {
    admin = std::make_unique<BenchAdmin>(
        classDirectory("query-" + std::to_string(n), "FcTypeObject", n));
    admin->getTypeObjectMatchingPredicateBase(typeid(FcTypeObject), isAbsent);
  }
  return *admin;
}

void BM_Query(benchmark::State& state) {
  auto n = static_cast<std::size_t>(state.range(0));
  auto& admin = loadedAdmin(n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        admin.getTypeObjectMatchingPredicateBase(typeid(FcTypeObject), isAbsent));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Query)->Arg(100)->Arg(10000)->Arg(100000);

void BM_QueryBound(benchmark::State& state) {
  auto n = static_cast<std::size_t>(state.range(0));
  auto const candidates =
      loadedAdmin(n).fileEntryBase(typeid(FcTypeObject)).file->data->typeObjects();
  if (candidates.size() != n) {
    state.SkipWithError("the class file does not hold the expected type objects");
    return;
  }
  BenchAdmin::Predicate const predicate = isAbsent;
  for (auto _ : state) {
    std::shared_ptr<FcTypeObject const> match;
    auto copy = candidates;
    for (auto const& candidate : copy) {
      if (predicate(*candidate)) {
        match = candidate;
      }
    }
    benchmark::DoNotOptimize(match);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QueryBound)->Arg(100)->Arg(10000)->Arg(100000);

// TypedAdmin's query of the same class with the same predicate: one shared-reference copy for
// the list of candidates instead of one per candidate, and the predicate called directly.
void BM_TypedQuery(benchmark::State& state) {
  auto& admin = loadedAdmin(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(admin.getTypeObjectMatchingPredicate<FcTypeObject>(isAbsent));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TypedQuery)->Arg(100)->Arg(10000)->Arg(100000);

// All threads query one class: every candidate's control block is shared by all of them.
void BM_QueryThreads(benchmark::State& state) {
  auto& admin = loadedAdmin(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        admin.getTypeObjectMatchingPredicateBase(typeid(FcTypeObject), isAbsent));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QueryThreads)
    ->Arg(10000)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();

// The same through TypedAdmin: the threads share the list and copy only its reference, so each
// thread's queries should cost as much as one thread's alone while there are cores for them.
BENCHMARK(BM_TypedQuery)
    ->Name("BM_TypedQueryThreads")
    ->Arg(10000)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();

}  // namespace
}  // namespace orv::bench
