#include "foundation_classes/Data.h"

#include <algorithm>
#include <exception>
#include <mutex>

namespace orv::fc {

namespace {

// Spreads an address over the bits the table probes with (its low bits are alignment).
std::size_t hashOf(FcBase const* entity) {
  auto x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(entity));
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::size_t>(x ^ (x >> 31));
}

}  // namespace

Data::~Data() = default;

void Data::addEntity(std::shared_ptr<FcBase> entity) {
  if (!entity) {
    return;
  }
  std::shared_ptr<TypeObjectList const> stale;  // let go after the lock, as in removeEntity
  std::unique_lock lock(mutex);
  if (positionsKept) {
    keepPositionHoldingLock(entity.get(), entitySequence.size());
  }
  entitySequence.push_back(std::move(entity));
  sorted = false;
  countHeld();
  countChange(stale);
}

void Data::addEntities(EntitySequence entities) {
  std::erase(entities, nullptr);
  if (entities.empty()) {
    return;
  }
  std::shared_ptr<TypeObjectList const> stale;
  std::unique_lock lock(mutex);
  std::size_t const first = entitySequence.size();
  if (entitySequence.empty()) {
    entitySequence = std::move(entities);
  } else {
    entitySequence.insert(entitySequence.end(), std::make_move_iterator(entities.begin()),
                          std::make_move_iterator(entities.end()));
  }
  sorted = false;
  countHeld();
  countChange(stale);
  if (positionsKept) {
    try {
      for (std::size_t i = first; i < entitySequence.size(); ++i) {
        keepPositionHoldingLock(entitySequence[i].get(), i);
      }
    } catch (...) {
      forgetPositionsHoldingLock();  // half a table would hide entities from removal
      throw;
    }
  }
}

bool Data::removeEntity(FcBase const* entity) {
  // Declared before the lock, so that the container's references go after the lock is released:
  // the last reference runs the entity's destructor (or the stale list's, which releases every
  // type object in it), which need not keep readers waiting.
  std::shared_ptr<FcBase> released;
  std::shared_ptr<TypeObjectList const> stale;
  std::unique_lock lock(mutex);
  keepPositionsHoldingLock();
  PositionTable::Slot* slot = findPositionHoldingLock(entity);
  if (!slot) {
    return false;
  }
  std::size_t const at = slot->position();
  released = std::move(entitySequence[at]);
  ++removedSlots;
  countHeld();
  countChange(stale);
  auto repeat = repeats.find(entity);
  if (repeat != repeats.end()) {
    // Held again further on: that occurrence is now the first.
    auto const next =
        std::find_if(entitySequence.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                     entitySequence.end(), [entity](auto const& e) { return e.get() == entity; });
    slot->setPosition(static_cast<std::size_t>(next - entitySequence.begin()));
    if (--repeat->second == 1) {
      repeats.erase(repeat);
    }
  } else {
    positions.erase(slot);
  }
  compactWhenSparseHoldingLock();
  return true;
}

std::size_t Data::removeEveryOccurrence(FcBase const* entity) {
  // Released after the lock, as removeEntity's; the further ones only when the entity was held
  // more than once.
  std::shared_ptr<FcBase> released;
  std::vector<std::shared_ptr<FcBase>> furtherReleased;
  std::shared_ptr<TypeObjectList const> stale;
  std::unique_lock lock(mutex);
  keepPositionsHoldingLock();
  PositionTable::Slot* slot = findPositionHoldingLock(entity);
  if (!slot) {
    return 0;
  }
  auto repeat = repeats.find(entity);
  std::size_t const held = repeat == repeats.end() ? 1 : repeat->second;
  if (held > 1) {
    furtherReleased.reserve(held - 1);
  }
  std::size_t const at = slot->position();
  released = std::move(entitySequence[at]);
  // One pass from the first occurrence finds the others, however many there are.
  for (std::size_t i = at + 1; furtherReleased.size() + 1 < held && i < entitySequence.size();
       ++i) {
    if (entitySequence[i].get() == entity) {
      furtherReleased.push_back(std::move(entitySequence[i]));
    }
  }
  if (repeat != repeats.end()) {
    repeats.erase(repeat);
  }
  positions.erase(slot);
  std::size_t const removed = 1 + furtherReleased.size();
  removedSlots += removed;
  countHeld();
  countChange(stale);
  compactWhenSparseHoldingLock();
  return removed;
}

void Data::replaceEntities(std::span<FcBase const* const> entities,
                           std::shared_ptr<FcBase> replacement, std::span<std::size_t> held) {
  // Released after the lock, as removeEntity's.
  std::vector<std::shared_ptr<FcBase>> released;
  std::shared_ptr<TypeObjectList const> stale;
  std::unique_lock lock(mutex);
  keepPositionsHoldingLock();
  // Everything that may need memory comes first, so that a failure leaves the container as it
  // was: the replacement's position, its count when it is held already, the released references.
  positions.reserve(positions.size() + 1);
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  FcBase const* const newcomer = replacement.get();
  std::uint32_t const newClass = newcomer->classId();
  // The first place held by one of them of the replacement's class: among entities of one class
  // the order is that of their additions, sorted or not, so that the replacement then stands
  // where a stable sort of the additions puts it.
  std::size_t target = kNone;
  std::size_t total = 0;
  bool replacementIsOne = false;
  for (std::size_t i = 0; i < entities.size(); ++i) {
    held[i] = 0;
    if (PositionTable::Slot const* slot = findPositionHoldingLock(entities[i])) {
      auto const repeat = repeats.find(entities[i]);
      held[i] = repeat == repeats.end() ? 1 : repeat->second;
      total += held[i];
      if (entities[i]->classId() == newClass) {
        target = std::min(target, slot->position());
      }
    }
    replacementIsOne = replacementIsOne || entities[i] == newcomer;
  }
  bool const heldElsewhere = !replacementIsOne && findPositionHoldingLock(newcomer) != nullptr;
  bool const inPlace = target != kNone;
  if (!inPlace && entitySequence.size() == entitySequence.capacity()) {
    entitySequence.reserve(std::max<std::size_t>(16, 2 * entitySequence.capacity()));
  }
  released.reserve(total);
  if (heldElsewhere) {
    ++repeats.try_emplace(newcomer, 1).first->second;
  }
  // From here on nothing fails. Each entity's occurrences go, from its first one on.
  for (std::size_t i = 0; i < entities.size(); ++i) {
    if (held[i] == 0) {
      continue;
    }
    PositionTable::Slot* slot = findPositionHoldingLock(entities[i]);
    std::size_t taken = 0;
    for (std::size_t at = slot->position(); taken < held[i] && at < entitySequence.size(); ++at) {
      if (entitySequence[at].get() == entities[i]) {
        released.push_back(std::move(entitySequence[at]));
        ++taken;
      }
    }
    positions.erase(slot);
    repeats.erase(entities[i]);
  }
  std::size_t at = target;
  if (inPlace) {
    entitySequence[at] = std::move(replacement);
    removedSlots += total - 1;
  } else {
    entitySequence.push_back(std::move(replacement));  // room reserved above
    at = entitySequence.size() - 1;
    removedSlots += total;
    sorted = false;
  }
  if (!heldElsewhere) {
    positions.insert(hashOf(newcomer), at);  // room reserved above
  } else if (PositionTable::Slot* first = findPositionHoldingLock(newcomer);
             first->position() > at) {
    first->setPosition(at);
  }
  countHeld();
  countChange(stale);
  compactWhenSparseHoldingLock();
}

std::size_t Data::occurrences(FcBase const* entity) const {
  std::shared_lock lock(mutex);
  if (!positionsKept) {
    // Not worth keeping positions for: that would cost every later addEntity its upkeep.
    return static_cast<std::size_t>(
        std::count_if(entitySequence.begin(), entitySequence.end(),
                      [entity](auto const& e) { return e.get() == entity; }));
  }
  if (!findPositionHoldingLock(entity)) {
    return 0;
  }
  auto repeat = repeats.find(entity);
  return repeat == repeats.end() ? 1 : repeat->second;
}

std::size_t Data::removeEntitiesIf(std::function<bool(FcBase const&)> const& predicate) {
  std::shared_ptr<TypeObjectList const> stale;
  std::unique_lock lock(mutex);
  std::size_t const before = entitySequence.size() - removedSlots;
  std::erase_if(entitySequence, [&](auto const& held) { return !held || predicate(*held); });
  removedSlots = 0;
  std::size_t const removed = before - entitySequence.size();
  // Every entity may have moved: start again at the next removal.
  forgetPositionsHoldingLock();
  if (removed > 0) {
    countHeld();
    countChange(stale);
  }
  return removed;
}

std::shared_ptr<Data::TypeObjectList const> Data::typeObjectList() const {
  if (entityCount.load(std::memory_order_acquire) == 0) {
    return nullptr;
  }
  {
    std::shared_lock lock(mutex);
    if (listed) {
      return listed;
    }
  }
  // Made under the exclusive lock, so that queries arriving together after a change make it
  // once: each one after the first finds it made.
  std::unique_lock lock(mutex);
  if (!listed) {
    sortHoldingLock();
    auto [first, last] = rangeFromId(kFirstTypeObjectClassId, kLastTypeObjectClassId);
    auto list = std::make_shared<TypeObjectList>();
    list->reserve(static_cast<std::size_t>(last - first));
    for (; first != last; ++first) {
      list->push_back(
          {std::static_pointer_cast<core::kernel::FcTypeObject>(*first), (*first)->classId()});
    }
    listed = std::move(list);
  }
  return listed;
}

bool Data::isSorted() const {
  std::shared_lock lock(mutex);
  return sorted;
}

bool Data::isTidy() const {
  std::shared_lock lock(mutex);
  return sorted && removedSlots == 0;
}

std::size_t Data::size() const {
  return entityCount.load(std::memory_order_acquire);
}

void Data::sortEntities() const {
  std::unique_lock lock(mutex);
  sortHoldingLock();
}

void Data::sortHoldingLock() const {
  bool const closed = closeRemovedSlotsHoldingLock();
  bool sortedNow = false;
  // Two threads may both find the flag clear and come here one after the other. The second must
  // not sort again: a stable sort moves every element out and back even when nothing changes,
  // and an owner may already be reading the sorted sequence through entities(), without the lock.
  if (!sorted) {
    auto byClassId = [](auto const& a, auto const& b) { return a->classId() < b->classId(); };
    // A container read from a file arrives in order: one pass to see it spares the sort's buffer
    // and its moves.
    if (!std::is_sorted(entitySequence.begin(), entitySequence.end(), byClassId)) {
      std::stable_sort(entitySequence.begin(), entitySequence.end(), byClassId);
      sortedNow = true;
    }
    sorted = true;
  }
  // The positions depend only on the final sequence: set them once for both moves.
  if (closed || sortedNow) {
    repositionHoldingLock();
  }
}

bool Data::closeRemovedSlotsHoldingLock() const {
  if (removedSlots == 0) {
    return false;
  }
  std::erase(entitySequence, nullptr);
  removedSlots = 0;
  return true;
}

void Data::compactWhenSparseHoldingLock() const {
  // Closing the slots once they outnumber the entities keeps the sequence within twice its
  // content and costs each removal a constant share of one pass.
  if (removedSlots * 2 > entitySequence.size() && closeRemovedSlotsHoldingLock()) {
    // It follows a change that is done: a table it cannot set anew is forgotten (the next
    // removal sets it, or throws before it changes anything), never thrown for that change.
    try {
      repositionHoldingLock();
    } catch (std::exception const&) {
      // The positions are forgotten: the container is whole without them.
    }
  }
}

PositionTable::Slot* Data::findPositionHoldingLock(FcBase const* entity) const {
  return positions.find(hashOf(entity), [&](PositionTable::Slot const& slot) {
    return entitySequence[slot.position()].get() == entity;
  });
}

void Data::keepPositionHoldingLock(FcBase const* entity, std::size_t at) const {
  if (findPositionHoldingLock(entity)) {
    ++repeats.try_emplace(entity, 1).first->second;
  } else {
    positions.insert(hashOf(entity), at);
  }
}

void Data::keepPositionsHoldingLock() const {
  if (!positionsKept) {
    positionsKept = true;
    repositionHoldingLock();
  }
}

void Data::repositionHoldingLock() const {
  if (!positionsKept) {
    return;
  }
  positions.clear();
  repeats.clear();
  try {
    positions.reserve(entitySequence.size() - removedSlots);
    for (std::size_t i = 0; i < entitySequence.size(); ++i) {
      if (entitySequence[i]) {
        keepPositionHoldingLock(entitySequence[i].get(), i);
      }
    }
  } catch (...) {
    // Half a table would hide entities from removal: none, and the next removal tries again.
    forgetPositionsHoldingLock();
    throw;
  }
}

void Data::forgetPositionsHoldingLock() const {
  positions.clear();
  repeats.clear();
  positionsKept = false;
}

std::pair<Data::const_iterator, Data::const_iterator> Data::rangeFromId(std::uint32_t first,
                                                                        std::uint32_t last) const {
  auto begin = std::partition_point(entitySequence.cbegin(), entitySequence.cend(),
                                    [first](auto const& e) { return e->classId() < first; });
  auto end = std::partition_point(begin, entitySequence.cend(),
                                  [last](auto const& e) { return e->classId() <= last; });
  return {begin, end};
}

Data::SortedLock Data::lockSorted() const {
  // Sorting takes the exclusive lock and the copy wants only the shared one, but a writer may add
  // between the two and clear the flag again, as often as writers keep coming. After a few such
  // rounds the query sorts and copies under the exclusive lock, keeping writers out until done.
  constexpr int kSharedAttempts = 3;
  for (int attempt = 0; attempt < kSharedAttempts; ++attempt) {
    std::shared_lock shared(mutex);
    if (sorted && removedSlots == 0) {
      return {std::move(shared), {}};
    }
    shared.unlock();
    sortEntities();
  }
  std::unique_lock exclusive(mutex);
  sortHoldingLock();
  return {{}, std::move(exclusive)};
}

}  // namespace orv::fc
