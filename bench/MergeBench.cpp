// The three-way merge of class files (ClassFileMerge): what the base that an entry keeps for it
// costs in memory, against the heap of the type objects it describes; the time of a merge, beside
// a load and a write of the same file; and a merged save (saveFile over another instance's
// version), beside a plain load and save of the same file.
//
// Memory is the heap in use (glibc's mallinfo2, allocator overhead included), taken before and
// after with the result held: what stays, not what passed through.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "BenchFiles.h"
#include "ClassFileMerge.h"
#include "FileSnapshot.h"
#include "MergeBase.h"
#include "SaveFile.h"
#include "ScopedWriteAccess.h"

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

// The heap of a loaded file and of the base its entry keeps (FileEntry::base, a FileSnapshot),
// per type object; and, not judged, the digested form a merge makes of it while it runs.
void BM_MergeBase(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  std::string const& bytes = fileBytes(n);
  double loaded = 0;
  double base = 0;
  double digested = 0;
  for (auto _ : state) {
    std::size_t const before = heapInUse();
    auto file = readBack(bytes);
    std::size_t const afterLoad = heapInUse();
    auto const kept = type::FileSnapshot::of(*file);
    std::size_t const afterBase = heapInUse();
    MergeBase const merging = MergeBase::of(kept);
    std::size_t const afterDigest = heapInUse();
    benchmark::DoNotOptimize(merging.size());
    loaded += static_cast<double>(afterLoad - before);
    base += static_cast<double>(afterBase - afterLoad);
    digested += static_cast<double>(afterDigest - afterBase);
  }
  auto const objects = static_cast<double>(state.iterations()) * static_cast<double>(n);
  state.counters["loaded_heap_per_type_object"] = loaded / objects;
  state.counters["base_heap_per_type_object"] = base / objects;
  state.counters["merging_heap_per_type_object"] = digested / objects;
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

// Two instances' versions of one class file of n type objects: ours (what an Admin loads) and
// theirs (what another instance saved since, with 10 usages and 10 type objects of its own).
struct Versions {
  std::string ours;
  std::string theirs;
};

Versions const& versions(std::size_t n) {
  static std::map<std::size_t, Versions> made;
  auto& v = made[n];
  if (v.ours.empty()) {
    v.ours = fileBytes(n);
    auto theirs = readBack(v.ours);
    auto const extra = makeTypeObjects(n + 10);
    for (std::size_t i = 0; i < 10; ++i) {
      theirs->addTypeObjectUsage(guidOf(static_cast<std::uint32_t>(i * 89 + 1)));
      auto other = extra[n + i];
      theirs->addTypeObjectUsage(other, false);
    }
    v.theirs = written(*theirs);
  }
  return v;
}

void putFile(std::filesystem::path const& path, std::string const& bytes) {
  auto const temporary = path.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      throw std::runtime_error("benchmark fixture: cannot write " + temporary);
    }
  }
  std::filesystem::rename(temporary, path);
}

// Both saves flush the same two things (the new file and its directory); how long a flush waits
// is the disk's, and other writes of the machine, this fixture's among them, decide it. Left
// out, so that the figures are the saves' own work.
type::SaveOptions unflushed() {
  type::SaveOptions options;
  options.flush = [](int) { return 0; };
  return options;
}

// Ours' own changes: 10 usages and 10 type objects of its own, through the write access.
void changeOurs(type::FileEntry& entry, std::vector<std::shared_ptr<FcTypeObject>> const& mine) {
  std::mutex writers;
  type::ScopedWriteAccess access(entry, writers);
  for (std::size_t i = 0; i < 10; ++i) {
    access.addTypeObjectUsage(guidOf(static_cast<std::uint32_t>(i * 97)));
    access.addTypeObject(mine[i], false);
  }
}

std::vector<std::shared_ptr<FcTypeObject>> oursNew(std::size_t n) {
  auto made = makeTypeObjects(n + 20);
  return {made.begin() + static_cast<std::ptrdiff_t>(n + 10), made.end()};
}

// An instance saves its changes over the version another instance saved since it loaded the
// file: saveFile reads that version, merges (its base, ours, theirs) and saves the merge. Timed:
// the save alone, from the entry that the instance holds.
void BM_MergedSave(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  auto const& v = versions(n);
  auto const directory = emptyDirectory("merged-save");
  auto const path = directory / "FcTypeObject.type";
  auto const mine = oursNew(n);
  for (auto _ : state) {
    state.PauseTiming();
    putFile(path, v.ours);
    {
      BenchAdmin admin(directory);
      auto& entry = admin.fileEntryBase(typeid(FcTypeObject));
      changeOurs(entry, mine);
      putFile(path, v.theirs);
      state.ResumeTiming();
      auto const saved = type::saveFile(entry, unflushed());
      state.PauseTiming();
      if (!saved.ok() || !saved.merged) {
        state.SkipWithError(("the save did not merge: " + saved.message).c_str());
        break;
      }
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MergedSave)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same instance without another's version in between: a fresh Admin's load, the same
// changes, and a save that replaces the version loaded.
void BM_LoadAndSave(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  auto const& v = versions(n);
  auto const directory = emptyDirectory("load-and-save");
  auto const path = directory / "FcTypeObject.type";
  auto const mine = oursNew(n);
  for (auto _ : state) {
    state.PauseTiming();
    putFile(path, v.ours);
    {
      state.ResumeTiming();
      BenchAdmin admin(directory);
      auto& entry = admin.fileEntryBase(typeid(FcTypeObject));
      changeOurs(entry, mine);
      auto const saved = type::saveFile(entry, unflushed());
      state.PauseTiming();
      if (!saved.ok() || saved.merged) {
        state.SkipWithError(("the save failed or merged: " + saved.message).c_str());
        break;
      }
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadAndSave)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench
