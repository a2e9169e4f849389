// The entity table against what else names a class: each class answers the id the table gives
// it, and the registry names each type-object class's file as the table names the class (the
// tool finds files by the table's names, the registry by the C++ type's).
#include "foundation_classes/Entities.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "TypedAdmin.h"
#include "support/TempDir.h"

namespace orv::test {
namespace {

using namespace fc::core::kernel;

static_assert(fc::isA<FcTypeObject>(fc::classIdOf<FcPumpType>));
static_assert(fc::isA<FcTypeProduct>(fc::classIdOf<FcValveType>));
static_assert(!fc::isA<FcTypeProduct>(fc::classIdOf<FcTypeObject>));
static_assert(!fc::isA<FcTypeObject>(fc::classIdOf<FcPropertySet>));
static_assert(!fc::isA<fc::FcBase>(12345), "an id of no class is of no class");

TEST(EntityClasses, EachClassAnswersItsIdAndItsFileIsNamedAsTheTableNamesIt) {
  TempDir dir{"orv-entity-classes"};
  type::TypedAdmin admin(dir.path());
  fc::forEachEntityClass([&]<class T>(std::type_identity<T>) {
    SCOPED_TRACE(std::string(fc::EntityClass<T>::name));
    EXPECT_EQ(T().classId(), fc::EntityClass<T>::id);
    if constexpr (std::is_base_of_v<FcTypeObject, T>) {
      EXPECT_EQ(admin.fileEntry<T>().path.filename().string(),
                std::string(fc::EntityClass<T>::name) + ".type");
    }
  });
}

}  // namespace
}  // namespace orv::test
