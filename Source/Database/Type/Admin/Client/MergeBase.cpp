#include "MergeBase.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "MergeBaseContent.h"

namespace orv::type {
namespace {

using fc::core::kernel::FcProjectLibrary;
using fc::core::kernel::FcTypeObject;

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

}  // namespace

MergeBase::Content MergeBase::Content::of(FileWithReferenceCounter const& file,
                                          detail::RecordDigester& digester) {
  Content content;
  std::vector<std::shared_ptr<FcTypeObject>> const held =
      file.data ? file.data->typeObjects() : std::vector<std::shared_ptr<FcTypeObject>>{};
  // The type objects by GUID; stable, so that a GUID held twice shows its first one.
  std::vector<std::size_t> order(held.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return held[a]->guid < held[b]->guid; });

  // One walk over the sorted type objects and the counts together, once to count the GUIDs (so
  // that the table takes exactly its size) and once to fill it.
  auto const& counts = file.referenceCounts;
  auto walk = [&](auto&& emit) {
    std::size_t i = 0;
    auto count = counts.begin();
    while (i < order.size() || count != counts.end()) {
      bool const takeRecord =
          i < order.size() && (count == counts.end() || !(count->first < held[order[i]]->guid));
      Guid const guid = takeRecord ? held[order[i]]->guid : count->first;
      std::size_t const first = i;
      while (i < order.size() && held[order[i]]->guid == guid) {
        ++i;
      }
      bool const counted = count != counts.end() && count->first == guid;
      emit(guid, first, i - first, counted ? &count->second : nullptr);
      if (counted) {
        ++count;
      }
    }
  };
  std::size_t guids = 0;
  walk([&](Guid const&, std::size_t, std::size_t, std::uint64_t const*) { ++guids; });
  content.typeObjects.reserve(guids);
  walk([&](Guid const& guid, std::size_t first, std::size_t records, std::uint64_t const* count) {
    TypeObject entry;
    entry.guid = guid;
    entry.counted = count != nullptr;
    entry.count = count ? *count : 0;
    entry.records = static_cast<std::uint32_t>(std::min<std::size_t>(records, UINT32_MAX));
    if (records > 0) {
      entry.record = held[order[first]];
      entry.digest = digester.of(*entry.record);
    }
    content.typeObjects.push_back(std::move(entry));
  });

  content.library = digester.ownFieldsOf(file.library.get());
  if (file.library) {
    auto fields = std::make_shared<FcProjectLibrary>();
    detail::copyOwnFields(*file.library, *fields);
    content.libraryFields = std::move(fields);
  }
  if (file.data) {
    for (auto const& entity : file.data->entities()) {
      if (!fc::isTypeObjectClassId(entity->classId())) {
        content.others.push_back({digester.of(*entity), entity});
      }
    }
  }
  return content;
}

MergeBase::MergeBase() : content(emptyContent()) {}

MergeBase::MergeBase(std::shared_ptr<Content const> shared) : content(std::move(shared)) {}

MergeBase MergeBase::of(FileWithReferenceCounter const& file) {
  detail::RecordDigester digester;
  return MergeBase(std::make_shared<Content const>(Content::of(file, digester)));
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
