#include "ClassFileMerge.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "MergeBaseContent.h"
#include "RecordDigest.h"

namespace orv::type {
namespace {

using Content = MergeBase::Content;
using Entry = MergeBase::Content::TypeObject;
using fc::core::kernel::FcProjectLibrary;
using fc::core::kernel::FcTypeObject;

// Which side a merged value comes from.
enum class From { Nothing, Ours, Theirs };

// The three-way rule over values that are equal when `same` says so (a missing one included):
// ours where theirs agrees with it or with the base, theirs where only ours kept the base's;
// none when both changed it, differently. Ours first where all agree, so that its object stays.
template <class Value, class Same>
std::optional<From> threeWay(Value const& base, Value const& ours, Value const& theirs, Same same) {
  if (same(ours, theirs) || same(theirs, base)) {
    return From::Ours;
  }
  if (same(ours, base)) {
    return From::Theirs;
  }
  return std::nullopt;
}

// theirs + ours - base in 64 bits, or the conflict it is.
struct MergedCount {
  std::uint64_t value = 0;
  std::optional<MergeConflict::Kind> conflict;
};

MergedCount mergeCount(std::uint64_t base, std::uint64_t ours, std::uint64_t theirs) {
  std::uint64_t const sum = ours + theirs;
  bool const carried = sum < ours;
  if (!carried && sum < base) {
    return {0, MergeConflict::Kind::CountBelowZero};
  }
  // With a carry the true sum is 2^64 + sum: past the largest count unless the base takes
  // more than `sum` back off it, and then the wrapped difference is the true one.
  if (carried && sum >= base) {
    return {0, MergeConflict::Kind::CountTooLarge};
  }
  return {sum - base, std::nullopt};
}

std::optional<std::uint64_t> countOf(Entry const* entry) {
  return entry && entry->counted ? std::optional(entry->count) : std::nullopt;
}

// The entry when it holds exactly one record (the merge's unit), else null.
Entry const* recordOf(Entry const* entry) {
  return entry && entry->records == 1 ? entry : nullptr;
}

bool sameRecord(Entry const* a, Entry const* b) {
  return a == nullptr ? b == nullptr : b != nullptr && a->digest == b->digest;
}

// How many GUIDs the three tables (each in ascending GUID order) have together.
std::size_t guidsOf(std::vector<Entry> const& a, std::vector<Entry> const& b,
                    std::vector<Entry> const& c) {
  std::size_t i = 0;
  std::size_t j = 0;
  std::size_t k = 0;
  std::size_t guids = 0;
  while (i < a.size() || j < b.size() || k < c.size()) {
    Guid next;
    bool any = false;
    for (Entry const* e : {i < a.size() ? &a[i] : nullptr, j < b.size() ? &b[j] : nullptr,
                           k < c.size() ? &c[k] : nullptr}) {
      if (e && (!any || e->guid < next)) {
        next = e->guid;
        any = true;
      }
    }
    i += i < a.size() && a[i].guid == next;
    j += j < b.size() && b[j].guid == next;
    k += k < c.size() && c[k].guid == next;
    ++guids;
  }
  return guids;
}

// One conflict per field where `ours` and `theirs` differ, in the entity table's order; one for
// the class alone where their classes differ (their fields are then not comparable).
void fieldConflicts(detail::RecordDigester& digester, MergeConflict const& shape,
                    fc::FcBase const& ours, fc::FcBase const& theirs,
                    std::vector<MergeConflict>& out) {
  auto add = [&](std::string_view key) {
    MergeConflict conflict = shape;
    conflict.field = key;
    out.push_back(std::move(conflict));
  };
  auto const a = digester.fields(ours);
  auto const b = digester.fields(theirs);
  if (ours.classId() != theirs.classId() || a.size() != b.size() || a.empty()) {
    add("class");  // also for entities the table cannot walk: they differ as objects
    return;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].second != b[i].second) {
      add(a[i].first);
    }
  }
}

}  // namespace

// What turns ours into the merge.
struct detail::MergePlan {
  // A type object to put into ours (replacing what it holds under that GUID), or with `put` null,
  // to delete from it. In the Guid order.
  struct TypeObjectChange {
    Guid guid;
    std::shared_ptr<FcTypeObject> put;
  };
  struct CountChange {
    Guid guid;
    std::optional<std::uint64_t> count;  // none: erase it
  };

  bool empty() const {
    return !libraryFrom && typeObjects.empty() && counts.empty() && removeOthers.empty() &&
           addOthers.empty();
  }

  // Whose own fields ours' library takes; null: ours' stay.
  std::shared_ptr<FcProjectLibrary const> libraryFrom;
  std::vector<TypeObjectChange> typeObjects;
  std::vector<CountChange> counts;
  std::vector<std::shared_ptr<fc::FcBase>> removeOthers;  // ours' objects, one occurrence each
  std::vector<std::shared_ptr<fc::FcBase>> addOthers;     // theirs' objects
  bool applied = false;
};

namespace {

// The merge of one file's three versions, with the plan that turns ours into it.
class Merger {
 public:
  Merger(Content const& base, Content const& ours, Content const& theirs,
         detail::RecordDigester& sharedDigester, detail::MergePlan& into,
         std::vector<MergeConflict>& found)
      : b(base), o(ours), t(theirs), digester(sharedDigester), plan(into), conflicts(found) {}

  Content run() {
    mergeLibrary();
    mergeTypeObjects();
    mergeOthers();
    return std::move(merged);
  }

 private:
  void mergeLibrary() {
    auto const from = threeWay(b.library, o.library, t.library,
                               [](auto const& x, auto const& y) { return x == y; });
    if (!from) {
      static FcProjectLibrary const fresh;
      MergeConflict shape;
      shape.kind = MergeConflict::Kind::Library;
      shape.entities = {b.libraryFields, o.libraryFields, t.libraryFields};
      fieldConflicts(digester, shape, o.libraryFields ? *o.libraryFields : fresh,
                     t.libraryFields ? *t.libraryFields : fresh, conflicts);
      return;
    }
    Content const& source = *from == From::Theirs ? t : o;
    merged.library = source.library;
    merged.libraryFields = source.libraryFields;
    if (*from == From::Theirs) {
      plan.libraryFrom =
          t.libraryFields ? t.libraryFields : std::make_shared<FcProjectLibrary const>();
    }
  }

  void mergeTypeObjects() {
    // The result is kept as the next base: its table takes no more than the GUIDs there are.
    merged.typeObjects.reserve(guidsOf(b.typeObjects, o.typeObjects, t.typeObjects));
    auto ib = b.typeObjects.begin();
    auto io = o.typeObjects.begin();
    auto it = t.typeObjects.begin();
    auto const ends = [&] {
      return ib == b.typeObjects.end() && io == o.typeObjects.end() && it == t.typeObjects.end();
    };
    while (!ends()) {
      Guid guid;
      bool any = false;
      for (auto [at, end] : {std::pair(ib, b.typeObjects.end()), std::pair(io, o.typeObjects.end()),
                             std::pair(it, t.typeObjects.end())}) {
        if (at != end && (!any || at->guid < guid)) {
          guid = at->guid;
          any = true;
        }
      }
      auto take = [&](auto& at, auto end) -> Entry const* {
        return at != end && at->guid == guid ? &*at++ : nullptr;
      };
      Entry const* const eb = take(ib, b.typeObjects.end());
      Entry const* const eo = take(io, o.typeObjects.end());
      Entry const* const et = take(it, t.typeObjects.end());
      mergeGuid(guid, eb, eo, et);
    }
  }

  void mergeGuid(Guid const& guid, Entry const* eb, Entry const* eo, Entry const* et) {
    auto records = [](Entry const* e) { return e ? std::uint64_t{e->records} : 0; };
    // Made only for a conflict: copying the references costs a locked instruction each.
    auto conflictOf = [&](MergeConflict::Kind kind) {
      auto record = [](Entry const* e) {
        return e ? std::shared_ptr<fc::FcBase const>(e->record) : nullptr;
      };
      MergeConflict conflict;
      conflict.kind = kind;
      conflict.guid = guid;
      conflict.entities = {record(eb), record(eo), record(et)};
      return conflict;
    };
    if (records(eb) > 1 || records(eo) > 1 || records(et) > 1) {
      MergeConflict conflict = conflictOf(MergeConflict::Kind::DuplicateGuid);
      conflict.counts = {records(eb), records(eo), records(et)};
      conflicts.push_back(std::move(conflict));
      return;
    }

    auto const cb = countOf(eb);
    auto const co = countOf(eo);
    auto const ct = countOf(et);
    MergedCount const count = mergeCount(cb.value_or(0), co.value_or(0), ct.value_or(0));
    if (count.conflict) {
      MergeConflict conflict = conflictOf(*count.conflict);
      conflict.counts = {cb, co, ct};
      conflicts.push_back(std::move(conflict));
    }
    // A zero keeps or loses its stored count by the three-way rule on whether there is one.
    bool const counted =
        count.value > 0 || (co.has_value() != cb.has_value() ? co.has_value() : ct.has_value());

    Entry const* const rb = recordOf(eb);
    Entry const* const ro = recordOf(eo);
    Entry const* const rt = recordOf(et);
    // A count above 0 (or one in conflict) keeps the type object whichever side removed it.
    bool const inUse = count.value > 0 || count.conflict.has_value();
    From from = From::Nothing;
    if (ro && rt) {
      auto const chosen = threeWay(rb, ro, rt, sameRecord);
      if (!chosen) {
        recordConflicts(guid, eb, *ro, *rt);
        return;
      }
      from = *chosen;
    } else if (ro) {
      from = inUse || !rb ? From::Ours : From::Nothing;
    } else if (rt) {
      from = inUse || !rb ? From::Theirs : From::Nothing;
    }
    if (count.conflict) {
      return;
    }

    Entry const* const source = from == From::Ours ? ro : from == From::Theirs ? rt : nullptr;
    if (from == From::Theirs && !(ro && ro->record == rt->record)) {
      plan.typeObjects.push_back({guid, rt->record});
    } else if (from == From::Nothing && eo && eo->records > 0) {
      plan.typeObjects.push_back({guid, nullptr});
    }
    if (counted != co.has_value() || (counted && count.value != *co)) {
      plan.counts.push_back({guid, counted ? std::optional(count.value) : std::nullopt});
    }
    if (source || counted) {
      Entry entry;
      entry.guid = guid;
      entry.counted = counted;
      entry.count = counted ? count.value : 0;
      if (source) {
        entry.records = 1;
        entry.digest = source->digest;
        entry.record = source->record;
      }
      merged.typeObjects.push_back(std::move(entry));
    }
  }

  void recordConflicts(Guid const& guid, Entry const* eb, Entry const& ours, Entry const& theirs) {
    MergeConflict shape;
    shape.kind = MergeConflict::Kind::TypeObject;
    shape.guid = guid;
    shape.entities.ours = ours.record;
    shape.entities.theirs = theirs.record;
    if (Entry const* const rb = recordOf(eb)) {
      // The base's object shows its value only while nobody has changed it in place.
      if (digester.of(*rb->record) == rb->digest) {
        shape.entities.base = rb->record;
      } else {
        shape.baseValueLost = true;
      }
    }
    fieldConflicts(digester, shape, *ours.record, *theirs.record, conflicts);
  }

  void mergeOthers() {
    struct Group {
      std::uint64_t base = 0;
      std::vector<std::shared_ptr<fc::FcBase>> ours;
      std::vector<std::shared_ptr<fc::FcBase>> theirs;
      std::shared_ptr<fc::FcBase const> baseEntity;
    };
    // By digest: a fixed order, the same whichever side is ours.
    std::map<detail::Digest, Group> groups;
    for (auto const& other : b.others) {
      auto& group = groups[other.digest];
      ++group.base;
      group.baseEntity = other.entity;
    }
    for (auto const& other : o.others) {
      groups[other.digest].ours.push_back(other.entity);
    }
    for (auto const& other : t.others) {
      groups[other.digest].theirs.push_back(other.entity);
    }
    for (auto const& [digest, group] : groups) {
      std::uint64_t const nb = group.base;
      std::uint64_t const no = group.ours.size();
      std::uint64_t const nt = group.theirs.size();
      auto const from = threeWay(nb, no, nt, [](auto x, auto y) { return x == y; });
      if (!from) {
        MergeConflict conflict;
        conflict.kind = MergeConflict::Kind::Entity;
        conflict.counts = {nb, no, nt};
        conflict.entities = {group.baseEntity, no ? group.ours.front() : nullptr,
                             nt ? group.theirs.front() : nullptr};
        conflicts.push_back(std::move(conflict));
        continue;
      }
      std::uint64_t const keep = *from == From::Theirs ? nt : no;
      for (std::uint64_t i = 0; i < no; ++i) {
        if (i < keep) {
          merged.others.push_back({digest, group.ours[i]});
        } else {
          plan.removeOthers.push_back(group.ours[i]);
        }
      }
      for (std::uint64_t i = no; i < keep; ++i) {
        merged.others.push_back({digest, group.theirs[i]});
        plan.addOthers.push_back(group.theirs[i]);
      }
    }
  }

  Content const& b;
  Content const& o;
  Content const& t;
  detail::RecordDigester& digester;
  detail::MergePlan& plan;
  std::vector<MergeConflict>& conflicts;
  Content merged;
};

}  // namespace

ClassFileMerge::ClassFileMerge(MergeBase const& base, FileWithReferenceCounter const& ours,
                               FileWithReferenceCounter const& theirs)
    : given(&ours), plan(std::make_unique<detail::MergePlan>()) {
  // One digester for both sides: what they share is digested once, and its memory of referred
  // entities holds while both files stay as they are, as they do during the merge.
  detail::RecordDigester digester;
  Content const oursContent = Content::of(ours, digester);
  Content const theirsContent = Content::of(theirs, digester);
  Content merged =
      Merger(*base.content, oursContent, theirsContent, digester, *plan, conflictList).run();
  if (conflictList.empty()) {
    merge = MergeBase(std::make_shared<Content const>(std::move(merged)));
  } else {
    *plan = detail::MergePlan{};
  }
}

ClassFileMerge::~ClassFileMerge() = default;
ClassFileMerge::ClassFileMerge(ClassFileMerge&&) noexcept = default;
ClassFileMerge& ClassFileMerge::operator=(ClassFileMerge&&) noexcept = default;

bool ClassFileMerge::changesOurs() const {
  return !plan->empty();
}

void ClassFileMerge::applyTo(FileWithReferenceCounter& ours) {
  if (!merged()) {
    throw std::logic_error("ClassFileMerge::applyTo: the merge has conflicts");
  }
  if (&ours != given) {
    throw std::logic_error("ClassFileMerge::applyTo: not the file that was merged as ours");
  }
  if (plan->applied) {
    throw std::logic_error("ClassFileMerge::applyTo: the merge was applied already");
  }
  plan->applied = true;
  if (plan->libraryFrom) {
    if (!ours.library) {
      ours.library = std::make_shared<FcProjectLibrary>();
    }
    detail::copyOwnFields(*plan->libraryFrom, *ours.library);
  }
  for (auto const& change : plan->typeObjects) {
    if (change.put) {
      ours.addTypeObject(change.put, true);
    } else {
      ours.deleteTypeObject(change.guid);
    }
  }
  for (auto const& change : plan->counts) {
    if (change.count) {
      ours.referenceCounts.insert_or_assign(change.guid, *change.count);
    } else {
      ours.referenceCounts.erase(change.guid);
    }
  }
  for (auto const& entity : plan->removeOthers) {
    (void)ours.data->removeEntity(entity.get());
  }
  for (auto const& entity : plan->addOthers) {
    ours.data->addEntity(entity);
  }
}

}  // namespace orv::type
