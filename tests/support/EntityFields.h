// Test support: entities field by field, as the entity table (EntityClasses.h) describes them, so
// that a test covers every class and field of the table without a list of its own.
#pragma once

#include <gtest/gtest.h>

#include <bit>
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
inline std::vector<FieldOf> fieldsOf(fc::FcBase const& entity) {
  std::vector<FieldOf> out;
  (void)fc::visitEntityFields(entity, [&](fc::Field const& field, auto const& value) {
    out.push_back({field, &value});
  });
  return out;
}

// A new entity of each type-object class of the table, in its order, all fields default.
inline std::vector<std::shared_ptr<fc::core::kernel::FcTypeObject>> oneOfEachTypeObjectClass() {
  std::vector<std::shared_ptr<fc::core::kernel::FcTypeObject>> out;
  fc::forEachEntityClass([&]<class T>(std::type_identity<T>) {
    if constexpr (std::is_base_of_v<fc::core::kernel::FcTypeObject, T>) {
      out.push_back(std::make_shared<T>());
    }
  });
  return out;
}

// A new entity of the type-object class with id `classId`, all fields default; null for an id
// of no type-object class.
inline std::shared_ptr<fc::core::kernel::FcTypeObject> newTypeObject(std::uint32_t classId) {
  std::shared_ptr<fc::core::kernel::FcTypeObject> out;  // stays null for an unknown id too
  (void)fc::withEntityClass(classId, [&]<class T>(std::type_identity<T>) {
    if constexpr (std::is_base_of_v<fc::core::kernel::FcTypeObject, T>) {
      out = std::make_shared<T>();
    }
  });
  return out;
}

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
inline void expectSameFields(
    fc::FcBase const& written, fc::FcBase const& read,
    std::function<void(fc::FcBase const*, fc::FcBase const*)> const& pair) {
  ASSERT_EQ(written.classId(), read.classId());
  auto const left = fieldsOf(written);
  auto const right = fieldsOf(read);
  ASSERT_EQ(left.size(), right.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    SCOPED_TRACE(std::string(left[i].field.key));
    ASSERT_EQ(left[i].value.index(), right[i].value.index());
    std::visit(
        [&](auto const* mine) {
          auto const* theirs = std::get<std::remove_cvref_t<decltype(mine)>>(right[i].value);
          using Value = std::remove_cvref_t<decltype(*mine)>;
          if constexpr (std::is_same_v<Value, double>) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*mine), std::bit_cast<std::uint64_t>(*theirs))
                << *mine << " read back as " << *theirs;
          } else if constexpr (std::is_same_v<Value, std::string> || std::is_same_v<Value, Guid> ||
                               std::is_same_v<Value, std::map<std::string, std::string>>) {
            EXPECT_EQ(*mine, *theirs);
          } else {
            ASSERT_EQ(mine->size(), theirs->size());
            for (std::size_t k = 0; k < mine->size(); ++k) {
              pair((*mine)[k].get(), (*theirs)[k].get());
            }
          }
        },
        left[i].value);
  }
}

}  // namespace orv::test
