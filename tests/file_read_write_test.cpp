// The type-object file's three shapes as write produces them, the counts section as literal
// bytes, and the golden files in testdata/ as today's write and read treat them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "TypeObjectFileWithReferenceCounter.h"
#include "support/FileBytes.h"
#include "support/GoldenFixtures.h"
#include "support/ReportCapture.h"
#include "support/ReportLines.h"
#include "support/Samples.h"

namespace orv::test {
namespace {

using type::FileWithReferenceCounter;

std::string bytesOf(std::vector<int> const& bytes) {
  // Taking ints lets the tables hold values such as 0x80, which a braced list of signed char would
  // reject as narrowing. The iterator range sets the length, so zero bytes are kept.
  return std::string(bytes.begin(), bytes.end());
}

// A file holding one plain type object, so that write stores a graph and a counts section.
std::unique_ptr<FileWithReferenceCounter> fileWithOneTypeObject(Guid guid = guidOf(1)) {
  auto file = std::make_unique<FileWithReferenceCounter>();
  // use leaves a count of 1 for the object, as the test without a library below shows; tests that
  // want other counts overwrite or clear the map.
  use(*file, plainTypeObject(guid));
  return file;
}

TEST(FileWrite, DataWithoutEntitiesIsTheHeaderAloneAndIsSorted) {
  ReportCapture capture;
  FileWithReferenceCounter file;
  file.referenceCounts[guidOf(5)] = 3;
  // Checked first, so that the sorted state seen afterwards can only come from write, which sorts
  // the Data even when it stores no entity.
  ASSERT_FALSE(file.data->isSorted());
  EXPECT_EQ(written(file), headerBytes());
  EXPECT_TRUE(file.data->isSorted());
  // The entry is left out of the file but must stay in memory: write does not alter the counts.
  EXPECT_EQ(file.referenceCounts.size(), 1u);

  // A null Data is treated like one without entities.
  file.data.reset();
  EXPECT_EQ(written(file), headerBytes());
  EXPECT_TRUE(capture.reports().empty());
}

TEST(FileWrite, EmptyCountsAreEightZeroBytesWithoutVersion) {
  auto file = fileWithOneTypeObject();
  file->referenceCounts.clear();
  // N = 0 ends the section, so it takes 8 bytes and not the 12 that N and a version would fill.
  EXPECT_EQ(written(*file),
            headerBytes() + graphBytes(file->library, file->data) + std::string(8, '\0'));
}

TEST(FileWrite, OneEntryIsTheDocumentedThirtySixBytes) {
  Guid const key{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  auto file = fileWithOneTypeObject(key);
  file->referenceCounts[key] = 5;
  // 8 bytes of N, 4 of version and 24 for the entry make 36. The key's first three fields are
  // written as 32, 16 and 16 bits with the low byte first; the eight Data4 bytes keep their order.
  std::string const expected = bytesOf({0x01, 0, 0, 0, 0,    0, 0,    0,    // N
                                        0,    0, 0, 0,                      // version
                                        0x01, 0, 0, 0, 0x02, 0, 0x03, 0,    // key
                                        4,    5, 6, 7, 8,    9, 10,   11,   // Data4
                                        0x05, 0, 0, 0, 0,    0, 0,    0});  // count
  std::string const bytes = written(*file);
  ASSERT_GE(bytes.size(), 36u);
  EXPECT_EQ(bytes.substr(bytes.size() - 36), expected);
  EXPECT_EQ(bytes, headerBytes() + graphBytes(file->library, file->data) + expected);
}

TEST(FileWrite, TwoEntriesAreSixtyBytesInGuidOrderWithOneVersion) {
  // In memory 0x00000100 begins with a smaller byte than 0x00000001; the Guid order is by value.
  Guid const high{0x00000100, 0, 0, {}};
  // The first field decides the order, so low comes first (1 < 256) although its Data4 starts with
  // 0x80 and that of high is all zeros.
  Guid const low{0x00000001, 0, 0, {0x80}};
  auto file = fileWithOneTypeObject(high);
  // The assignment also drops the entry that use made. The eight different bytes in the count of
  // low make any wrong byte order show.
  file->referenceCounts = {{high, 2}, {low, 0x0102030405060708}};
  std::string const expected =
      bytesOf({2,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0,              // N, v
               0x01, 0,    0,    0,    0,    0,    0,    0,    0x80, 0, 0, 0, 0, 0, 0, 0,  // low
               0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,                             //
               0x00, 0x01, 0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0,  // high
               2,    0,    0,    0,    0,    0,    0,    0});
  // 8 + 4 + 2 * 24 = 60, with one version for both entries. This guards the hand-typed table
  // itself before the written bytes are compared with it.
  ASSERT_EQ(expected.size(), 60u);
  std::string const bytes = written(*file);
  EXPECT_EQ(bytes.substr(bytes.size() - 60), expected);
  EXPECT_EQ(bytes.size(), headerBytes().size() + graphBytes(file->library, file->data).size() + 60);
}

TEST(FileWrite, EntitiesWithoutLibraryAreHeaderAndCountsAndReported) {
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "reporting on" : "reporting off");
    ReportCapture capture(enabled);
    auto file = fileWithOneTypeObject();
    file->library.reset();
    // No graph is written, so the counts stand right behind the header. read takes them for a
    // graph and rejects such a file, as FilesWithoutAGraphReplaceNothing shows.
    EXPECT_EQ(written(*file), headerBytes() + countsSection({{guidOf(1), 1}}));
    std::vector<Report> expected;
    if (enabled) {
      expected.push_back(kWriteNoProjectLibrary);
    }
    EXPECT_EQ(capture.reports(), expected);
  }
}

TEST(FileWrite, StreamNotGoodWritesNothing) {
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "reporting on" : "reporting off");
    ReportCapture capture(enabled);
    auto file = fileWithOneTypeObject();
    std::ostringstream out;
    out.setstate(std::ios::failbit);
    EXPECT_FALSE(file->write(out));
    EXPECT_TRUE(out.str().empty());
    std::vector<Report> expected;
    if (enabled) {
      expected.push_back(kWriteStreamNotGood);
    }
    EXPECT_EQ(capture.reports(), expected);
  }
}

TEST(GoldenFiles, TodaysWriteReproducesEachByteForByte) {
  ReportCapture capture;
  for (auto const& golden : golden::goldenFiles()) {
    SCOPED_TRACE(golden.name);
    EXPECT_EQ(written(*golden.make()), testdata(golden.name));
  }
}

TEST(GoldenFiles, FilesWithoutAGraphReplaceNothing) {
  // The graph reader meets the end of the stream after a lone header, and the counts section of
  // a file without a graph, which is no graph.
  struct Row {
    char const* name;
    bool result;
    std::vector<Report> reported;
  };
  // In the second row the offset 4 counts from the end of the header, not from the start of the
  // file: the four bytes taken for a magic are the low half of N.
  std::vector<Row> const rows = {
      {"header_only.type", true, {}},
      {"counts_without_graph.type",
       false,
       {kReadFailed.with(
           "object graph: not an object graph (bad magic) at offset 4: iostream error")}},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    ReportCapture capture;
    FileWithReferenceCounter file;
    // Keeps the Data the new object starts with, so that the comparison below tells whether read
    // left that very object in place.
    auto const emptyData = file.data;
    std::istringstream in(testdata(row.name));
    EXPECT_EQ(file.read(in), row.result);
    EXPECT_EQ(file.library, nullptr);
    EXPECT_EQ(file.data, emptyData);
    EXPECT_TRUE(file.referenceCounts.empty());
    EXPECT_EQ(capture.reports(), row.reported);
  }
}

TEST(GoldenFiles, PipesAndDuctsReadsWithSharedSetsAndCounts) {
  ReportCapture capture;
  FileWithReferenceCounter file;
  std::istringstream in(testdata("pipes_and_ducts.type"));
  ASSERT_TRUE(file.read(in));
  EXPECT_TRUE(capture.reports().empty());
  ASSERT_NE(file.library, nullptr);
  EXPECT_EQ(file.library->name, "Heating plant");
  EXPECT_EQ(file.referenceCounts,
            (FileWithReferenceCounter::ReferenceCounts{
                {guidOf(0x0100), 3}, {guidOf(0x0200), 4}, {guidOf(0x0300), 2}}));

  auto typeObjects = file.data->typeObjects();
  ASSERT_EQ(typeObjects.size(), 3u);
  auto const& pipe50 = dynamic_cast<FcPipeSegmentType const&>(*typeObjects[0]);
  auto const& pipe80 = dynamic_cast<FcPipeSegmentType const&>(*typeObjects[1]);
  auto const& duct = dynamic_cast<FcDuctSegmentType const&>(*typeObjects[2]);
  EXPECT_EQ(pipe50.guid, guidOf(0x0100));
  EXPECT_EQ(pipe50.name, "Pipe DN50");
  EXPECT_EQ(pipe50.nominalDiameter, 50);
  EXPECT_EQ(pipe80.nominalDiameter, 80);
  EXPECT_EQ(duct.guid, guidOf(0x0300));
  EXPECT_EQ(duct.width, 400);
  EXPECT_EQ(duct.height, 200);
  ASSERT_EQ(duct.propertySets.size(), 2u);
  EXPECT_EQ(duct.propertySets[1]->properties.at("Thickness"), "30 mm");
  // One shared set, not three copies; the library holds the Data's own objects.
  EXPECT_EQ(pipe50.propertySets.at(0), pipe80.propertySets.at(0));
  EXPECT_EQ(pipe50.propertySets.at(0), duct.propertySets[0]);
  EXPECT_EQ(pipe50.propertySets[0]->name, "Steel pipework");
  ASSERT_EQ(file.library->typeObjects.size(), 3u);
  // The library keeps its own order, with the duct between the two pipes, while the Data lists the
  // same objects with the duct last. The crossed indexes are therefore intended.
  EXPECT_EQ(file.library->typeObjects[0], typeObjects[0]);
  EXPECT_EQ(file.library->typeObjects[1], typeObjects[2]);
  EXPECT_EQ(file.library->typeObjects[2], typeObjects[1]);
}

}  // namespace
}  // namespace orv::test
