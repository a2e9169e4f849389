// Test support: entities field by field, as the entity table (EntityClasses.h) describes them, so
// that a test covers every class and field of the table without a list of its own.
//
// Thread-safe: stateless. The pointers of a FieldOf point into the entity it was taken from and
// are valid as long as that entity is. expectSameFields is a gtest helper: it fails the calling
// test.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "foundation_classes/Entities.h"

namespace orv::test {

// A pointer to one field of an entity, by its kind.
using FieldValue =
    std::variant<std::string const*, Guid const*, double const*,
                 std::map<std::string, std::string> const*,
                 std::vector<std::shared_ptr<fc::core::kernel::FcPropertySet>> const*,
                 std::vector<std::shared_ptr<fc::core::kernel::FcTypeObject>> const*>;

struct FieldOf {
  fc::Field field;
  FieldValue value;
};

// The fields of `entity`'s class in stored order, pointing into `entity`; none for an entity of
// a class the table does not have.
std::vector<FieldOf> fieldsOf(fc::FcBase const& entity);

// The class id of each type-object class of the table, in its order.
std::vector<std::uint32_t> typeObjectClassIds();

// A new entity of the type-object class with id `classId`, all fields default; null for an id
// of no type-object class.
std::shared_ptr<fc::core::kernel::FcTypeObject> newTypeObject(std::uint32_t classId);

// Sets each number field of `entity` to next().
template <class Next>
void setNumbers(fc::FcBase& entity, Next next) {
  (void)fc::visitEntityFields(entity, [&](fc::Field const&, auto& value) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, double>) {
      value = next();
    }
  });
}

// Expects `read` to hold what `written` holds, field by field (numbers to the bit); the entities
// that a reference list of each holds are handed to `pair` side by side, null or not.
void expectSameFields(fc::FcBase const& written, fc::FcBase const& read,
                      std::function<void(fc::FcBase const*, fc::FcBase const*)> const& pair);

}  // namespace orv::test
