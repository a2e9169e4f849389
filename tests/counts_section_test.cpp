// The counts section against its definition: cereal's std::map support with a versioned Guid
// record saved and loaded field by field. The definition is built here again from cereal alone,
// on a Guid-like record of the test's own ("plain cereal"), and the library must match it: the
// same bytes, and for a sink that takes only its first k bytes, for every k, and an input cut at
// every byte, the same exception text in read's and write's report and the same counts left.
// Reads also run through stream buffers that hand out a few bytes at a time, so that records
// arrive whole in the buffer, split across refills, or a byte at a time, and through buffers that
// promise more bytes than they then give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <cereal/archives/binary.hpp>
#include <cereal/cereal.hpp>
#include <cereal/types/map.hpp>

#include "TypeObjectFileWithReferenceCounter.h"
#include "support/FileBytes.h"
#include "support/MemorySink.h"
#include "support/MemorySource.h"
#include "support/ReportCapture.h"
#include "support/ReportLines.h"
#include "support/Samples.h"

namespace orv::test {
namespace {

using type::FileWithReferenceCounter;
using Counts = FileWithReferenceCounter::ReferenceCounts;

// --- plain cereal ------------------------------------------------------------------------------

struct PlainGuid {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};

  friend bool operator<(PlainGuid const& a, PlainGuid const& b) {
    return std::tie(a.Data1, a.Data2, a.Data3) < std::tie(b.Data1, b.Data2, b.Data3) ||
           (std::tie(a.Data1, a.Data2, a.Data3) == std::tie(b.Data1, b.Data2, b.Data3) &&
            std::lexicographical_compare(a.Data4, a.Data4 + 8, b.Data4, b.Data4 + 8));
  }
};

template <class Archive>
void save(Archive& archive, PlainGuid const& guid, std::uint32_t /*version*/) {
  archive(guid.Data1, guid.Data2, guid.Data3, cereal::binary_data(guid.Data4, sizeof guid.Data4));
}

template <class Archive>
void load(Archive& archive, PlainGuid& guid, std::uint32_t /*version*/) {
  archive(guid.Data1, guid.Data2, guid.Data3, cereal::binary_data(guid.Data4, sizeof guid.Data4));
}

using PlainCounts = std::map<PlainGuid, std::uint64_t>;

PlainCounts toPlain(Counts const& counts) {
  PlainCounts plain;
  for (auto const& [key, count] : counts) {
    PlainGuid guid{key.Data1, key.Data2, key.Data3, {}};
    std::memcpy(guid.Data4, key.Data4, sizeof guid.Data4);
    plain.emplace(guid, count);
  }
  return plain;
}

Counts fromPlain(PlainCounts const& plain) {
  Counts counts;
  for (auto const& [key, count] : plain) {
    Guid guid{key.Data1, key.Data2, key.Data3, {}};
    std::memcpy(guid.Data4, key.Data4, sizeof guid.Data4);
    counts.emplace(guid, count);
  }
  return counts;
}

// What an operation ended with: the caught cereal::Exception's text, or nothing.
using Failure = std::optional<std::string>;

struct PlainWrite {
  std::string bytes;
  Failure failure;
};
PlainWrite plainWrite(PlainCounts const& counts, std::size_t limit) {
  MemorySink sink(limit);
  std::ostream out(&sink);
  PlainWrite result;
  try {
    cereal::BinaryOutputArchive archive(out);
    archive(counts);
  } catch (cereal::Exception const& e) {
    result.failure = e.what();
  }
  result.bytes = sink.contents();
  return result;
}

// --- input that arrives in pieces --------------------------------------------------------------

// The first `limit` bytes of `whole`, at most `piece` of them per refill of its get area. An
// honest source promises nothing beyond its get area; a lying one, once that is empty, promises
// the rest of `whole` (as a file cut short under a reader's feet would have).
MemorySource pieceSource(std::string_view whole, std::size_t limit, std::size_t piece, bool lying) {
  return MemorySource(whole, {.limit = limit, .piece = piece, .claimsTheRest = lying});
}

struct PlainRead {
  PlainCounts counts;
  Failure failure;
};
PlainRead plainRead(std::string_view section, std::size_t limit, std::size_t piece, bool lying,
                    PlainCounts start) {
  auto source = pieceSource(section, limit, piece, lying);
  std::istream in(&source);
  PlainRead result{std::move(start), std::nullopt};
  try {
    cereal::BinaryInputArchive archive(in);
    archive(result.counts);
  } catch (cereal::Exception const& e) {
    result.failure = e.what();
  }
  return result;
}

// --- the library -------------------------------------------------------------------------------

// A file of one type object whose counts are `counts`, and where its counts section starts.
struct CountedFile {
  FileWithReferenceCounter file;
  std::size_t countsStart = 0;

  explicit CountedFile(Counts const& counts) {
    use(file, pipeType(guidOf(0x51), 65));
    file.library->name = "counts";
    file.referenceCounts = counts;
    countsStart = headerBytes().size() + graphBytes(file.library, file.data).size();
  }
};

// The report of a failed read or write, or nothing when the operation succeeded.
Failure failureReported(ReportCapture const& capture, bool succeeded, ReportLine const& at) {
  auto const reports = capture.reports();
  if (succeeded) {
    EXPECT_TRUE(reports.empty());
    return std::nullopt;
  }
  if (reports.size() != 1 || reports[0].function != at.function || reports[0].line != at.line) {
    ADD_FAILURE() << "expected one report at line " << at.line << ", got " << reports.size();
    return "(no report at line " + std::to_string(at.line) + ")";
  }
  return reports[0].message;
}

// Keys that differ in every field and counts that are not small, so that a byte out of place shows.
Counts countsOf(std::size_t n) {
  Counts counts;
  for (std::uint32_t i = 0; i < n; ++i) {
    Guid key{0x01020304u * (i + 1),
             static_cast<std::uint16_t>(0x0A0B + i),
             static_cast<std::uint16_t>(0xC0D0 - i),
             {0x80, 0x7F, 0x00, 0xFF, static_cast<std::uint8_t>(i), 0x11, 0x22,
              static_cast<std::uint8_t>(0x33 + i)}};
    counts.emplace(key, 0x0102030405060708ull * (i + 1) + i);
  }
  return counts;
}

// Both go on past the first block of entries that write and read move in one call.
std::vector<std::size_t> const kSizes = {0, 1, 2, 7, 200};

TEST(CountsSection, WriteGivesPlainCerealsBytes) {
  for (std::size_t n : kSizes) {
    SCOPED_TRACE(std::to_string(n) + " entries");
    CountedFile counted(countsOf(n));
    std::string const bytes = written(counted.file);
    auto const plain = plainWrite(toPlain(counted.file.referenceCounts), MemorySink::kUnlimited);
    ASSERT_FALSE(plain.failure);
    EXPECT_EQ(bytes.substr(counted.countsStart), plain.bytes);
  }
}

TEST(CountsSection, WriteIntoASinkThatTakesKBytesFailsAsPlainCerealDoes) {
  for (std::size_t n : kSizes) {
    CountedFile counted(countsOf(n));
    PlainCounts const plainCounts = toPlain(counted.file.referenceCounts);
    std::size_t const sectionSize = written(counted.file).size() - counted.countsStart;
    for (std::size_t k = 0; k <= sectionSize; ++k) {
      SCOPED_TRACE(std::to_string(n) + " entries, the sink takes " + std::to_string(k) +
                   " bytes of the section");
      auto const plain = plainWrite(plainCounts, k);
      ReportCapture capture;
      MemorySink sink(counted.countsStart + k);
      std::ostream out(&sink);
      bool const wrote = counted.file.write(out);
      auto const failure = failureReported(capture, wrote, kWriteCountsFailed);
      EXPECT_EQ(failure, plain.failure);
      EXPECT_EQ(sink.contents().substr(counted.countsStart), plain.bytes);
      if (failure != plain.failure) {
        break;  // one wrong text per size is enough to read
      }
    }
  }
}

// Sections to read: what write gives for each size, and sections that write never gives (a key
// listed twice, keys out of order, a version that is not 0).
std::vector<std::pair<std::string, std::string>> sectionsToRead() {
  std::vector<std::pair<std::string, std::string>> sections;
  for (std::size_t n : kSizes) {
    sections.emplace_back(std::to_string(n) + " entries",
                          plainWrite(toPlain(countsOf(n)), MemorySink::kUnlimited).bytes);
  }
  Guid const a = guidOf(1), b = guidOf(2), c = guidOf(3);
  sections.emplace_back("a key twice, out of order, version 7",
                        countsSection({{c, 3}, {a, 1}, {b, 2}, {a, 9}}, 7));
  return sections;
}

TEST(CountsSection, ReadOfEveryCutFailsAsPlainCerealDoesAndKeepsWhatItKeeps) {
  Counts const prior{{guidOf(0xEE), 42}};
  CountedFile const counted(Counts{});
  std::string const front = written(counted.file).substr(0, counted.countsStart);
  for (auto const& [name, section] : sectionsToRead()) {
    std::string const whole = front + section;
    struct Pieces {
      std::size_t size;
      bool lying;
    };
    std::vector<Pieces> pieceSizes = {{whole.size(), false}, {7, true}};
    if (section.size() < 1000) {  // the small ones in every way; the large one takes long enough
      pieceSizes.insert(pieceSizes.end(),
                        {{1, false}, {7, false}, {24, false}, {25, false}, {50, false}, {1, true}});
    }
    for (Pieces const pieces : pieceSizes) {
      for (std::size_t k = 0; k <= section.size(); ++k) {
        SCOPED_TRACE(name + ", cut after " + std::to_string(k) + " bytes of the section, " +
                     std::to_string(pieces.size) + " bytes per refill" +
                     (pieces.lying ? ", promising more" : ""));
        auto const plain = plainRead(section, k, pieces.size, pieces.lying, toPlain(prior));
        ReportCapture capture;
        FileWithReferenceCounter file;
        file.referenceCounts = prior;
        auto source = pieceSource(whole, counted.countsStart + k, pieces.size, pieces.lying);
        std::istream in(&source);
        bool const read = file.read(in);
        auto const failure = failureReported(capture, read, kReadCountsFailed);
        EXPECT_EQ(failure, plain.failure);
        EXPECT_EQ(file.referenceCounts, fromPlain(plain.counts));
        if (failure != plain.failure || file.referenceCounts != fromPlain(plain.counts)) {
          return;  // one wrong case is enough to read
        }
      }
    }
  }
}

}  // namespace
}  // namespace orv::test
