// inspect --json written piece by piece: byte for byte the text of the whole document, for files
// of every kind the tool meets (rows, no rows, damaged, unreadable, names that are no UTF-8), and
// for arrays that stay empty.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AnalysisJson.h"
#include "FileAnalysis.h"
#include "JsonText.h"
#include "StreamedJsonArray.h"
#include "support/FileBytes.h"
#include "support/Samples.h"
#include "support/SectionDamage.h"
#include "support/TempDir.h"

namespace orv::test {
namespace {

// Writes the document through two nested arrays: files on the outside and, for each readable file,
// its rows inside. The rows must be closed before the next file is added, and files before the
// text is taken.
std::string streamed(std::vector<tool::FileAnalysis> const& analyses) {
  std::ostringstream out;
  tool::StreamedJsonArray files(out, {{"command", "inspect"}}, "files");
  for (auto const& analysis : analyses) {
    if (analysis.unreadable) {
      // An unreadable file has no rows to stream, so its object goes in as one piece.
      files.add(tool::inspectJson(analysis));
      continue;
    }
    auto rows = files.addStreamed(tool::inspectJsonWithoutRows(analysis), "typeObjects");
    for (auto const& row : analysis.typeObjects) {
      rows.add(tool::typeObjectRowJson(row));
    }
    rows.close();
  }
  files.close();
  return out.str();
}

// The yardstick: the same document built in memory and turned into text at once.
std::string whole(std::vector<tool::FileAnalysis> const& analyses) {
  nlohmann::json files = nlohmann::json::array();
  for (auto const& analysis : analyses) {
    files.push_back(tool::inspectJson(analysis));
  }
  return tool::jsonText({{"command", "inspect"}, {"files", files}});
}

TEST(StreamedJson, IsTheWholeDocumentsText) {
  TempDir directory("orv-streamed-json");
  type::FileWithReferenceCounter odd;
  use(odd, plainTypeObject(guidOf(1), "bad \xff\xfe UTF-8 and \"quotes\"\n"));
  use(odd, pipeType(guidOf(2), 50), 3);
  // A zero count of a GUID without a type object.
  odd.referenceCounts[guidOf(9)] = 0;
  type::FileWithReferenceCounter headerOnly;
  std::vector<std::filesystem::path> const paths = {
      directory.writeFile("Good.type", goodFileBytes()),
      directory.writeFile("Odd \xff name.type", written(odd)),
      directory.writeFile("HeaderOnly.type", written(headerOnly)),
      directory.writeFile("Damaged.type", goodFileBytes().substr(0, 100)),
      directory.path() / "Missing.type",
  };
  std::vector<tool::FileAnalysis> analyses;
  for (auto const& path : paths) {
    analyses.push_back(tool::analyseFile(path));
  }
  // The indexes follow the order of paths. These checks make sure that each file is of the kind
  // meant, or the comparison would prove less than it seems to.
  ASSERT_FALSE(analyses[0].typeObjects.empty());
  ASSERT_TRUE(analyses[2].typeObjects.empty());
  ASSERT_TRUE(analyses[3].damage);
  ASSERT_TRUE(analyses[4].unreadable);
  EXPECT_EQ(streamed(analyses), whole(analyses));
  // A file without rows as the only element, then no file at all: separators and closing brackets
  // have no neighbour here.
  EXPECT_EQ(streamed({analyses[4]}), whole({analyses[4]}));
  EXPECT_EQ(streamed({}), whole({}));
}

}  // namespace
}  // namespace orv::test
