// What the tool says of a damaged file: for each damage of the table (support/SectionDamage.h),
// the analysis's damage and the `damaged` finding, in text and in JSON, are as they always were,
// and the JSON's offset is the reader's.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "AnalysisJson.h"
#include "FileAnalysis.h"
#include "Findings.h"
#include "support/SectionDamage.h"
#include "support/TempDir.h"

namespace orv::test {
namespace {

class DamageFindings : public testing::TestWithParam<SectionDamage> {};

TEST_P(DamageFindings, AreAsTheyWere) {
  auto const& damage = GetParam();
  std::string const message = toolMessageOf(damage);
  TempDir directory("orv-findings");
  auto const path = directory.writeFile("FcPipeSegmentType.type", damage.damage(goodFileBytes()));

  auto const analysis = tool::analyseFile(path);
  ASSERT_TRUE(analysis.damage);
  EXPECT_EQ(analysis.damage->section, damage.toolSection);
  EXPECT_EQ(analysis.damage->message, message);
  // The reader's offset; none for the counts section, and none for an empty file, which the
  // library refuses before any reader runs.
  std::optional<std::uint64_t> const offset =
      damage.failure && damage.name != "EmptyFile" ? damage.failure->offset : std::nullopt;
  EXPECT_EQ(analysis.damage->offset, offset);

  auto const findings = tool::findingsOf(analysis);
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(findings.front().kind, "damaged");
  EXPECT_EQ(findings.front().message,
            "damaged " + std::string(damage.toolSection) + ": " + message);
  for (std::size_t i = 1; i < findings.size(); ++i) {
    EXPECT_NE(findings[i].kind, "damaged") << findings[i].message;
  }

  auto const json = tool::inspectJson(analysis);
  EXPECT_EQ(json["error"]["section"], damage.toolSection);
  EXPECT_EQ(json["error"]["message"], message);
  EXPECT_EQ(json["error"]["offset"], offset ? nlohmann::json(*offset) : nlohmann::json(nullptr));
}

INSTANTIATE_TEST_SUITE_P(Damages, DamageFindings, testing::ValuesIn(kSectionDamages),
                         [](auto const& testParam) { return std::string(testParam.param.name); });

}  // namespace
}  // namespace orv::test
