#include "ClassFileMerge.h"

#include <algorithm>
#include <cstdint>
#include <functional>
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

// Calls visit(guid, base, ours, theirs) for each GUID of the three tables (each in ascending GUID
// order), in that order, with null for a table that lacks the GUID.
template <class Visit>
void forEachGuid(std::vector<Entry> const& base, std::vector<Entry> const& ours,
                 std::vector<Entry> const& theirs, Visit&& visit) {
  std::vector<Entry> const* const tables[] = {&base, &ours, &theirs};
  std::size_t at[] = {0, 0, 0};
  for (;;) {
    Entry const* next = nullptr;
    for (int i = 0; i < 3; ++i) {
      if (at[i] < tables[i]->size() && (!next || (*tables[i])[at[i]].guid < next->guid)) {
        next = &(*tables[i])[at[i]];
      }
    }
    if (!next) {
      return;
    }
    Guid const guid = next->guid;
    Entry const* found[3] = {};
    for (int i = 0; i < 3; ++i) {
      if (at[i] < tables[i]->size() && (*tables[i])[at[i]].guid == guid) {
        found[i] = &(*tables[i])[at[i]++];
      }
    }
    visit(guid, found[0], found[1], found[2]);
  }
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

// What a merge makes: the merge as the next base, and theirs as a base that shares the merge's
// objects.
struct Made {
  Content merged;
  Content theirs;
};

// The merge of one file's three versions, with the plan that turns ours into it, and (when
// `makeBases`) the bases it hands back.
class Merger {
 public:
  Merger(Content const& base, Content const& ours, Content const& theirs,
         detail::RecordDigester& sharedDigester, detail::MergePlan& into,
         std::vector<MergeConflict>& found, bool makeBases)
      : b(base),
        o(ours),
        t(theirs),
        digester(sharedDigester),
        plan(into),
        conflicts(found),
        bases(makeBases) {}

  Made run() {
    mergeLibrary();
    mergeTypeObjects();
    mergeOthers();
    return {std::move(merged), std::move(rebased)};
  }

 private:
  void mergeLibrary() {
    auto const from = threeWay(b.library, o.library, t.library, std::equal_to{});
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
    rebased.library = t.library;
    rebased.libraryFields = t.libraryFields;
    if (*from == From::Theirs) {
      plan.libraryFrom =
          t.libraryFields ? t.libraryFields : std::make_shared<FcProjectLibrary const>();
    }
  }

  void mergeTypeObjects() {
    // The result is kept as the next base: its table takes no more than the GUIDs there are.
    std::size_t guids = 0;
    forEachGuid(b.typeObjects, o.typeObjects, t.typeObjects,
                [&](Guid const&, Entry const*, Entry const*, Entry const*) { ++guids; });
    if (bases) {
      merged.typeObjects.reserve(guids);
      rebased.typeObjects.reserve(t.typeObjects.size());
    }
    forEachGuid(b.typeObjects, o.typeObjects, t.typeObjects,
                [&](Guid const& guid, Entry const* eb, Entry const* eo, Entry const* et) {
                  mergeGuid(guid, eb, eo, et);
                });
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
    // A zero keeps or loses its stored count by the three-way rule on whether there is one (on
    // yes or no, both sides never differ from the base differently).
    bool const counted = count.value > 0 || (threeWay(cb.has_value(), co.has_value(),
                                                      ct.has_value(), std::equal_to{}) == From::Ours
                                                 ? co.has_value()
                                                 : ct.has_value());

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
    if (!bases) {
      return;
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
    if (et) {
      // Theirs as a base holds the merge's object where the two agree, so that it keeps nothing
      // of theirs alive that the merge does not hold.
      Entry entry = *et;
      if (source && source->digest == et->digest) {
        entry.record = source->record;
      }
      rebased.typeObjects.push_back(std::move(entry));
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
      auto const from = threeWay(nb, no, nt, std::equal_to{});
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
      std::vector<std::shared_ptr<fc::FcBase>> kept;
      for (std::uint64_t i = 0; i < no; ++i) {
        if (i < keep) {
          kept.push_back(group.ours[i]);
        } else {
          plan.removeOthers.push_back(group.ours[i]);
        }
      }
      for (std::uint64_t i = no; i < keep; ++i) {
        kept.push_back(group.theirs[i]);
        plan.addOthers.push_back(group.theirs[i]);
      }
      if (!bases) {
        continue;
      }
      for (std::uint64_t i = 0; i < nt; ++i) {
        rebased.others.push_back({digest, i < kept.size() ? kept[i] : group.theirs[i]});
      }
      for (auto& entity : kept) {
        merged.others.push_back({digest, std::move(entity)});
      }
    }
  }

  Content const& b;
  Content const& o;
  Content const& t;
  detail::RecordDigester& digester;
  detail::MergePlan& plan;
  std::vector<MergeConflict>& conflicts;
  bool bases;
  Content merged;
  Content rebased;
};

}  // namespace

ClassFileMerge::ClassFileMerge(MergeBase const& base, FileWithReferenceCounter const& ours,
                               FileWithReferenceCounter const& theirs)
    : given(&ours), plan(std::make_unique<detail::MergePlan>()) {
  // One digester for both sides: what they share is digested once, and its memory of referred
  // entities holds while both files stay as they are, as they do during the merge.
  detail::RecordDigester digester;
  run(base.content, std::make_shared<Content const>(Content::of(ours, digester)),
      std::make_shared<Content const>(Content::of(theirs, digester)), digester);
}

ClassFileMerge::ClassFileMerge(std::shared_ptr<FileSnapshot const> const& base,
                               FileWithReferenceCounter const& ours,
                               FileWithReferenceCounter const& theirs)
    : given(&ours), plan(std::make_unique<detail::MergePlan>()) {
  detail::RecordDigester digester;
  auto oursContent = std::make_shared<Content const>(Content::of(ours, digester));
  auto theirsContent = std::make_shared<Content const>(Content::of(theirs, digester));
  auto baseContent =
      base ? std::make_shared<Content const>(Content::of(base, digester, oursContent.get()))
           : MergeBase().content;
  run(std::move(baseContent), std::move(oursContent), std::move(theirsContent), digester);
}

void ClassFileMerge::run(std::shared_ptr<Content const> base,
                         std::shared_ptr<Content const> oursContent,
                         std::shared_ptr<Content const> theirsContent,
                         detail::RecordDigester& digester) {
  (void)Merger(*base, *oursContent, *theirsContent, digester, *plan, conflictList, false).run();
  if (conflictList.empty()) {
    inputs = {std::move(base), std::move(oursContent), std::move(theirsContent)};
  } else {
    *plan = detail::MergePlan{};
  }
}

void ClassFileMerge::makeBases() const {
  if (merge) {
    return;
  }
  merge.emplace();
  theirsBase.emplace();
  if (!conflictList.empty()) {
    return;
  }
  // The same walk again, deterministic: the same choices, now with the bases kept.
  detail::RecordDigester digester;
  detail::MergePlan scratch;
  std::vector<MergeConflict> none;
  Made made =
      Merger(*inputs.base, *inputs.ours, *inputs.theirs, digester, scratch, none, true).run();
  *merge = MergeBase(std::make_shared<Content const>(std::move(made.merged)));
  *theirsBase = MergeBase(std::make_shared<Content const>(std::move(made.theirs)));
  inputs = {};
}

MergeBase const& ClassFileMerge::result() const {
  makeBases();
  return *merge;
}

MergeBase const& ClassFileMerge::theirsAsBase() const {
  makeBases();
  return *theirsBase;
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
  // Part of what follows sets members directly: a registry entry's pending base is taken first,
  // as the file's own operations take it, so that it stays what the entry loaded.
  ours.takeBaseBeforeChange();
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
