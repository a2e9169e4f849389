#include "CountsSection.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

#include <cereal/archives/binary.hpp>
#include <cereal/cereal.hpp>

#include "GuidArchive.h"

namespace orv::type::detail {
namespace {

// Where each field of an entry begins, as cereal moves them one call each: Data1, Data2, Data3,
// Data4, the count; and where the entry ends.
constexpr std::array<std::size_t, 6> kFieldStarts = {0, 4, 6, 8, 16, kCountsEntrySize};
static_assert(sizeof(Guid::Data1) == 4 && sizeof(Guid::Data2) == 2 && sizeof(Guid::Data3) == 2 &&
              sizeof(Guid::Data4) == 8);

// Entries per block that write and read move in one call to the stream buffer: about 4 KiB, on
// the stack.
constexpr std::size_t kBlockEntries = 170;

enum class Transfer { Write, Read };

// The exception cereal's binary archive throws when the stream moves only `moved` bytes of a run
// of whole entries that it would have moved field by field: the field where the stream stopped,
// with how much of that field got through. Its text must be cereal's own, word for word (the
// counts section tests compare it with cereal's).
cereal::Exception shortEntries(Transfer transfer, std::size_t moved) {
  std::size_t const at = moved % kCountsEntrySize;
  std::size_t field = 0;
  while (kFieldStarts[field + 1] <= at) {
    ++field;
  }
  std::string const size = std::to_string(kFieldStarts[field + 1] - kFieldStarts[field]);
  std::string const done = std::to_string(at - kFieldStarts[field]);
  return cereal::Exception(
      transfer == Transfer::Write
          ? "Failed to write " + size + " bytes to output stream! Wrote " + done
          : "Failed to read " + size + " bytes from input stream! Read " + done);
}

void putEntry(char* out, Guid const& key, std::uint64_t count) {
  std::memcpy(out + kFieldStarts[0], &key.Data1, sizeof key.Data1);
  std::memcpy(out + kFieldStarts[1], &key.Data2, sizeof key.Data2);
  std::memcpy(out + kFieldStarts[2], &key.Data3, sizeof key.Data3);
  std::memcpy(out + kFieldStarts[3], key.Data4, sizeof key.Data4);
  std::memcpy(out + kFieldStarts[4], &count, sizeof count);
}

void takeEntry(char const* in, Guid& key, std::uint64_t& count) {
  std::memcpy(&key.Data1, in + kFieldStarts[0], sizeof key.Data1);
  std::memcpy(&key.Data2, in + kFieldStarts[1], sizeof key.Data2);
  std::memcpy(&key.Data3, in + kFieldStarts[2], sizeof key.Data3);
  std::memcpy(key.Data4, in + kFieldStarts[3], sizeof key.Data4);
  std::memcpy(&count, in + kFieldStarts[4], sizeof count);
}

// How many of the next `remaining` entries to take in one call: as many as the stream buffer says
// it holds, at most a block; 0 when it holds less than one.
std::size_t entriesAtHand(std::streambuf& source, std::uint64_t remaining) {
  std::streamsize const available = source.in_avail();
  if (available < static_cast<std::streamsize>(kCountsEntrySize)) {
    return 0;
  }
  return static_cast<std::size_t>(std::min<std::uint64_t>(
      {static_cast<std::uint64_t>(available) / kCountsEntrySize, remaining, kBlockEntries}));
}

}  // namespace

void CountsSection::write(std::ostream& stream, Counts const& counts) {
  cereal::BinaryOutputArchive archive(stream);
  archive(cereal::make_size_tag(static_cast<cereal::size_type>(counts.size())));
  if (counts.empty()) {
    return;
  }
  archive(kGuidClassVersion);
  // The entries go to the stream buffer a block at a time. Field by field through the archive is
  // five virtual calls per entry, each at the end of a chain of dependent loads, and that was
  // most of write's time. A sink that takes only its first bytes stops in the same field either
  // way, and shortEntries names it as cereal would.
  std::array<char, kBlockEntries * kCountsEntrySize> block;
  std::streambuf& sink = *stream.rdbuf();
  std::size_t used = 0;
  auto flush = [&] {
    auto const moved =
        static_cast<std::size_t>(sink.sputn(block.data(), static_cast<std::streamsize>(used)));
    if (moved != used) {
      throw shortEntries(Transfer::Write, moved);
    }
    used = 0;
  };
  for (auto const& [key, count] : counts) {
    putEntry(block.data() + used, key, count);
    used += kCountsEntrySize;
    if (used == block.size()) {
      flush();
    }
  }
  if (used != 0) {
    flush();
  }
}

void CountsSection::read(std::istream& stream, Counts& counts) {
  cereal::BinaryInputArchive archive(stream);
  cereal::size_type size = 0;
  archive(cereal::make_size_tag(size));
  counts.clear();
  if (size == 0) {
    return;
  }
  // cereal reads the Guid's class version as it loads the first key, after the map is cleared.
  std::uint32_t version = 0;
  archive(version);
  std::streambuf& source = *stream.rdbuf();
  auto hint = counts.begin();
  auto insert = [&](Guid const& key, std::uint64_t count) {
    hint = counts.emplace_hint(hint, key, count);
  };
  // Entries that the stream buffer holds whole are taken a block at a time, one call for the
  // block; any other entry goes field by field through the archive, so that a stream that ends
  // inside it fails with cereal's own text. in_avail may also count bytes that the buffer only
  // promises beyond its get area; should it promise too much, the entries that did arrive go in
  // and shortEntries names the field where the bytes stopped, as cereal would.
  std::array<char, kBlockEntries * kCountsEntrySize> block;
  for (cereal::size_type remaining = size; remaining > 0;) {
    std::size_t const whole = entriesAtHand(source, remaining);
    if (whole == 0) {
      Guid key;
      std::uint64_t count = 0;
      load(archive, key, version);
      archive(count);
      insert(key, count);
      --remaining;
      continue;
    }
    std::size_t const wanted = whole * kCountsEntrySize;
    auto const moved =
        static_cast<std::size_t>(source.sgetn(block.data(), static_cast<std::streamsize>(wanted)));
    for (std::size_t at = 0; at + kCountsEntrySize <= moved; at += kCountsEntrySize) {
      Guid key;
      std::uint64_t count = 0;
      takeEntry(block.data() + at, key, count);
      insert(key, count);
    }
    if (moved != wanted) {
      throw shortEntries(Transfer::Read, moved);
    }
    remaining -= whole;
  }
}

}  // namespace orv::type::detail
