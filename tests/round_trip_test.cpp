// Write, read into a new object, write again, over a few hundred files of seeded random content
// (type objects of every class of the entity table): the same type objects, field by field, the
// same sharing of entities, the same counts, the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TypeObjectFileWithReferenceCounter.h"
#include "support/EntityFields.h"
#include "support/FileBytes.h"
#include "support/ReportCapture.h"
#include "support/Samples.h"

namespace orv::test {
namespace {

using fc::FcBase;
using type::FileWithReferenceCounter;

class RandomContent {
 public:
  explicit RandomContent(std::uint32_t seed) : random(seed) {}

  std::unique_ptr<FileWithReferenceCounter> file() {
    auto file = std::make_unique<FileWithReferenceCounter>();
    std::vector<std::shared_ptr<FcPropertySet>> sets(upTo(4));
    for (auto& set : sets) {
      set = std::make_shared<FcPropertySet>();
      set->name = text();
      for (std::size_t n = upTo(4); n > 0; --n) {
        set->properties[text()] = text();
      }
    }
    for (std::size_t n = 1 + upTo(11); n > 0; --n) {
      auto typeObject = anyTypeObject();
      for (std::size_t k = sets.empty() ? 0 : upTo(3); k > 0; --k) {
        typeObject->propertySets.push_back(sets[upTo(sets.size() - 1)]);
      }
      file->addTypeObject(typeObject, upTo(1) == 1);
      file->referenceCounts[typeObject->guid] = count();
    }
    // Entities of the Data that are no type objects, shared with the type objects that use them.
    for (auto const& set : sets) {
      if (upTo(2) == 0) {
        file->data->addEntity(set);
      }
    }
    for (std::size_t n = upTo(3); n > 0; --n) {
      file->referenceCounts[guid()] = count();
    }
    file->library->name = text();
    return file;
  }

 private:
  std::size_t upTo(std::size_t last) {
    return std::uniform_int_distribution<std::size_t>(0, last)(random);
  }

  // A type object of any class of the entity table, every number field set.
  std::shared_ptr<FcTypeObject> anyTypeObject() {
    static auto const classIds = typeObjectClassIds();
    auto typeObject = newTypeObject(classIds[upTo(classIds.size() - 1)]);
    setNumbers(*typeObject, [this] { return number(); });
    typeObject->guid = guid();
    typeObject->name = text();
    return typeObject;
  }

  // Mostly distinct GUIDs, now and then the null one or a repeat.
  Guid guid() {
    if (upTo(20) == 0) {
      return {};
    }
    if (!issued.empty() && upTo(20) == 0) {
      return issued[upTo(issued.size() - 1)];
    }
    Guid g;
    g.Data1 = static_cast<std::uint32_t>(random());
    g.Data2 = static_cast<std::uint16_t>(random());
    g.Data3 = static_cast<std::uint16_t>(random());
    for (auto& byte : g.Data4) {
      byte = static_cast<std::uint8_t>(random());
    }
    issued.push_back(g);
    return g;
  }

  // Any bytes, NUL and non-ASCII included.
  std::string text() {
    std::string value(upTo(24), '\0');
    for (auto& c : value) {
      c = static_cast<char>(random());
    }
    return value;
  }

  double number() {
    constexpr double kSpecial[] = {0.0, -0.0, std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::denorm_min()};
    return upTo(4) == 0 ? kSpecial[upTo(3)]
                        : std::uniform_real_distribution<double>(-1e6, 1e6)(random);
  }

  std::uint64_t count() {
    constexpr std::uint64_t kSpecial[] = {0, 1, std::numeric_limits<std::uint64_t>::max()};
    return upTo(3) == 0 ? kSpecial[upTo(2)] : 1 + upTo(1000);
  }

  std::mt19937 random;
  std::vector<Guid> issued;
};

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
