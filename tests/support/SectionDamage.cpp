#include "support/SectionDamage.h"

#include "support/FileBytes.h"
#include "support/GoldenFixtures.h"

namespace orv::test {

std::string goodFileBytes() {
  return written(*golden::pipesAndDucts());
}

}  // namespace orv::test
