// Several instances of the application on one class file, each through its own Admin: saveFile
// merges what another saved since (both keep their changes; conflicts refuse and change nothing;
// a file without a base is refused), and refreshFile takes what another saved into an entry
// without writing, beside queries of the same class. The entry's base follows what it loaded,
// saved or took in. Real processes are in save_processes_test.cpp.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ClassFileMerge.h"
#include "SaveFile.h"
#include "ScopedWriteAccess.h"
#include "TypedAdmin.h"
#include "support/AdminProbe.h"
#include "support/Printers.h"
#include "support/ReportCapture.h"
#include "support/Samples.h"
#include "support/TempDir.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using type::MergeConflict;
using type::RefreshStatus;
using type::SaveStatus;

// One application instance: its own Admin, and the one mutex of its pipe file's writers.
struct Instance {
  explicit Instance(fs::path const& directory) : admin(directory) {}

  type::FileEntry& entry() const { return admin.fileEntry<FcPipeSegmentType>(); }

  // Runs `change` under the pipe file's write access, then saves (or refreshes) under it too.
  type::SaveResult changeAndSave(std::function<void(type::ScopedWriteAccess&)> const& change,
                                 type::SaveOptions const& options = {}) {
    type::ScopedWriteAccess access(entry(), writers);
    change(access);
    return type::saveFile(access.entry(), options);
  }
  type::RefreshResult refresh() {
    type::ScopedWriteAccess access(entry(), writers);
    return type::refreshFile(access.entry());
  }

  std::uint64_t count(std::uint32_t n) const { return entry().file->referenceCount(guidOf(n)); }
  // The type object of guidOf(n) as this instance's queries find it.
  std::shared_ptr<FcPipeSegmentType const> find(std::uint32_t n) const {
    return admin.getTypeObjectMatchingPredicate<FcPipeSegmentType>(
        [guid = guidOf(n)](FcPipeSegmentType const& pipe) { return pipe.guid == guid; });
  }

  type::TypedAdmin admin;
  std::mutex writers;
};

// The record of guidOf(n) as `instance` holds it, with another name: a changed type object is a
// new object that replaces the old one.
void rename(type::ScopedWriteAccess& access, Instance const& instance, std::uint32_t n,
            std::string name) {
  auto edited = std::make_shared<FcPipeSegmentType>(*instance.find(n));
  edited->name = std::move(name);
  access.entry().file->addTypeObject(edited, true);
}

// A pipe file of five pipe types (guidOf(1..5)), one usage each, and two instances that loaded it.
class MergeOnSave : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::shared_ptr<FcTypeObject>> pipes;
    for (std::uint32_t n = 1; n <= 5; ++n) {
      pipes.push_back(pipeType(guidOf(n), 10.0 * n));
    }
    ASSERT_NO_FATAL_FAILURE(writeClassFile(path, pipes));
    original = dir.readFile(path.filename());
    (void)a.entry();
    (void)b.entry();
  }

  // The pipe file as a new instance loads it.
  std::unique_ptr<Instance> fresh() const { return std::make_unique<Instance>(dir.path()); }

  ReportCapture capture;
  TempDir dir{"orv-save-merge"};
  fs::path path = dir / "FcPipeSegmentType.type";
  std::string original;
  Instance a{dir.path()};
  Instance b{dir.path()};
};

TEST_F(MergeOnSave, TwoInstancesBothKeepTheirChanges) {
  auto const bsFourth = b.find(4);
  auto saved = a.changeAndSave([&](type::ScopedWriteAccess& access) {
    access.addTypeObjectUsage(guidOf(1));
    access.addTypeObject(pipeType(guidOf(100), 100), false);
  });
  ASSERT_TRUE(saved) << saved.message;
  EXPECT_FALSE(saved.merged);

  saved = b.changeAndSave([&](type::ScopedWriteAccess& access) {
    access.addTypeObjectUsage(guidOf(2));
    access.removeTypeObject(guidOf(3));  // its last usage: it leaves the file
    access.addTypeObject(pipeType(guidOf(200), 200), false);
  });
  ASSERT_TRUE(saved) << saved.message;
  EXPECT_TRUE(saved.merged);
  // B's entry holds the merge: its queries see A's type object, and the identity is the file's.
  ASSERT_NE(b.find(100), nullptr);
  EXPECT_EQ(b.count(1), 2u);
  EXPECT_EQ(b.entry().identity, saved.identity);
  // A record neither side changed is the object B held all along.
  EXPECT_EQ(b.find(4), bsFourth);

  auto const onDisk = fresh();
  for (auto [n, usages] :
       {std::pair{1u, 2u}, {2u, 2u}, {3u, 0u}, {4u, 1u}, {100u, 1u}, {200u, 1u}}) {
    EXPECT_EQ(onDisk->count(n), usages) << "guidOf(" << n << ")";
  }
  EXPECT_EQ(onDisk->find(3), nullptr);

  // A's next save merges B's version in the same way, against what A saved.
  saved = a.changeAndSave(
      [&](type::ScopedWriteAccess& access) { access.addTypeObjectUsage(guidOf(5)); });
  ASSERT_TRUE(saved) << saved.message;
  EXPECT_TRUE(saved.merged);
  EXPECT_EQ(fresh()->count(5), 2u);
  EXPECT_EQ(fresh()->count(2), 2u);
  EXPECT_NE(a.find(200), nullptr);
  EXPECT_EQ(a.find(3), nullptr);
}

// What cannot be decided refuses the save, lists what conflicts, and changes neither the file on
// disk nor the entry; merge = false refuses as well, by the older status.
TEST_F(MergeOnSave, ConflictsRefuseAndChangeNothing) {
  struct Case {
    char const* what;
    std::function<void(type::ScopedWriteAccess&, Instance const&)> change;  // on both sides
    std::string onA, onB;  // the name each side gives guidOf(1), if it renames it
    MergeConflict::Kind kind;
  };
  Case const cases[] = {
      {"both renamed one type object, differently",
       [](type::ScopedWriteAccess&, Instance const&) {}, "A's name", "B's name",
       MergeConflict::Kind::TypeObject},
      {"both released the last usage of one type object",
       [](type::ScopedWriteAccess& access, Instance const&) { access.removeTypeObject(guidOf(1)); },
       "", "", MergeConflict::Kind::CountBelowZero},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    dir.writeFile(path.filename(), original);
    Instance first(dir.path());
    Instance second(dir.path());
    (void)first.entry();
    (void)second.entry();
    auto change = [&](Instance& instance, std::string const& name) {
      return [&, name](type::ScopedWriteAccess& access) {
        c.change(access, instance);
        if (!name.empty()) {
          rename(access, instance, 1, name);
        }
      };
    };
    auto saved = first.changeAndSave(change(first, c.onA));
    ASSERT_TRUE(saved) << saved.message;
    auto const bytes = dir.readFile(path.filename());
    auto const identity = second.entry().identity;
    type::ScopedWriteAccess access(second.entry(), second.writers);
    change(second, c.onB)(access);
    auto const held = second.find(1);  // as the second's own change left it

    auto refused = type::saveFile(access.entry());
    EXPECT_EQ(refused.status, SaveStatus::RefusedConflict);
    EXPECT_THAT(refused.message, HasSubstr("1 conflict"));
    ASSERT_EQ(refused.conflicts.size(), 1u);
    EXPECT_EQ(refused.conflicts[0].kind, c.kind);
    EXPECT_EQ(refused.conflicts[0].guid, guidOf(1));
    EXPECT_EQ(dir.readFile(path.filename()), bytes);
    EXPECT_EQ(second.entry().identity, identity);
    EXPECT_EQ(second.find(1), held);

    type::SaveOptions notMerging;
    notMerging.merge = false;
    EXPECT_EQ(type::saveFile(second.entry(), notMerging).status, SaveStatus::RefusedChangedOnDisk);
  }
}

// A change the entry cannot see leaves it without a base: the Data changed directly before the
// base was taken. Its save over another version is refused, and so is its refresh.
TEST_F(MergeOnSave, AFileChangedBesideItsOperationsHasNoBase) {
  {
    std::lock_guard lock(b.writers);
    b.entry().file->data->addEntity(propertySet("directly"));
  }
  auto saved = a.changeAndSave(
      [](type::ScopedWriteAccess& access) { access.addTypeObjectUsage(guidOf(1)); });
  ASSERT_TRUE(saved) << saved.message;
  auto const bytes = dir.readFile(path.filename());

  auto refused = b.changeAndSave([](type::ScopedWriteAccess&) {});
  EXPECT_EQ(refused.status, SaveStatus::RefusedChangedOnDisk);
  EXPECT_THAT(refused.message, HasSubstr("no base"));
  EXPECT_EQ(dir.readFile(path.filename()), bytes);
  EXPECT_EQ(b.refresh().status, RefreshStatus::RefusedNotLoaded);
}

// A merge whose write then fails stays in the entry, as a refresh would: the entry now knows the
// other version as the one on disk, so its next save needs no merge and loses nothing.
TEST_F(MergeOnSave, AMergeWhoseWriteFailedStaysInTheEntry) {
  auto saved = a.changeAndSave(
      [](type::ScopedWriteAccess& access) { access.addTypeObjectUsage(guidOf(1)); });
  ASSERT_TRUE(saved) << saved.message;
  auto const asSaved = dir.readFile(path.filename());

  type::SaveOptions diskFull;
  diskFull.sink = [](int, char const*, std::size_t) -> long {
    errno = ENOSPC;
    return -1;
  };
  auto failed = b.changeAndSave(
      [](type::ScopedWriteAccess& access) { access.addTypeObjectUsage(guidOf(2)); }, diskFull);
  EXPECT_EQ(failed.status, SaveStatus::Io);
  EXPECT_TRUE(failed.merged);
  EXPECT_EQ(dir.readFile(path.filename()), asSaved);
  EXPECT_EQ(b.count(1), 2u);
  EXPECT_EQ(b.entry().identity, saved.identity);

  auto again = type::saveFile(b.entry());
  ASSERT_TRUE(again) << again.message;
  EXPECT_FALSE(again.merged);
  EXPECT_EQ(fresh()->count(1), 2u);
  EXPECT_EQ(fresh()->count(2), 2u);
}

// A file without an entry merges only when given its base, which the call then moves on.
TEST_F(MergeOnSave, AFileWithoutAnEntryMergesWithTheBaseItIsGiven) {
  auto saved = a.changeAndSave(
      [](type::ScopedWriteAccess& access) { access.addTypeObjectUsage(guidOf(1)); });
  ASSERT_TRUE(saved) << saved.message;

  // Read as the version A's save replaced: its identity (what B loaded) and its base.
  type::FileWithReferenceCounter file;
  std::istringstream in(original);
  ASSERT_TRUE(file.read(in));
  type::MergeBase base = type::MergeBase::of(file);
  auto const expected = *b.entry().identity;
  file.addTypeObjectUsage(guidOf(3));

  auto const& withoutBase = file;
  EXPECT_EQ(type::saveFile(withoutBase, path, expected).status, SaveStatus::RefusedChangedOnDisk);
  auto merged = type::saveFile(file, path, expected, base);
  ASSERT_TRUE(merged) << merged.message;
  EXPECT_TRUE(merged.merged);
  EXPECT_EQ(base, type::MergeBase::of(file));
  EXPECT_EQ(fresh()->count(1), 2u);
  EXPECT_EQ(fresh()->count(3), 2u);

  // The next save with what this one gave needs no merge.
  file.addTypeObjectUsage(guidOf(4));
  auto next = type::saveFile(file, path, merged.identity, base);
  ASSERT_TRUE(next) << next.message;
  EXPECT_FALSE(next.merged);
  EXPECT_EQ(fresh()->count(4), 2u);
}

// A merge applied by hand to an entry's file is one of the entry's own changes: the entry's base
// stays what it loaded, so a later save over another instance's version keeps that merge. The
// base was once taken only at the file's next change, after applyTo had set the counts, and the
// save then lost the merged usages.
TEST_F(MergeOnSave, AMergeAppliedToAnEntrysFileLeavesItsBaseAsLoaded) {
  auto const theirs = fresh();
  {
    type::ScopedWriteAccess access(theirs->entry(), theirs->writers);
    access.addTypeObjectUsage(guidOf(1));
  }
  {
    std::lock_guard lock(b.writers);
    auto& ours = *b.entry().file;
    type::ClassFileMerge merge(type::MergeBase::of(ours), ours, *theirs->entry().file);
    merge.applyTo(ours);  // counts only: no type object changes
  }
  ASSERT_EQ(b.count(1), 2u);
  auto const base = b.entry().base();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(type::MergeBase::of(base), type::MergeBase::of(*fresh()->entry().file));

  auto saved = a.changeAndSave(
      [](type::ScopedWriteAccess& access) { access.addTypeObjectUsage(guidOf(2)); });
  ASSERT_TRUE(saved) << saved.message;
  auto bsSave = type::saveFile(b.entry());
  ASSERT_TRUE(bsSave) << bsSave.message;
  EXPECT_TRUE(bsSave.merged);
  EXPECT_EQ(fresh()->count(1), 2u);
  EXPECT_EQ(fresh()->count(2), 2u);
}

TEST_F(MergeOnSave, RefreshTakesWhatAnotherSavedAndKeepsItsOwnChanges) {
  auto const bsFirst = b.find(1);
  auto const bsFourth = b.find(4);
  // B's own change, not saved yet.
  {
    type::ScopedWriteAccess access(b.entry(), b.writers);
    access.addTypeObject(pipeType(guidOf(200), 200), false);
  }
  auto saved = a.changeAndSave([&](type::ScopedWriteAccess& access) {
    access.addTypeObject(pipeType(guidOf(100), 100), false);
    access.addTypeObjectUsage(guidOf(2));
    rename(access, a, 1, "renamed by A");
  });
  ASSERT_TRUE(saved) << saved.message;
  auto const bytes = dir.readFile(path.filename());

  auto refreshed = b.refresh();
  ASSERT_EQ(refreshed.status, RefreshStatus::Refreshed) << refreshed.message;
  EXPECT_EQ(dir.readFile(path.filename()), bytes);  // nothing written
  ASSERT_NE(b.find(100), nullptr);
  ASSERT_NE(b.find(200), nullptr);
  EXPECT_EQ(b.count(2), 2u);
  EXPECT_EQ(b.entry().identity, saved.identity);
  // A's changed record comes in as a new object; the old one is as it was for whoever holds it.
  EXPECT_EQ(b.find(1)->name, "renamed by A");
  EXPECT_EQ(bsFirst->name, "Pipe DN10");
  EXPECT_EQ(b.find(4), bsFourth);
  EXPECT_EQ(b.refresh().status, RefreshStatus::Unchanged);

  // B's own change goes on top of A's version, without a merge.
  auto bsSave = type::saveFile(b.entry());
  ASSERT_TRUE(bsSave) << bsSave.message;
  EXPECT_FALSE(bsSave.merged);
  auto const onDisk = fresh();
  EXPECT_NE(onDisk->find(100), nullptr);
  EXPECT_NE(onDisk->find(200), nullptr);
  EXPECT_EQ(onDisk->find(1)->name, "renamed by A");
}

// What a refresh finds, and what it does then: each case leaves the entry as it was.
TEST_F(MergeOnSave, RefreshSaysWhatItFound) {
  struct Case {
    char const* what;
    std::function<void()> arrange;  // after the entry's load
    RefreshStatus status;
    char const* reason;
  };
  auto const bytes = dir.readFile(path.filename());
  Case const cases[] = {
      {"nothing changed", [] {}, RefreshStatus::Unchanged, ""},
      {"the file is gone", [&] { fs::remove(path); }, RefreshStatus::Gone, "gone"},
      {"damaged by another program",
       [&] { dir.writeFile(path.filename(), bytes.substr(0, bytes.size() - 3)); },
       RefreshStatus::Unreadable, "damaged"},
      {"a FIFO in its place",
       [&] {
         fs::remove(path);
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
       },
       RefreshStatus::Unreadable, "not a regular file"},
      {"changed on both sides, differently",
       [&] {
         Instance other(dir.path());
         auto saved = other.changeAndSave(
             [&](type::ScopedWriteAccess& access) { access.removeTypeObject(guidOf(5)); });
         ASSERT_TRUE(saved) << saved.message;
       },
       RefreshStatus::RefusedConflict, "1 conflict"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path);
    dir.writeFile(path.filename(), bytes);
    Instance instance(dir.path());
    {
      type::ScopedWriteAccess access(instance.entry(), instance.writers);
      access.removeTypeObject(guidOf(5));  // its own change, which stays whatever happens
    }
    ASSERT_NO_FATAL_FAILURE(c.arrange());
    auto const identity = instance.entry().identity;
    auto result = instance.refresh();
    EXPECT_EQ(result.status, c.status);
    EXPECT_THAT(result.message, HasSubstr(c.reason));
    EXPECT_EQ(instance.entry().identity, identity);
    EXPECT_EQ(instance.find(5), nullptr);
    EXPECT_NE(instance.find(4), nullptr);
  }
  fs::remove(path);

  // An entry that found no file: none there is no change; one that appeared is taken in.
  Instance empty(dir.path());
  EXPECT_EQ(empty.refresh().status, RefreshStatus::Unchanged);
  dir.writeFile(path.filename(), bytes);
  EXPECT_EQ(empty.refresh().status, RefreshStatus::Refreshed);
  EXPECT_NE(empty.find(5), nullptr);
}

// A class file that nobody has saved yet (a new project, or a class nobody used): instances that
// start before it exists each found nothing, the empty class file, and merge against that. Both
// keep their changes, a type object added by both with the same record is one with both usages,
// and an instance that only reads takes the file in; each goes on from what it saved or took in.
TEST(MergeFromNoFile, InstancesThatFoundNoFileBothKeepTheirChanges) {
  ReportCapture capture;
  TempDir top{"orv-merge-no-file"};
  fs::path const project = top / "project";  // a new project: not even its directory is there
  Instance a(project);
  Instance b(project);
  Instance reader(project);
  EXPECT_FALSE(a.entry().opened);
  (void)b.entry();
  (void)reader.entry();
  fs::create_directory(project);

  auto saved = a.changeAndSave([](type::ScopedWriteAccess& access) {
    access.addTypeObject(pipeType(guidOf(1), 15), false);
    access.addTypeObjectUsage(guidOf(1));
    access.addTypeObject(pipeType(guidOf(100), 100), false);
  });
  ASSERT_TRUE(saved) << saved.message;
  EXPECT_FALSE(saved.merged);
  saved = b.changeAndSave([](type::ScopedWriteAccess& access) {
    access.addTypeObject(pipeType(guidOf(1), 15), false);
    access.addTypeObject(pipeType(guidOf(200), 200), false);
    access.addTypeObjectUsage(guidOf(200));
  });
  ASSERT_TRUE(saved) << saved.message;
  EXPECT_TRUE(saved.merged);
  ASSERT_NE(b.find(100), nullptr);
  EXPECT_EQ(b.count(1), 3u);

  auto refreshed = reader.refresh();
  ASSERT_EQ(refreshed.status, RefreshStatus::Refreshed) << refreshed.message;
  ASSERT_NE(reader.find(100), nullptr);
  ASSERT_NE(reader.find(200), nullptr);
  EXPECT_EQ(reader.refresh().status, RefreshStatus::Unchanged);

  // A's next save merges B's version against what A saved; the reader takes that in too.
  saved = a.changeAndSave([](type::ScopedWriteAccess& access) {
    access.removeTypeObject(guidOf(1));
    access.addTypeObjectUsage(guidOf(100));
  });
  ASSERT_TRUE(saved) << saved.message;
  EXPECT_TRUE(saved.merged);
  ASSERT_EQ(reader.refresh().status, RefreshStatus::Refreshed);
  Instance const onDisk(project);
  for (Instance const* instance : std::initializer_list<Instance const*>{&a, &reader, &onDisk}) {
    for (auto [n, usages] : {std::pair{1u, 2u}, {100u, 2u}, {200u, 2u}}) {
      EXPECT_EQ(instance->count(n), usages) << "guidOf(" << n << ")";
    }
  }
}

// The same type object added by two instances that found no file, with different records: a
// conflict, and neither the file nor the entry changes.
TEST(MergeFromNoFile, ATypeObjectAddedOnBothWithDifferentRecordsIsAConflict) {
  ReportCapture capture;
  TempDir dir{"orv-merge-no-file"};
  Instance a(dir.path());
  Instance b(dir.path());
  (void)a.entry();
  (void)b.entry();
  auto saved = a.changeAndSave([](type::ScopedWriteAccess& access) {
    access.addTypeObject(pipeType(guidOf(1), 15), false);
  });
  ASSERT_TRUE(saved) << saved.message;
  auto const bytes = dir.readFile("FcPipeSegmentType.type");

  auto refused = b.changeAndSave([](type::ScopedWriteAccess& access) {
    auto other = pipeType(guidOf(1), 15);
    other->name = "B's pipe";
    access.addTypeObject(other, false);
  });
  EXPECT_EQ(refused.status, SaveStatus::RefusedConflict);
  ASSERT_EQ(refused.conflicts.size(), 1u);
  EXPECT_EQ(refused.conflicts[0].kind, MergeConflict::Kind::TypeObject);
  EXPECT_EQ(refused.conflicts[0].guid, guidOf(1));
  EXPECT_EQ(refused.conflicts[0].field, "name");
  EXPECT_EQ(dir.readFile("FcPipeSegmentType.type"), bytes);
  EXPECT_EQ(b.refresh().status, RefreshStatus::RefusedConflict);
  EXPECT_EQ(b.find(1)->name, "B's pipe");
  EXPECT_FALSE(b.entry().identity.has_value());
}

// Queries of the class go on while an instance refreshes from what another one saves, and find
// each new type object once the refresh that took it in returns.
TEST(RefreshConcurrency, QueriesBesideARefreshStaySoundAndFindTheNewTypeObjects) {
  ReportCapture capture;
  TempDir dir{"orv-refresh-concurrency"};
  std::vector<std::shared_ptr<FcTypeObject>> pipes;
  for (std::uint32_t n = 1; n <= 50; ++n) {
    pipes.push_back(pipeType(guidOf(n), n, propertySet("set " + std::to_string(n % 3))));
  }
  ASSERT_NO_FATAL_FAILURE(writeClassFile(dir / "FcPipeSegmentType.type", pipes));
  Instance reader(dir.path());
  Instance writer(dir.path());
  (void)reader.entry();

  constexpr int kRounds = 20;
  std::atomic<int> refreshed{0};  // how many rounds' type objects the reader has taken in
  std::atomic<bool> done{false};
  std::atomic<int> unsound{0};
  std::atomic<int> missed{0};
  std::vector<std::thread> queries;
  for (int t = 0; t < 4; ++t) {
    queries.emplace_back([&] {
      while (!done.load()) {
        int const known = refreshed.load();
        int seen = 0;
        bool const any = reader.admin.hasTypeObjectMatchingPredicate<FcPipeSegmentType>(
            [&](FcPipeSegmentType const& pipe) {
              if (pipe.name.empty() || pipe.nominalDiameter <= 0) {
                ++unsound;
              }
              seen += pipe.nominalDiameter >= 1000 ? 1 : 0;
              return true;
            });
        if (!any || seen < known) {
          ++missed;
        }
      }
    });
  }
  for (int round = 1; round <= kRounds; ++round) {
    auto saved = writer.changeAndSave([&](type::ScopedWriteAccess& access) {
      access.addTypeObject(pipeType(guidOf(1000 + round), 1000 + round), false);
      access.addTypeObjectUsage(guidOf(round));
      rename(access, writer, round + 10, "round " + std::to_string(round));
    });
    ASSERT_TRUE(saved) << saved.message;
    auto result = reader.refresh();
    ASSERT_EQ(result.status, RefreshStatus::Refreshed) << result.message;
    refreshed.store(round);
  }
  done.store(true);
  for (auto& query : queries) {
    query.join();
  }
  EXPECT_EQ(unsound.load(), 0);
  EXPECT_EQ(missed.load(), 0);
  EXPECT_EQ(reader.count(1), 2u);
  EXPECT_EQ(reader.find(20)->name, "round 10");
}

}  // namespace
}  // namespace orv::test
