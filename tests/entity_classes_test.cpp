// The entity table against what else names a class: each class answers the id the table gives
// it, and the registry names each type-object class's file as the table names the class (the
// tool finds files by the table's names, the registry by the C++ type's); the fuzz dictionary
// knows every class.
#include "foundation_classes/Entities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "TypedAdmin.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace orv::test {
namespace {

using namespace fc::core::kernel;

static_assert(fc::isA<FcTypeObject>(fc::classIdOf<FcPumpType>));
static_assert(fc::isA<FcTypeProduct>(fc::classIdOf<FcValveType>));
static_assert(!fc::isA<FcTypeProduct>(fc::classIdOf<FcTypeObject>));
static_assert(!fc::isA<FcTypeObject>(fc::classIdOf<FcPropertySet>));
static_assert(!fc::isA<fc::FcBase>(12345), "an id of no class is of no class");

// The class of a name, exactly as the table spells it (the text form names classes so).
constexpr std::uint32_t idOfName(std::string_view name) {
  std::uint32_t id = 0xFFFFFFFF;
  fc::withEntityClassNamed(name,
                           [&]<class T>(std::type_identity<T>) { id = fc::EntityClass<T>::id; });
  return id;
}
static_assert(idOfName("FcBase") == fc::classIdOf<fc::FcBase>);
static_assert(idOfName("FcPumpType") == fc::classIdOf<FcPumpType>);
static_assert(idOfName("FcPropertySet") == fc::classIdOf<FcPropertySet>);
static_assert(idOfName("fcpumptype") == 0xFFFFFFFF && idOfName("") == 0xFFFFFFFF);

TEST(EntityClasses, EachClassAnswersItsIdAndItsFileIsNamedAsTheTableNamesIt) {
  TempDir dir{"orv-entity-classes"};
  type::TypedAdmin admin(dir.path());
  fc::forEachEntityClass([&]<class T>(std::type_identity<T>) {
    SCOPED_TRACE(std::string(fc::EntityClass<T>::name));
    EXPECT_EQ(T().classId(), fc::EntityClass<T>::id);
    EXPECT_EQ(idOfName(fc::EntityClass<T>::name), fc::EntityClass<T>::id);
    if constexpr (std::is_base_of_v<FcTypeObject, T>) {
      EXPECT_EQ(admin.fileEntry<T>().path.filename().string(),
                std::string(fc::EntityClass<T>::name) + ".type");
    }
  });
}

constexpr std::size_t roundUp(std::size_t offset, std::size_t alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

// Every data member of each class is a field of the table, its own or a base's: laid out by
// offset, the fields fill the object from the vtable pointer to its end with nothing between
// them but alignment. A member that `fields` leaves out would be neither written nor read; it
// shows as a hole (every kind of field is a multiple of 8 bytes long, so no member fits in what
// alignment leaves).
TEST(EntityClasses, TheFieldsAreEveryMember) {
  fc::forEachEntityClass([&]<class T>(std::type_identity<T>) {
    SCOPED_TRACE(std::string(fc::EntityClass<T>::name));
    struct Member {
      std::size_t offset;
      std::size_t size;
      std::size_t alignment;
      std::string_view key;
    };
    T const entity;
    auto const* start = reinterpret_cast<unsigned char const*>(&entity);
    std::vector<Member> members;
    fc::visitFields<T>(entity, [&](fc::Field const& field, auto const& value) {
      using Value = std::remove_cvref_t<decltype(value)>;
      auto const at = reinterpret_cast<unsigned char const*>(&value) - start;
      members.push_back({static_cast<std::size_t>(at), sizeof(Value), alignof(Value), field.key});
    });
    std::sort(members.begin(), members.end(),
              [](auto const& a, auto const& b) { return a.offset < b.offset; });
    std::size_t end = sizeof(void*);  // the vtable pointer
    for (auto const& member : members) {
      EXPECT_EQ(member.offset, roundUp(end, member.alignment))
          << "before field " << member.key << ": a member that fields() leaves out, or a field "
          << "visited twice";
      end = member.offset + member.size;
    }
    EXPECT_EQ(sizeof(T), roundUp(end, alignof(T))) << "after the last field: a member that "
                                                      "fields() leaves out";
  });
}

// fuzz/orv.dict, which lies beside testdata/; throws, failing the test, when it cannot be read.
std::string fuzzDictionary() {
  return testdata("../fuzz/orv.dict");
}

// The fuzz targets' dictionary holds each class id as stored, so that the fuzzers reach the
// fields of every class.
TEST(EntityClasses, TheFuzzDictionaryHoldsEveryClassId) {
  std::string const dictionary = fuzzDictionary();
  fc::forEachEntityClass([&]<class T>(std::type_identity<T>) {
    std::string token = "\"";
    for (int i = 0; i < 4; ++i) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", (fc::EntityClass<T>::id >> (8 * i)) & 0xFFu);
      token += hex;
    }
    token += '"';
    EXPECT_NE(dictionary.find(token), std::string::npos)
        << fc::EntityClass<T>::name << ": add " << token << " to fuzz/orv.dict";
  });
}

// fuzz_import's tokens in the same dictionary: each class name and field key as a JSON string.
TEST(EntityClasses, TheFuzzDictionaryHoldsEveryNameAndKeyOfTheTextForm) {
  std::string const dictionary = fuzzDictionary();
  auto expectToken = [&](std::string_view text) {
    std::string const token = "\"\\\"" + std::string(text) + "\\\"\"";
    EXPECT_NE(dictionary.find(token), std::string::npos) << "add " << token << " to fuzz/orv.dict";
  };
  fc::forEachEntityClass([&]<class T>(std::type_identity<T>) {
    expectToken(fc::EntityClass<T>::name);
    T const prototype;
    fc::visitFields<T>(prototype,
                       [&](fc::Field const& field, auto const&) { expectToken(field.key); });
  });
}

}  // namespace
}  // namespace orv::test
