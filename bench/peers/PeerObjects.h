// What the peers' stores share: a GUID as two 64-bit halves, the numbering of property sets and
// type objects that a save needs, and the live objects that a load builds, with its checked
// indices. Benchmark code; not thread-safe (one save or load per object).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "TypeObjectFileWithReferenceCounter.h"
#include "foundation_classes/Entities.h"

namespace orv::bench::peers {

using File = type::FileWithReferenceCounter;
using fc::core::kernel::FcDuctSegmentType;
using fc::core::kernel::FcPipeSegmentType;
using fc::core::kernel::FcProjectLibrary;
using fc::core::kernel::FcPropertySet;
using fc::core::kernel::FcPumpType;
using fc::core::kernel::FcValveType;

static_assert(sizeof(Guid) == 16 && std::endian::native == std::endian::little);

struct GuidHalves {
  std::uint64_t low;
  std::uint64_t high;
};

inline GuidHalves halvesOf(Guid const& guid) {
  GuidHalves halves;
  std::memcpy(&halves, &guid, sizeof guid);
  return halves;
}

inline Guid guidFrom(std::uint64_t low, std::uint64_t high) {
  GuidHalves const halves{low, high};
  Guid guid;
  std::memcpy(static_cast<void*>(&guid), &halves, sizeof guid);
  return guid;
}

[[noreturn]] inline void damaged(char const* what) {
  throw std::runtime_error(std::string("damaged input: ") + what);
}

// What saving needs of any store: the property sets, each once, in the order first referenced,
// and where each type object stands in the library's list (for the Data's order).
struct Numbering {
  std::vector<FcPropertySet const*> sets;
  std::unordered_map<FcPropertySet const*, std::uint32_t> setIndex;
  std::unordered_map<fc::FcBase const*, std::uint32_t> objectIndex;

  explicit Numbering(FcProjectLibrary const& library) {
    objectIndex.reserve(library.typeObjects.size());
    for (auto const& typeObject : library.typeObjects) {
      objectIndex.emplace(typeObject.get(), static_cast<std::uint32_t>(objectIndex.size()));
      for (auto const& set : typeObject->propertySets) {
        if (setIndex.emplace(set.get(), static_cast<std::uint32_t>(sets.size())).second) {
          sets.push_back(set.get());
        }
      }
    }
  }
  std::uint32_t set(FcPropertySet const* set) const { return setIndex.at(set); }
  std::uint32_t object(fc::FcBase const* object) const {
    auto found = objectIndex.find(object);
    if (found == objectIndex.end()) {
      throw std::runtime_error("the Data holds an entity that the library does not list");
    }
    return found->second;
  }
};

// The live objects every load ends in, from the store's records in the store's own order.
struct Building {
  std::shared_ptr<FcProjectLibrary> library = std::make_shared<FcProjectLibrary>();
  std::vector<std::shared_ptr<FcPropertySet>> sets;

  std::shared_ptr<FcPropertySet> const& set(std::uint32_t index) const {
    if (index >= sets.size()) {
      damaged("property set index");
    }
    return sets[index];
  }
  std::shared_ptr<fc::core::kernel::FcTypeObject> const& object(std::uint32_t index) const {
    if (index >= library->typeObjects.size()) {
      damaged("type object index");
    }
    return library->typeObjects[index];
  }
};

}  // namespace orv::bench::peers
