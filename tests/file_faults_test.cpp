// Faults of the type-object file: a sink that refuses bytes part way, every prefix and every
// byte flip of the golden files, and the damaged or unusual inputs read must take in its stride.
// Each table row is one damage with the outcome it must give; random masks use fixed seeds, so a
// failing row names what to replay.
#include <gtest/gtest.h>

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TypeObjectFileWithReferenceCounter.h"
#include "serialization/FileHeader.h"
#include "support/FileBytes.h"
#include "support/GoldenFixtures.h"
#include "support/MemorySink.h"
#include "support/MemorySource.h"
#include "support/ReportCapture.h"
#include "support/ReportLines.h"
#include "support/Samples.h"

namespace orv::test {
namespace {

using type::FileWithReferenceCounter;
using Counts = FileWithReferenceCounter::ReferenceCounts;

constexpr std::size_t kHeaderSize = serialization::FileHeader::kSize;

// An object that already holds a library, a Data and counts, to see what read replaces.
struct PriorState {
  FileWithReferenceCounter file;
  std::shared_ptr<FcProjectLibrary> library = std::make_shared<FcProjectLibrary>();
  std::shared_ptr<fc::Data> data = std::make_shared<fc::Data>();
  Counts counts{{guidOf(0xEE), 42}};

  PriorState() {
    library->name = "prior";
    data->addEntity(plainTypeObject(guidOf(0xEE), "prior"));
    file.library = library;
    file.data = data;
    file.referenceCounts = counts;
  }

  // The source hands out at most limit bytes, which cuts a file short without copying it. The
  // stream is gone on return, so tests that look at its position or state call file.read
  // themselves.
  bool read(std::string_view bytes, std::size_t limit = MemorySource::kAll) {
    MemorySource source(bytes, {.limit = limit});
    std::istream in(&source);
    return file.read(in);
  }

  bool libraryAndDataKept() const { return file.library == library && file.data == data; }
};

// The normal golden file and where its sections end.
struct GoodFile {
  // Members are initialized in this order, and graphEnd and entries both read made, so made has to
  // stay ahead of them.
  std::unique_ptr<FileWithReferenceCounter> made = golden::pipesAndDucts();
  std::string bytes = testdata("pipes_and_ducts.type");
  // Encoding the same library and Data again gives the graph's length, so the start of the counts
  // section is known without parsing the file. This holds as long as graphBytes still produces
  // what the golden file stores.
  std::size_t graphEnd = kHeaderSize + graphBytes(made->library, made->data).size();
  // Taken in the map's iteration order, which is the order of the entries in the file;
  // firstEntries depends on that to name what a cut file still yields.
  std::vector<std::pair<Guid, std::uint64_t>> entries{made->referenceCounts.begin(),
                                                      made->referenceCounts.end()};

  // n must not exceed the number of entries. With 0 the result is an empty map, which is not the
  // same as a map left unchanged.
  Counts firstEntries(std::size_t n) const { return {entries.begin(), entries.begin() + n}; }
};

// --- write into a sink that takes only the first k bytes -------------------------------------

TEST(FileFaults, ShortSinkNeverPassesForSuccess) {
  for (auto const& golden : golden::goldenFiles()) {
    auto file = golden.make();
    std::string const whole = testdata(golden.name);
    bool const hasEntities = !file->data->entities().empty();
    bool const missingLibrary = hasEntities && !file->library;
    // The first offset at which a failure belongs to the counts. Without entities write stores the
    // header alone, so every k tried lies before it. Without a library no graph is written and the
    // counts follow the header at once.
    std::size_t const countsStart =
        !hasEntities
            ? whole.size()
            : kHeaderSize + (file->library ? graphBytes(file->library, file->data).size() : 0);
    // k stops one short of the full size, so the sink always refuses at least the last byte and
    // there is no round in which write may succeed.
    for (std::size_t k = 0; k < whole.size(); ++k) {
      SCOPED_TRACE(std::string(golden.name) + " accepting " + std::to_string(k) + " bytes");
      ReportCapture capture;
      MemorySink sink(k);
      std::ostream out(&sink);
      EXPECT_FALSE(file->write(out));
      EXPECT_EQ(sink.contents(), whole.substr(0, k));
      // The header and graph writers throw stream failures, the counts archive its own kind.
      std::vector<std::int32_t> expected;
      // The missing library is noticed only once the 24 header bytes are out: with k = 23 the
      // header failure is the sole report, with k = 24 this report comes first and the counts
      // failure second.
      if (missingLibrary && k >= kHeaderSize) {
        expected.push_back(kWriteNoProjectLibrary.line);
      }
      expected.push_back(k < countsStart ? kWriteFailed.line : kWriteCountsFailed.line);
      EXPECT_EQ(capture.lines(), expected);
      auto const reports = capture.reports();
      EXPECT_EQ(reports.back().function, kWriteFailed.function);
      EXPECT_FALSE(reports.back().message.empty());
    }
  }
}

// --- read of every prefix of the normal golden file ------------------------------------------

enum class Cut { Empty, InHeader, AtHeaderEnd, InGraph, InCount, InEntries, Whole };

struct CutOutcome {
  bool result;
  std::optional<std::int32_t> line;    // the one report expected, if any
  bool replaced;                       // library and Data replaced by the file's
  std::optional<std::size_t> entries;  // counts: the file's first n entries; none: unchanged
};

CutOutcome expectedFor(Cut cut, std::size_t entriesRead, std::size_t allEntries) {
  switch (cut) {
    case Cut::Empty:
      return {false, kReadEmptyFile.line, false, std::nullopt};
    case Cut::InHeader:
    case Cut::InGraph:
      return {false, kReadFailed.line, false, std::nullopt};
    case Cut::AtHeaderEnd:
      return {true, std::nullopt, false, std::nullopt};
    // The graph is complete by now, so library and Data are already the file's although read
    // returns false. The old counts stay, since the map is not touched before N has been read
    // whole.
    case Cut::InCount:
      return {false, kReadCountsFailed.line, true, std::nullopt};
    // From here on the old counts are gone. A cut right behind N gives entriesRead 0, which
    // expects an empty map and not the prior one.
    case Cut::InEntries:
      return {false, kReadCountsFailed.line, true, entriesRead};
    case Cut::Whole:
      break;
  }
  return {true, std::nullopt, true, allEntries};
}

TEST(FileFaults, EveryPrefixOfTheGoldenFileGivesTheStateOfItsCut) {
  GoodFile const good;
  std::size_t const countStart = good.graphEnd;
  // N takes 8 bytes and the version 4, so the entries begin 12 bytes into the section.
  std::size_t const entriesStart = countStart + 12;
  for (std::size_t p = 0; p <= good.bytes.size(); ++p) {
    // The conditions are tested in order, each relying on the ones before it. p equal to
    // countStart falls into InCount: the graph is whole and no byte of N is there.
    Cut cut = p == 0                  ? Cut::Empty
              : p < kHeaderSize       ? Cut::InHeader
              : p == kHeaderSize      ? Cut::AtHeaderEnd
              : p < countStart        ? Cut::InGraph
              : p < countStart + 8    ? Cut::InCount
              : p < good.bytes.size() ? Cut::InEntries
                                      : Cut::Whole;
    // An entry is a 16-byte key and an 8-byte count. A cut 50 bytes behind entriesStart leaves 50
    // / 24 = 2 complete entries, and the two bytes of the third add nothing. The guard keeps the
    // unsigned subtraction from wrapping.
    std::size_t const complete = p < entriesStart ? 0 : (p - entriesStart) / 24;
    CutOutcome const expected = expectedFor(cut, complete, good.entries.size());
    SCOPED_TRACE("prefix of " + std::to_string(p) + " bytes");

    ReportCapture capture;
    PriorState prior;
    EXPECT_EQ(prior.read(good.bytes, p), expected.result);
    auto const lines = capture.lines();
    EXPECT_EQ(lines, expected.line ? std::vector<std::int32_t>{*expected.line}
                                   : std::vector<std::int32_t>{});
    for (auto const& report : capture.reports()) {
      EXPECT_EQ(report.function, kReadFailed.function);
      EXPECT_FALSE(report.message.empty());
    }
    if (expected.replaced) {
      ASSERT_NE(prior.file.library, nullptr);
      EXPECT_EQ(prior.file.library->name, "Heating plant");
      EXPECT_EQ(prior.file.data->typeObjects().size(), 3u);
    } else {
      EXPECT_TRUE(prior.libraryAndDataKept());
    }
    EXPECT_EQ(prior.file.referenceCounts,
              expected.entries ? good.firstEntries(*expected.entries) : prior.counts);
  }
}

TEST(FileFaults, PrefixesOfTheOtherGoldenFilesChangeNothing) {
  // The header-only file reads true once its header is whole; the file without a graph hands
  // its counts to the graph reader, which fails on every further length.
  for (auto name : {"header_only.type", "counts_without_graph.type"}) {
    std::string const bytes = testdata(name);
    for (std::size_t p = 0; p <= bytes.size(); ++p) {
      SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(p) + " bytes");
      ReportCapture capture;
      PriorState prior;
      bool const expected = p == kHeaderSize;
      EXPECT_EQ(prior.read(bytes, p), expected);
      EXPECT_EQ(capture.lines(), p == 0     ? std::vector<std::int32_t>{kReadEmptyFile.line}
                                 : expected ? std::vector<std::int32_t>{}
                                            : std::vector<std::int32_t>{kReadFailed.line});
      EXPECT_TRUE(prior.libraryAndDataKept());
      EXPECT_EQ(prior.file.referenceCounts, prior.counts);
    }
  }
}

// --- read of every single-byte flip ----------------------------------------------------------

TEST(FileFaults, EveryByteFlipReadsWithoutThrowing) {
  GoodFile const good;
  std::size_t const countStart = good.graphEnd;
  std::mt19937 random(20261222);
  // Starting at 1 leaves out the mask that would change nothing. The generator's sequence is fixed
  // by the standard but the distribution's is not, so another standard library may draw other
  // masks; the trace therefore prints the mask itself.
  std::uniform_int_distribution<int> mask(1, 255);
  for (auto const& golden : golden::goldenFiles()) {
    std::string const whole = testdata(golden.name);
    bool const isGood = golden.name == "pipes_and_ducts.type";
    for (std::size_t at = 0; at < whole.size(); ++at) {
      for (int flip : {0xFF, mask(random)}) {
        SCOPED_TRACE(std::string(golden.name) + " byte " + std::to_string(at) + " xor " +
                     std::to_string(flip));
        std::string damaged = whole;
        damaged[at] = static_cast<char>(damaged[at] ^ flip);
        ReportCapture capture;
        FileWithReferenceCounter file;
        bool result = false;
        // The read runs in a lambda called on the spot, so that its stream lives just for this
        // call while result outlasts the macro. If read throws, result stays false and the checks
        // below still run.
        EXPECT_NO_THROW(result = [&] {
          std::istringstream in(damaged);
          return file.read(in);
        }());
        if (!result) {
          ASSERT_FALSE(capture.lines().empty());
          EXPECT_TRUE(capture.lines().back() == kReadFailed.line ||
                      capture.lines().back() == kReadCountsFailed.line);
        }
        // Behind N every value is acceptable: any version, any key, any count. A flip in N that
        // promises more entries than there are fails.
        if (isGood && at >= countStart) {
          // N is put together from its little-endian bytes, highest first. The good file has 3
          // entries: xor 0xFF on the lowest byte gives 252 and must fail, xor 0x01 gives 2 and
          // must succeed with one entry left unread. Flips behind N leave it at 3. The cast avoids
          // sign extension where char is signed.
          std::uint64_t n = 0;
          for (std::size_t i = 8; i-- > 0;) {
            n = n << 8 | static_cast<unsigned char>(damaged[countStart + i]);
          }
          EXPECT_EQ(result, n <= good.entries.size());
        }
      }
    }
  }
}

// --- the listed read cases -------------------------------------------------------------------

TEST(FileRead, NoContentHeaderKeepsEverythingAndStopsBehindTheHeader) {
  ReportCapture capture;
  PriorState prior;
  std::string const bytes = headerBytes(type::NoContentFileGuid) + "anything after it";
  // The stream is made here and not by PriorState::read, since tellg is asked afterwards. tellg
  // gives -1 on a failed stream, so the position check also shows that read left no error state
  // behind.
  MemorySource source(bytes);
  std::istream in(&source);
  EXPECT_TRUE(prior.file.read(in));
  EXPECT_TRUE(prior.libraryAndDataKept());
  EXPECT_EQ(prior.file.referenceCounts, prior.counts);
  EXPECT_EQ(in.tellg(), static_cast<std::streamoff>(kHeaderSize));
  EXPECT_TRUE(capture.reports().empty());
}

TEST(FileRead, CountsSectionVariantsAreAccepted) {
  GoodFile const good;
  std::string const front = good.bytes.substr(0, good.graphEnd);
  Guid const a = guidOf(1), b = guidOf(2), c = guidOf(3);
  struct Row {
    char const* what;
    std::string counts;
    Counts expected;
  };
  std::vector<Row> const rows = {
      {"N = 0 empties the map", countsSection({}), {}},
      {"a key listed twice keeps its first count",
       countsSection({{a, 1}, {b, 2}, {a, 9}}),
       {{a, 1}, {b, 2}}},
      {"a version that is not 0", countsSection({{a, 1}, {b, 0}}, 0xDEADBEEF), {{a, 1}, {b, 0}}},
      {"keys in any order", countsSection({{c, 3}, {a, 1}, {b, 2}}), {{a, 1}, {b, 2}, {c, 3}}},
      {"bytes after the section are not read", countsSection({{a, 1}}) + "trailing", {{a, 1}}},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.what);
    ReportCapture capture;
    PriorState prior;
    EXPECT_TRUE(prior.read(front + row.counts));
    EXPECT_EQ(prior.file.referenceCounts, row.expected);
    EXPECT_EQ(prior.file.library->name, "Heating plant");
    EXPECT_TRUE(capture.reports().empty());
  }
}

TEST(FileRead, CutInsideTheThirdEntryKeepsTheFirstTwo) {
  GoodFile const good;
  Guid const a = guidOf(1), b = guidOf(2), c = guidOf(3);
  std::string bytes = good.bytes.substr(0, good.graphEnd) + countsSection({{a, 1}, {b, 2}, {c, 3}});
  // The last 8 bytes are the third count. Dropping 5 leaves its key and 3 bytes of the count,
  // hence the "Read 3" in the report, and an entry without its whole count is not stored.
  bytes.resize(bytes.size() - 5);
  ReportCapture capture;
  PriorState prior;
  EXPECT_FALSE(prior.read(bytes));
  EXPECT_EQ(prior.file.referenceCounts, (Counts{{a, 1}, {b, 2}}));
  EXPECT_NE(prior.file.data, prior.data);
  EXPECT_EQ(prior.file.library->name, "Heating plant");
  EXPECT_EQ(capture.reports(), (std::vector<Report>{kReadCountsFailed.with(
                                   "Failed to read 8 bytes from input stream! Read 3")}));
}

TEST(FileRead, RootThatIsNotAProjectLibraryLeavesTheLibraryEmpty) {
  auto pipe = pipeType(guidOf(7), 25);
  auto data = std::make_shared<fc::Data>();
  data->addEntity(pipe);
  std::string const bytes =
      headerBytes() + graphBytes(pipe, data) + countsSection({{guidOf(7), 2}});

  ReportCapture capture;
  PriorState prior;
  std::weak_ptr<FcProjectLibrary> const previous = prior.library;
  // With the fixture's reference dropped, file.library is the last owner. The weak pointer can
  // then expire only if read released the old library instead of leaving it in place.
  prior.library.reset();
  EXPECT_TRUE(prior.read(bytes));
  EXPECT_EQ(prior.file.library, nullptr);
  EXPECT_TRUE(previous.expired());
  ASSERT_EQ(prior.file.data->typeObjects().size(), 1u);
  EXPECT_EQ(prior.file.data->typeObjects()[0]->guid, guidOf(7));
  EXPECT_EQ(prior.file.referenceCounts, (Counts{{guidOf(7), 2}}));
  EXPECT_EQ(capture.reports(), (std::vector<Report>{kReadNoProjectLibrary}));
}

TEST(FileRead, UnusableStreamReadsNothing) {
  std::string const good = testdata("pipes_and_ducts.type");
  struct Row {
    char const* what;
    bool notGood;
    std::string bytes;
    std::vector<Report> reported;
  };
  // A stream in a failed state gives two reports in this order: after the first it is treated as
  // empty, although it holds the whole good file.
  std::vector<Row> const rows = {
      {"stream not good", true, good, {kReadStreamNotGood, kReadEmptyFile}},
      {"empty stream", false, "", {kReadEmptyFile}},
  };
  for (auto const& row : rows) {
    for (bool enabled : {true, false}) {
      SCOPED_TRACE(std::string(row.what) + (enabled ? ", reporting on" : ", reporting off"));
      ReportCapture capture(enabled);
      PriorState prior;
      std::istringstream in(row.bytes);
      if (row.notGood) {
        in.setstate(std::ios::failbit);
      }
      EXPECT_FALSE(prior.file.read(in));
      EXPECT_TRUE(prior.libraryAndDataKept());
      EXPECT_EQ(prior.file.referenceCounts, prior.counts);
      EXPECT_EQ(capture.reports(), enabled ? row.reported : std::vector<Report>{});
    }
  }
}

}  // namespace
}  // namespace orv::test
