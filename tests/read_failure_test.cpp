// The readers' failures carry their facts: for each damage of the table (support/SectionDamage.h),
// the header or graph reader throws a ReadFailure whose section, offset and problem say what
// and where, and whose what() is the text these readers have always given.
#include <gtest/gtest.h>

#include <ios>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <type_traits>

#include "TypeObjectFileWithReferenceCounter.h"
#include "foundation_classes/ReadFailure.h"
#include "ifc_version_mapping/Serialize.h"
#include "serialization/FileHeader.h"
#include "support/SectionDamage.h"

namespace orv::test {
namespace {

// Reads header and graph as the library's read does: a no-content header ends the file.
void readHeaderAndGraph(std::istream& in) {
  serialization::FileHeader const header(in);
  if (header.guid != type::NoContentFileGuid) {
    (void)fc::Serialize::deserializeObject(in);
  }
}

// Copies share the fields: catching or rethrowing a copy cannot throw in its place.
static_assert(std::is_nothrow_copy_constructible_v<fc::ReadFailure>);

class ReadFailureTable : public testing::TestWithParam<SectionDamage> {};

TEST_P(ReadFailureTable, SaysWhatAndWhere) {
  auto const& damage = GetParam();
  std::istringstream in(damage.damage(goodFileBytes()), std::ios::binary);
  try {
    readHeaderAndGraph(in);
  } catch (fc::ReadFailure const& failure) {
    ASSERT_TRUE(damage.failure) << "threw: " << failure.what();
    EXPECT_EQ(failure.section(), damage.failure->section);
    EXPECT_EQ(failure.offset(), damage.failure->offset);
    EXPECT_EQ(failure.problem(), damage.failure->problem);
    // The text as a plain std::ios_base::failure of the same message gives it, category and all.
    EXPECT_STREQ(failure.what(), std::ios_base::failure(readFailureText(*damage.failure)).what());
    EXPECT_EQ(failure.code(), std::io_errc::stream);
    return;
  } catch (std::ios_base::failure const& failure) {
    FAIL() << "a plain std::ios_base::failure, not a ReadFailure: " << failure.what();
  }
  EXPECT_FALSE(damage.failure) << "header and graph read without a failure";
}

INSTANTIATE_TEST_SUITE_P(Damages, ReadFailureTable, testing::ValuesIn(kSectionDamages),
                         [](auto const& testParam) { return std::string(testParam.param.name); });

}  // namespace
}  // namespace orv::test
