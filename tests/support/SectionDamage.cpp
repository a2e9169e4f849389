/*
 * Turns the rows of the damage table into the texts that tests expect, and makes the good bytes
 * the damages start from.
 */
#include "support/SectionDamage.h"

#include <string>

#include "GuidArchive.h"
#include "serialization/FileHeader.h"
#include "support/FileBytes.h"
#include "support/GoldenFixtures.h"

namespace orv::test {

static_assert(damage::kHeaderSize == serialization::FileHeader::kSize);
// The damages cut and patch at pinned offsets; a changed layout stops the build here.
static_assert(damage::kCountsSize == kCountsSectionHeadSize + 3 * kCountsEntrySize);

std::string goodFileBytes() {
  return written(*golden::pipesAndDucts());
}

std::string whereText(ExpectedReadFailure const& failure) {
  std::string text(failure.problem);
  // Tests presence, not value: an offset of 0 still gives " at offset 0".
  if (failure.offset) {
    text += " at offset " + std::to_string(*failure.offset);
  }
  return text;
}

std::string readFailureText(ExpectedReadFailure const& failure) {
  return std::string(failure.section) + ": " + whereText(failure);
}

std::string toolMessageOf(SectionDamage const& damage) {
  if (!damage.toolMessage.empty() || !damage.failure) {
    return std::string(damage.toolMessage);
  }
  return whereText(*damage.failure);
}

}  // namespace orv::test
