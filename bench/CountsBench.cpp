// The counts section: reading and writing a file whose graph holds one type object and whose
// counts hold N entries, from and into memory, beside the bare map work it cannot avoid.
#include <benchmark/benchmark.h>

#include <cstring>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "BenchFiles.h"
#include "GuidArchive.h"

namespace orv::bench {
namespace {

using Counts = type::FileWithReferenceCounter::ReferenceCounts;

struct CountsFixture {
  std::unique_ptr<type::FileWithReferenceCounter> file;
  std::vector<std::pair<Guid, std::uint64_t>> entries;  // in the map's order
  std::string bytes;                                    // what write gives for `file`
};

CountsFixture const& countsFixture(std::size_t n) {
  static std::map<std::size_t, CountsFixture> fixtures;
  auto& fixture = fixtures[n];
  if (!fixture.file) {
    fixture.file = makeFile(makeTypeObjects(1));
    fixture.file->referenceCounts.clear();
    for (std::size_t i = 0; i < n; ++i) {
      fixture.file->referenceCounts.emplace(guidOf(static_cast<std::uint32_t>(i)), i % 7 + 1);
    }
    fixture.entries.assign(fixture.file->referenceCounts.begin(),
                           fixture.file->referenceCounts.end());
    fixture.bytes = written(*fixture.file);
  }
  return fixture;
}

void BM_CountsRead(benchmark::State& state) {
  auto const& fixture = countsFixture(static_cast<std::size_t>(state.range(0)));
  MemorySource source(fixture.bytes);
  std::istream stream(&source);
  for (auto _ : state) {
    source.rewind();
    stream.clear();
    type::FileWithReferenceCounter file;
    if (!file.read(stream) || file.referenceCounts.size() != fixture.entries.size()) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(file.referenceCounts);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CountsRead)->Arg(1000)->Arg(100000)->Arg(1000000);

void BM_CountsReadBound(benchmark::State& state) {
  auto const& entries = countsFixture(static_cast<std::size_t>(state.range(0))).entries;
  for (auto _ : state) {
    Counts counts;
    auto hint = counts.begin();
    for (auto const& [guid, count] : entries) {
      hint = counts.emplace_hint(hint, guid, count);
    }
    benchmark::DoNotOptimize(counts);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// 10000 too: the counts map that BM_FirstLoad/10000 must build, part of that load's bound.
BENCHMARK(BM_CountsReadBound)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000);

void BM_CountsWrite(benchmark::State& state) {
  auto const& fixture = countsFixture(static_cast<std::size_t>(state.range(0)));
  MemorySink sink(fixture.bytes.size());
  std::ostream stream(&sink);
  if (!fixture.file->write(stream) || sink.contents() != fixture.bytes) {
    state.SkipWithError("write does not give the file's bytes");
    return;
  }
  for (auto _ : state) {
    sink.reset();
    if (!fixture.file->write(stream)) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CountsWrite)->Arg(1000)->Arg(100000)->Arg(1000000);

// The least that writing the counts section takes: its bytes gathered in one buffer, one write.
void writeCountsBound(Counts const& counts, std::ostream& stream) {
  std::size_t const size = kCountsSectionHeadSize + kCountsEntrySize * counts.size();
  auto buffer = std::make_unique_for_overwrite<char[]>(size);
  std::uint64_t const n = counts.size();
  std::uint32_t const version = 0;
  std::memcpy(buffer.get(), &n, sizeof n);
  std::memcpy(buffer.get() + sizeof n, &version, sizeof version);
  char* out = buffer.get() + kCountsSectionHeadSize;
  for (auto const& [guid, count] : counts) {
    std::memcpy(out, &guid, sizeof guid);
    std::memcpy(out + sizeof guid, &count, sizeof count);
    out += kCountsEntrySize;
  }
  stream.write(buffer.get(), static_cast<std::streamsize>(size));
}

void BM_CountsWriteBound(benchmark::State& state) {
  auto const& fixture = countsFixture(static_cast<std::size_t>(state.range(0)));
  auto const& counts = fixture.file->referenceCounts;
  MemorySink sink(kCountsSectionHeadSize + kCountsEntrySize * counts.size());
  std::ostream stream(&sink);
  writeCountsBound(counts, stream);
  // The bound must give the bytes that write ends with, or it bounds something else.
  if (!std::string_view(fixture.bytes).ends_with(sink.contents())) {
    state.SkipWithError("the bound writes other bytes than write");
    return;
  }
  for (auto _ : state) {
    sink.reset();
    writeCountsBound(counts, stream);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CountsWriteBound)->Arg(1000)->Arg(100000)->Arg(1000000);

// Every entry handed to the stream buffer in a sputn call of its own, a virtual call through the
// stream: the least that writing entry by entry through the caller's stream costs (the library
// moves blocks of entries and goes below it). Not a target.
void BM_CountsWriteSputnFloor(benchmark::State& state) {
  auto const& fixture = countsFixture(static_cast<std::size_t>(state.range(0)));
  auto const& counts = fixture.file->referenceCounts;
  MemorySink sink(kCountsSectionHeadSize + kCountsEntrySize * counts.size());
  std::ostream stream(&sink);
  for (auto _ : state) {
    sink.reset();
    std::uint64_t const n = counts.size();
    std::uint32_t const version = 0;
    stream.rdbuf()->sputn(reinterpret_cast<char const*>(&n), sizeof n);
    stream.rdbuf()->sputn(reinterpret_cast<char const*>(&version), sizeof version);
    for (auto const& [guid, count] : counts) {
      char record[kCountsEntrySize];
      std::memcpy(record, &guid, sizeof guid);
      std::memcpy(record + sizeof guid, &count, sizeof count);
      stream.rdbuf()->sputn(record, sizeof record);
    }
  }
  if (!std::string_view(fixture.bytes).ends_with(sink.contents())) {
    state.SkipWithError("the floor writes other bytes than write");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CountsWriteSputnFloor)->Arg(1000)->Arg(100000)->Arg(1000000);

}  // namespace
}  // namespace orv::bench
