// orv::type::MergeConflict: one thing that a three-way merge of class files (ClassFileMerge.h)
// cannot decide, as a value: what conflicts, where, and what base, ours and theirs hold there.
//
// A plain value, copyable; thread-safe as any const object. It shares ownership of the entities it
// shows, which stay alive as long as it does; nothing ever changes them through it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "foundation_classes/Entities.h"
#include "foundation_classes/Guid.h"

namespace orv::type {

struct MergeConflict {
  enum class Kind {
    // The usage count of `guid`, theirs + ours - base, would be below 0: both sides released the
    // same usages, and a type object must not leave a file while something may still use it.
    CountBelowZero,
    // The usage count of `guid` would be past the largest count, 2^64 - 1.
    CountTooLarge,
    // The type object of `guid` was changed on both sides, differently, or added on both sides
    // with different content; `field` is one field where ours and theirs differ.
    TypeObject,
    // A field of the project library's own (not its list of type objects) was changed on both
    // sides, differently.
    Library,
    // Both sides changed, differently, how often the Data holds an entity that is no type object
    // (one of that value: a property set, say).
    Entity,
    // A side holds more than one type object of `guid`, so the merge cannot pair them by GUID.
    DuplicateGuid,
  };

  template <class T>
  struct Sides {
    T base{};
    T ours{};
    T theirs{};
  };

  Kind kind = Kind::TypeObject;
  // The type object's GUID: for CountBelowZero, CountTooLarge, TypeObject and DuplicateGuid;
  // null otherwise.
  Guid guid;
  // TypeObject and Library: the key of the field in the entity table ("nominalDiameter"), or
  // "class" where the two sides' classes differ. Empty otherwise. Static text.
  std::string_view field;
  // CountBelowZero, CountTooLarge: each side's usage count of `guid`, none where it has none.
  // Entity: how often each side's Data holds the entity. DuplicateGuid: how many type objects of
  // `guid` each side holds.
  Sides<std::optional<std::uint64_t>> counts;
  // CountBelowZero, CountTooLarge, TypeObject, DuplicateGuid: each side's type object of `guid`
  // (its first, for DuplicateGuid). Library: each side's project library (with its own fields
  // only). Entity: the entity, where a side holds one. Null where the side holds none (for Library:
  // no library, which counts as one with a new library's fields).
  Sides<std::shared_ptr<fc::FcBase const>> entities;
  // TypeObject: the base held the type object, but the object was changed in place since the
  // base was taken, so its value there is lost (entities.base is then null).
  bool baseValueLost = false;
};

}  // namespace orv::type
