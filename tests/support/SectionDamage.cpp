#include "support/SectionDamage.h"

#include "GuidArchive.h"
#include "serialization/FileHeader.h"
#include "support/FileBytes.h"
#include "support/GoldenFixtures.h"

namespace orv::test {

static_assert(damage::kHeaderSize == serialization::FileHeader::kSize);
static_assert(damage::kCountsSize == kCountsSectionHeadSize + 3 * kCountsEntrySize);

std::string goodFileBytes() {
  return written(*golden::pipesAndDucts());
}

}  // namespace orv::test
