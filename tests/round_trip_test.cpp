// Write, read into a new object, write again, over a few hundred files of seeded random content
// (type objects of every class of the entity table): the same type objects, field by field, the
// same sharing of entities, the same counts, the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TypeObjectFileWithReferenceCounter.h"
#include "support/EntityFields.h"
#include "support/FileBytes.h"
#include "support/RandomContent.h"
#include "support/ReportCapture.h"
#include "support/Samples.h"

namespace orv::test {
namespace {

using fc::FcBase;
using type::FileWithReferenceCounter;

// Pairs each written entity with the one read back, and fails when one entity of either side is
// paired with two: sharing must survive, and nothing may be merged.
class Identity {
 public:
  void expectPair(FcBase const* written, FcBase const* read) {
    if (!written || !read) {
      EXPECT_EQ(written == nullptr, read == nullptr) << "a reference changed to or from null";
      return;
    }
    auto [forward, newWritten] = toRead.try_emplace(written, read);
    auto [backward, newRead] = toWritten.try_emplace(read, written);
    EXPECT_EQ(forward->second, read) << "an entity shared when written is split when read";
    EXPECT_EQ(backward->second, written) << "distinct entities are merged when read";
    if (newWritten && newRead) {
      expectSameFields(*written, *read,
                       [this](FcBase const* w, FcBase const* r) { expectPair(w, r); });
    }
  }

 private:
  std::map<FcBase const*, FcBase const*> toRead;
  std::map<FcBase const*, FcBase const*> toWritten;
};

TEST(RoundTrip, RandomFilesReadBackAsWrittenAndWriteTheSameBytes) {
  ReportCapture capture;
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto const file = RandomContent(seed).file();
    std::string const bytes = written(*file);

    FileWithReferenceCounter back;
    std::istringstream in(bytes);
    ASSERT_TRUE(back.read(in));
    ASSERT_NE(back.library, nullptr);

    EXPECT_EQ(back.library->name, file->library->name);
    EXPECT_EQ(back.referenceCounts, file->referenceCounts);
    Identity identity;
    auto const& entities = file->data->entities();
    auto const& readEntities = back.data->entities();
    ASSERT_EQ(readEntities.size(), entities.size());
    for (std::size_t i = 0; i < entities.size(); ++i) {
      identity.expectPair(entities[i].get(), readEntities[i].get());
    }
    ASSERT_EQ(back.library->typeObjects.size(), file->library->typeObjects.size());
    for (std::size_t i = 0; i < file->library->typeObjects.size(); ++i) {
      identity.expectPair(file->library->typeObjects[i].get(), back.library->typeObjects[i].get());
    }
    EXPECT_EQ(written(back), bytes);
    EXPECT_TRUE(capture.reports().empty());
    if (::testing::Test::HasFailure()) {
      break;  // one seed to replay is enough
    }
  }
}

}  // namespace
}  // namespace orv::test
