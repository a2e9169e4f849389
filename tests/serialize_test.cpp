// orv::fc::Serialize: a round trip keeps values and shared identity and stops right after the
// graph; damaged graphs (every truncation, every single-byte flip, seeded random damage, lengths
// that claim gigabytes) end in one of the two allowed exceptions, saying what and where, without
// allocating from an unchecked length; a failing stream makes the writer throw.
#include "ifc_version_mapping/Serialize.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/DamagedInput.h"
#include "support/EntityFields.h"
#include "support/MemorySink.h"
#include "support/MemorySource.h"
#include "support/Samples.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORV_TEST_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORV_TEST_SANITIZER_HEAP 1
#endif
#ifdef ORV_TEST_SANITIZER_HEAP
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace orv::test {
namespace {

using fc::Data;
using fc::FcBase;
using fc::Serialize;

std::size_t heapInUse() {
#ifdef ORV_TEST_SANITIZER_HEAP
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 const info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// An input buffer over fixed bytes, 16 at a time, that notes the largest heap growth seen whenever
// the reader asks for bytes: a reader that sized a buffer from an unchecked length holds it while
// it reads. The bytes must outlive it.
class HeapWatchingBuffer : public MemorySource {
 public:
  explicit HeapWatchingBuffer(std::string_view content)
      : MemorySource(content, {.piece = 16}), baseline(heapInUse()) {}
  std::size_t peakGrowth() const { return peak; }

 protected:
  int_type underflow() override {
    sample();
    return MemorySource::underflow();
  }
  std::streamsize xsgetn(char* out, std::streamsize n) override {
    sample();
    return MemorySource::xsgetn(out, n);
  }

 private:
  void sample() {
    std::size_t now = heapInUse();
    peak = std::max(peak, now > baseline ? now - baseline : 0);
  }
  std::size_t baseline;
  std::size_t peak = 0;
};

// A library of three type objects and a Data that holds them, one more type object that only the
// Data holds, and a property set that two type objects share.
struct Model {
  std::shared_ptr<FcPropertySet> shared = propertySet("PSET_SHARED");
  std::shared_ptr<FcTypeObject> pipe = pipeType(guidOf(1), 50, shared);
  std::shared_ptr<FcTypeObject> duct = ductType(guidOf(2), 400, 200, shared);
  std::shared_ptr<FcTypeObject> plain = plainTypeObject(guidOf(3), "TYPE_PLAIN");
  std::shared_ptr<FcTypeObject> product = std::make_shared<fc::core::kernel::FcTypeProduct>();
  std::shared_ptr<FcProjectLibrary> library = std::make_shared<FcProjectLibrary>();
  std::shared_ptr<Data> data = std::make_shared<Data>();

  Model() {
    product->guid = guidOf(4);
    product->name = "product";
    library->name = "LIBRARY_NAME";
    library->typeObjects = {pipe, duct, plain};
    for (auto const& t : {duct, plain, pipe, product}) {
      data->addEntity(t);
    }
    data->addEntity(shared);
  }

  std::string bytes() const {
    std::ostringstream out;
    Serialize::serializeObject(library, data, out);
    return out.str();
  }
};

TEST(Serialize, RoundTripKeepsValuesAndSharedIdentity) {
  Model const model;
  std::istringstream in(model.bytes());
  auto [root, data] = Serialize::deserializeObject(in);
  auto library = std::dynamic_pointer_cast<FcProjectLibrary>(root);
  ASSERT_TRUE(library);
  ASSERT_TRUE(data);
  EXPECT_EQ(library->name, "LIBRARY_NAME");
  ASSERT_EQ(library->typeObjects.size(), 3u);
  auto const& pipe = dynamic_cast<FcPipeSegmentType const&>(*library->typeObjects[0]);
  auto const& duct = dynamic_cast<FcDuctSegmentType const&>(*library->typeObjects[1]);
  auto const& plain = *library->typeObjects[2];
  EXPECT_EQ(plain.classId(), fc::kFcTypeObjectClassId);
  EXPECT_EQ(pipe.guid, guidOf(1));
  EXPECT_EQ(pipe.name, model.pipe->name);
  EXPECT_EQ(pipe.nominalDiameter, 50.0);
  EXPECT_EQ(duct.width, 400.0);
  EXPECT_EQ(duct.height, 200.0);
  EXPECT_EQ(plain.name, "TYPE_PLAIN");
  EXPECT_TRUE(plain.propertySets.empty());

  // One property set, shared by both, with its properties.
  ASSERT_EQ(pipe.propertySets.size(), 1u);
  ASSERT_EQ(duct.propertySets.size(), 1u);
  EXPECT_EQ(pipe.propertySets[0], duct.propertySets[0]);
  EXPECT_EQ(pipe.propertySets[0]->name, "PSET_SHARED");
  EXPECT_EQ(pipe.propertySets[0]->properties, model.shared->properties);

  // The Data holds the library's own objects, not copies, plus the one only it holds.
  auto typeObjects = data->typeObjects();
  ASSERT_EQ(typeObjects.size(), 4u);
  std::vector<std::string> names;
  for (auto const& t : typeObjects) {
    names.push_back(t->name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"TYPE_PLAIN", "product", pipe.name, duct.name}));
  EXPECT_EQ(typeObjects[0], library->typeObjects[2]);
  EXPECT_EQ(typeObjects[2], library->typeObjects[0]);
  EXPECT_EQ(typeObjects[3], library->typeObjects[1]);
  EXPECT_EQ(typeObjects[1]->classId(), fc::kFcTypeProductClassId);
  EXPECT_EQ(data->size(), 5u);
  EXPECT_EQ(data->entities().back(), pipe.propertySets[0]) << "the Data's set is the shared one";
}

// A root's list long enough to be looked up in the writer's table order: the library's list
// holds the Data's objects in another order, objects of its own between them, one twice and a
// null; read back, every place holds the same object as written, and shared ones stay shared.
TEST(Serialize, ALongListKeepsItsOrderAndIdentity) {
  constexpr std::uint32_t kInData = 5000;
  auto library = std::make_shared<FcProjectLibrary>();
  auto data = std::make_shared<Data>();
  std::vector<std::shared_ptr<FcTypeObject>> held;
  for (std::uint32_t i = 0; i < kInData; ++i) {
    held.push_back(pipeType(guidOf(i), i));
    data->addEntity(held.back());
  }
  for (std::uint32_t i = 0; i < kInData; ++i) {
    library->typeObjects.push_back(held[(i * 7919) % kInData]);  // another order, each once
    if (i % 500 == 0) {
      library->typeObjects.push_back(plainTypeObject(guidOf(100000 + i), "library only"));
    }
  }
  library->typeObjects.push_back(held[3]);  // twice
  library->typeObjects.push_back(nullptr);

  std::ostringstream out;
  Serialize::serializeObject(library, data, out);
  std::istringstream in(out.str());
  auto [root, readData] = Serialize::deserializeObject(in);
  auto const readLibrary = std::dynamic_pointer_cast<FcProjectLibrary>(root);
  ASSERT_TRUE(readLibrary);
  ASSERT_EQ(readLibrary->typeObjects.size(), library->typeObjects.size());
  auto const readHeld = readData->typeObjects();
  ASSERT_EQ(readHeld.size(), std::size_t(kInData));
  std::map<Guid, FcTypeObject const*> readInData;
  for (auto const& t : readHeld) {
    readInData.emplace(t->guid, t.get());
  }
  for (std::size_t i = 0; i < library->typeObjects.size(); ++i) {
    auto const& written = library->typeObjects[i];
    auto const& read = readLibrary->typeObjects[i];
    if (!written) {
      EXPECT_EQ(read, nullptr) << i;
      continue;
    }
    ASSERT_TRUE(read) << i;
    EXPECT_EQ(read->guid, written->guid) << i;
    auto const inData = readInData.find(read->guid);
    EXPECT_EQ(inData != readInData.end(), written->name != "library only") << i;
    if (inData != readInData.end()) {
      EXPECT_EQ(inData->second, read.get()) << i << ": not the Data's own object";
    }
  }
  EXPECT_EQ(readLibrary->typeObjects[library->typeObjects.size() - 2],
            readLibrary->typeObjects[std::find(library->typeObjects.begin(),
                                               library->typeObjects.end(), held[3]) -
                                     library->typeObjects.begin()]);
}

TEST(Serialize, ReadingStopsRightAfterTheGraph) {
  Model const model;
  std::string const graph = model.bytes();
  std::stringstream stream;
  stream << graph << graph << "TAIL";
  auto first = Serialize::deserializeObject(stream);
  EXPECT_EQ(stream.tellg(), static_cast<std::streamoff>(graph.size()));
  auto second = Serialize::deserializeObject(stream);
  ASSERT_TRUE(first.first && second.first);
  EXPECT_NE(first.first, second.first) << "each read builds its own objects";
  EXPECT_EQ(second.second->size(), 5u);
  std::string rest;
  stream >> rest;
  EXPECT_EQ(rest, "TAIL");
}

TEST(Serialize, EmptyStreamAndEmptyPartsReadBackEmpty) {
  std::istringstream empty;
  auto nothing = Serialize::deserializeObject(empty);
  EXPECT_FALSE(nothing.first);
  EXPECT_FALSE(nothing.second);

  // No root: the Data still comes back; no Data: an empty one comes back with the root.
  Model const model;
  std::stringstream stream;
  Serialize::serializeObject(nullptr, model.data, stream);
  Serialize::serializeObject(model.library, nullptr, stream);
  auto dataOnly = Serialize::deserializeObject(stream);
  EXPECT_FALSE(dataOnly.first);
  ASSERT_TRUE(dataOnly.second);
  EXPECT_EQ(dataOnly.second->size(), 5u);
  auto rootOnly = Serialize::deserializeObject(stream);
  ASSERT_TRUE(std::dynamic_pointer_cast<FcProjectLibrary>(rootOnly.first));
  ASSERT_TRUE(rootOnly.second);
  EXPECT_EQ(rootOnly.second->size(), 0u);
}

TEST(Serialize, WriterThrowsAndWritesNothingItCannotFinish) {
  Model const model;
  model.data->addEntity(std::make_shared<UnstorableEntity>(999));
  std::ostringstream out;
  Outcome outcome = outcomeOf([&] { Serialize::serializeObject(model.library, model.data, out); });
  EXPECT_EQ(outcome.kind, Outcome::IosFailure) << outcome;
  EXPECT_NE(outcome.message.find("unknown class id 999"), std::string::npos) << outcome;
  EXPECT_TRUE(out.str().empty());

  Model const good;
  std::size_t const size = good.bytes().size();
  for (std::size_t capacity : {std::size_t{0}, std::size_t{3}, size / 2, size - 1}) {
    SCOPED_TRACE(capacity);
    MemorySink buffer(capacity);
    std::ostream limited(&buffer);
    outcome = outcomeOf([&] { Serialize::serializeObject(good.library, good.data, limited); });
    EXPECT_EQ(outcome.kind, Outcome::IosFailure) << outcome;
    EXPECT_NE(outcome.message.find("object graph"), std::string::npos) << outcome;
  }
}

// The stored layout of each type-object class, written out by hand: the class id, the base
// fields, then the class's own numbers in their order. These bytes are in files already: a change
// to an id or to the order of fields fails here. A graph cut inside a number names the field.
TEST(Serialize, EachTypeObjectClassHasItsStoredLayout) {
  using namespace fc::core::kernel;
  auto valve = std::make_shared<FcValveType>();
  valve->nominalDiameter = 50;
  valve->pressureRating = 16;
  auto pump = std::make_shared<FcPumpType>();
  pump->flowRate = 12.5;
  pump->head = 8;
  struct Number {
    double value;
    char const* label;
  };
  struct Case {
    std::shared_ptr<FcTypeObject> typeObject;
    std::uint32_t classId;
    std::vector<Number> numbers;
  } const cases[] = {
      {std::make_shared<FcTypeObject>(), 612, {}},
      {std::make_shared<FcTypeProduct>(), 613, {}},
      {pipeType({}, 50), 614, {{50, "nominal diameter"}}},
      {ductType({}, 400, 200), 615, {{400, "duct width"}, {200, "duct height"}}},
      {valve, 616, {{50, "nominal diameter"}, {16, "pressure rating"}}},
      {pump, 617, {{12.5, "flow rate"}, {8, "pump head"}}},
  };
  auto u32 = [](std::uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
      bytes.push_back(static_cast<char>(value >> (8 * i)));
    }
    return bytes;
  };
  auto f64 = [&](double value) {
    auto const bits = std::bit_cast<std::uint64_t>(value);
    return u32(static_cast<std::uint32_t>(bits)) + u32(static_cast<std::uint32_t>(bits >> 32));
  };
  std::string const kGuid7("\x07\0\0\0\0\0\x07\0\xA0\x01\x02\x03\x04\x05\x06\x07", 16);
  for (auto const& c : cases) {
    SCOPED_TRACE(c.classId);
    c.typeObject->guid = guidOf(7);
    c.typeObject->name = "T";
    auto library = std::make_shared<FcProjectLibrary>();
    library->typeObjects = {c.typeObject};
    auto data = std::make_shared<Data>();
    data->addEntity(c.typeObject);
    std::ostringstream out;
    Serialize::serializeObject(library, data, out);

    std::string record = u32(c.classId) + kGuid7 + u32(1) + "T" + u32(0);
    for (auto const& number : c.numbers) {
      record += f64(number.value);
    }
    std::string const expected = "ORVG" + u32(1) + u32(2) + record + u32(400) + u32(0) + u32(1) +
                                 u32(0) + u32(1) + u32(1) + u32(0);
    ASSERT_EQ(out.str(), expected);

    std::size_t numberAt = 12 + record.size() - 8 * c.numbers.size();
    for (auto const& number : c.numbers) {
      SCOPED_TRACE(number.label);
      std::istringstream cut(expected.substr(0, numberAt + 3));
      Outcome const outcome = outcomeOf([&] { (void)Serialize::deserializeObject(cut); });
      std::string const expectedStart = "object graph: unexpected end of data in " +
                                        std::string(number.label) + " (3 of 8 bytes) at offset " +
                                        std::to_string(numberAt + 3);
      EXPECT_EQ(outcome.message.rfind(expectedStart, 0), 0u) << outcome;
      numberAt += 8;
    }
  }
  std::vector<std::uint32_t> pinned;
  for (auto const& c : cases) {
    pinned.push_back(c.classId);
  }
  EXPECT_EQ(pinned, typeObjectClassIds()) << "each type-object class of the table has a case here";
}

// Damage tests: one good graph, damaged many ways; each read must end well or in an allowed
// exception whose message names the graph, the problem and the offset, and must not let the heap
// grow by more than a bounded chunk beyond what the bytes hold.
class DamagedGraph : public testing::Test {
 protected:
  static constexpr std::size_t kHeapBound = 1 << 20;

  void expectSafe(std::string const& bytes) {
    HeapWatchingBuffer buffer(bytes);
    std::istream in(&buffer);
    Outcome const outcome = outcomeOf([&] { (void)Serialize::deserializeObject(in); });
    ASSERT_NE(outcome.kind, Outcome::OtherException) << outcome;
    if (outcome.kind != Outcome::Ok) {
      EXPECT_EQ(outcome.message.rfind("object graph: ", 0), 0u) << outcome;
      EXPECT_NE(outcome.message.find(" at offset "), std::string::npos) << outcome;
    }
    EXPECT_LT(buffer.peakGrowth(), kHeapBound);
  }

  // Reads `bytes` and expects an std::ios_base::failure that says `problem`.
  void expectFailure(std::string const& bytes, std::string const& problem) {
    HeapWatchingBuffer buffer(bytes);
    std::istream in(&buffer);
    Outcome const outcome = outcomeOf([&] { (void)Serialize::deserializeObject(in); });
    EXPECT_EQ(outcome.kind, Outcome::IosFailure) << outcome;
    EXPECT_NE(outcome.message.find(problem), std::string::npos) << outcome;
    EXPECT_LT(buffer.peakGrowth(), kHeapBound);
  }

  // The offset of the u32 in front of the first occurrence of `text` (its length prefix).
  std::size_t lengthBefore(std::string const& text) const {
    std::size_t at = good.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    return at - 4;
  }

  std::string withU32(std::size_t offset, std::uint32_t value) const {
    std::string bytes = good;
    for (int i = 0; i < 4; ++i) {
      bytes[offset + i] = static_cast<char>(value >> (8 * i));
    }
    return bytes;
  }

  std::string const good = Model().bytes();
};

TEST_F(DamagedGraph, EveryTruncationFails) {
  for (std::size_t size = 1; size < good.size(); ++size) {
    SCOPED_TRACE("cut to " + std::to_string(size));
    expectFailure(good.substr(0, size), "unexpected end of data");
  }
}

TEST_F(DamagedGraph, EverySingleByteFlipIsSafe) {
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (unsigned mask : {0x01u, 0x80u, 0xFFu}) {
      SCOPED_TRACE("byte " + std::to_string(i) + " ^ " + std::to_string(mask));
      std::string bytes = good;
      bytes[i] = static_cast<char>(bytes[i] ^ mask);
      expectSafe(bytes);
    }
  }
}

// Several random changes and a random cut, with fixed seeds so that a failure can be replayed.
TEST_F(DamagedGraph, SeededRandomDamageIsSafe) {
  for (std::uint32_t seed = 1; seed <= 500; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::string bytes = good;
    for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
      bytes[random() % bytes.size()] = static_cast<char>(random());
    }
    if (random() % 2) {
      bytes.resize(random() % bytes.size());
    }
    expectSafe(bytes);
  }
}

// Each length or count that the graph stores claims about 4 GiB (or 4 billion elements) of
// bytes that are not there.
TEST_F(DamagedGraph, LengthsClaimingGigabytesFailWithoutAllocating) {
  struct Case {
    char const* field;
    std::size_t offset;
  };
  std::size_t const propertyCount = lengthBefore("PSET_SHARED") + 4 + 11;
  std::size_t const setCount = lengthBefore("TYPE_PLAIN") + 4 + 10;
  std::size_t const libraryCount = lengthBefore("LIBRARY_NAME") + 4 + 12;
  std::size_t const dataCount = good.size() - 4 * (5 + 1);
  Case const cases[] = {
      {"entity count", 8},
      {"property set name", lengthBefore("PSET_SHARED")},
      {"property count", propertyCount},
      {"property name", lengthBefore("Material")},
      {"property value", lengthBefore("Steel")},
      {"type object name", lengthBefore("TYPE_PLAIN")},
      {"property set count", setCount},
      {"project library name", lengthBefore("LIBRARY_NAME")},
      {"type object count", libraryCount},
      {"Data entity count", dataCount},
  };
  for (Case const& c : cases) {
    for (std::uint32_t claim : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu}) {
      SCOPED_TRACE(std::string(c.field) + " = " + std::to_string(claim));
      expectFailure(withU32(c.offset, claim), "object graph: ");
    }
  }
}

// The Data's members take over the reader's own references. One listed twice (write never does
// that, but a file may) must be the same entity both times, and nothing the graph refers to may
// be left null by the taking.
TEST_F(DamagedGraph, AnEntityListedTwiceInTheDataIsTheSameEntityBothTimes) {
  std::size_t const firstMember = good.size() - 4 * 5;
  std::uint32_t first = 0;
  for (int i = 0; i < 4; ++i) {
    first |= std::uint32_t{static_cast<unsigned char>(good[firstMember + i])} << (8 * i);
  }
  for (std::size_t member = 1; member < 5; ++member) {
    SCOPED_TRACE("member " + std::to_string(member) + " repeats the first");
    std::istringstream in(withU32(firstMember + 4 * member, first));
    auto [root, data] = Serialize::deserializeObject(in);
    ASSERT_TRUE(root && data);
    std::set<fc::FcBase const*> distinct;
    for (auto const& entity : data->entities()) {
      ASSERT_TRUE(entity);
      distinct.insert(entity.get());
    }
    EXPECT_EQ(data->size(), 5u);
    EXPECT_EQ(distinct.size(), 4u);
    auto library = std::dynamic_pointer_cast<FcProjectLibrary>(root);
    ASSERT_TRUE(library);
    // The entity whose place the repeat took is out of the Data, but not of the graph.
    for (auto const& typeObject : library->typeObjects) {
      ASSERT_TRUE(typeObject);
      for (auto const& set : typeObject->propertySets) {
        EXPECT_TRUE(set);
      }
    }
  }
}

TEST_F(DamagedGraph, StructuralDamageIsNamed) {
  std::size_t const rootOffset = good.size() - 4 * (5 + 2);
  std::size_t const firstMember = good.size() - 4 * 5;
  struct Case {
    char const* what;
    std::string bytes;
    char const* problem;
  };
  Case const cases[] = {
      {"bad magic", "ORVH" + good.substr(4), "not an object graph (bad magic) at offset 4"},
      {"version 0", withU32(4, 0), "format version 0 is not supported"},
      {"version 2", withU32(4, 2), "format version 2 is not supported"},
      {"unknown class", withU32(12, 12345), "entity #0 has unknown class id 12345"},
      {"forward reference", withU32(rootOffset, 6), "root refers to entity #6"},
      {"Data member null", withU32(firstMember, 0xFFFFFFFF), "the Data lists a null entity"},
      // Entities are numbered as the Data's sorted sequence reaches them: #2 is the shared
      // property set, which the pipe brings in; the library's members must be type objects.
      {"wrong class", withU32(lengthBefore("LIBRARY_NAME") + 4 + 12 + 4, 2),
       "project library member refers to entity #2, which is of the wrong class"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    expectFailure(c.bytes, c.problem);
  }
}

}  // namespace
}  // namespace orv::test
