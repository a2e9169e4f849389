// orv::type::TypedAdmin: the typed front end of Admin's queries. Client side, header only.
//
// Thread-safe as Admin. The class is chosen by T; the predicate sees only candidates that are a
// T (others do not match), so a result is always a T.
#pragma once

#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "TypeObjectAdmin.h"

namespace orv::type {

class TypedAdmin : public Admin {
 public:
  using Admin::Admin;

  template <class T, class TypedPredicate>
  bool hasTypeObjectMatchingPredicate(TypedPredicate predicate) const {
    return hasTypeObjectMatchingPredicateBase(typeid(T), typed<T>(std::move(predicate)));
  }

  template <class T, class TypedPredicate>
  std::shared_ptr<T const> getTypeObjectMatchingPredicate(TypedPredicate predicate) const {
    return std::dynamic_pointer_cast<T const>(
        getTypeObjectMatchingPredicateBase(typeid(T), typed<T>(std::move(predicate))));
  }

  // The registry entry of T's class (loaded on first use), e.g. for a ScopedWriteAccess or
  // saveFile. Valid for the life of this Admin.
  template <class T>
  FileEntry& fileEntry() const {
    return fileEntryBase(typeid(T));
  }

 private:
  template <class T, class TypedPredicate>
  static Predicate typed(TypedPredicate predicate) {
    static_assert(std::is_base_of_v<fc::core::kernel::FcTypeObject, T>,
                  "T must be a type-object class");
    return [predicate = std::move(predicate)](fc::core::kernel::FcTypeObject const& candidate) {
      if constexpr (std::is_same_v<T, fc::core::kernel::FcTypeObject>) {
        return static_cast<bool>(predicate(candidate));
      } else {
        auto const* typedCandidate = dynamic_cast<T const*>(&candidate);
        return typedCandidate != nullptr && static_cast<bool>(predicate(*typedCandidate));
      }
    };
  }
};

}  // namespace orv::type
