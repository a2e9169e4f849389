/*
 * Turns entities into byte strings and hashes those with XXH3-128, so that a merge can compare
 * values without comparing objects. A walk over the entity table hands each field to FieldEncoder,
 * which appends its bytes; a referred entity goes through `referred`, which encodes it in turn and
 * contributes its digest. That function's cache is shared by all the public methods of one
 * digester. `fields` uses the same encoder but keeps each field's bytes apart instead of hashing
 * them.
 */
#include "RecordDigest.h"

#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <type_traits>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace orv::type::detail {
namespace {

using fc::core::kernel::FcProjectLibrary;
using fc::core::kernel::FcTypeObject;

// Copies the number in the machine's own byte order, so an encoding or digest is comparable only
// between machines of the same order. The type of the argument sets the width: changing it changes
// the digest.
template <class Number>
void put(std::string& out, Number value) {
  static_assert(std::is_unsigned_v<Number>);
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

// The length keeps neighbouring texts apart: without it, the map entries "ab" = "c" and "a" = "bc"
// would both append "abc".
void putText(std::string& out, std::string_view text) {
  put(out, std::uint64_t{text.size()});
  out.append(text);
}

// Appends one field's value to `out`; referred entities through `referred`.
template <class Referred>
struct FieldEncoder {
  std::string& out;
  Referred& referred;

  void operator()(std::string const& value) const { putText(out, value); }
  void operator()(Guid const& value) const {
    put(out, value.Data1);
    put(out, value.Data2);
    put(out, value.Data3);
    out.append(reinterpret_cast<char const*>(value.Data4), sizeof value.Data4);
  }
  void operator()(double value) const { put(out, std::bit_cast<std::uint64_t>(value)); }
  void operator()(std::map<std::string, std::string> const& value) const {
    put(out, std::uint64_t{value.size()});
    // std::map iterates in key order, so the order in which entries were inserted does not affect
    // the bytes.
    for (auto const& [key, text] : value) {
      putText(out, key);
      putText(out, text);
    }
  }
  template <class T>
  void operator()(std::vector<std::shared_ptr<T>> const& value) const {
    put(out, std::uint64_t{value.size()});
    for (auto const& entity : value) {
      if (!entity) {
        // A null takes one byte and an entity 17 (the marker and two 8-byte halves). With the
        // 8-byte count in front, a list of one null is 9 bytes and a list of one entity 25.
        out += '\0';
        continue;
      }
      Digest const digest = referred(entity.get());
      out += '\1';
      put(out, digest.low);
      put(out, digest.high);
    }
  }
};

bool isLibrary(fc::FcBase const& entity) {
  return entity.classId() == fc::classIdOf<FcProjectLibrary>;
}

// The class id, then every field (a library's lists of type objects left out with
// `ownFieldsOnly`); an entity the table cannot walk, by its address.
template <class Referred>
void encodeEntity(fc::FcBase const& entity, bool ownFieldsOnly, std::string& out,
                  Referred& referred) {
  put(out, entity.classId());
  FieldEncoder<Referred> const encode{out, referred};
  auto const visited = fc::visitEntityFields(entity, [&](fc::Field const&, auto const& value) {
    if constexpr (IsTypeObjectList<std::remove_cvref_t<decltype(value)>>::value) {
      if (ownFieldsOnly) {
        return;
      }
    }
    encode(value);
  });
  if (visited != fc::Visited::Done) {
    out += '\xFF';
    put(out, reinterpret_cast<std::uintptr_t>(&entity));
  }
}

Digest hash(std::string const& bytes) {
  XXH128_hash_t const h = XXH3_128bits(bytes.data(), bytes.size());
  return {h.low64, h.high64};
}

}  // namespace

// Unlike ownFieldsOf, this keeps the type object lists even for a project library, so the two
// digests of one library are not interchangeable.
Digest RecordDigester::of(fc::FcBase const& entity) {
  buffer.clear();
  auto referredOf = [this](fc::FcBase const* e) { return referred(e); };
  encodeEntity(entity, false, buffer, referredOf);
  return hash(buffer);
}

Digest RecordDigester::ownFieldsOf(FcProjectLibrary const* library) {
  // Encoding a default-constructed library for null, rather than a marker, is what makes a missing
  // library and a new one compare equal.
  static FcProjectLibrary const fresh;
  buffer.clear();
  auto referredOf = [this](fc::FcBase const* e) { return referred(e); };
  encodeEntity(library ? *library : fresh, true, buffer, referredOf);
  return hash(buffer);
}

std::vector<std::pair<std::string_view, std::string>> RecordDigester::fields(
    fc::FcBase const& entity) {
  std::vector<std::pair<std::string_view, std::string>> out;
  std::string classText;
  put(classText, entity.classId());
  out.emplace_back("class", std::move(classText));
  // For other classes a list of type objects stays in, as it is part of their value.
  bool const ownFieldsOnly = isLibrary(entity);
  auto referredOf = [this](fc::FcBase const* e) { return referred(e); };
  auto const visited =
      fc::visitEntityFields(entity, [&](fc::Field const& field, auto const& value) {
        if constexpr (IsTypeObjectList<std::remove_cvref_t<decltype(value)>>::value) {
          if (ownFieldsOnly) {
            return;
          }
        }
        std::string text;
        FieldEncoder<decltype(referredOf)>{text, referredOf}(value);
        out.emplace_back(field.key, std::move(text));
      });
  if (visited != fc::Visited::Done) {
    // Drops the "class" entry too, so that callers see an empty result rather than a partial list
    // of fields.
    out.clear();
  }
  return out;
}

Digest RecordDigester::referred(fc::FcBase const* entity) {
  if (auto found = referredDigests.find(entity); found != referredDigests.end()) {
    return found->second;
  }
  // A buffer of its own: the caller's encoding is still in `buffer`. References never lead back
  // to the entity that holds them (the table's rule), so this ends.
  std::string bytes;
  auto referredOf = [this](fc::FcBase const* e) { return referred(e); };
  encodeEntity(*entity, false, bytes, referredOf);
  Digest const digest = hash(bytes);
  // Stored only after the encoding, which may itself have added entries through nested references.
  // No iterator from the lookup above is kept across that recursion, since an insertion can rehash
  // the map and invalidate it.
  referredDigests.emplace(entity, digest);
  return digest;
}

}  // namespace orv::type::detail
