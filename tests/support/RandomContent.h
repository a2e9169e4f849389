// Test support: class files of seeded random content, for round trips. Each file holds type
// objects of every class of the entity table (every number field set, now and then to 0, -0,
// an infinity, the smallest subnormal or a NaN with a payload), texts of any bytes (NUL and
// invalid UTF-8 included), property sets shared between type objects and some of them in the
// Data as well, usage counts of 0, 1 and 2^64 - 1 among others, and counts of GUIDs that no type
// object has. The same seed gives the same file; edit() then changes one as an application would.
//
// RandomContent::Range::Ifc keeps to what IFC can hold (ifc-export's rules): texts of any
// characters but well-formed UTF-8 (NUL, controls and characters beyond U+FFFF included), names
// of type objects not empty, numbers finite and above 0 (the subnormal among them), property sets
// with properties, never twice or two of one name on a type object. Range::IfcCommon the same
// within what the Debian IFC++ of 2019 reads too: characters up to U+FFFF only (it knows no
// \X4\), no subnormal number (it reads none) and no count beyond 2^31 - 1 (it holds a count in
// an int; web-ifc, in a double, fails on 2^64 - 1).
//
// Not thread-safe: one RandomContent per thread.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TypeObjectFileWithReferenceCounter.h"
#include "support/EntityFields.h"
#include "support/Samples.h"

namespace orv::test {

class RandomContent {
 public:
  enum class Range { Any, Ifc, IfcCommon };

  explicit RandomContent(std::uint32_t seed, Range range = Range::Any)
      : random(seed), ifc(range != Range::Any), bmp(range == Range::IfcCommon) {}

  std::unique_ptr<type::FileWithReferenceCounter> file() {
    auto file = std::make_unique<type::FileWithReferenceCounter>();
    std::vector<std::shared_ptr<FcPropertySet>> sets(upTo(4));
    for (auto& set : sets) {
      set = std::make_shared<FcPropertySet>();
      set->name = text();
      for (std::size_t n = upTo(4) + (ifc ? 1 : 0); n > 0; --n) {
        set->properties[text()] = text();
      }
    }
    for (std::size_t n = 1 + upTo(11); n > 0; --n) {
      auto typeObject = anyTypeObject();
      for (std::size_t k = sets.empty() ? 0 : upTo(3); k > 0; --k) {
        auto const& set = sets[upTo(sets.size() - 1)];
        if (ifc && std::any_of(typeObject->propertySets.begin(), typeObject->propertySets.end(),
                               [&](auto const& other) { return other->name == set->name; })) {
          continue;
        }
        typeObject->propertySets.push_back(set);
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

  // A few changes of `file` (one that file() made, or read back), each through the library's own
  // operations: a usage added or released (a type object leaves with its last one), a new type
  // object used, a record replaced by a different one of the same GUID, the library renamed, an
  // entity that is no type object added to the Data or taken out of it. Releasing a usage that
  // has no count reports, as the library does: capture the reports.
  void edit(type::FileWithReferenceCounter& file) {
    for (std::size_t n = 1 + upTo(5); n > 0; --n) {
      auto const held = file.data->typeObjects();
      auto any = [&] { return held[upTo(held.size() - 1)]; };
      switch (upTo(6)) {
        case 0:
          if (!held.empty()) {
            file.addTypeObjectUsage(any()->guid);
          }
          break;
        case 1:
          if (!held.empty()) {
            file.removeTypeObjectUsage(any()->guid);
          }
          break;
        case 2: {
          auto typeObject = anyTypeObject();
          file.addTypeObjectUsage(typeObject, false);
          break;
        }
        case 3:
          if (!held.empty()) {
            auto changed = anyTypeObject();
            changed->guid = any()->guid;
            file.addTypeObject(changed, true);
          }
          break;
        case 4:
          file.library->name = text();
          break;
        case 5: {
          auto set = std::make_shared<FcPropertySet>();
          set->name = text();
          file.data->addEntity(std::move(set));
          break;
        }
        default:
          for (auto const& entity : file.data->entities()) {
            if (!fc::isTypeObjectClassId(entity->classId())) {
              (void)file.data->removeEntity(entity.get());
              break;
            }
          }
          break;
      }
    }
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
    while (ifc && typeObject->name.empty()) {
      typeObject->name = text();
    }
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

  // Any bytes, NUL and non-ASCII included; for IFC any characters, in UTF-8.
  std::string text() {
    if (ifc) {
      return characters();
    }
    std::string value(upTo(24), '\0');
    for (auto& c : value) {
      c = static_cast<char>(random());
    }
    return value;
  }

  std::string characters() {
    std::string value;
    for (std::size_t n = upTo(12); n > 0; --n) {
      char32_t c = 0;
      switch (upTo(bmp ? 2 : 3)) {
        case 0:
          c = static_cast<char32_t>(upTo(0x7F));
          break;
        case 1:
          c = static_cast<char32_t>(0x20 + upTo(0x5E));
          break;
        case 2:
          c = static_cast<char32_t>(0x80 + upTo(0xD7FF - 0x80));
          break;
        default:
          c = static_cast<char32_t>(0x10000 + upTo(0x10FFFF - 0x10000));
          break;
      }
      if (c < 0x80) {
        value += static_cast<char>(c);
      } else if (c < 0x800) {
        value += static_cast<char>(0xC0 | (c >> 6));
        value += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        value += static_cast<char>(0xE0 | (c >> 12));
        value += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        value += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        value += static_cast<char>(0xF0 | (c >> 18));
        value += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        value += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        value += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return value;
  }

  double number() {
    if (ifc) {
      constexpr double kSpecial[] = {1e300, 0.1, std::numeric_limits<double>::denorm_min()};
      return upTo(4) == 0 ? kSpecial[upTo(bmp ? 1 : 2)]
                          : std::uniform_real_distribution<double>(1e-3, 1e6)(random);
    }
    constexpr double kSpecial[] = {0.0, -0.0, std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::denorm_min(),
                                   std::bit_cast<double>(std::uint64_t{0xFFF4000000C0FFEE})};
    return upTo(4) == 0 ? kSpecial[upTo(4)]
                        : std::uniform_real_distribution<double>(-1e6, 1e6)(random);
  }

  std::uint64_t count() {
    constexpr std::uint64_t kSpecial[] = {0, 1, std::numeric_limits<std::uint64_t>::max()};
    return upTo(3) == 0 ? kSpecial[upTo(bmp ? 1 : 2)] : 1 + upTo(1000);
  }

  std::mt19937 random;
  bool ifc = false;
  bool bmp = false;  // Range::IfcCommon
  std::vector<Guid> issued;
};

}  // namespace orv::test
