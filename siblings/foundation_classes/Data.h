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
//
// typeObjectList() gives the same type objects as typeObjects() in one list that the container
// keeps and hands to every caller until it next changes: one shared-reference copy for the list,
// however many type objects it holds, where typeObjects() copies one per type object. Queries from
// many threads then share the list instead of raising and lowering every type object's count.
//
// Removing one entity costs the same in a container of a million as in one of ten: the container
// finds it through an index of its own (built at the first removal) and leaves its slot empty;
// the empty slots go, in one pass that keeps the order, before anything reads the sequence and
// whenever they outnumber the entities. No operation shows an empty slot. That index holds at
// most PositionTable::kMaxSize (1.6 billion) entities: beyond, the calls that need it throw
// std::length_error.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation_classes/Entities.h"
#include "foundation_classes/FoundationClassesExport.h"
#include "foundation_classes/PositionTable.h"

namespace orv::fc {

class ORV_FC_EXPORT Data : public std::enable_shared_from_this<Data> {
 public:
  using EntitySequence = std::vector<std::shared_ptr<FcBase>>;
  using const_iterator = EntitySequence::const_iterator;

  Data() = default;
  ~Data();
  Data(Data const&) = delete;
  Data& operator=(Data const&) = delete;

  // The entity sequence, sorted and cleared of removed slots first when needed. Not for use while
  // another thread changes the container: the reference is to the sequence itself.
  EntitySequence const& entities() const {
    if (!isTidy()) {
      sortEntities();
    }
    return entitySequence;
  }

  // The type objects (FcTypeObject and its subclasses), in container order, each with its own
  // shared reference. Safe while another thread changes the container.
  std::vector<std::shared_ptr<core::kernel::FcTypeObject>> typeObjects() const {
    // Nothing to copy, nothing to lock: most classes of an application have no type objects, and
    // the reader lock is a third of a query's fixed cost. An entity added meanwhile is one that
    // came after this call.
    if (entityCount.load(std::memory_order_acquire) == 0) {
      return {};
    }
    SortedLock const lock = lockSorted();
    auto [first, last] = rangeFromId(kFirstTypeObjectClassId, kLastTypeObjectClassId);
    // Built from a sized range, each element constructed in place: push_back would also store
    // the vector's end for each element, and each count increment, a locked instruction, waits
    // for the stores before it.
    return {AsTypeObject{first}, AsTypeObject{last}};
  }

  // One type object of a TypeObjectList: the shared reference that keeps it alive, and its
  // classId(), taken once when the list was made, so that a front end can tell its class without
  // a virtual call (an entity's class never changes).
  struct ListedTypeObject {
    std::shared_ptr<core::kernel::FcTypeObject> object;
    std::uint32_t classId;
  };
  using TypeObjectList = std::vector<ListedTypeObject>;

  // The type objects that typeObjects() would copy, in the same order, as one immutable list
  // shared by all callers: null when the container holds no entity. The container keeps the list
  // and hands it out again, one shared-reference copy per call, until an entity is added or
  // removed; it then lets its own reference go, and the first call after the change makes the
  // list anew (one copy per type object, under the exclusive lock). A list handed out stays as it
  // is, and keeps its type objects alive, for as long as the caller holds it, whatever the
  // container does meanwhile. Safe while another thread changes the container; no lock is held
  // once it returns, so the caller may change the container while it walks the list. The kept
  // list costs 24 bytes per type object, from the first call on.
  std::shared_ptr<TypeObjectList const> typeObjectList() const;

  // Whether `predicate` holds for some entity. Under the shared lock, in storage order, without a
  // copy or a sort: safe while another thread changes the container. The predicate must not call
  // back into this container.
  template <class Predicate>
  bool anyEntity(Predicate predicate) const {
    std::shared_lock lock(mutex);
    return std::any_of(entitySequence.begin(), entitySequence.end(), [&](auto const& entity) {
      return entity && predicate(std::as_const(*entity));
    });
  }

  // Appends an entity (a null one is ignored) and clears the sorted flag.
  void addEntity(std::shared_ptr<FcBase> entity);
  // Appends the entities in their order (null ones are ignored) under one lock, and clears the
  // sorted flag: for a reader that fills a container in one go.
  void addEntities(EntitySequence entities);
  // Removes the first occurrence of `entity`; false when the container does not hold it. The
  // container's reference goes after its lock is released.
  bool removeEntity(FcBase const* entity);
  // Removes every occurrence of `entity` and says how many there were (0: the container did not
  // hold it): the container's own answer, for an owner whose record of what it holds may be
  // stale. One pass from the first occurrence when it is held more than once.
  std::size_t removeEveryOccurrence(FcBase const* entity);
  // Puts `replacement` (not null) in the place of `entities` (distinct, none null) in one step:
  // every occurrence of each goes, and the replacement takes the first place held by one of them
  // of its own class (where a stable sort of the additions puts it, sorted or not), or is
  // appended when none is of its class. A reader on another thread finds them or the
  // replacement, never neither. `held[i]` (as many as `entities`) receives how often the
  // container held `entities[i]`. The replacement may be one of them, or held already. The
  // container's references go after its lock is released. Throws std::bad_alloc (or as
  // PositionTable does) before it changes anything when it cannot have the memory for the change.
  void replaceEntities(std::span<FcBase const* const> entities, std::shared_ptr<FcBase> replacement,
                       std::span<std::size_t> held);
  // How often the container holds `entity`. Constant time once the container keeps positions
  // (from its first removal on), a pass over the sequence before.
  std::size_t occurrences(FcBase const* entity) const;
  // Removes every entity for which `predicate` holds; returns how many went. Linear in the
  // container's size. The predicate runs under the container's exclusive lock: it must not call
  // back into this container.
  std::size_t removeEntitiesIf(std::function<bool(FcBase const&)> const& predicate);

  bool isSorted() const;
  std::size_t size() const;

  // Counts the changes of which entities the container holds: every add and every removal that
  // found something, never a sort. It only grows, so that whoever keeps something derived from
  // the container (File's index) can tell whether it changed since. Safe on any thread.
  std::uint64_t changeCount() const { return changes.load(std::memory_order_acquire); }

 protected:
  // Drops the removed slots and sorts the sequence by class identifier (stable); sets the flag.
  void sortEntities() const;
  // Sorted, and no removed slot left in the sequence: what entities() needs to hand it out.
  bool isTidy() const;

  // The entities whose class identifier lies in first..last (both inclusive), by binary search.
  // Expects a tidy sequence and a lock held by the caller (see lockSorted).
  std::pair<const_iterator, const_iterator> rangeFromId(std::uint32_t first,
                                                        std::uint32_t last) const;

  // A lock on the tidy sequence: shared as a rule, so that queries copy side by side; exclusive
  // when writers cleared the sorted flag (or removed) again after each of a few sorts, so that a
  // query always finishes however busy they are. Either way the sequence is tidy while it is held.
  struct SortedLock {
    std::shared_lock<std::shared_mutex> shared;
    std::unique_lock<std::shared_mutex> exclusive;
  };
  SortedLock lockSorted() const;

 private:
  // sortEntities' work, for a caller that holds the exclusive lock.
  ORV_FC_NO_EXPORT void sortHoldingLock() const;
  // Closes the removed slots, keeping the order, once they outnumber the entities; for a caller
  // that holds the exclusive lock, after its change is done. Never throws: when the positions
  // cannot be set anew, it keeps none.
  ORV_FC_NO_EXPORT void compactWhenSparseHoldingLock() const;
  // Closes the removed slots without setting the positions anew; true when a slot was closed.
  ORV_FC_NO_EXPORT bool closeRemovedSlotsHoldingLock() const;
  // Keeps positions from now on, setting them for the sequence as it is; for a caller that holds
  // the exclusive lock.
  ORV_FC_NO_EXPORT void keepPositionsHoldingLock() const;
  // Sets every entity's position anew after the sequence moved; for a caller that holds the
  // exclusive lock and only while positions are kept. On a failure (no memory, or beyond the
  // table's bounds) it forgets them all before the exception passes: half a table would hide
  // entities from removal.
  ORV_FC_NO_EXPORT void repositionHoldingLock() const;
  // Keeps no positions until the next removal; for a caller that holds the exclusive lock.
  ORV_FC_NO_EXPORT void forgetPositionsHoldingLock() const;
  // Records where `entity` stands, at `at` (its first occurrence unless it is held already);
  // for a caller that holds the exclusive lock and only while positions are kept.
  ORV_FC_NO_EXPORT void keepPositionHoldingLock(FcBase const* entity, std::size_t at) const;
  // The slot of `entity`'s first occurrence, or null.
  ORV_FC_NO_EXPORT PositionTable::Slot* findPositionHoldingLock(FcBase const* entity) const;
  // Sets entityCount from the sequence; for a caller that holds the exclusive lock.
  void countHeld() {
    entityCount.store(entitySequence.size() - removedSlots, std::memory_order_release);
  }
  // One more change (see changeCount), which makes the kept type-object list stale: it moves
  // into `stale`, for the caller to let go once its lock is released (the last reference to a long
  // list releases every type object in it). For a caller that holds the exclusive lock.
  void countChange(std::shared_ptr<TypeObjectList const>& stale) {
    changes.store(changes.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    stale = std::move(listed);
  }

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
  // May hold empty slots of removed entities: see removedSlots.
  mutable EntitySequence entitySequence;
  mutable bool sorted = false;
  // Empty slots in entitySequence, left by removeEntity; closed before the sequence is read.
  mutable std::size_t removedSlots = 0;
  // Where each entity held stands in entitySequence (its first occurrence), kept from the first
  // removeEntity on; until then a container read from a file pays nothing for it.
  mutable PositionTable positions;
  // How often each entity held more than once is held (an owner added one object again), kept
  // with the positions: removing one of those looks for its next occurrence. Empty as a rule.
  mutable std::unordered_map<FcBase const*, std::size_t> repeats;
  mutable bool positionsKept = false;
  // The list typeObjectList() hands out, null until asked for and after every change. Read under
  // the shared lock, made and dropped under the exclusive one.
  mutable std::shared_ptr<TypeObjectList const> listed;
  std::atomic<std::uint64_t> changes{0};
  // The entities held (entitySequence's size without its empty slots), stored under the
  // exclusive lock and read without any.
  std::atomic<std::size_t> entityCount{0};
};

}  // namespace orv::fc
