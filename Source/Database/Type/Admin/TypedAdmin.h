// orv::type::TypedAdmin: the typed front end of Admin's queries. Client side, header only.
//
// Thread-safe as Admin. The class is chosen by T; the predicate sees only candidates that are a
// T (others do not match), so a result is always a T.
//
// The queries answer exactly as Admin's protected ones would with a predicate that skips what is
// not a T: the same calls of the predicate on the same candidates in the same order (every
// candidate that is a T once, also after a match), the last match in that order, the same report
// for an entry without a file, and the predicate's exceptions passed through. They cost less and
// scale with threads: the candidates come as the file's shared list (Admin::typeObjectsBase), so
// a query makes one shared-reference copy for the list and one for its answer instead of one per
// candidate, which threads querying one class at once would all make on the same counts; the
// predicate is called directly, not through a std::function; and whether a candidate is a T is
// told by its class id where the entity table (EntityClasses.h) knows T and the id. An entity
// whose class id is one of the table's is of that class (Entities.h), as the Data's own range of
// type objects takes it to be; a candidate whose id the table does not have, or a T the table
// does not list (a client's own class), is asked by dynamic_cast.
//
// The predicate runs without any lock of the library's: it may query this Admin again, or change
// the queried file through a write access, on the same thread too. Every candidate stays alive
// until the query returns, whatever happens to the file meanwhile.
#pragma once

#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "TypeObjectAdmin.h"
#include "foundation_classes/Data.h"
#include "foundation_classes/Entities.h"

namespace orv::type {

class TypedAdmin : public Admin {
 public:
  using Admin::Admin;

  template <class T, class TypedPredicate>
  bool hasTypeObjectMatchingPredicate(TypedPredicate predicate) const {
    static_assert(std::is_base_of_v<fc::core::kernel::FcTypeObject, T>,
                  "T must be a type-object class");
    auto const candidates = typeObjectsBase(typeid(T), QueryKind::Has);
    bool matched = false;
    if (candidates) {
      for (auto const& candidate : *candidates) {
        T const* typed = asA<T>(candidate);
        if (typed != nullptr && static_cast<bool>(predicate(*typed))) {
          matched = true;
        }
      }
    }
    return matched;
  }

  template <class T, class TypedPredicate>
  std::shared_ptr<T const> getTypeObjectMatchingPredicate(TypedPredicate predicate) const {
    static_assert(std::is_base_of_v<fc::core::kernel::FcTypeObject, T>,
                  "T must be a type-object class");
    auto const candidates = typeObjectsBase(typeid(T), QueryKind::Get);
    fc::Data::ListedTypeObject const* match = nullptr;
    T const* typedMatch = nullptr;
    if (candidates) {
      for (auto const& candidate : *candidates) {
        T const* typed = asA<T>(candidate);
        if (typed != nullptr && static_cast<bool>(predicate(*typed))) {
          match = &candidate;
          typedMatch = typed;
        }
      }
    }
    if (match == nullptr) {
      return nullptr;
    }
    // Shares ownership with the candidate, as the file's Data does.
    return std::shared_ptr<T const>(match->object, typedMatch);
  }

  // The registry entry of T's class (loaded on first use), e.g. for a ScopedWriteAccess or
  // saveFile. Valid for the life of this Admin.
  template <class T>
  FileEntry& fileEntry() const {
    return fileEntryBase(typeid(T));
  }

 private:
  template <class T>
  static constexpr bool kInTable = requires {
    fc::EntityClass<T>::id;
  };

  // The candidate as a T, or null when it is not one.
  template <class T>
  static T const* asA(fc::Data::ListedTypeObject const& candidate) {
    fc::core::kernel::FcTypeObject const* object = candidate.object.get();
    if constexpr (std::is_same_v<T, fc::core::kernel::FcTypeObject>) {
      return object;
    } else if constexpr (kInTable<T>) {
      if (fc::isA<T>(candidate.classId)) {
        return static_cast<T const*>(object);
      }
      if (fc::withEntityClass(candidate.classId, [](auto) {})) {
        return nullptr;  // a class of the table that is not T nor derived from it
      }
      return dynamic_cast<T const*>(object);
    } else {
      return dynamic_cast<T const*>(object);
    }
  }
};

}  // namespace orv::type
