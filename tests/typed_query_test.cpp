// TypedAdmin's queries against Admin's protected ones: on the same file, with the same predicate
// behaviour, both give the same predicate calls in the same order, the same answer, the same
// reports and the same exception, also when the predicate changes the file it queries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ScopedWriteAccess.h"
#include "TypedAdmin.h"
#include "support/AdminProbe.h"
#include "support/ReportCapture.h"
#include "support/ReportLines.h"
#include "support/Samples.h"
#include "support/TempDir.h"

namespace client {
// A client's own type-object class, which the entity table does not list: it answers its base's
// class id.
struct RatedPipe : orv::fc::core::kernel::FcPipeSegmentType {
  int rating = 0;
};
}  // namespace client

namespace orv::test {
namespace {

// Both front ends on one Admin: the typed queries and the protected ones.
class BothQueries : public type::TypedAdmin {
 public:
  using Admin::fileEntryBase;
  using Admin::getTypeObjectMatchingPredicateBase;
  using Admin::hasTypeObjectMatchingPredicateBase;
  using TypedAdmin::TypedAdmin;
};

enum class Shape {
  EntryWithoutFile,  // an entry whose file a subclass took away
  NoClassFile,
  EmptyClassFile,  // zero bytes: read rejects it, the file stays empty
  Mixed,           // a plain type object, pipes and ducts
};

struct Case {
  char const* name;
  Shape shape = Shape::Mixed;
  std::vector<std::size_t> matching;  // positions, in container order, of the candidates that match
  std::optional<std::size_t> throwsAt;  // the call at which the predicate throws
  bool changesFile = false;  // at its second call the predicate removes the first candidate and
                             // adds a matching pipe, through a write access on its own thread
};

// What one front end did over a has query, a get query and a get query once more.
struct Outcome {
  std::vector<Guid> seen;  // by every call of the predicate, in order
  std::vector<bool> has;
  std::vector<std::optional<Guid>> got;  // the answers of both get queries
  std::vector<Report> reports;
  std::string thrown;  // what() of the first exception, which ends the queries

  friend bool operator==(Outcome const&, Outcome const&) = default;
};

void PrintTo(Outcome const& outcome, std::ostream* out) {
  *out << outcome.seen.size() << " calls, has " << ::testing::PrintToString(outcome.has) << ", got "
       << ::testing::PrintToString(outcome.got) << ", reports "
       << ::testing::PrintToString(outcome.reports) << ", thrown \"" << outcome.thrown << '"';
}

// In Case::matching: the last candidate that is a T, whatever their number.
constexpr std::size_t kLast = ~std::size_t{0};

std::vector<std::shared_ptr<FcTypeObject>> mixedTypeObjects() {
  auto set = propertySet("Steel");
  return {plainTypeObject(guidOf(1), "plain"), pipeType(guidOf(2), 50, set),
          ductType(guidOf(3), 200, 100, set),  pipeType(guidOf(4), 80),
          ductType(guidOf(5), 300, 150),       pipeType(guidOf(6), 100, set)};
}

class TypedQuery : public ::testing::Test {
 protected:
  // Runs the three queries of one front end on a fresh Admin of `c`'s file. `query(get, pred)`
  // runs a has (get false) or get query of that front end with a predicate on FcTypeObject, for
  // the candidates that are a T; it answers the guid of the match, or whether there was one.
  template <class T, class Query>
  static Outcome run(std::filesystem::path const& directory, Case const& c, Query query) {
    BothQueries admin(directory);
    type::FileEntry& entry = admin.fileEntryBase(typeid(T));  // loaded before reports count
    if (c.shape == Shape::EntryWithoutFile) {
      entry.file.reset();
    }
    std::vector<Guid> order;  // the candidates that are a T, in container order
    if (entry.file) {
      for (auto const& t : entry.file->data->typeObjects()) {
        if (dynamic_cast<T const*>(t.get())) {
          order.push_back(t->guid);
        }
      }
    }
    std::mutex writeMutex;
    Outcome outcome;
    std::size_t calls = 0;
    auto predicate = [&](FcTypeObject const& t) {
      std::size_t const call = calls++;
      outcome.seen.push_back(t.guid);
      if (c.throwsAt == call) {
        throw std::runtime_error("predicate failed at call " + std::to_string(call));
      }
      if (c.changesFile && call == 1) {
        type::ScopedWriteAccess access(entry, writeMutex);
        access.removeTypeObject(order.front());
        access.addTypeObject(pipeType(guidOf(99), 99), false);
      }
      bool const matches = t.guid == guidOf(99);
      for (auto position : c.matching) {
        position = position == kLast ? order.size() - 1 : position;
        if (position < order.size() && order[position] == t.guid) {
          return true;
        }
      }
      return matches;
    };
    ReportCapture capture;
    try {
      outcome.has.push_back(query(admin, false, predicate).has_value());
      outcome.got.push_back(query(admin, true, predicate));
      outcome.got.push_back(query(admin, true, predicate));
    } catch (std::exception const& failure) {
      outcome.thrown = failure.what();
    }
    outcome.reports = capture.reports();
    return outcome;
  }

  template <class T>
  static void expectAlike(Case const& c) {
    SCOPED_TRACE(c.name);
    TempDir dir{"orv-typed-query"};
    if (c.shape == Shape::EmptyClassFile) {
      std::ofstream(dir / (className<T>() + ".type"));
    } else if (c.shape != Shape::NoClassFile) {
      ASSERT_NO_FATAL_FAILURE(writeClassFile(dir / (className<T>() + ".type"), mixedTypeObjects()));
    }
    using Predicate = std::function<bool(FcTypeObject const&)>;
    auto const typed =
        run<T>(dir.path(), c, [](BothQueries& admin, bool get, Predicate const& predicate) {
          auto typedPredicate = [&](T const& t) { return predicate(t); };
          if (!get) {
            return admin.hasTypeObjectMatchingPredicate<T>(typedPredicate)
                       ? std::optional<Guid>(Guid{})
                       : std::nullopt;
          }
          auto match = admin.getTypeObjectMatchingPredicate<T>(typedPredicate);
          return match ? std::optional<Guid>(match->guid) : std::nullopt;
        });
    auto const base =
        run<T>(dir.path(), c, [](BothQueries& admin, bool get, Predicate const& predicate) {
          // The protected queries see every candidate: those that are not a T do not match.
          auto onlyT = [&](FcTypeObject const& t) {
            if constexpr (std::is_same_v<T, FcTypeObject>) {
              return predicate(t);
            } else {
              return dynamic_cast<T const*>(&t) != nullptr && predicate(t);
            }
          };
          if (!get) {
            return admin.hasTypeObjectMatchingPredicateBase(typeid(T), onlyT)
                       ? std::optional<Guid>(Guid{})
                       : std::nullopt;
          }
          auto match = admin.getTypeObjectMatchingPredicateBase(typeid(T), onlyT);
          return match ? std::optional<Guid>(match->guid) : std::nullopt;
        });
    EXPECT_EQ(typed, base);
  }

  template <class T>
  static std::string className() {
    return std::is_same_v<T, FcTypeObject> ? "FcTypeObject" : "FcPipeSegmentType";
  }
};

Case const kCases[] = {
    {"entry without a file", Shape::EntryWithoutFile, {}, std::nullopt, false},
    {"no class file", Shape::NoClassFile, {}, std::nullopt, false},
    {"empty class file", Shape::EmptyClassFile, {}, std::nullopt, false},
    {"no match", Shape::Mixed, {}, std::nullopt, false},
    {"match at the front", Shape::Mixed, {0}, std::nullopt, false},
    {"match in the middle", Shape::Mixed, {1}, std::nullopt, false},
    {"match at the end", Shape::Mixed, {kLast}, std::nullopt, false},
    {"several matches: the last wins", Shape::Mixed, {0, 1, 2}, std::nullopt, false},
    {"predicate throws at the first call", Shape::Mixed, {0}, 0, false},
    {"predicate throws after a match", Shape::Mixed, {0}, 2, false},
    {"predicate changes the file", Shape::Mixed, {0}, std::nullopt, true},
};

TEST_F(TypedQuery, AnswersAsTheProtectedQueriesForEveryType) {
  for (auto const& c : kCases) {
    expectAlike<FcTypeObject>(c);
    expectAlike<FcPipeSegmentType>(c);
  }
}

// The cases above must reach what they are about: the file's change shows in the next query,
// the missing file is reported, the thrown exception is the predicate's.
TEST_F(TypedQuery, TheCasesShowWhatTheyAreAbout) {
  TempDir dir{"orv-typed-query"};
  ASSERT_NO_FATAL_FAILURE(writeClassFile(dir / "FcPipeSegmentType.type", mixedTypeObjects()));
  BothQueries admin(dir.path());
  type::FileEntry& entry = admin.fileEntryBase(typeid(FcPipeSegmentType));
  std::mutex writeMutex;
  std::vector<double> seen;
  auto first =
      admin.getTypeObjectMatchingPredicate<FcPipeSegmentType>([&](FcPipeSegmentType const& pipe) {
        seen.push_back(pipe.nominalDiameter);
        if (seen.size() == 1) {
          type::ScopedWriteAccess access(entry, writeMutex);
          access.removeTypeObject(pipe.guid);  // the candidate stays alive for this query
          access.addTypeObject(pipeType(guidOf(99), 99), false);
        }
        return pipe.nominalDiameter == 50;
      });
  EXPECT_THAT(seen, ::testing::ElementsAre(50, 80, 100));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->guid, guidOf(2));  // no longer in the file, still alive
  for (auto const& held : entry.file->data->typeObjects()) {
    EXPECT_NE(held.get(), first.get());
  }

  seen.clear();
  EXPECT_TRUE(
      admin.hasTypeObjectMatchingPredicate<FcPipeSegmentType>([&](FcPipeSegmentType const& pipe) {
        seen.push_back(pipe.nominalDiameter);
        return pipe.nominalDiameter == 99;
      }));
  EXPECT_THAT(seen, ::testing::ElementsAre(80, 100, 99));

  entry.file.reset();
  ReportCapture capture;
  EXPECT_EQ(admin.getTypeObjectMatchingPredicate<FcPipeSegmentType>(
                [](FcPipeSegmentType const&) { return true; }),
            nullptr);
  EXPECT_THAT(capture.reports(),
              ::testing::ElementsAre(kQueryNoFile.with(
                  "No file entry to get type object from for FcPipeSegmentType")));
}

// A thread remembers the entry it last queried through TypedAdmin: never across classes, and
// never across Admins, even one made where a destroyed one stood.
TEST_F(TypedQuery, TheRememberedEntryIsThatOfTheSameAdminAndClass) {
  TempDir first{"orv-typed-query"};
  TempDir second{"orv-typed-query"};
  ASSERT_NO_FATAL_FAILURE(
      writeClassFile(first / "FcPipeSegmentType.type", {pipeType(guidOf(1), 1)}));
  ASSERT_NO_FATAL_FAILURE(
      writeClassFile(first / "FcTypeObject.type", {plainTypeObject(guidOf(2))}));
  ASSERT_NO_FATAL_FAILURE(
      writeClassFile(second / "FcPipeSegmentType.type", {pipeType(guidOf(3), 3)}));
  auto guidIn = [](type::TypedAdmin const& admin, auto type) {
    using T = typename decltype(type)::type;
    auto const match = admin.getTypeObjectMatchingPredicate<T>([](T const&) { return true; });
    return match ? match->guid : Guid{};
  };
  std::optional<type::TypedAdmin> admin(std::in_place, first.path());
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(guidIn(*admin, std::type_identity<FcTypeObject>{}), guidOf(2));
    EXPECT_EQ(guidIn(*admin, std::type_identity<FcPipeSegmentType>{}), guidOf(1));  // the last
  }
  auto const* const place = &*admin;
  admin.reset();
  admin.emplace(second.path());
  EXPECT_EQ(&*admin, place) << "the second Admin was not made where the first stood";
  EXPECT_EQ(guidIn(*admin, std::type_identity<FcPipeSegmentType>{}), guidOf(3));
}

// A class the table does not know is told by dynamic_cast; a table class finds the client's
// objects derived from it by their class id.
TEST_F(TypedQuery, AClientsOwnClassIsFoundAsItsBasesAre) {
  TempDir dir{"orv-typed-query"};
  ASSERT_NO_FATAL_FAILURE(writeClassFile(dir / "RatedPipe.type", mixedTypeObjects()));
  ASSERT_NO_FATAL_FAILURE(writeClassFile(dir / "FcPipeSegmentType.type", mixedTypeObjects()));
  BothQueries admin(dir.path());
  std::mutex writeMutex;
  auto rated = std::make_shared<client::RatedPipe>();
  rated->guid = guidOf(50);
  rated->rating = 7;
  for (auto* entry :
       {&admin.fileEntry<client::RatedPipe>(), &admin.fileEntry<FcPipeSegmentType>()}) {
    type::ScopedWriteAccess access(*entry, writeMutex);
    access.addTypeObject(rated, false);
  }
  int seen = 0;
  auto const found = admin.getTypeObjectMatchingPredicate<client::RatedPipe>(
      [&](client::RatedPipe const& pipe) { return ++seen > 0 && pipe.rating == 7; });
  EXPECT_EQ(seen, 1) << "only the client's object is a RatedPipe";
  EXPECT_EQ(found, rated);
  seen = 0;
  auto const asPipe =
      admin.getTypeObjectMatchingPredicate<FcPipeSegmentType>([&](FcPipeSegmentType const& pipe) {
        ++seen;
        return pipe.guid == guidOf(50);
      });
  EXPECT_EQ(seen, 4) << "the file's three pipes and the client's";
  EXPECT_EQ(asPipe, rated);
}

}  // namespace
}  // namespace orv::test
