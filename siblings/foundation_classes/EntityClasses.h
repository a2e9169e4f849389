// The table of entity classes: each class's identifier, name, base and fields, described once.
// The object graph's writer and reader, the tool's class names, query filters and JSON, and any
// text form of class files derive from this table; docs/adding-a-class.md says how to add a class.
//
// Thread-safe: compile-time data and stateless templates. Entities.h includes this header (its
// classes answer classIdOf<T>), and the templates that touch members need the classes complete:
// include Entities.h, not this header alone.
//
// Form: a type list of the classes (EntityClasses) and, for each class T, a specialisation of
// EntityClass<T> holding `id`, `name`, `Base` and one `fields` function in the manner of a cereal
// `serialize`. `fields` hands each of T's own fields to a visitor as visit(Field, member): the
// member by reference, const or not as the entity is, so the one function serves writing and
// reading alike, and the field's names beside it. visitFields<T> walks the bases first. We chose
// this over member pointers or descriptors built at run time because each visitor then meets
// every member with its own C++ type: a writer, a reader or a JSON form is one overload per kind
// of field, the compiler inlines the whole walk (the graph reader is as fast as the hand-written
// one it replaced), and a field of a kind that a visitor does not handle fails to compile instead
// of at run time. The list gives the classes in one order for the things that enumerate them.
//
// The kinds of field, by member type: std::string (text), Guid, double (a number, with its
// unit), std::map<std::string, std::string> (a text map), std::vector<std::shared_ptr<C>> (a
// list of references to entities of class C, any of which may be null). References must not
// lead back to the entity that holds them: the graph stores what an entity refers to first.
//
// Never change, for a class that a stored file may hold: its id (never reuse a retired one) and
// the order and kinds of its fields (the graph stores them in this order, without names). Ids of
// type objects, FcTypeObject and the classes derived from it, lie in
// kFirstTypeObjectClassId..kLastTypeObjectClassId, and no other id does (Entities.cpp checks the
// table against the declarations at compile time). classIdOf<T> compiles only for a class of the
// list, and tests/entity_classes_test.cpp fails for a member that `fields` leaves out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace orv::fc {

class FcBase;

namespace core::kernel {
class FcProjectLibrary;
class FcTypeObject;
class FcTypeProduct;
class FcPipeSegmentType;
class FcDuctSegmentType;
class FcValveType;
class FcPumpType;
class FcPropertySet;
}  // namespace core::kernel

// The names of one field. The key is part of the tool's JSON and options and of the text form;
// the labels are the words of the graph reader's messages ("unexpected end of data in nominal
// diameter"), which callers may match: change neither for a field that exists.
struct Field {
  std::string_view key;              // "nominalDiameter"
  std::string_view label;            // "nominal diameter"; of a list or a map: its stored count
  std::string_view itemLabel = {};   // of a list: each reference; of a map: each key
  std::string_view valueLabel = {};  // of a map: each value
  std::string_view unit = {};        // of a number: "mm", "bar", ...; empty when it has none
};

inline constexpr std::uint32_t kFirstTypeObjectClassId = 612;
inline constexpr std::uint32_t kLastTypeObjectClassId = 769;
// Whether `id` is a type-object class's: the range is the rule, whatever the table lists today.
constexpr bool isTypeObjectClassId(std::uint32_t id) {
  return id >= kFirstTypeObjectClassId && id <= kLastTypeObjectClassId;
}

template <class T>
struct EntityClass;

template <class... T>
struct EntityClassList {
  static constexpr std::size_t size = sizeof...(T);
};

// ---- The table ---------------------------------------------------------------------------------

template <>
struct EntityClass<FcBase> {
  static constexpr std::uint32_t id = 0;
  static constexpr std::string_view name = "FcBase";
  using Base = void;
  static void fields(auto& /*self*/, auto& /*visit*/) {}
};

template <>
struct EntityClass<core::kernel::FcProjectLibrary> {
  static constexpr std::uint32_t id = 400;
  static constexpr std::string_view name = "FcProjectLibrary";
  using Base = FcBase;
  static void fields(auto& self, auto& visit) {
    visit(Field{.key = "name", .label = "project library name"}, self.name);
    visit(Field{.key = "typeObjects",
                .label = "type object count",
                .itemLabel = "project library member"},
          self.typeObjects);
  }
};

template <>
struct EntityClass<core::kernel::FcTypeObject> {
  static constexpr std::uint32_t id = 612;
  static constexpr std::string_view name = "FcTypeObject";
  using Base = FcBase;
  static void fields(auto& self, auto& visit) {
    visit(Field{.key = "guid", .label = "type object GUID"}, self.guid);
    visit(Field{.key = "name", .label = "type object name"}, self.name);
    visit(Field{.key = "propertySets",
                .label = "property set count",
                .itemLabel = "type object property set"},
          self.propertySets);
  }
};

template <>
struct EntityClass<core::kernel::FcTypeProduct> {
  static constexpr std::uint32_t id = 613;
  static constexpr std::string_view name = "FcTypeProduct";
  using Base = core::kernel::FcTypeObject;
  static void fields(auto& /*self*/, auto& /*visit*/) {}
};

template <>
struct EntityClass<core::kernel::FcPipeSegmentType> {
  static constexpr std::uint32_t id = 614;
  static constexpr std::string_view name = "FcPipeSegmentType";
  using Base = core::kernel::FcTypeProduct;
  static void fields(auto& self, auto& visit) {
    visit(Field{.key = "nominalDiameter", .label = "nominal diameter", .unit = "mm"},
          self.nominalDiameter);
  }
};

template <>
struct EntityClass<core::kernel::FcDuctSegmentType> {
  static constexpr std::uint32_t id = 615;
  static constexpr std::string_view name = "FcDuctSegmentType";
  using Base = core::kernel::FcTypeProduct;
  static void fields(auto& self, auto& visit) {
    visit(Field{.key = "width", .label = "duct width", .unit = "mm"}, self.width);
    visit(Field{.key = "height", .label = "duct height", .unit = "mm"}, self.height);
  }
};

template <>
struct EntityClass<core::kernel::FcValveType> {
  static constexpr std::uint32_t id = 616;
  static constexpr std::string_view name = "FcValveType";
  using Base = core::kernel::FcTypeProduct;
  static void fields(auto& self, auto& visit) {
    visit(Field{.key = "nominalDiameter", .label = "nominal diameter", .unit = "mm"},
          self.nominalDiameter);
    visit(Field{.key = "pressureRating", .label = "pressure rating", .unit = "bar"},
          self.pressureRating);
  }
};

template <>
struct EntityClass<core::kernel::FcPumpType> {
  static constexpr std::uint32_t id = 617;
  static constexpr std::string_view name = "FcPumpType";
  using Base = core::kernel::FcTypeProduct;
  static void fields(auto& self, auto& visit) {
    visit(Field{.key = "flowRate", .label = "flow rate", .unit = "m³/h"}, self.flowRate);
    visit(Field{.key = "head", .label = "pump head", .unit = "m"}, self.head);
  }
};

template <>
struct EntityClass<core::kernel::FcPropertySet> {
  static constexpr std::uint32_t id = 800;
  static constexpr std::string_view name = "FcPropertySet";
  using Base = FcBase;
  static void fields(auto& self, auto& visit) {
    visit(Field{.key = "name", .label = "property set name"}, self.name);
    visit(Field{.key = "properties",
                .label = "property count",
                .itemLabel = "property name",
                .valueLabel = "property value"},
          self.properties);
  }
};

// Every class of the table, in ascending order of id.
using EntityClasses =
    EntityClassList<FcBase, core::kernel::FcProjectLibrary, core::kernel::FcTypeObject,
                    core::kernel::FcTypeProduct, core::kernel::FcPipeSegmentType,
                    core::kernel::FcDuctSegmentType, core::kernel::FcValveType,
                    core::kernel::FcPumpType, core::kernel::FcPropertySet>;

// ---- Deriving from the table -------------------------------------------------------------------

// Whether T is a class of the EntityClasses list.
template <class T, class List = EntityClasses>
struct IsListedEntityClass;
template <class T, class... C>
struct IsListedEntityClass<T, EntityClassList<C...>>
    : std::bool_constant<(std::is_same_v<T, C> || ...)> {};

// T's id, for a class of the list only. Every class answers classId() with it, so a class whose
// specialisation the list leaves out (nothing that enumerates the table would write, read or
// name it) fails to compile.
template <class T>
consteval std::uint32_t listedClassId() {
  static_assert(IsListedEntityClass<T>::value,
                "EntityClasses.h: add the class to the EntityClasses list, in the order of its id");
  return EntityClass<T>::id;
}

template <class T>
inline constexpr std::uint32_t classIdOf = listedClassId<T>();

// Calls f(std::type_identity<T>{}) for each class T of the table, in its order.
template <class F>
constexpr void forEachEntityClass(F&& f) {
  [&]<class... T>(EntityClassList<T...>) { (f(std::type_identity<T>{}), ...); }(EntityClasses{});
}

// Calls f(std::type_identity<T>{}) for the class T whose id is `classId`; false, without a call,
// when no class has that id.
template <class F>
[[nodiscard]] constexpr bool withEntityClass(std::uint32_t classId, F&& f) {
  return [&]<class... T>(EntityClassList<T...>) {
    return ((classId == EntityClass<T>::id ? (f(std::type_identity<T>{}), true) : false) || ...);
  }(EntityClasses{});
}

// Calls f(std::type_identity<T>{}) for the class T whose name is `className` (exactly, as the
// table spells it); false, without a call, when no class has that name.
template <class F>
constexpr bool withEntityClassNamed(std::string_view className, F&& f) {
  return [&]<class... T>(EntityClassList<T...>) {
    return ((className == EntityClass<T>::name ? (f(std::type_identity<T>{}), true) : false) ||
            ...);
  }(EntityClasses{});
}

// Whether the class with id `classId` is T or derives from it; false for an id of no class.
template <class T>
constexpr bool isA(std::uint32_t classId) {
  return [&]<class... C>(EntityClassList<C...>) {
    return ((std::is_base_of_v<T, C> && classId == EntityClass<C>::id) || ...);
  }(EntityClasses{});
}

// Hands every field of `self`, an entity of class T or derived from it, to
// visit(Field const&, member&): the fields of T's bases first, from FcBase down, then T's own.
template <class T, class Self, class Visit>
void visitFields(Self& self, Visit&& visit) {
  static_assert(std::is_base_of_v<T, std::remove_const_t<Self>>);
  if constexpr (!std::is_void_v<typename EntityClass<T>::Base>) {
    visitFields<typename EntityClass<T>::Base>(self, visit);
  }
  EntityClass<T>::fields(self, visit);
}

enum class Visited {
  Done,
  UnknownClass,  // no class of the table has the entity's classId()
  WrongClass,    // the entity is not of the class its classId() names
};

// visitFields for the class that `entity` (an FcBase or derived, const or not) names by its
// classId(). Visits nothing unless it answers Done.
template <class Entity, class Visit>
[[nodiscard]] Visited visitEntityFields(Entity& entity, Visit&& visit) {
  static_assert(std::is_base_of_v<FcBase, std::remove_const_t<Entity>>);
  // The outcome says it all: it stays UnknownClass when no class has the id.
  Visited outcome = Visited::UnknownClass;
  (void)withEntityClass(entity.classId(), [&]<class T>(std::type_identity<T>) {
    using Typed = std::conditional_t<std::is_const_v<Entity>, T const, T>;
    if (auto* typed = dynamic_cast<Typed*>(&entity)) {
      visitFields<T>(*typed, visit);
      outcome = Visited::Done;
    } else {
      outcome = Visited::WrongClass;
    }
  });
  return outcome;
}

}  // namespace orv::fc
