#include "MergeBase.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <optional>
#include <utility>

#include "MergeBaseContent.h"

namespace orv::type {
namespace {

using fc::core::kernel::FcProjectLibrary;
using fc::core::kernel::FcTypeObject;

// A GUID as two integers that compare, high then low, as the Guid order does; and a position.
struct OrderKey {
  std::uint64_t high = 0;  // Data1, Data2, Data3
  std::uint64_t low = 0;   // Data4, its first byte the most significant
  std::size_t index = 0;

  static OrderKey of(Guid const& guid, std::size_t index) {
    std::uint64_t low = 0;
    for (auto byte : guid.Data4) {
      low = low << 8 | byte;
    }
    return {std::uint64_t{guid.Data1} << 32 | std::uint64_t{guid.Data2} << 16 | guid.Data3, low,
            index};
  }
  Guid guid() const {
    Guid out{static_cast<std::uint32_t>(high >> 32),
             static_cast<std::uint16_t>(high >> 16),
             static_cast<std::uint16_t>(high),
             {}};
    for (int i = 7; i >= 0; --i) {
      out.Data4[i] = static_cast<std::uint8_t>(low >> (8 * (7 - i)));
    }
    return out;
  }
  friend auto operator<=>(OrderKey const&, OrderKey const&) = default;
};

// One for every empty base: it never changes.
std::shared_ptr<MergeBase::Content const> const& emptyContent() {
  static std::shared_ptr<MergeBase::Content const> const empty = [] {
    MergeBase::Content content;
    detail::RecordDigester digester;
    content.library = digester.ownFieldsOf(nullptr);
    return std::make_shared<MergeBase::Content const>(std::move(content));
  }();
  return empty;
}

// The two forms a class file's content comes in: a file, and a snapshot of one. Each entity is
// read in place and copied (as a reference) only where the base keeps it.
fc::FcBase const& valueOf(std::shared_ptr<fc::FcBase> const& entity) {
  return *entity;
}
fc::FcBase const& valueOf(FileSnapshot::Entity const& entity) {
  return *entity.entity;
}
// The base never changes what it holds; only the merge hands a side's objects on, and it hands on
// ours' and theirs', never the base's.
std::shared_ptr<fc::FcBase> keep(std::shared_ptr<fc::FcBase> const& entity) {
  return entity;
}
std::shared_ptr<fc::FcBase> keep(FileSnapshot::Entity const& entity) {
  return std::const_pointer_cast<fc::FcBase>(entity.entity);
}
Guid const& guidOf(std::pair<Guid const, std::uint64_t> const& count) {
  return count.first;
}
Guid const& guidOf(FileSnapshot::Count const& count) {
  return count.guid;
}
std::uint64_t valueOf(std::pair<Guid const, std::uint64_t> const& count) {
  return count.second;
}
std::uint64_t valueOf(FileSnapshot::Count const& count) {
  return count.count;
}

// The content of entities (the Data's sequence) and counts (in the Guid order), digested with
// `digester`; the library's fields are the caller's to add. A record that `alike` (when given)
// holds under the same GUID as the very same object has the digest that `alike` gave it: an
// object a file holds never changes (TypeObjectAdmin.h), so digesting it again would give the
// same.
template <class Entities, class Counts>
MergeBase::Content contentOf(Entities const& entities, Counts const& counts,
                             detail::RecordDigester& digester,
                             MergeBase::Content const* alike = nullptr) {
  MergeBase::Content content;
  // The type objects by GUID, a GUID held twice in the Data's order (so that it shows its first
  // one). Sorted by a key that compares as the Guid order in two integer comparisons, without a
  // look through each pointer. The other entities in the Data's order.
  std::vector<OrderKey> order;
  order.reserve(entities.size());
  for (std::size_t i = 0; i < entities.size(); ++i) {
    fc::FcBase const& entity = valueOf(entities[i]);
    if (fc::isTypeObjectClassId(entity.classId())) {
      order.push_back(OrderKey::of(static_cast<FcTypeObject const&>(entity).guid, i));
    } else {
      content.others.push_back({digester.of(entity), keep(entities[i])});
    }
  }
  std::sort(order.begin(), order.end());

  // One walk over the sorted type objects and the counts together, once to count the GUIDs (so
  // that the table takes exactly its size) and once to fill it.
  auto walk = [&](auto&& emit) {
    std::size_t i = 0;
    auto count = counts.begin();
    while (i < order.size() || count != counts.end()) {
      bool const takeRecord =
          i < order.size() && (count == counts.end() || !(guidOf(*count) < order[i].guid()));
      Guid const guid = takeRecord ? order[i].guid() : guidOf(*count);
      std::size_t const first = i;
      while (i < order.size() && order[i].guid() == guid) {
        ++i;
      }
      bool const counted = count != counts.end() && guidOf(*count) == guid;
      emit(guid, first, i - first, counted ? std::optional(valueOf(*count)) : std::nullopt);
      if (counted) {
        ++count;
      }
    }
  };
  std::size_t guids = 0;
  walk([&](Guid const&, std::size_t, std::size_t, std::optional<std::uint64_t>) { ++guids; });
  content.typeObjects.reserve(guids);
  std::size_t next = 0;  // in alike's table, which is in the same order
  auto digestOf = [&](Guid const& guid, FcTypeObject const& record) {
    if (alike) {
      auto const& table = alike->typeObjects;
      while (next < table.size() && table[next].guid < guid) {
        ++next;
      }
      if (next < table.size() && table[next].guid == guid && table[next].records == 1 &&
          table[next].record.get() == &record) {
        return table[next].digest;
      }
    }
    return digester.of(record);
  };
  walk([&](Guid const& guid, std::size_t first, std::size_t records,
           std::optional<std::uint64_t> count) {
    MergeBase::Content::TypeObject entry;
    entry.guid = guid;
    entry.counted = count.has_value();
    entry.count = count.value_or(0);
    entry.records = static_cast<std::uint32_t>(std::min<std::size_t>(records, UINT32_MAX));
    if (records > 0) {
      entry.record = std::static_pointer_cast<FcTypeObject>(keep(entities[order[first].index]));
      entry.digest = digestOf(guid, *entry.record);
    }
    content.typeObjects.push_back(std::move(entry));
  });
  return content;
}

}  // namespace

MergeBase::Content MergeBase::Content::of(FileWithReferenceCounter const& file,
                                          detail::RecordDigester& digester) {
  // The Data's own sequence, read in place (no reference copied for the walk): nobody changes it
  // meanwhile, and the queries beside only read it.
  static fc::Data::EntitySequence const nothing;
  Content content =
      contentOf(file.data ? file.data->entities() : nothing, file.referenceCounts, digester);
  content.library = digester.ownFieldsOf(file.library.get());
  if (file.library) {
    auto fields = std::make_shared<FcProjectLibrary>();
    detail::copyOwnFields(*file.library, *fields);
    content.libraryFields = std::move(fields);
  }
  return content;
}

MergeBase::Content MergeBase::Content::of(std::shared_ptr<FileSnapshot const> const& snapshot,
                                          detail::RecordDigester& digester, Content const* alike) {
  Content content = contentOf(snapshot->entities, snapshot->counts, digester, alike);
  FcProjectLibrary const* const library = snapshot->hasLibrary ? &snapshot->library : nullptr;
  content.library = digester.ownFieldsOf(library);
  if (library) {
    // The snapshot's own copy, shared with it.
    content.libraryFields = std::shared_ptr<FcProjectLibrary const>(snapshot, library);
  }
  return content;
}

MergeBase::MergeBase() : content(emptyContent()) {}

MergeBase::MergeBase(std::shared_ptr<Content const> shared) : content(std::move(shared)) {}

MergeBase MergeBase::of(FileWithReferenceCounter const& file) {
  detail::RecordDigester digester;
  return MergeBase(std::make_shared<Content const>(Content::of(file, digester)));
}

MergeBase MergeBase::of(std::shared_ptr<FileSnapshot const> const& snapshot) {
  if (!snapshot) {
    return MergeBase();
  }
  detail::RecordDigester digester;
  return MergeBase(std::make_shared<Content const>(Content::of(snapshot, digester)));
}

std::shared_ptr<FileSnapshot const> MergeBase::snapshot() const {
  auto out = std::make_shared<FileSnapshot>();
  out->entities.reserve(content->typeObjects.size() + content->others.size());
  std::size_t counted = 0;
  for (auto const& entry : content->typeObjects) {
    if (entry.record) {
      out->entities.push_back({entry.record});
    }
    counted += entry.counted ? 1 : 0;
  }
  for (auto const& other : content->others) {
    out->entities.push_back({other.entity});
  }
  out->counts.reserve(counted);
  for (auto const& entry : content->typeObjects) {
    if (entry.counted) {
      out->counts.push_back({entry.guid, entry.count});
    }
  }
  if (content->libraryFields) {
    out->hasLibrary = true;
    detail::copyOwnFields(*content->libraryFields, out->library);
  }
  return out;
}

std::size_t MergeBase::size() const {
  return content->typeObjects.size();
}

bool operator==(MergeBase const& a, MergeBase const& b) {
  auto const& x = *a.content;
  auto const& y = *b.content;
  auto sameEntry = [](MergeBase::Content::TypeObject const& p,
                      MergeBase::Content::TypeObject const& q) {
    return p.guid == q.guid && p.counted == q.counted && p.count == q.count &&
           p.records == q.records && (p.records != 1 || p.digest == q.digest);
  };
  if (x.library != y.library || x.others.size() != y.others.size() ||
      !std::equal(x.typeObjects.begin(), x.typeObjects.end(), y.typeObjects.begin(),
                  y.typeObjects.end(), sameEntry)) {
    return false;
  }
  auto digests = [](MergeBase::Content const& c) {
    std::vector<detail::Digest> out;
    out.reserve(c.others.size());
    for (auto const& other : c.others) {
      out.push_back(other.digest);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  return digests(x) == digests(y);
}

}  // namespace orv::type
