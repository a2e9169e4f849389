#include "foundation_classes/Data.h"

#include <algorithm>
#include <mutex>

namespace orv::fc {

Data::~Data() = default;

void Data::addEntity(std::shared_ptr<FcBase> entity) {
  if (!entity) {
    return;
  }
  std::unique_lock lock(mutex);
  if (positionsKept) {
    keepPositionHoldingLock(entity.get(), entitySequence.size());
  }
  entitySequence.push_back(std::move(entity));
  sorted = false;
  countChange();
}

void Data::addEntities(EntitySequence entities) {
  std::erase(entities, nullptr);
  if (entities.empty()) {
    return;
  }
  std::unique_lock lock(mutex);
  std::size_t const first = entitySequence.size();
  if (entitySequence.empty()) {
    entitySequence = std::move(entities);
  } else {
    entitySequence.insert(entitySequence.end(), std::make_move_iterator(entities.begin()),
                          std::make_move_iterator(entities.end()));
  }
  if (positionsKept) {
    for (std::size_t i = first; i < entitySequence.size(); ++i) {
      keepPositionHoldingLock(entitySequence[i].get(), i);
    }
  }
  sorted = false;
  countChange();
}

bool Data::removeEntity(FcBase const* entity) {
  // Declared before the lock, so that the container's reference goes after the lock is released:
  // the last reference runs the entity's destructor, which need not keep readers waiting.
  std::shared_ptr<FcBase> released;
  std::unique_lock lock(mutex);
  if (!positionsKept) {
    positionsKept = true;
    positions.reserve(entitySequence.size());
    for (std::size_t i = 0; i < entitySequence.size(); ++i) {
      if (entitySequence[i]) {
        keepPositionHoldingLock(entitySequence[i].get(), i);
      }
    }
  }
  auto found = positions.find(entity);
  if (found == positions.end()) {
    return false;
  }
  std::size_t const at = found->second;
  released = std::move(entitySequence[at]);
  ++removedSlots;
  countChange();
  if (auto repeat = repeats.find(entity); repeat != repeats.end()) {
    // Held again further on: that occurrence is now the first.
    auto next =
        std::find_if(entitySequence.begin() + static_cast<std::ptrdiff_t>(at), entitySequence.end(),
                     [entity](auto const& held) { return held.get() == entity; });
    found->second = static_cast<std::size_t>(next - entitySequence.begin());
    if (--repeat->second == 1) {
      repeats.erase(repeat);
    }
  } else {
    positions.erase(found);
  }
  // Closing the slots once they outnumber the entities keeps the sequence within twice its
  // content and costs each removal a constant share of one pass.
  if (removedSlots * 2 > entitySequence.size()) {
    compactHoldingLock();
  }
  return true;
}

std::size_t Data::removeEntitiesIf(std::function<bool(FcBase const&)> const& predicate) {
  std::unique_lock lock(mutex);
  std::size_t const before = entitySequence.size() - removedSlots;
  std::erase_if(entitySequence, [&](auto const& held) { return !held || predicate(*held); });
  removedSlots = 0;
  std::size_t const removed = before - entitySequence.size();
  if (positionsKept) {
    // Every entity moved, and the removed ones must go from the positions: start again at the
    // next removal.
    positions.clear();
    repeats.clear();
    positionsKept = false;
  }
  if (removed > 0) {
    countChange();
  }
  return removed;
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
  std::shared_lock lock(mutex);
  return entitySequence.size() - removedSlots;
}

void Data::sortEntities() const {
  std::unique_lock lock(mutex);
  sortHoldingLock();
}

void Data::sortHoldingLock() const {
  if (removedSlots > 0) {
    compactHoldingLock();
  }
  // Two threads may both find the flag clear and come here one after the other. The second must
  // not sort again: a stable sort moves every element out and back even when nothing changes,
  // and an owner may already be reading the sorted sequence through entities(), without the lock.
  if (sorted) {
    return;
  }
  auto byClassId = [](auto const& a, auto const& b) { return a->classId() < b->classId(); };
  // A container read from a file arrives in order: one pass to see it spares the sort's buffer
  // and its moves.
  if (!std::is_sorted(entitySequence.begin(), entitySequence.end(), byClassId)) {
    std::stable_sort(entitySequence.begin(), entitySequence.end(), byClassId);
    repositionHoldingLock();
  }
  sorted = true;
}

void Data::compactHoldingLock() const {
  std::erase(entitySequence, nullptr);
  removedSlots = 0;
  repositionHoldingLock();
}

void Data::keepPositionHoldingLock(FcBase const* entity, std::size_t at) {
  if (!positions.try_emplace(entity, at).second) {
    ++repeats.try_emplace(entity, 1).first->second;
  }
}

void Data::repositionHoldingLock() const {
  if (!positionsKept) {
    return;
  }
  // From the back, so that an entity held twice ends at its first occurrence.
  for (std::size_t i = entitySequence.size(); i-- > 0;) {
    positions[entitySequence[i].get()] = i;
  }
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
