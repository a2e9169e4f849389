// orv::fc::Data: what typeObjects() yields, the order and the sorted flag, and queries on many
// threads while one thread changes the container (suite DataConcurrency, also run under TSan).
#include "foundation_classes/Data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation_classes/Entities.h"
#include "foundation_classes/PositionTable.h"
#include "support/AllocationProbe.h"
#include "support/Samples.h"
#include "type_object/File.h"

namespace orv::test {
namespace {

using fc::Data;
using fc::FcBase;

// Entities at the edges of the type-object class range, to pin its bounds.
class JustBelowTypeObjects : public FcBase {
 public:
  std::uint32_t classId() const override { return fc::kFirstTypeObjectClassId - 1; }
};
class JustAboveTypeObjects : public FcBase {
 public:
  std::uint32_t classId() const override { return fc::kLastTypeObjectClassId + 1; }
};
class LastTypeObjectClass : public fc::core::kernel::FcTypeObject {
 public:
  std::uint32_t classId() const override { return fc::kLastTypeObjectClassId; }
};

std::vector<FcBase const*> pointers(auto const& sequence) {
  std::vector<FcBase const*> out;
  for (auto const& e : sequence) {
    out.push_back(e.get());
  }
  return out;
}

TEST(Data, NewContainerIsEmptyAndUnsorted) {
  auto data = std::make_shared<Data>();
  EXPECT_EQ(data->size(), 0u);
  EXPECT_FALSE(data->isSorted());
  EXPECT_TRUE(data->typeObjects().empty());
  EXPECT_TRUE(data->entities().empty());
  EXPECT_EQ(data->shared_from_this(), data);
}

// Exactly FcTypeObject and its subclasses, both ends of the range included, in container order
// (by class identifier, stable within one identifier); never property sets, libraries or
// entities of neighbouring identifiers.
TEST(Data, TypeObjectsAreExactlyTheTypeObjectsInContainerOrder) {
  auto data = std::make_shared<Data>();
  auto plainA = plainTypeObject(guidOf(1), "a");
  auto pipe = pipeType(guidOf(2), 50);
  auto duct = ductType(guidOf(3), 200, 100);
  auto product = std::make_shared<fc::core::kernel::FcTypeProduct>();
  auto last = std::make_shared<LastTypeObjectClass>();
  auto plainB = plainTypeObject(guidOf(4), "b");
  std::vector<std::shared_ptr<FcBase>> const inserted = {std::make_shared<JustAboveTypeObjects>(),
                                                         duct,
                                                         propertySet("set"),
                                                         plainA,
                                                         last,
                                                         std::make_shared<FcProjectLibrary>(),
                                                         pipe,
                                                         std::make_shared<JustBelowTypeObjects>(),
                                                         product,
                                                         std::make_shared<FcBase>(),
                                                         plainB};
  for (auto const& e : inserted) {
    data->addEntity(e);
  }
  data->addEntity(nullptr);
  EXPECT_EQ(data->size(), inserted.size());

  auto typeObjects = data->typeObjects();
  EXPECT_EQ(pointers(typeObjects),
            (std::vector<FcBase const*>{plainA.get(), plainB.get(), product.get(), pipe.get(),
                                        duct.get(), last.get()}));
  // The same as filtering the sorted sequence by class.
  std::vector<FcBase const*> filtered;
  std::uint32_t previousId = 0;
  for (auto const& e : data->entities()) {
    EXPECT_LE(previousId, e->classId());
    previousId = e->classId();
    if (dynamic_cast<fc::core::kernel::FcTypeObject const*>(e.get())) {
      filtered.push_back(e.get());
    }
  }
  EXPECT_EQ(pointers(typeObjects), filtered);
  // Each element holds its own reference: the result outlives the container.
  data.reset();
  EXPECT_EQ(typeObjects[0]->name, "a");
}

TEST(Data, SortedFlagFollowsChangesAndQueries) {
  auto data = std::make_shared<Data>();
  auto a = plainTypeObject(guidOf(1));
  auto set = propertySet("set");
  data->addEntity(set);
  EXPECT_FALSE(data->isSorted()) << "addEntity clears the flag";
  (void)data->entities();
  EXPECT_TRUE(data->isSorted()) << "entities() sorts";
  data->addEntity(a);
  EXPECT_FALSE(data->isSorted());
  (void)data->typeObjects();
  EXPECT_TRUE(data->isSorted()) << "typeObjects() sorts";
  EXPECT_EQ(pointers(data->entities()), (std::vector<FcBase const*>{a.get(), set.get()}));

  EXPECT_TRUE(data->removeEntity(a.get()));
  EXPECT_TRUE(data->isSorted()) << "removing keeps the order and the flag";
  EXPECT_FALSE(data->removeEntity(a.get()));
  data->addEntity(a);
  EXPECT_TRUE(data->removeEntity(set.get()));
  EXPECT_FALSE(data->isSorted());
  EXPECT_EQ(data->size(), 1u);
}

// Into an empty container (the reader's case) and onto a filled one: order kept, nulls left out,
// the flag cleared, and the sort still done where the result is out of order.
TEST(Data, AddEntitiesAppendsInOrderWithoutNulls) {
  auto data = std::make_shared<Data>();
  auto a = plainTypeObject(guidOf(1));
  auto b = plainTypeObject(guidOf(2));
  auto set = propertySet("set");
  data->addEntities({a, nullptr, set});
  EXPECT_FALSE(data->isSorted());
  EXPECT_EQ(pointers(data->entities()), (std::vector<FcBase const*>{a.get(), set.get()}));
  data->addEntities({nullptr, b});
  EXPECT_FALSE(data->isSorted());
  EXPECT_EQ(pointers(data->typeObjects()), (std::vector<FcBase const*>{a.get(), b.get()}));
  EXPECT_EQ(pointers(data->entities()), (std::vector<FcBase const*>{a.get(), b.get(), set.get()}));
}

// Removing keeps the sorted flag, so the type objects' place must follow each removal: one
// below, inside and above the type-object ids, by removeEntity and by removeEntitiesIf, checked
// against filtering the remaining sequence.
TEST(Data, TypeObjectsStayExactWhileRemovingFromASortedContainer) {
  auto data = std::make_shared<Data>();
  auto library = std::make_shared<FcProjectLibrary>();
  auto below = std::make_shared<JustBelowTypeObjects>();
  auto a = plainTypeObject(guidOf(1), "a");
  auto pipe = pipeType(guidOf(2), 50);
  auto duct = ductType(guidOf(3), 200, 100);
  auto above = std::make_shared<JustAboveTypeObjects>();
  auto set = propertySet("set");
  data->addEntities({set, duct, above, a, library, pipe, below});
  auto expectExact = [&] {
    std::vector<FcBase const*> filtered;
    for (auto const& e : data->entities()) {
      if (dynamic_cast<FcTypeObject const*>(e.get())) {
        filtered.push_back(e.get());
      }
    }
    EXPECT_EQ(pointers(data->typeObjects()), filtered);
    EXPECT_TRUE(data->isSorted());
  };
  expectExact();
  auto is = [](FcBase const* wanted) { return [wanted](FcBase const& e) { return &e == wanted; }; };
  EXPECT_TRUE(data->removeEntity(below.get()));
  expectExact();
  EXPECT_TRUE(data->removeEntity(pipe.get()));
  expectExact();
  EXPECT_EQ(data->removeEntitiesIf(is(library.get())), 1u);
  expectExact();
  EXPECT_EQ(data->removeEntitiesIf(is(a.get())), 1u);
  expectExact();
  EXPECT_TRUE(data->removeEntity(above.get()));
  expectExact();
  EXPECT_TRUE(data->removeEntity(duct.get()));
  expectExact();
  EXPECT_TRUE(data->typeObjects().empty());
  EXPECT_EQ(data->size(), 1u);
}

// The scan that File's presence check relies on: it sees every entity and leaves the order and
// the flag as they were (a sort there made filling a file by usages take minutes).
TEST(Data, AnyEntityScansWithoutSorting) {
  auto data = std::make_shared<Data>();
  auto set = propertySet("set");
  auto a = plainTypeObject(guidOf(1));
  data->addEntities({set, a});
  auto is = [](FcBase const* wanted) { return [wanted](FcBase const& e) { return &e == wanted; }; };
  EXPECT_TRUE(data->anyEntity(is(a.get())));
  EXPECT_TRUE(data->anyEntity(is(set.get())));
  EXPECT_FALSE(data->anyEntity(is(nullptr)));
  EXPECT_FALSE(data->isSorted());
  EXPECT_FALSE(std::make_shared<Data>()->anyEntity([](FcBase const&) { return true; }));
}

TEST(Data, RemoveEntitiesIfTakesEveryMatch) {
  auto data = std::make_shared<Data>();
  for (std::uint32_t n = 0; n < 6; ++n) {
    data->addEntity(plainTypeObject(guidOf(n % 2)));
  }
  data->addEntity(propertySet("kept"));
  EXPECT_EQ(data->removeEntitiesIf([](FcBase const& e) {
    auto const* t = dynamic_cast<FcTypeObject const*>(&e);
    return t && t->guid == guidOf(1);
  }),
            3u);
  EXPECT_EQ(data->size(), 4u);
  for (auto const& t : data->typeObjects()) {
    EXPECT_EQ(t->guid, guidOf(0));
  }
}

// Removals leave empty slots that the container closes later: no view may ever show one, and
// the order must be what removing in place would give. Random adds, batches, removals (also of
// entities not held, and of one object held twice), sorts and predicate removals, each checked
// against a plain vector.
TEST(Data, EveryViewMatchesAPlainSequenceUnderRandomChanges) {
  std::vector<std::shared_ptr<FcBase>> pool;
  for (std::uint32_t n = 0; n < 12; ++n) {
    pool.push_back(n % 4 == 0   ? std::shared_ptr<FcBase>(propertySet("set"))
                   : n % 4 == 1 ? pipeType(guidOf(n), 10.0 * n)
                   : n % 4 == 2 ? ductType(guidOf(n), 100, 10.0 * n)
                                : plainTypeObject(guidOf(n)));
  }
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto data = std::make_shared<Data>();
    std::vector<std::shared_ptr<FcBase>> model;  // insertion order
    for (int step = 0; step < 3000; ++step) {
      if (testing::Test::HasFailure()) {
        FAIL() << "before step " << step;
      }
      auto const& entity = pool[random() % pool.size()];
      switch (random() % 7) {
        case 0:
        case 1:
          data->addEntity(entity);
          model.push_back(entity);
          break;
        case 2: {
          std::vector<std::shared_ptr<FcBase>> batch{entity, pool[random() % pool.size()]};
          data->addEntities(batch);
          model.insert(model.end(), batch.begin(), batch.end());
          break;
        }
        case 3: {
          auto held = std::find(model.begin(), model.end(), entity);
          EXPECT_EQ(data->removeEntity(entity.get()), held != model.end());
          if (held != model.end()) {
            model.erase(held);
          }
          break;
        }
        case 4: {
          // The container's own answer: how often it holds the entity, also when it takes them.
          auto const held =
              static_cast<std::size_t>(std::count(model.begin(), model.end(), entity));
          if (random() % 2 == 0) {
            EXPECT_EQ(data->occurrences(entity.get()), held);
          } else {
            EXPECT_EQ(data->removeEveryOccurrence(entity.get()), held);
            std::erase(model, entity);
          }
          break;
        }
        case 5: {
          // One or two entities replaced by another (or by one of them): the first place that
          // one of them of the replacement's class held, else the end.
          std::vector<FcBase const*> olds{entity.get()};
          if (auto const& second = pool[random() % pool.size()]; second != entity) {
            olds.push_back(second.get());
          }
          auto const& replacement = pool[random() % pool.size()];
          std::vector<std::size_t> expected;
          for (auto const* old : olds) {
            expected.push_back(static_cast<std::size_t>(std::count_if(
                model.begin(), model.end(), [&](auto const& e) { return e.get() == old; })));
          }
          auto const isOld = [&](auto const& e) {
            return std::find(olds.begin(), olds.end(), e.get()) != olds.end();
          };
          auto const first = std::find_if(model.begin(), model.end(), [&](auto const& e) {
            return isOld(e) && e->classId() == replacement->classId();
          });
          if (first != model.end()) {
            *first = nullptr;
            std::erase_if(model, isOld);
            *std::find(model.begin(), model.end(), nullptr) = replacement;
          } else {
            std::erase_if(model, isOld);
            model.push_back(replacement);
          }
          std::vector<std::size_t> held(olds.size());
          data->replaceEntities(olds, replacement, held);
          EXPECT_EQ(held, expected);
          break;
        }
        default:
          if (random() % 4 == 0) {
            auto const removed = std::erase(model, entity);
            EXPECT_EQ(data->removeEntitiesIf([&](FcBase const& e) { return &e == entity.get(); }),
                      removed);
          } else {
            (void)data->entities();
          }
          break;
      }
      EXPECT_EQ(data->size(), model.size());
      EXPECT_EQ(data->anyEntity([](FcBase const&) { return true; }), !model.empty());
      // Now and then only: a view tidies the sequence, and removals must also work on one that
      // has not been tidied for a while.
      if (random() % 8 != 0) {
        continue;
      }
      auto sorted = model;
      std::stable_sort(sorted.begin(), sorted.end(),
                       [](auto const& a, auto const& b) { return a->classId() < b->classId(); });
      std::vector<FcBase const*> typeObjects;
      for (auto const& e : sorted) {
        if (dynamic_cast<FcTypeObject const*>(e.get())) {
          typeObjects.push_back(e.get());
        }
      }
      if (random() % 2 == 0) {
        EXPECT_EQ(pointers(data->typeObjects()), typeObjects);
      } else {
        EXPECT_EQ(pointers(data->entities()), pointers(sorted));
      }
    }
  }
}

// Lack of memory at each allocation of replaceEntities: it throws, and the container is as it
// was, or the replacement is done and nothing is thrown; never a change reported as a failure.
// The cases take the paths that allocate: removals that leave more empty slots than entities
// (the container then compacts), an append to a full sequence, a replacement held already.
TEST(Data, ReplaceEntitiesThatRunsOutOfMemoryThrowsBeforeItChangesAnything) {
  std::vector<std::shared_ptr<FcBase>> const held = {
      plainTypeObject(guidOf(0)), plainTypeObject(guidOf(1)), plainTypeObject(guidOf(2)),
      plainTypeObject(guidOf(3))};
  std::shared_ptr<FcBase> const pipe = pipeType(guidOf(4), 50);
  struct Case {
    char const* name;
    std::vector<FcBase const*> olds;
    std::shared_ptr<FcBase> replacement;
  };
  std::vector<Case> const cases = {
      {"in place, compacting", {held[0].get(), held[3].get()}, plainTypeObject(guidOf(5))},
      {"appended", {held[0].get()}, pipe},
      {"held already", {held[0].get()}, held[3]},
  };
  // Two entities removed already: one more empty slot makes them outnumber the entities.
  auto const filled = [&] {
    auto data = std::make_shared<Data>();
    data->addEntities({held.begin(), held.end()});
    data->removeEntity(held[1].get());
    data->removeEntity(held[2].get());
    return data;
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    auto const before = pointers(filled()->entities());
    std::vector<std::size_t> counts(c.olds.size());
    auto const probeData = filled();
    std::size_t const allocations = underProbe(0, [&] {
                                      probeData->replaceEntities(c.olds, c.replacement, counts);
                                    }).allocations;
    auto const after = pointers(probeData->entities());
    ASSERT_NE(after, before);
    for (std::size_t n = 1; n <= allocations; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations));
      auto const data = filled();
      auto const run = underProbe(n, [&] { data->replaceEntities(c.olds, c.replacement, counts); });
      ASSERT_TRUE(run.failed);
      EXPECT_EQ(pointers(data->entities()), run.threwBadAlloc ? before : after);
      // And it stays usable: removals find what it holds.
      for (auto const* entity : pointers(data->entities())) {
        EXPECT_TRUE(data->removeEntity(entity));
      }
      EXPECT_EQ(data->size(), 0u);
    }
  }
}

// The table under Data's and File's indexes. insertUnique keeps one slot per hash value, so that
// keys that repeat one hash (a file's equal GUIDs) make no probe longer; a position or a size
// beyond the table's bounds is refused by an exception that leaves the table as it was.
TEST(PositionTable, KeepsOneSlotPerHashWhenAskedAndRefusesWhatItCannotHold) {
  fc::PositionTable table;
  std::size_t constexpr kHash = 0x1234'5678;
  EXPECT_TRUE(table.insertUnique(kHash, 0, true));
  for (std::size_t position = 1; position < 100; ++position) {
    EXPECT_FALSE(table.insertUnique(kHash, position));
  }
  std::size_t shown = 0;
  EXPECT_EQ(table.find(kHash, [&](fc::PositionTable::Slot const&) { return ++shown, false; }),
            nullptr);
  EXPECT_EQ(shown, 1u);
  EXPECT_TRUE(table.insertUnique(kHash + 1, 7));
  table.insert(kHash, 8);  // more than one slot per hash, where the owner tells them apart
  EXPECT_EQ(table.size(), 3u);
  auto* slot =
      table.find(kHash, [](fc::PositionTable::Slot const& s) { return s.position() == 0; });
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(slot->flag());

  EXPECT_THROW(table.insert(kHash, fc::PositionTable::kMaxPosition + 1), std::length_error);
  EXPECT_THROW(table.reserve(fc::PositionTable::kMaxSize + 1), std::length_error);
  EXPECT_EQ(table.size(), 3u);
}

// What File's index relies on: every change of which entities are held counts, nothing else.
TEST(Data, ChangeCountCountsAddsAndRemovalsOnly) {
  auto data = std::make_shared<Data>();
  auto a = plainTypeObject(guidOf(1));
  auto b = pipeType(guidOf(2), 50);
  auto const count = [&] { return data->changeCount(); };
  EXPECT_EQ(count(), 0u);
  data->addEntity(a);
  data->addEntities({b, a});
  EXPECT_EQ(count(), 2u);
  data->addEntity(nullptr);
  data->addEntities({nullptr});
  (void)data->entities();
  (void)data->typeObjects();
  EXPECT_FALSE(data->removeEntity(propertySet("other").get()));
  EXPECT_EQ(data->removeEntitiesIf([](FcBase const&) { return false; }), 0u);
  EXPECT_EQ(count(), 2u) << "no change, no count";
  EXPECT_TRUE(data->removeEntity(a.get()));
  EXPECT_EQ(count(), 3u);
  EXPECT_EQ(data->removeEntitiesIf([](FcBase const&) { return true; }), 2u);
  EXPECT_EQ(count(), 4u);
}

// Readers query the container of a file while a writer changes it, through the Data and through
// the File, for a bounded number of rounds. Every result must be a consistent snapshot of type
// objects; the thread sanitizer build checks that there is no race.
TEST(DataConcurrency, TypeObjectsWhileAnotherThreadAddsAndRemoves) {
  constexpr int kReaders = 4;
  constexpr int kRounds = 300;
  type::File file;
  for (std::uint32_t n = 0; n < 8; ++n) {
    file.addTypeObject(pipeType(guidOf(n), 10.0 * n), false);
  }
  std::atomic<bool> writing{true};
  std::atomic<int> badResults{0};
  std::atomic<long> queries{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      // Every reader queries at least a few times, also when the writer is already done.
      for (int done = 0; writing.load() || done < 5; ++done) {
        auto typeObjects = file.data->typeObjects();
        for (auto const& t : typeObjects) {
          if (!t || t->classId() < fc::kFirstTypeObjectClassId ||
              t->classId() > fc::kLastTypeObjectClassId || t->name.empty()) {
            badResults.fetch_add(1);
          }
        }
        (void)file.data->size();
        (void)file.data->isSorted();
        queries.fetch_add(1);
      }
    });
  }
  std::shared_ptr<fc::Data> const data = file.data;
  for (int round = 0; round < kRounds; ++round) {
    auto const guid = guidOf(100 + static_cast<std::uint32_t>(round % 16));
    file.addTypeObject(ductType(guid, 100, 50), round % 2 == 0);
    auto set = propertySet("set");
    data->addEntity(set);
    auto extra = plainTypeObject(guidOf(1000), "extra");
    data->addEntity(extra);
    data->removeEntity(set.get());
    if (round % 3 == 0) {
      file.deleteTypeObject(guid);
    }
    data->removeEntity(extra.get());
  }
  writing.store(false);
  for (auto& reader : readers) {
    reader.join();
  }
  EXPECT_EQ(badResults.load(), 0);
  EXPECT_GE(queries.load(), kReaders * 5);
  // The writer's last word holds: the eight pipes, and each duct GUID once unless its last round
  // deleted it; no property set or extra type object is left.
  std::size_t expected = 8;
  for (int k = 0; k < 16; ++k) {
    int lastRound = kRounds - 1 - ((kRounds - 1 - k) % 16);
    expected += lastRound % 3 == 0 ? 0 : 1;
  }
  EXPECT_EQ(data->size(), expected);
  EXPECT_EQ(data->typeObjects().size(), expected);
}

// One writer empties a large container one entity at a time, oldest first, and fills it again,
// while readers query: the readers close the writer's empty slots when they find some, the
// writer closes them itself once they are half the sequence. Every result must be sound, and
// complete for the content of some moment (a suffix of the entities, in order).
TEST(DataConcurrency, TypeObjectsWhileAnotherThreadEmptiesAndRefills) {
  constexpr int kReaders = 3;
  constexpr int kRounds = 20;
  constexpr std::uint32_t kCount = 200;
  std::vector<std::shared_ptr<FcBase>> entities;
  for (std::uint32_t n = 0; n < kCount; ++n) {
    entities.push_back(plainTypeObject(guidOf(n), "t"));
  }
  auto data = std::make_shared<Data>();
  data->addEntities(entities);
  std::atomic<bool> writing{true};
  std::atomic<int> unsound{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      for (int done = 0; writing.load() || done < 5; ++done) {
        auto const typeObjects = data->typeObjects();
        // What is left is always the newest part of `entities`, in order.
        std::size_t const first = kCount - typeObjects.size();
        for (std::size_t i = 0; i < typeObjects.size(); ++i) {
          if (typeObjects[i] != entities[first + i]) {
            unsound.fetch_add(1);
            break;
          }
        }
        if (data->size() > kCount) {
          unsound.fetch_add(1);
        }
      }
    });
  }
  for (int round = 0; round < kRounds; ++round) {
    for (auto const& entity : entities) {
      data->removeEntity(entity.get());
    }
    data->addEntities(entities);
  }
  writing.store(false);
  for (auto& reader : readers) {
    reader.join();
  }
  EXPECT_EQ(unsound.load(), 0);
  EXPECT_EQ(pointers(data->typeObjects()), pointers(entities));
}

// Writers that add without pause clear the sorted flag again and again, also right after a reader
// has sorted; a reader that only sorted and retried could be held off for as long as they go on.
// Every query must finish, and give a sound list. The queries run on their own thread with a
// guard, so a regression fails here instead of hanging the suite.
TEST(DataConcurrency, TypeObjectsFinishWhileWritersAddWithoutPause) {
  constexpr int kWriters = 4;
  constexpr int kQueries = 500;
  auto data = std::make_shared<Data>();
  for (std::uint32_t n = 0; n < 8; ++n) {
    data->addEntity(pipeType(guidOf(n), 10.0 * n));
  }
  std::atomic<bool> stop{false};
  std::atomic<long> adds{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      // A lower class than the pipes, appended behind them: each add makes the next sort move.
      std::shared_ptr<FcBase> const extra =
          plainTypeObject(guidOf(100 + static_cast<std::uint32_t>(w)), "extra");
      while (!stop.load(std::memory_order_relaxed)) {
        data->addEntity(extra);
        data->removeEntity(extra.get());
        adds.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  while (adds.load() < 100) {
    std::this_thread::yield();
  }
  auto queries = std::async(std::launch::async, [&] {
    int unsound = 0;
    for (int q = 0; q < kQueries; ++q) {
      auto const typeObjects = data->typeObjects();
      bool const sound = typeObjects.size() >= 8 && typeObjects.size() <= 8 + kWriters &&
                         std::all_of(typeObjects.begin(), typeObjects.end(),
                                     [](auto const& t) { return t && !t->name.empty(); });
      unsound += sound ? 0 : 1;
    }
    return unsound;
  });
  bool const finished = queries.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  stop.store(true);
  for (auto& writer : writers) {
    writer.join();
  }
  EXPECT_TRUE(finished) << "the queries did not finish while the writers were adding";
  EXPECT_EQ(queries.get(), 0);
}

}  // namespace
}  // namespace orv::test
