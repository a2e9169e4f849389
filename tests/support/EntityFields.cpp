/*
 * Walks entities through the visitors of the entity table, so a class or field added there is
 * covered without a change here. fieldsOf turns an entity into a list of typed pointers, and
 * expectSameFields compares two such lists position by position.
 */
#include "support/EntityFields.h"

#include <gtest/gtest.h>

#include <bit>

namespace orv::test {

std::vector<FieldOf> fieldsOf(fc::FcBase const& entity) {
  std::vector<FieldOf> out;
  (void)fc::visitEntityFields(entity, [&](fc::Field const& field, auto const& value) {
    out.push_back({field, &value});
  });
  return out;
}

std::vector<std::uint32_t> typeObjectClassIds() {
  std::vector<std::uint32_t> out;
  fc::forEachEntityClass([&]<class T>(std::type_identity<T>) {
    // Decided at compile time for each class, so make_shared is only instantiated for types that
    // convert to the result.
    if constexpr (std::is_base_of_v<fc::core::kernel::FcTypeObject, T>) {
      out.push_back(fc::EntityClass<T>::id);
    }
  });
  return out;
}

std::shared_ptr<fc::core::kernel::FcTypeObject> newTypeObject(std::uint32_t classId) {
  std::shared_ptr<fc::core::kernel::FcTypeObject> out;  // stays null for an unknown id too
  (void)fc::withEntityClass(classId, [&]<class T>(std::type_identity<T>) {
    if constexpr (std::is_base_of_v<fc::core::kernel::FcTypeObject, T>) {
      out = std::make_shared<T>();
    }
  });
  return out;
}

// Does not follow references itself: the caller's pair decides whether to descend, and must handle
// null.
void expectSameFields(fc::FcBase const& written, fc::FcBase const& read,
                      std::function<void(fc::FcBase const*, fc::FcBase const*)> const& pair) {
  ASSERT_EQ(written.classId(), read.classId());
  auto const left = fieldsOf(written);
  auto const right = fieldsOf(read);
  ASSERT_EQ(left.size(), right.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    SCOPED_TRACE(std::string(left[i].field.key));
    // Equal alternatives are required first, since std::get below throws on a mismatch.
    ASSERT_EQ(left[i].value.index(), right[i].value.index());
    std::visit(
        [&](auto const* mine) {
          auto const* theirs = std::get<std::remove_cvref_t<decltype(mine)>>(right[i].value);
          using Value = std::remove_cvref_t<decltype(*mine)>;
          if constexpr (std::is_same_v<Value, double>) {
            // Comparing bits lets a NaN equal itself and tells 0.0 from -0.0, which == would not.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*mine), std::bit_cast<std::uint64_t>(*theirs))
                << *mine << " read back as " << *theirs;
          } else if constexpr (std::is_same_v<Value, std::string> || std::is_same_v<Value, Guid> ||
                               std::is_same_v<Value, std::map<std::string, std::string>>) {
            EXPECT_EQ(*mine, *theirs);
          } else {
            // A failure here leaves only the lambda, so the remaining fields are still compared.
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
