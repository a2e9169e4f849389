// orv::fc::Data: the container of a model's entities, held by shared reference.
//
// Thread-safe for what the type-object library does at once: typeObjects(), size() and
// isSorted() may run on many threads while one other thread adds or removes entities (an
// internal reader-writer lock). entities() hands out a reference to the sequence itself: it is
// valid, and safe to read, only while nobody changes the container.
//
// Sorted means ordered by class identifier, stable within one identifier; the flag is clear in a
// new container and after every addEntity, and set by sortEntities (which entities() and
// typeObjects() call when needed). Removing keeps the order and the flag.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "foundation_classes/Entities.h"
#include "foundation_classes/FoundationClassesExport.h"

namespace orv::fc {

class ORV_FC_EXPORT Data : public std::enable_shared_from_this<Data> {
 public:
  using EntitySequence = std::vector<std::shared_ptr<FcBase>>;
  using const_iterator = EntitySequence::const_iterator;

  Data() = default;
  ~Data();
  Data(Data const&) = delete;
  Data& operator=(Data const&) = delete;

  // The entity sequence, sorted first when the flag is clear. Not for use while another thread
  // changes the container: the reference is to the sequence itself.
  EntitySequence const& entities() const {
    if (!isSorted()) {
      sortEntities();
    }
    return entitySequence;
  }

  // The type objects (FcTypeObject and its subclasses), in container order, each with its own
  // shared reference. Safe while another thread changes the container.
  std::vector<std::shared_ptr<core::kernel::FcTypeObject>> typeObjects() const {
    SortedLock const lock = lockSorted();
    auto [first, last] = rangeFromId(kFirstTypeObjectClassId, kLastTypeObjectClassId);
    // Built from a sized range, each element constructed in place: push_back would also store
    // the vector's end for each element, and each count increment, a locked instruction, waits
    // for the stores before it.
    return {AsTypeObject{first}, AsTypeObject{last}};
  }

  // Whether `predicate` holds for some entity. Under the shared lock, in storage order, without a
  // copy or a sort: safe while another thread changes the container. The predicate must not call
  // back into this container.
  template <class Predicate>
  bool anyEntity(Predicate predicate) const {
    std::shared_lock lock(mutex);
    return std::any_of(entitySequence.begin(), entitySequence.end(),
                       [&](auto const& entity) { return predicate(std::as_const(*entity)); });
  }

  // Appends an entity (a null one is ignored) and clears the sorted flag.
  void addEntity(std::shared_ptr<FcBase> entity);
  // Appends the entities in their order (null ones are ignored) under one lock, and clears the
  // sorted flag: for a reader that fills a container in one go.
  void addEntities(EntitySequence entities);
  // Removes the first occurrence of `entity`; false when the container does not hold it.
  bool removeEntity(FcBase const* entity);
  // Removes every entity for which `predicate` holds; returns how many went. The predicate runs
  // under the container's exclusive lock: it must not call back into this container.
  std::size_t removeEntitiesIf(std::function<bool(FcBase const&)> const& predicate);

  bool isSorted() const;
  std::size_t size() const;

 protected:
  // Sorts the sequence by class identifier (stable) and sets the flag.
  void sortEntities() const;

  // The entities whose class identifier lies in first..last (both inclusive), by binary search.
  // Expects a sorted sequence and a lock held by the caller (see lockSorted).
  std::pair<const_iterator, const_iterator> rangeFromId(std::uint32_t first,
                                                        std::uint32_t last) const;

  // A lock on the sorted sequence: shared as a rule, so that queries copy side by side; exclusive
  // when writers cleared the sorted flag again after each of a few sorts, so that a query always
  // finishes however busy they are. Either way the sequence is sorted while it is held.
  struct SortedLock {
    std::shared_lock<std::shared_mutex> shared;
    std::unique_lock<std::shared_mutex> exclusive;
  };
  SortedLock lockSorted() const;

 private:
  // sortEntities' work, for a caller that holds the exclusive lock.
  ORV_FC_NO_EXPORT void sortHoldingLock() const;

  // Reads a range of the sequence as type objects, so that a vector can be built from it in one
  // go (a forward iterator, unlike a transform view's, whose category is input).
  struct AsTypeObject {
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::shared_ptr<core::kernel::FcTypeObject>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    const_iterator at;

    reference operator*() const {
      return std::static_pointer_cast<core::kernel::FcTypeObject>(*at);
    }
    AsTypeObject& operator++() {
      ++at;
      return *this;
    }
    AsTypeObject operator++(int) { return AsTypeObject{at++}; }
    bool operator==(AsTypeObject const&) const = default;
  };

  mutable std::shared_mutex mutex;
  mutable EntitySequence entitySequence;
  mutable bool sorted = false;
};

}  // namespace orv::fc
