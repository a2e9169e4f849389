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
  entitySequence.push_back(std::move(entity));
  sorted = false;
}

void Data::addEntities(EntitySequence entities) {
  std::erase(entities, nullptr);
  std::unique_lock lock(mutex);
  if (entitySequence.empty()) {
    entitySequence = std::move(entities);
  } else {
    entitySequence.insert(entitySequence.end(), std::make_move_iterator(entities.begin()),
                          std::make_move_iterator(entities.end()));
  }
  sorted = false;
}

bool Data::removeEntity(FcBase const* entity) {
  std::unique_lock lock(mutex);
  auto it = std::find_if(entitySequence.begin(), entitySequence.end(),
                         [entity](auto const& held) { return held.get() == entity; });
  if (it == entitySequence.end()) {
    return false;
  }
  entitySequence.erase(it);
  return true;
}

std::size_t Data::removeEntitiesIf(std::function<bool(FcBase const&)> const& predicate) {
  std::unique_lock lock(mutex);
  return std::erase_if(entitySequence, [&](auto const& held) { return predicate(*held); });
}

bool Data::isSorted() const {
  std::shared_lock lock(mutex);
  return sorted;
}

std::size_t Data::size() const {
  std::shared_lock lock(mutex);
  return entitySequence.size();
}

void Data::sortEntities() const {
  std::unique_lock lock(mutex);
  sortHoldingLock();
}

void Data::sortHoldingLock() const {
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
  }
  sorted = true;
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
    if (sorted) {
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
