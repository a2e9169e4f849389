// The text form: exact values, round trips of seeded random files, what import refuses (with the
// pointer of the place and what is wrong) and what it accepts and normalises, and the table's
// properties that the format relies on.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "DocumentFindings.h"
#include "TextForm.h"
#include "TextFormExport.h"
#include "TextFormImport.h"
#include "support/FileBytes.h"
#include "support/RandomContent.h"
#include "support/Samples.h"

namespace orv::test {
namespace {

using nlohmann::json;
using type::FileWithReferenceCounter;
namespace textform = tool::textform;

// A refusal fails the test but does not stop it. The text after << is evaluated only when the
// expectation fails, so the optional is not dereferenced while empty.
std::string exported(FileWithReferenceCounter const& file,
                     std::optional<std::string_view> className = std::nullopt) {
  auto outcome = textform::exportTextForm(file, className);
  EXPECT_FALSE(outcome.refusal) << *outcome.refusal;
  return outcome.json;
}

// The file a document describes; fails the test when it is refused.
std::unique_ptr<FileWithReferenceCounter> imported(std::string_view document) {
  // ASSERT_ macros need a function that returns void, so a refusal is recorded with ADD_FAILURE
  // and shown to the caller as nullptr; callers check for that before they use the file.
  auto outcome = textform::importTextForm(document);
  if (outcome.error) {
    ADD_FAILURE() << outcome.error->describe();
    return nullptr;
  }
  return std::move(outcome.document->file);
}

// Two pipe types sharing a property set, one with count 0, and a count of a GUID that no type
// object has. Its entities, as exported: 0 the set, 1 and 2 the pipes, 3 the library.
std::unique_ptr<FileWithReferenceCounter> pipesFile() {
  auto file = std::make_unique<FileWithReferenceCounter>();
  auto set = propertySet("Steel");
  use(*file, pipeType(guidOf(1), 50, set), 3);
  use(*file, pipeType(guidOf(2), 65, set));
  // Set after use, so that the pipe stays in the file while its count is 0.
  file->referenceCounts[guidOf(2)] = 0;
  file->referenceCounts[guidOf(9)] = 5;
  file->library->name = "Heating plant";
  return file;
}

// Finite numbers are spelled in decimal, always with a fraction or an exponent. JSON has no
// literal for infinities and NaNs, so these go as the 16 hexadecimal digits of their bits, which
// also keeps a NaN's sign and payload.
TEST(TextForm, NumbersAreSpelledSoThatTheyReadBackToTheSameBits) {
  struct Case {
    double value;
    std::string_view spelled;
  };
  // Chosen at the edges: the sign of zero, a whole number just above 2^53 (9007199254740992 + 2),
  // the smallest and the largest double, both infinities, and NaNs with the quiet bit set and
  // clear.
  Case const cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {50.0, "50.0"},
      {0.1, "0.1"},
      {-1e-7, "-1e-07"},
      {1e300, "1e+300"},
      {9007199254740994.0, "9007199254740994.0"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "{\"bits\": \"7FF0000000000000\"}"},
      {-std::numeric_limits<double>::infinity(), "{\"bits\": \"FFF0000000000000\"}"},
      {std::numeric_limits<double>::quiet_NaN(), "{\"bits\": \"7FF8000000000000\"}"},
      {std::bit_cast<double>(std::uint64_t{0xFFF4000000C0FFEE}),
       "{\"bits\": \"FFF4000000C0FFEE\"}"},
      {std::bit_cast<double>(std::uint64_t{0x7FF0000000000001}),
       "{\"bits\": \"7FF0000000000001\"}"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string(c.spelled));
    FileWithReferenceCounter file;
    use(file, pipeType(guidOf(1), c.value));
    std::string const document = exported(file);
    // The closing brace belongs to the pattern: it pins the end of the number, so that "0.1" does
    // not also match a longer "0.10000000000000001".
    EXPECT_NE(document.find("\"nominalDiameter\": " + std::string(c.spelled) + "}"),
              std::string::npos)
        << document;
    auto back = imported(document);
    ASSERT_NE(back, nullptr);
    // Compares file bytes, not doubles: a NaN is unequal to itself and -0.0 equals 0.0, so ==
    // would fail on the one and miss a lost sign on the other.
    EXPECT_EQ(written(*back), written(file));
  }
}

// Valid UTF-8 becomes a JSON string in which only quotes, backslashes and controls below 0x20 are
// escaped; 0x7F and the marks U+202E and U+2028 stay as they are. One invalid byte turns the whole
// text into hexadecimal: "ab\xff" becomes 6162FF.
TEST(TextForm, TextsOfAnyBytesAreSpelledExactly) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view text;
    std::string_view spelled;
  };
  // The text with a NUL inside needs the sv suffix: built from a plain literal, a string_view
  // would end at the NUL and the case would test only "a".
  Case const cases[] = {
      {"Steel pipe DN50", "\"Steel pipe DN50\""},
      {"", "\"\""},
      {"a \"b\" \\c", R"("a \"b\" \\c")"},
      {"\n\t\r\b\f\x01\x1f\x7f", R"("\n\t\r\b\f\u0001\u001F)"
                                 "\x7f\""},
      {"a\0b"sv, R"("a\u0000b")"},
      {"Kältemittel \xe2\x80\xae \xe2\x80\xa8", "\"Kältemittel \xe2\x80\xae \xe2\x80\xa8\""},
      {"\xf0\x9f\x94\xa7", "\"\xf0\x9f\x94\xa7\""},
      {"ab\xff", R"({"bytes": "6162FF"})"},
      {"\xc0\x80", R"({"bytes": "C080"})"},              // overlong NUL
      {"\xed\xa0\x80", R"({"bytes": "EDA080"})"},        // a surrogate
      {"\xf4\x90\x80\x80", R"({"bytes": "F4908080"})"},  // beyond U+10FFFF
      {"\xe2\x80", R"({"bytes": "E280"})"},              // cut short
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string(c.spelled));
    FileWithReferenceCounter file;
    auto set = propertySet("set");
    // The same text serves as property key, property value and type-object name, so each case
    // covers the three places where a text can stand.
    set->properties[std::string(c.text)] = std::string(c.text);
    auto pipe = pipeType(guidOf(1), 50, set);
    pipe->name = std::string(c.text);
    use(file, pipe);
    std::string const document = exported(file);
    EXPECT_NE(document.find("\"name\": " + std::string(c.spelled) + ","), std::string::npos)
        << document;
    EXPECT_NE(document.find("[" + std::string(c.spelled) + ", " + std::string(c.spelled) + "]"),
              std::string::npos);
    auto back = imported(document);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(written(*back), written(file));
  }
}

// The files the library writes, of every class of the table, with shared property sets, zero
// counts and counts without a type object (RandomContent): export then import gives the bytes
// again, and import then export the JSON.
TEST(TextForm, RandomFilesGoToTextAndBackByteForByte) {
  // The seeds are fixed, so a failure can be repeated, and the trace names the seed. ASSERT ends
  // the test at the first seed that fails.
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::string const bytes = written(*RandomContent(seed).file());
    FileWithReferenceCounter read;
    std::istringstream in(bytes);
    // The export starts from a file that was read from bytes, not from the generated objects, so
    // the reader is part of the round trip too.
    ASSERT_TRUE(read.read(in));
    std::string const document = exported(read);
    auto back = imported(document);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(written(*back), bytes);
    // The second direction: bytes that match show that nothing was lost, while this shows that one
    // file has one text.
    ASSERT_EQ(exported(*back), document);
  }
}

TEST(TextForm, AHeaderOnlyFileIsAHeaderOnlyDocument) {
  FileWithReferenceCounter file;
  file.referenceCounts[guidOf(1)] = 4;  // not stored: a Data without entities stores no counts
  std::string const document = exported(file, "FcTypeProduct");
  // Compared as a whole, so key order, indentation and the final line break are part of what is
  // fixed here. Neither graph nor counts appears, although a count was set above.
  EXPECT_EQ(document,
            "{\n"
            "  \"format\": \"orv-typeobjects\",\n"
            "  \"version\": 2,\n"
            "  \"class\": \"FcTypeProduct\",\n"
            "  \"header\": {\"guid\": \"{DDCBB8C0-5843-4DFD-9D03-9AF9C368D443}\"},\n"
            "  \"shape\": \"header-only\"\n"
            "}\n");
  auto outcome = textform::importTextForm(document);
  ASSERT_TRUE(outcome.document);
  EXPECT_EQ(outcome.document->className, "FcTypeProduct");
  // The bytes agree although the imported file lacks the count, since neither file stores it.
  EXPECT_EQ(written(*outcome.document->file), written(file));
}

// One element more than kLongArray is the smallest array that must be broken into lines; the
// single type object at the end shows the short form.
TEST(TextForm, LongArraysTakeOneLineForEachElement) {
  FileWithReferenceCounter file;
  for (std::uint32_t i = 1; i <= textform::kLongArray + 1; ++i) {
    use(file, plainTypeObject(guidOf(i)));
  }
  json const parsed = json::parse(exported(file));
  std::string const document = exported(file);
  // The fixed indexes rest on kLongArray being 8: nine type objects take the places 0 to 8, the
  // library comes after them at 9, and ids[8] further down is its last element. Another value of
  // the constant needs other indexes here.
  auto const& ids = parsed["graph"]["entities"][9]["typeObjects"];
  ASSERT_EQ(ids.size(), textform::kLongArray + 1) << document;
  EXPECT_NE(document.find("\"typeObjects\": [\n        " + ids[0].dump() + ",\n        " +
                          ids[1].dump() + ",\n"),
            std::string::npos)
      << document;
  // The last element has no comma after it, and the brackets of the array and the entity close
  // together on the next line.
  EXPECT_NE(document.find("        " + ids[8].dump() + "\n      ]}\n"), std::string::npos);
  // The Data is the library's list: written once.
  EXPECT_NE(document.find("\"data\": \"typeObjects\"\n"), std::string::npos);

  // A list of one element stays on one line with its brackets.
  FileWithReferenceCounter few;
  use(few, plainTypeObject(guidOf(1)));
  auto const fewIds = json::parse(exported(few))["graph"]["entities"][0]["id"];
  EXPECT_NE(exported(few).find("\"typeObjects\": [" + fewIds.dump() + "]}"), std::string::npos);
}

TEST(TextForm, ExportRefusesWhatHasNoTextForm) {
  FileWithReferenceCounter noLibrary;
  // Added to the Data directly and not through use, so the file has an entity but no project
  // library.
  noLibrary.data->addEntity(pipeType(guidOf(1), 50));
  auto refused = textform::exportTextForm(noLibrary, std::nullopt);
  ASSERT_TRUE(refused.refusal);
  EXPECT_NE(refused.refusal->find("no project library"), std::string::npos);
  EXPECT_TRUE(refused.json.empty());

  // A text that the reader would refuse: the writer does not write what cannot be read back.
  FileWithReferenceCounter longName;
  // One byte over the limit: 16 MiB are 16777216 bytes, and the message names 16777217.
  use(longName, plainTypeObject(guidOf(1), std::string(textform::kMaxStringBytes + 1, 'a')));
  refused = textform::exportTextForm(longName, std::nullopt);
  ASSERT_TRUE(refused.refusal);
  EXPECT_NE(refused.refusal->find("16777217 bytes in JSON, more than the 16 MiB"),
            std::string::npos);
  FileWithReferenceCounter longest;
  // The limit applies to the text's length in JSON. 0xFF is not UTF-8, so each byte takes two
  // hexadecimal digits: 8388608 bytes become 16777216 digits, exactly the limit, and the export
  // goes through.
  use(longest, plainTypeObject(guidOf(1), std::string(textform::kMaxStringBytes / 2, '\xff')));
  auto taken = textform::exportTextForm(longest, std::nullopt);
  ASSERT_FALSE(taken.refusal);
  auto back = imported(taken.json);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(written(*back), written(longest));
}

namespace {

// The entities' ids, and the ids in their reference lists, through `renumber`.
void renumberEntities(json& entities, std::map<std::uint64_t, std::uint64_t> const& renumber) {
  // Changes only the entities; the graph's root and data hold ids too and are left to the caller.
  // The map must have an entry for each id met, since at throws for an unknown one.
  for (auto& entity : entities) {
    entity["id"] = renumber.at(entity["id"].get<std::uint64_t>());
    for (auto key : {"propertySets", "typeObjects"}) {
      // The check is needed because operator[] on a non-const json object adds a missing key with
      // a null value, which would put a key into entities that must not have it.
      if (entity.contains(key)) {
        for (auto& id : entity[key]) {
          id = renumber.at(id.get<std::uint64_t>());
        }
      }
    }
  }
}

}  // namespace

// An edited document need not be in the form that export writes: other ids and orders, GUIDs in
// lower case, numbers as integers. write stores it as it stores the original.
TEST(TextForm, ImportTakesOtherIdsAndOrdersAndWritesWhatWriteWould) {
  // Changes one exported document in several ways at once and expects the bytes of the unchanged
  // file. The order of the edits matters: those that address entities by position come before the
  // array is reversed.
  auto const file = pipesFile();
  json document = json::parse(exported(*file));
  auto& graph = document["graph"];
  auto& entities = graph["entities"];
  // An old document: version 1, the Data spelled out, other ids.
  document["version"] = 1;
  // The map's size serves as the index of the next entity, so the ids are dealt out in order: the
  // set gets 700, the pipes 5 and 42, the library 1. The new ids thus neither ascend nor follow
  // the entities' order.
  std::map<std::uint64_t, std::uint64_t> renumber;
  for (std::uint64_t const id : {700, 5, 42, 1}) {
    renumber.emplace(entities[renumber.size()]["id"].get<std::uint64_t>(), id);
  }
  // Copied while the library is still the last entity and its list still holds the old ids. The
  // loop over data below translates this copy by itself; a list copied after renumberEntities
  // would be looked up by new ids that the map does not have as keys.
  graph["data"] = entities[3]["typeObjects"];
  renumberEntities(entities, renumber);
  for (auto& entity : entities) {
    if (entity.contains("nominalDiameter")) {
      // Turns 50.0 into 50, so the document holds a JSON integer where export writes a fraction.
      entity["nominalDiameter"] = entity["nominalDiameter"].get<std::int64_t>();
      // Drops the braces: characters 1 to 36 of the 38 in
      // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
      entity["guid"] = entity["guid"].get<std::string>().substr(1, 36);
      for (auto& c : entity["guid"].get_ref<std::string&>()) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
    }
    if (entity.contains("properties")) {
      std::reverse(entity["properties"].begin(), entity["properties"].end());
    }
  }
  // From here on each reference points to an entity listed in another place than before, and the
  // library comes first, ahead of the type objects it refers to.
  std::reverse(entities.begin(), entities.end());
  graph["root"] = renumber.at(graph["root"].get<std::uint64_t>());
  for (auto& id : graph["data"]) {
    id = renumber.at(id.get<std::uint64_t>());
  }
  std::reverse(document["counts"].begin(), document["counts"].end());

  // This json type keeps its keys sorted, so dump also gives each object's keys in another order
  // than export does.
  auto back = imported(document.dump());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(written(*back), written(*file));
}

// One case: edit puts a fault into a copy of the good document, and line is the one message
// expected for it.
struct Refusal {
  std::string_view what;
  std::function<void(json&)> edit;
  std::string_view line;  // exactly: the pointer, then what is wrong
  // Agrees with the class of the good document, so cases about other faults need not name a file;
  // only a case about the file name itself sets it.
  std::string_view fileName = "FcPipeSegmentType.type";
};

// A document as an older export or a hand may write it: ids 0 (the set), 1 and 2 (the pipes), 3
// (the library), the Data spelled out; and clean, as check sees the file it makes.
json handWrittenPipes() {
  // pipesFile holds a zero count and a count without a type object, both of which check reports.
  // The counts are therefore replaced, or each case below would start with faults of its own.
  json document = json::parse(exported(*pipesFile(), "FcPipeSegmentType"));
  auto& entities = document["graph"]["entities"];
  std::map<std::uint64_t, std::uint64_t> renumber;
  for (auto const& entity : entities) {
    // The size is taken before the insertion, so each entity gets its position as id: 0, 1, 2, 3.
    // The root and data below, and the ids in the expected messages, rely on that.
    renumber.emplace(entity["id"].get<std::uint64_t>(), renumber.size());
  }
  renumberEntities(entities, renumber);
  document["graph"]["root"] = 3;
  // Ids take the place of the word that version 2 allows here, so that a case can change or remove
  // a single element.
  document["graph"]["data"] = {1, 2};
  document["counts"] = {{{"guid", guidOf(1).toString()}, {"count", 3}},
                        {{"guid", guidOf(2).toString()}, {"count", 1}}};
  return document;
}

// Every refusal of import, one fault each in one good document: the reader's (the document
// cannot be a class file) and check's findings of the file it would make (refused unless
// --allow-findings), each line exactly as import says it after the document's name.
TEST(TextForm, ImportRefusesEachFaultWithWhereAndWhat) {
  json const good = handWrittenPipes();
  // The return type json& matters: with a deduced type the lambda would return a copy, and edits
  // through it would not reach the document.
  auto entity = [](json& d, int i) -> json& { return d["graph"]["entities"][i]; };
  // Each pointer in an expected line counts positions in the arrays of handWrittenPipes, so a
  // change there has to be followed here. The faults that the reader refuses come first, then the
  // findings that need a document it accepted.
  Refusal const cases[] = {
      {"no object", [](json& d) { d = json::array(); },
       "(document): expected an object, found an array"},
      {"unknown key", [](json& d) { d["extra"] = 1; },
       "/extra: unknown key \"extra\" (known here: format, version, class, header, shape, graph, "
       "counts)"},
      {"missing key", [](json& d) { d.erase("counts"); }, "(document): missing key \"counts\""},
      {"other format", [](json& d) { d["format"] = "x"; },
       "/format: not the text form of a class file (the format is \"orv-typeobjects\")"},
      {"other version", [](json& d) { d["version"] = 3; },
       "/version: version 3 of the text form is not known here (this reader knows versions 1 to "
       "2)"},
      {"version text", [](json& d) { d["version"] = "1"; },
       "/version: expected a whole number, found a string"},
      {"unknown class", [](json& d) { d["class"] = "FcPump"; },
       "/class: no type-object class is called \"FcPump\" (known: FcTypeObject, FcTypeProduct, "
       "FcPipeSegmentType, FcDuctSegmentType, FcValveType, FcPumpType)"},
      {"no type-object class", [](json& d) { d["class"] = "FcPropertySet"; },
       "/class: no type-object class is called \"FcPropertySet\" (known: FcTypeObject, "
       "FcTypeProduct, FcPipeSegmentType, FcDuctSegmentType, FcValveType, FcPumpType)"},
      {"other header", [](json& d) { d["header"]["guid"] = type::NoContentFileGuid.toString(); },
       "/header/guid: the library writes only the header GUID "
       "{DDCBB8C0-5843-4DFD-9D03-9AF9C368D443}, not {77F18209-33D5-42B4-B306-CF7FC307DC86}"},
      {"bad header GUID", [](json& d) { d["header"]["guid"] = "{1234}"; },
       "/header/guid: not a GUID in registry notation ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}): "
       "\"{1234}\""},
      {"counts without graph", [](json& d) { d["shape"] = "counts-without-graph"; },
       "/shape: a file of counts without a graph reads back empty, and saveFile never writes one"},
      {"unknown shape", [](json& d) { d["shape"] = "round"; },
       "/shape: unknown shape \"round\" (known: header-only, graph-and-counts)"},
      {"header-only with graph", [](json& d) { d["shape"] = "header-only"; },
       "/graph: a header-only file holds no graph and no counts"},
      {"graph key", [](json& d) { d["graph"]["members"] = 1; },
       "/graph/members: unknown key \"members\" (known here: entities, root, data)"},
      {"negative id", [&](json& d) { entity(d, 1)["id"] = -1; },
       "/graph/entities/1/id: expected a whole number from 0 to 18446744073709551615, found a "
       "negative one"},
      {"fractional id", [&](json& d) { entity(d, 1)["id"] = 1.0; },
       "/graph/entities/1/id: expected a whole number from 0 to 18446744073709551615 written "
       "without fraction or exponent, found 1.0"},
      {"id twice", [&](json& d) { entity(d, 2)["id"] = 1; },
       "/graph/entities/2/id: id 1 is also the id of /graph/entities/1"},
      {"unknown entity class", [&](json& d) { entity(d, 1)["class"] = "FcPipe"; },
       "/graph/entities/1/class: unknown class \"FcPipe\""},
      {"missing field", [&](json& d) { entity(d, 1).erase("nominalDiameter"); },
       "/graph/entities/1: missing key \"nominalDiameter\""},
      {"unknown field", [&](json& d) { entity(d, 1)["colour"] = "red"; },
       "/graph/entities/1/colour: unknown key \"colour\" for an entity of class FcPipeSegmentType "
       "(its keys: id, class, guid, name, propertySets, nominalDiameter)"},
      {"text of a number", [&](json& d) { entity(d, 1)["name"] = 5; },
       "/graph/entities/1/name: expected a text (a string, or {\"bytes\": \"<hex>\"}), found a "
       "number"},
      {"odd bytes",
       [&](json& d) {
         entity(d, 1)["name"] = {{"bytes", "F"}};
       },
       "/graph/entities/1/name/bytes: an odd number of hexadecimal digits: two make each byte"},
      {"no hex bytes",
       [&](json& d) {
         entity(d, 1)["name"] = {{"bytes", "ZZ"}};
       },
       "/graph/entities/1/name/bytes: not hexadecimal digits: \"ZZ\""},
      {"bytes and more",
       [&](json& d) {
         entity(d, 1)["name"] = {{"bytes", "41"}, {"x", 1}};
       },
       "/graph/entities/1/name/x: unknown key \"x\" (known here: bytes)"},
      {"number of a text", [&](json& d) { entity(d, 1)["nominalDiameter"] = "50"; },
       "/graph/entities/1/nominalDiameter: expected a number (or {\"bits\": \"<16 hex digits>\"}), "
       "found a string"},
      {"short bits",
       [&](json& d) {
         entity(d, 1)["nominalDiameter"] = {{"bits", "7FF"}};
       },
       "/graph/entities/1/nominalDiameter/bits: expected 16 hexadecimal digits (the 64 bits of the "
       "number), found 3"},
      {"bad GUID", [&](json& d) { entity(d, 1)["guid"] = "{1234}"; },
       "/graph/entities/1/guid: not a GUID in registry notation "
       "({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}): \"{1234}\""},
      {"missing id", [&](json& d) { entity(d, 1)["propertySets"] = {9}; },
       "/graph/entities/1/propertySets/0: no entity has id 9"},
      {"wrong class of set", [&](json& d) { entity(d, 1)["propertySets"] = {2}; },
       "/graph/entities/1/propertySets/0: id 2 is of class FcPipeSegmentType, and propertySets "
       "holds entities of class FcPropertySet only"},
      {"wrong class of type object", [&](json& d) { entity(d, 3)["typeObjects"] = {0}; },
       "/graph/entities/3/typeObjects/0: id 0 is of class FcPropertySet, and typeObjects holds "
       "entities of class FcTypeObject only"},
      {"root no library", [](json& d) { d["graph"]["root"] = 0; },
       "/graph/root: the root is the project library, and id 0 is of class FcPropertySet"},
      {"null root", [](json& d) { d["graph"]["root"] = nullptr; },
       "/graph/root: expected a whole number, found null"},
      {"empty Data", [](json& d) { d["graph"]["data"] = json::array(); },
       "/graph/data: a graph's Data holds at least one entity (a file whose Data is empty is "
       "header-only)"},
      {"null in the Data", [](json& d) { d["graph"]["data"][0] = nullptr; },
       "/graph/data/0: the Data holds no null entity"},
      {"unreached entity",
       [](json& d) {
         // Joins the array at position 4, after the library, and no list names id 7.
         d["graph"]["entities"].push_back({{"id", 7}, {"class", "FcBase"}});
       },
       "/graph/entities/4: neither the Data nor the root leads to id 7, so the file would not "
       "store it"},
      {"one GUID twice", [&](json& d) { entity(d, 2)["guid"] = entity(d, 1)["guid"]; },
       "/graph/entities/2/guid: two type objects with one GUID: "
       "{00000001-0000-0001-A001-020304050601} is also the GUID of /graph/entities/1"},
      {"property key twice",
       [&](json& d) {
         // json::array is spelled out because a braced list of pairs that each begin with a string
         // would become an object, which cannot hold the key "Material" twice.
         entity(d, 0)["properties"] =
             json::array({json::array({"Material", "a"}), json::array({"Material", "b"})});
       },
       "/graph/entities/0/properties/1/0: the key \"Material\" is given twice in this map"},
      {"no pair", [&](json& d) { entity(d, 0)["properties"][0].push_back("c"); },
       "/graph/entities/0/properties/0: expected a pair [key, value], found an array of more than "
       "2"},
      {"GUID counted twice", [](json& d) { d["counts"][1]["guid"] = d["counts"][0]["guid"]; },
       "/counts/1/guid: the GUID {00000001-0000-0001-A001-020304050601} is counted twice (also in "
       "/counts/0)"},
      {"negative count", [](json& d) { d["counts"][0]["count"] = -1; },
       "/counts/0/count: expected a whole number from 0 to 18446744073709551615, found a negative "
       "one"},
      {"count beyond 64 bits", [](json& d) { d["counts"][0]["count"] = 18446744073709551616.0; },
       "/counts/0/count: expected a whole number from 0 to 18446744073709551615 written without "
       "fraction or exponent, found 1.8446744073709552e+19"},
      {"count key", [](json& d) { d["counts"][0]["usages"] = 1; },
       "/counts/0/usages: unknown key \"usages\" (known here: guid, count)"},
      {"misspelt field",
       [&](json& d) {
         // Leaves two faults, a missing key and an unknown one. The unknown key is the one to
         // report, because its message can suggest the right spelling.
         entity(d, 1).erase("nominalDiameter");
         entity(d, 1)["nominalDiamter"] = 50;
       },
       "/graph/entities/1/nominalDiamter: unknown key \"nominalDiamter\" for an entity of class "
       "FcPipeSegmentType (did you mean \"nominalDiameter\"? its keys: id, class, guid, name, "
       "propertySets, nominalDiameter)"},
      {"misspelt top key", [](json& d) { d["Counts"] = d["counts"]; },
       "/Counts: unknown key \"Counts\" (did you mean \"counts\"? known here: format, version, "
       "class, header, shape, graph, counts)"},
      {"a top-level array", [](json& d) { d = json::array({json::object()}); },
       "(document): expected an object, found an array"},
      {"data of version 2 in version 1",
       [](json& d) {
         // The same word is valid in version 2, so only the pair of version and data is wrong.
         d["version"] = 1;
         d["graph"]["data"] = "typeObjects";
       },
       "/graph/data: \"typeObjects\" for the Data is of version 2 of the text form"},
      // What check would report of the file.
      {"no count", [](json& d) { d["counts"].erase(1); },
       "/graph/entities/2: type object {00000002-0000-0002-A001-020304050602} (Pipe DN65) has no "
       "count (uncounted-type-object)"},
      {"zero count", [](json& d) { d["counts"][1]["count"] = 0; },
       "/counts/1/count: usage count of {00000002-0000-0002-A001-020304050602} is 0 (zero-count)"},
      {"orphan count",
       [](json& d) {
         // A third count, hence /counts/2; the first two still match their pipes.
         d["counts"].push_back({{"guid", guidOf(9).toString()}, {"count", 2}});
       },
       "/counts/2: usage count 2 of {00000009-0000-0009-A001-020304050609} has no type object "
       "(count-without-type-object)"},
      {"type object of another class",
       [&](json& d) {
         // The diameter is removed along with the class change, since it is a pipe's field: the
         // reader has to accept the entity for the check of its class to be reached.
         entity(d, 2)["class"] = "FcTypeProduct";
         entity(d, 2).erase("nominalDiameter");
       },
       "/graph/entities/2/class: type object {00000002-0000-0002-A001-020304050602} (Pipe DN65) is "
       "a FcTypeProduct, not a FcPipeSegmentType (wrong-class)"},
      {"document of another class", [](json& d) { d["class"] = "FcValveType"; },
       "/class: the document is the file of class FcValveType, and FcPipeSegmentType.type is the "
       "file of class FcPipeSegmentType (wrong-class)"},
      {"class of no file name", [](json&) {},
       "(document): the file name names no type-object class, so no query reaches its type objects "
       "(wrong-class)",
       "pipes.type"},
      {"only in the library's list", [](json& d) { d["graph"]["data"] = {1}; },
       "/counts/1: usage count 1 of {00000002-0000-0002-A001-020304050602} has no type object "
       "(count-without-type-object)"},
      {"only in the Data", [&](json& d) { entity(d, 3)["typeObjects"] = {1}; },
       "/graph/entities/2: type object {00000002-0000-0002-A001-020304050602} (Pipe DN65) is in "
       "the Data but not in the project library's list (in-data-not-listed)"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    // Each case edits its own copy, so no fault carries over into the next.
    json document = good;
    c.edit(document);
    auto outcome = textform::importTextForm(document.dump());
    // Stays empty when neither the reader nor check objects, so a fault that goes unnoticed fails
    // the comparison below.
    std::string line;
    if (outcome.error) {
      // An error and a document exclude each other: a refused text must not leave a half-built
      // file behind.
      EXPECT_FALSE(outcome.document);
      line = outcome.error->describe();
    } else if (auto found = tool::findingsOfDocument(*outcome.document, c.fileName);
               !found.empty()) {
      // Only the first finding is compared; an edit may cause more than one.
      line = found.front().describe();
    }
    EXPECT_EQ(line, c.line);
  }
  // The control for the table: if the unedited document were refused or had findings, a case could
  // match a fault that its edit did not cause.
  auto accepted = textform::importTextForm(good.dump());
  ASSERT_TRUE(accepted.document) << "the good document";
  EXPECT_TRUE(tool::findingsOfDocument(*accepted.document, "FcPipeSegmentType.type").empty());
}

TEST(TextForm, AnErrorIsOneLineWithPointerAndPosition) {
  auto outcome =
      textform::importTextForm("{\n  \"format\": \"orv-typeobjects\",\n  \"version\": x}");
  ASSERT_TRUE(outcome.error);
  // The pointer names the key whose value failed to parse. Column 14 is the x itself: two spaces,
  // nine characters of "version" with its quotes, the colon and a space come before it.
  EXPECT_EQ(outcome.error->describe(),
            "/version: syntax error while parsing value - invalid literal; last read: "
            "'\"version\": x', at line 3, column 14");
  outcome = textform::importTextForm("[]");
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->describe(), "(document): expected an object, found an array");
  // In the raw literal \n is a JSON escape, so the parsed text holds a real line break, which must
  // not get into the message.
  outcome = textform::importTextForm(R"({"format": "a\nb"})");
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->describe().find('\n'), std::string::npos);
}

// What the format relies on in the table: no field takes the keys an entity's object has besides
// its fields, and no class's references can lead back to it, so that no document can describe
// references in a circle (which write would walk forever; import does not look for them).
TEST(TextForm, TheTableLeavesIdAndClassFreeAndItsReferencesLeadNowhereBack) {
  // Maps a class id to the ids of the classes that its reference fields can hold directly; the
  // loop at the end follows these steps to any depth.
  std::map<std::uint32_t, std::set<std::uint32_t>> leadsTo;
  fc::forEachEntityClass([&]<class T>(std::type_identity<T>) {
    // visitFields needs an object to walk over; only the keys and the static types of its fields
    // matter here, not their values.
    T const prototype;
    fc::visitFields<T>(prototype, [&](fc::Field const& field, auto const& value) {
      EXPECT_NE(field.key, textform::kIdKey) << fc::EntityClass<T>::name;
      EXPECT_NE(field.key, textform::kClassKey) << fc::EntityClass<T>::name;
      using Value = std::remove_cvref_t<decltype(value)>;
      // True for a container of smart pointers, whose value_type has an element_type. Numbers,
      // texts and maps of texts lack it, so they count as no reference.
      if constexpr (requires { typename Value::value_type::element_type; }) {
        using Referred = typename Value::value_type::element_type;
        fc::forEachEntityClass([&]<class C>(std::type_identity<C>) {
          // A list declared for a base class can hold objects of the classes derived from it, so
          // each of them is a possible target. is_base_of is also true for the class itself, which
          // covers a field that refers to its own class.
          if constexpr (std::is_base_of_v<Referred, C>) {
            leadsTo[fc::EntityClass<T>::id].insert(fc::EntityClass<C>::id);
          }
        });
      }
    });
  });
  // Whatever a class leads to, through any number of references, is never the class itself.
  for (auto const& [from, direct] : leadsTo) {
    // Keeps the walk finite: without it, a circle further along that does not contain the starting
    // class would be followed forever.
    std::set<std::uint32_t> seen;
    std::vector<std::uint32_t> next(direct.begin(), direct.end());
    while (!next.empty()) {
      std::uint32_t const id = next.back();
      next.pop_back();
      // Checked for each id taken from the list, before seen is asked, so a way back is found at
      // whatever depth it occurs. A direct reference to itself is caught at the start, as next
      // begins with the direct targets.
      ASSERT_NE(id, from) << "class " << from << " can refer to itself through references";
      if (seen.insert(id).second) {
        // For a class without references operator[] adds an empty entry to the map being looped
        // over. That is allowed, since inserting into a std::map leaves its iterators and
        // references valid, and an empty entry ends its own walk at once.
        next.insert(next.end(), leadsTo[id].begin(), leadsTo[id].end());
      }
    }
  }
}

}  // namespace
}  // namespace orv::test
