// orv::type::detail::RecordDigester: entities compared by value for the merge of class files,
// through the entity table (EntityClasses.h): a 128-bit digest over an entity's class and every
// field the table gives it, and each field's encoding apart, to say which fields differ.
// Internal to OrvTypeObjectClient.
//
// Not thread-safe: one digester per thread and pass. It remembers the digest of every entity that
// a reference list led it to, by address, so that a property set that a million type objects
// share is digested once and a crafted file cannot make the work quadratic: keep a digester only
// while the entities it met stay alive and unchanged (one pass over files that nothing changes).
//
// The encoding leaves nothing out and is unambiguous: the class id, then each field in the
// table's order, texts and maps with their lengths, numbers as their bits (so -0.0 is not 0.0 and
// a NaN's payload counts), a null reference apart from any entity, and a referred entity as its
// own digest. Equal values give equal digests; different values collide with a chance of about
// 2^-128 (XXH3-128, a mixing hash: someone who crafts a collision can make the merge take their
// own change for no change, never lose another's). An entity of no class of the table (or not of
// the class it names) digests as its address: equal only to itself.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "FileSnapshot.h"
#include "foundation_classes/Entities.h"

namespace orv::type::detail {

struct Digest {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  friend auto operator<=>(Digest const&, Digest const&) = default;
};

class RecordDigester {
 public:
  // The digest of `entity`'s value.
  Digest of(fc::FcBase const& entity);

  // The digest of the project library's own fields: all but its lists of type objects, which are
  // what the file's type objects are. A missing library counts as a new one (its fields default):
  // the two store alike.
  Digest ownFieldsOf(fc::core::kernel::FcProjectLibrary const* library);

  // Each field of `entity` with its encoding, in the table's order ("class" first, the class id),
  // the project library's lists of type objects left out; for naming the fields where two
  // entities differ. Empty for an entity of no class of the table.
  std::vector<std::pair<std::string_view, std::string>> fields(fc::FcBase const& entity);

 private:
  Digest referred(fc::FcBase const* entity);

  std::unordered_map<fc::FcBase const*, Digest> referredDigests;
  std::string buffer;
};

}  // namespace orv::type::detail
