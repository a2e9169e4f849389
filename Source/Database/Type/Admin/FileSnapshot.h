// orv::type::FileSnapshot: what a class file held at one moment: the Data's entities, the usage
// counts and the project library's own fields. A registry entry keeps one as its base, what it
// last loaded or saved, for a three-way merge with a later version on disk (SaveFile.h). Header
// only; nothing of it is exported, in the library or in its client helpers.
//
// Thread-safe: immutable once made, shared as std::shared_ptr<FileSnapshot const>. It holds the
// entities themselves, by shared reference, and copies none: sound because an entity that a file
// holds is never changed in place, only replaced (the rule of TypeObjectAdmin.h). Besides what it
// shares, it costs 16 bytes per entity and 24 per count.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "TypeObjectFileWithReferenceCounter.h"
#include "foundation_classes/Data.h"
#include "foundation_classes/Entities.h"
#include "foundation_classes/Guid.h"

namespace orv::type {

struct FileSnapshot {
  // Element types of our own, so that the containers' code stays inside each library (a vector
  // of a standard type of exported classes would be exported from every library that uses it).
  struct Entity {
    std::shared_ptr<fc::FcBase const> entity;
  };
  struct Count {
    Guid guid;
    std::uint64_t count = 0;
  };

  // What `file` holds now. Reads it only (its Data may sort itself, as reading its entities
  // does): safe while other threads query the file, not while anyone changes it. Lack of memory
  // throws std::bad_alloc.
  static std::shared_ptr<FileSnapshot const> of(FileWithReferenceCounter const& file);

  std::vector<Entity> entities;  // the Data's, in its order
  std::vector<Count> counts;     // in the Guid order
  // The project library's own fields (its lists of type objects left empty), when the file has
  // a library.
  bool hasLibrary = false;
  fc::core::kernel::FcProjectLibrary library;
};

namespace detail {

// A list of references to type objects: in the project library, what the file's type objects
// are, and so no field of its own.
template <class Value>
struct IsTypeObjectList : std::false_type {};
template <class T>
struct IsTypeObjectList<std::vector<std::shared_ptr<T>>>
    : std::bool_constant<std::is_base_of_v<fc::core::kernel::FcTypeObject, T>> {};

// Copies the project library's own fields from `from` to `to`, leaving `to`'s lists of type
// objects as they are.
inline void copyOwnFields(fc::core::kernel::FcProjectLibrary const& from,
                          fc::core::kernel::FcProjectLibrary& to) {
  // The two walks meet the same fields in the same order, each with its own C++ type.
  std::vector<void*> targets;
  fc::visitFields<fc::core::kernel::FcProjectLibrary>(
      to, [&](fc::Field const&, auto& member) { targets.push_back(&member); });
  std::size_t next = 0;
  fc::visitFields<fc::core::kernel::FcProjectLibrary>(
      from, [&](fc::Field const&, auto const& member) {
        using Member = std::remove_cvref_t<decltype(member)>;
        auto& target = *static_cast<Member*>(targets[next++]);
        if constexpr (!IsTypeObjectList<Member>::value) {
          target = member;
        }
      });
}

// The base of a registry entry (FileEntry::base): a snapshot, or the entry's file as it is now,
// to be taken just before the file's next change (FileWithReferenceCounter calls take then) or
// when the base is asked for. Shared by the entry and, while pending, its file; changed only
// under the entry's write access.
class EntryBase final : public BaseTaker {
 public:
  // A base that is `snapshot` (null: none).
  explicit EntryBase(std::shared_ptr<FileSnapshot const> snapshot) : taken(std::move(snapshot)) {}

  // The base that is `file` as it is now.
  static std::shared_ptr<EntryBase> pending(FileWithReferenceCounter const& file) {
    auto base = std::make_shared<EntryBase>(nullptr);
    base->isPending = true;
    base->data = file.data.get();
    base->library = file.library.get();
    base->dataChanges = file.data ? file.data->changeCount() : 0;
    return base;
  }

  // Takes the snapshot of `file` if the base is still pending, and only if what it can see of
  // the file is as it was: the same Data, unchanged, and the same library. A file changed other
  // than through its own operations since then (its Data or members directly) has no base; a
  // change of its counts map alone cannot be seen: that is the caller's to avoid.
  void take(FileWithReferenceCounter const& file) override {
    if (!isPending) {
      return;
    }
    bool const unchanged = file.data.get() == data && file.library.get() == library &&
                           (!file.data || file.data->changeCount() == dataChanges);
    taken = unchanged ? FileSnapshot::of(file) : nullptr;
    isPending = false;
  }

  bool pendingNow() const { return isPending; }
  std::shared_ptr<FileSnapshot const> const& snapshot() const { return taken; }

 private:
  std::shared_ptr<FileSnapshot const> taken;
  bool isPending = false;
  fc::Data const* data = nullptr;
  fc::core::kernel::FcProjectLibrary const* library = nullptr;
  std::uint64_t dataChanges = 0;
};

}  // namespace detail

inline std::shared_ptr<FileSnapshot const> FileSnapshot::of(FileWithReferenceCounter const& file) {
  auto snapshot = std::make_shared<FileSnapshot>();
  if (file.data) {
    auto const& entities = file.data->entities();
    snapshot->entities.reserve(entities.size());
    for (auto const& entity : entities) {
      snapshot->entities.push_back({entity});
    }
  }
  snapshot->counts.reserve(file.referenceCounts.size());
  for (auto const& [guid, count] : file.referenceCounts) {
    snapshot->counts.push_back({guid, count});
  }
  if (file.library) {
    snapshot->hasLibrary = true;
    detail::copyOwnFields(*file.library, snapshot->library);
  }
  return snapshot;
}

}  // namespace orv::type
