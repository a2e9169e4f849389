// The library beside the stores a user might pick instead, FlatBuffers and Cap'n Proto, on the
// same type objects (the recipes' pipes, ducts, valves and pumps with their shared property sets,
// and the counts): loading from bytes in memory into the same live objects (a
// FileWithReferenceCounter: the project library, the Data in its own order, shared property sets
// still shared, the counts map), and saving them into memory. Each peer is written as a
// competent user of it would: its own schema (bench/peers/), verified input (FlatBuffers'
// Verifier, Cap'n Proto's traversal limit at the input's size), every index checked, and on save
// the memory its library offers for reuse (a cleared FlatBufferBuilder, a zeroed first segment
// for Cap'n Proto) as the library reuses its in-memory stream. Every load is checked, before
// timing, to give what the library's own load gives.
#include <benchmark/benchmark.h>
#include <capnp/message.h>
#include <capnp/serialize.h>
#include <flatbuffers/flatbuffers.h>
#include <kj/io.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "BenchFiles.h"
#include "peers/CapnProtoStore.h"
#include "peers/FlatBuffersStore.h"

namespace orv::bench {
namespace {

using fc::core::kernel::FcProjectLibrary;
using peers::buildCapnProto;
using peers::File;
using peers::loadCapnProto;
using peers::loadFlatBuffers;
using peers::saveCapnProto;
using peers::saveFlatBuffers;

// Everything a file holds, as text: the library's name and its type objects in its order, each
// with its class and fields and its property sets by the order they were first met (so that two
// type objects sharing a set show the same number, and the set's content once), the Data's
// members by their place in the library's list, and the counts.
std::string describe(File const& file) {
  std::ostringstream out;
  std::map<fc::FcBase const*, std::size_t> seen;
  std::map<fc::FcBase const*, std::size_t> place;
  out << "library " << (file.library ? file.library->name : "(none)") << '\n';
  auto field = [&](auto& self, fc::Field const& f, auto const& value) -> void {
    using Value = std::remove_cvref_t<decltype(value)>;
    out << ' ' << f.key << '=';
    if constexpr (std::is_same_v<Value, double>) {
      out << std::bit_cast<std::uint64_t>(value);
    } else if constexpr (std::is_same_v<Value, Guid>) {
      out << value.toString();
    } else if constexpr (std::is_same_v<Value, std::string>) {
      out << '"' << value << '"';
    } else if constexpr (std::is_same_v<Value, std::map<std::string, std::string>>) {
      for (auto const& [k, v] : value) {
        out << k << ':' << v << ';';
      }
    } else {
      for (auto const& entity : value) {
        auto [at, fresh] = seen.emplace(entity.get(), seen.size());
        out << '#' << at->second;
        if (fresh && entity) {
          out << '{';
          (void)fc::visitEntityFields(
              *entity, [&](fc::Field const& g, auto const& inner) { self(self, g, inner); });
          out << '}';
        }
        out << ',';
      }
    }
  };
  if (file.library) {
    for (auto const& typeObject : file.library->typeObjects) {
      place.emplace(typeObject.get(), place.size());
      out << typeObject->classId();
      (void)fc::visitEntityFields(
          *typeObject, [&](fc::Field const& f, auto const& value) { field(field, f, value); });
      out << '\n';
    }
  }
  out << "data";
  for (auto const& entity : file.data->entities()) {
    auto found = place.find(entity.get());
    out << ' ' << (found == place.end() ? std::string("?") : std::to_string(found->second));
  }
  out << "\ncounts";
  for (auto const& [guid, count] : file.referenceCounts) {
    out << ' ' << guid.toString() << '=' << count;
  }
  return out.str();
}

struct PeerFixture {
  std::unique_ptr<File> file;  // what every store saves
  std::string expected;        // describe() of what the library's own load gives
  std::string library;         // write's bytes
  std::vector<std::uint8_t> flatBuffers;
  kj::Array<capnp::word> capnProto;
};

PeerFixture const& peerFixture(std::size_t n) {
  static std::map<std::size_t, PeerFixture> fixtures;
  auto& fixture = fixtures[n];
  if (!fixture.file) {
    fixture.file = makeFile(makeTypeObjects(n));
    // Counts other than 1, so that a store that loses them shows.
    std::uint64_t next = 0;
    for (auto& [guid, count] : fixture.file->referenceCounts) {
      count = ++next % 7 + 1;
    }
    fixture.library = written(*fixture.file);
    MemorySource source(fixture.library);
    std::istream stream(&source);
    File loaded;
    if (!loaded.read(stream)) {
      throw std::runtime_error("the library cannot read its own file");
    }
    fixture.expected = describe(loaded);

    flatbuffers::FlatBufferBuilder builder;
    saveFlatBuffers(*fixture.file, builder);
    auto const span = builder.GetBufferSpan();
    fixture.flatBuffers.assign(span.data(), span.data() + span.size());

    // In one segment, as the saves build it: a first segment that holds the whole message.
    capnp::MallocMessageBuilder probe;
    buildCapnProto(*fixture.file, probe);
    capnp::MallocMessageBuilder message(
        static_cast<unsigned>(capnp::computeSerializedSizeInWords(probe)));
    buildCapnProto(*fixture.file, message);
    fixture.capnProto = capnp::messageToFlatArray(message);
  }
  return fixture;
}

std::size_t sizeOf(benchmark::State const& state) {
  return static_cast<std::size_t>(state.range(0));
}

// Times `load` into a fresh file, once it is seen to give what the library's own load gives.
template <class Load>
void timeLoads(benchmark::State& state, PeerFixture const& fixture, Load load) {
  {
    File file;
    load(file);
    if (describe(file) != fixture.expected) {
      state.SkipWithError("the load does not give what the library's load gives");
      return;
    }
  }
  for (auto _ : state) {
    File file;
    load(file);
    benchmark::DoNotOptimize(file.data);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadLibrary(benchmark::State& state) {
  auto const& fixture = peerFixture(sizeOf(state));
  MemorySource source(fixture.library);
  std::istream stream(&source);
  timeLoads(state, fixture, [&](File& file) {
    source.rewind();
    stream.clear();
    if (!file.read(stream)) {
      throw std::runtime_error("read failed");
    }
  });
}

void BM_LoadFlatBuffers(benchmark::State& state) {
  auto const& fixture = peerFixture(sizeOf(state));
  timeLoads(state, fixture, [&](File& file) {
    loadFlatBuffers(fixture.flatBuffers.data(), fixture.flatBuffers.size(), file);
  });
}

void BM_LoadCapnProto(benchmark::State& state) {
  auto const& fixture = peerFixture(sizeOf(state));
  timeLoads(state, fixture, [&](File& file) { loadCapnProto(fixture.capnProto, file); });
}

void BM_SaveLibrary(benchmark::State& state) {
  auto const& fixture = peerFixture(sizeOf(state));
  MemorySink sink;  // grows to the file's size in the first save, then keeps its storage
  std::ostream stream(&sink);
  for (auto _ : state) {
    sink.reset();
    if (!fixture.file->write(stream)) {
      state.SkipWithError("write failed");
      return;
    }
  }
  if (sink.contents() != fixture.library) {
    state.SkipWithError("write does not give the file's bytes");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SaveFlatBuffers(benchmark::State& state) {
  auto const& fixture = peerFixture(sizeOf(state));
  flatbuffers::FlatBufferBuilder builder;  // cleared by each save, its buffer kept
  for (auto _ : state) {
    saveFlatBuffers(*fixture.file, builder);
    benchmark::DoNotOptimize(builder.GetBufferPointer());
  }
  auto const span = builder.GetBufferSpan();
  if (!std::equal(span.begin(), span.end(), fixture.flatBuffers.begin(),
                  fixture.flatBuffers.end())) {
    state.SkipWithError("the save does not give the fixture's bytes");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SaveCapnProto(benchmark::State& state) {
  auto const& fixture = peerFixture(sizeOf(state));
  // The whole message fits the first segment, which every save reuses (each message zeroes what
  // it used when it goes), and the bytes go into one array kept across saves.
  auto firstSegment = kj::heapArray<capnp::word>(fixture.capnProto.size());
  std::memset(firstSegment.begin(), 0, firstSegment.asBytes().size());
  auto bytes = kj::heapArray<kj::byte>(fixture.capnProto.asBytes().size());
  kj::ArrayPtr<kj::byte> saved;
  for (auto _ : state) {
    kj::ArrayOutputStream out(bytes);
    saveCapnProto(*fixture.file, firstSegment, out);
    saved = out.getArray();
    benchmark::DoNotOptimize(saved.begin());
  }
  if (saved != fixture.capnProto.asBytes()) {
    state.SkipWithError("the save does not give the fixture's bytes");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

#define ORV_PEER_SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_LoadLibrary) ORV_PEER_SIZES;
BENCHMARK(BM_LoadFlatBuffers) ORV_PEER_SIZES;
BENCHMARK(BM_LoadCapnProto) ORV_PEER_SIZES;
BENCHMARK(BM_SaveLibrary) ORV_PEER_SIZES;
BENCHMARK(BM_SaveFlatBuffers) ORV_PEER_SIZES;
BENCHMARK(BM_SaveCapnProto) ORV_PEER_SIZES;
#undef ORV_PEER_SIZES

}  // namespace
}  // namespace orv::bench
