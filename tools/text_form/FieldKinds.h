// The kinds of an entity field's value, as the tool's visitors of the fields (EntityClasses.h)
// tell them apart: a list of references, or one of the single values (a text, a GUID, a number, a
// text map). Compile-time only: thread-safe.
#pragma once

#include <memory>
#include <type_traits>
#include <vector>

namespace orv::tool {

// True for a field of references to entities of class `Referred`, any of them null:
// std::vector<std::shared_ptr<Referred>>, the only kind of field that is not a single value.
template <class Value>
struct ReferenceList : std::false_type {};
template <class T>
struct ReferenceList<std::vector<std::shared_ptr<T>>> : std::true_type {
  using Referred = T;
};

template <class Value>
inline constexpr bool isReferenceList = ReferenceList<Value>::value;

}  // namespace orv::tool
