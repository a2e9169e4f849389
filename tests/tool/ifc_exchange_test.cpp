// exportIfc and importIfc: a table of export refusals and one of import refusals, each with its
// message (nothing written, no class files), and a file as another building tool writes it
// (other units, other spellings, types of entities we have no class for, counts from the
// objects a type types).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "GlobalId.h"
#include "IfcExport.h"
#include "IfcImport.h"
#include "IfcSchema.h"
#include "support/Samples.h"

namespace orv::tool::ifc {
namespace {

using fc::core::kernel::FcPipeSegmentType;
using fc::core::kernel::FcPumpType;
using fc::core::kernel::FcValveType;
using test::guidOf;

// The one undamaged class file that the tests start from: a single pipe type "Pipe DN50" with GUID
// 1, a diameter of 50, one property set "Steel" and a usage count of 3. The rows below quote these
// values in their messages and search for them in the exported text, so changing one here means
// changing those rows too. Two calls give two files with the same GUID.
std::unique_ptr<type::FileWithReferenceCounter> onePipe() {
  auto file = std::make_unique<type::FileWithReferenceCounter>();
  test::use(*file, test::pipeType(guidOf(1), 50, test::propertySet("Steel")), 3);
  return file;
}

IfcImportOutcome importText(std::string const& text) {
  std::istringstream in(text);
  return importIfc(in);
}

// Each row damages a fresh file in one way, exports it under the name "pipes" and wants a refusal
// that contains the row's message, with no text beside it.
TEST(IfcExportRefusals, EachNamesWhatAndWritesNothing) {
  using File = type::FileWithReferenceCounter;
  // The cast is unchecked. It holds because onePipe puts exactly one type object in the library, a
  // pipe type, and the rows that empty the list or drop the library do not call this.
  auto pipeOf = [](File& f) {
    return static_cast<FcPipeSegmentType*>(f.library->typeObjects[0].get());
  };
  // `message` is searched for within the refusal, so a row may give only the part that tells its
  // case. The rows that begin with `who` also pin the class file and the type object that the
  // refusal names.
  struct Case {
    std::string name;
    std::function<void(File&)> damage;
    std::string message;
  };
  double const nan = std::numeric_limits<double>::quiet_NaN();
  // The start of a refusal about the pipe, up to the space before its quoted name. "pipes" is the
  // name given to exportIfc below, not something stored in the file.
  std::string const who = "class file \"pipes\": type object " + guidOf(1).toString() + " ";
  // Several rows sit right at a border. 256 characters is one more than a label holds; -0.0
  // compares equal to 0 and so is not above it, and the message keeps its sign; \xFF occurs
  // nowhere in UTF-8, and \xC3 alone is a lead byte without its continuation. "A set twice" adds
  // the same object again, while "two sets of a name" adds another object with an equal name, and
  // the two get different messages. The last rows make the Data and the library's list disagree,
  // each by changing only one of them.
  Case const cases[] = {
      {"no name", [&](File& f) { pipeOf(f)->name.clear(); },
       who + "\"\" has no name, and IFC requires a type's name"},
      {"long name", [&](File& f) { pipeOf(f)->name = std::string(256, 'x'); },
       "its name has 256 characters, more than the 255 of IFC's labels"},
      {"name not UTF-8", [&](File& f) { pipeOf(f)->name = "Pipe \xFF"; },
       "its name is not UTF-8, and IFC's texts are Unicode"},
      {"NaN", [&](File& f) { pipeOf(f)->nominalDiameter = nan; },
       who + "\"Pipe DN50\": nominalDiameter is NaN, which IFC cannot hold"},
      {"infinity",
       [&](File& f) { pipeOf(f)->nominalDiameter = std::numeric_limits<double>::infinity(); },
       "nominalDiameter is infinite, which IFC cannot hold"},
      {"zero length", [&](File& f) { pipeOf(f)->nominalDiameter = 0; },
       "nominalDiameter is 0., and NominalDiameter is an IFCPOSITIVELENGTHMEASURE, above 0"},
      {"negative length", [&](File& f) { pipeOf(f)->nominalDiameter = -0.0; },
       "nominalDiameter is -0., and NominalDiameter is an IFCPOSITIVELENGTHMEASURE, above 0"},
      {"a set twice",
       [&](File& f) { pipeOf(f)->propertySets.push_back(pipeOf(f)->propertySets[0]); },
       "has property set \"Steel\" twice"},
      {"two sets of a name",
       [&](File& f) { pipeOf(f)->propertySets.push_back(test::propertySet("Steel")); },
       "has two property sets named \"Steel\", and IFC wants a type's set names unique"},
      {"the fields' set",
       [&](File& f) { pipeOf(f)->propertySets[0]->name = "Pset_PipeSegmentTypeCommon"; },
       "has a property set named \"Pset_PipeSegmentTypeCommon\", the name of the set that the "
       "export makes for its fields"},
      {"the count's set", [&](File& f) { pipeOf(f)->propertySets[0]->name = "Orv_Usage"; },
       "the name of the set that the export makes for its usage count"},
      {"an empty set", [&](File& f) { pipeOf(f)->propertySets[0]->properties.clear(); },
       who + "\"Pipe DN50\": property set \"Steel\" has no property, and IFC wants at least one "
             "in a set"},
      {"a null set", [&](File& f) { pipeOf(f)->propertySets.push_back(nullptr); },
       "refers to no property set (a null reference)"},
      {"a value not UTF-8",
       [&](File& f) { pipeOf(f)->propertySets[0]->properties["Material"] = "\xC3"; },
       "the value of \"Material\" is not UTF-8"},
      {"an entity of another kind in the Data",
       [&](File& f) { f.data->addEntity(std::make_shared<fc::FcBase>()); },
       "class file \"pipes\": its Data holds an entity of class id 0, which is neither a type "
       "object nor a property set"},
      {"an entity twice in the Data",
       [&](File& f) { f.data->addEntity(f.library->typeObjects[0]); },
       "class file \"pipes\": its Data holds one entity twice"},
      {"a list that is not the Data's",
       [&](File& f) { f.library->typeObjects.push_back(f.library->typeObjects[0]); },
       "the project library's list is not the type objects of the Data, each once"},
      {"a type the list lacks", [&](File& f) { f.library->typeObjects.clear(); },
       "the Data holds a type object that the project library does not list"},
      {"no library", [&](File& f) { f.library = nullptr; },
       "its Data holds entities but it has no project library"},
  };
  for (auto const& c : cases) {
    // Built anew for each row, as the damage stays in the file and would otherwise add up from row
    // to row.
    auto file = onePipe();
    c.damage(*file);
    auto const outcome = exportIfc({{"pipes", file.get()}});
    // The refusal is dereferenced next, so a row that exports after all has to stop the test here.
    ASSERT_TRUE(outcome.refusal) << c.name;
    EXPECT_NE(outcome.refusal->find(c.message), std::string::npos)
        << c.name << ": " << *outcome.refusal;
    EXPECT_TRUE(outcome.text.empty()) << c.name;
  }

  // Across class files: one GUID twice, one name twice, a name no file can have.
  auto a = onePipe();
  // Built just like `a`, so both hold GUID 1. Each file is sound alone; only the export of both
  // together meets the second GlobalId.
  auto b = onePipe();
  auto twice = exportIfc({{"a", a.get()}, {"b", b.get()}});
  ASSERT_TRUE(twice.refusal);
  EXPECT_EQ(*twice.refusal, "class file \"a\": type object " + guidOf(1).toString() +
                                " \"Pipe DN50\" and class file \"b\": type object " +
                                guidOf(1).toString() + " \"Pipe DN50\" would have one GlobalId, " +
                                globalIdOf(guidOf(1)));
  // An empty class file has no GUID that could clash with those of `a`, which leaves the repeated
  // name as the only reason to refuse.
  auto c = std::make_unique<type::FileWithReferenceCounter>();
  auto sameName = exportIfc({{"a", a.get()}, {"a", c.get()}});
  ASSERT_TRUE(sameName.refusal);
  EXPECT_EQ(*sameName.refusal,
            "class file \"a\" is given twice (from two directories?): import "
            "would write both to one file");
  // The same empty file again, so the leading dot of the name is what is refused. The wording is
  // left open here.
  EXPECT_TRUE(exportIfc({{".hidden", c.get()}}).refusal);
}

// One pipe type exported: the file the import cases below damage, one line each.
std::string exportedPipe() {
  auto file = onePipe();
  auto outcome = exportIfc({{"pipes", file.get()}});
  // EXPECT and not ASSERT, since GoogleTest's ASSERT macros return without a value and this
  // function returns a string. After a refusal the text is empty, which the caller's check that
  // the good file imports then catches.
  EXPECT_FALSE(outcome.refusal);
  return outcome.text;
}

// `text` with the first `from` made `to`.
std::string replaced(std::string text, std::string const& from, std::string const& to) {
  // A spelling that is not found fails the test, so a change in what the export writes cannot
  // quietly turn a damaged row into the good file. Only the first occurrence changes; a row that
  // needs a later one must search for a longer, unique piece.
  auto const at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from << " is not in the file";
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// `text` with the pipe type's HasPropertySets made `sets`.
std::string withPipeSets(std::string const& text, std::string const& sets) {
  // Works from the outside in: the pipe type's instance, then the attributes that follow its sets,
  // then back to the ",(" that opens the list of sets. The comma stays and `sets` brings its own
  // parentheses, so ",(#8),$,$,$,.NOTDEFINED." with "(#999)" becomes ",(#999),$,$,$,.NOTDEFINED.".
  // The text must be an export whose pipe type ends in these attributes, as the three searches are
  // not checked.
  auto const type = text.find("=IFCPIPESEGMENTTYPE(");
  auto const end = text.find(",$,$,$,.NOTDEFINED.", type);
  auto const start = text.rfind(",(", end);
  return text.substr(0, start + 1) + sets + text.substr(end);
}

// `text` with the project library's GlobalId made `globalId`.
std::string withLibraryGlobalId(std::string const& text, std::string const& globalId) {
  // Overwrites as many characters as `globalId` has, so it must be as long as the one it replaces,
  // 22 characters, for the closing quote to stay in place.
  std::string_view const head = "=IFCPROJECTLIBRARY('";
  auto const at = text.find(head) + head.size();
  return text.substr(0, at) + globalId + text.substr(at + globalId.size());
}

// Each row is the good file with one piece changed, or a text that is no STEP file, and wants one
// error containing the row's message and no class files.
TEST(IfcImportRefusals, EachSaysWhatAndWhereAndGivesNoFiles) {
  std::string const good = exportedPipe();
  // The undamaged text has to import first; otherwise a row could pass or fail for a reason that
  // has nothing to do with its damage.
  ASSERT_FALSE(importText(good).error);
  std::string const pipeGlobalId = globalIdOf(guidOf(1));
  // `message` is a fragment here too. Where the exact place depends on the length of the export,
  // as for the file cut in half, it is just the start, "at byte ".
  struct Case {
    std::string name;
    std::string text;
    std::string message;
  };
  // The numbers are chosen against limits. A GlobalId has 22 digits of 6 bits, 132 in all, so its
  // first digit may hold only 2 bits and "4" would be 2^128. 40 nested lists exceed 32, 2000
  // digits exceed 1024, and 18446744073709551616 is 2^64, one above the largest count. The
  // unterminated string is cut after 'Pipe, its quote and four letters. For the circle, unit #2 is
  // converted through measure #4, and #4 is then given in unit #2 itself.
  Case const cases[] = {
      {"not STEP", "hello",
       "at byte 0: the file does not start with ISO-10303-21; (it is no STEP file)"},
      {"empty", "", "at byte 0: the file does not start with ISO-10303-21;"},
      {"not IFC4", replaced(good, "'IFC4'", "'IFC2X3'"),
       "the file's schema is IFC2X3, not IFC4: FILE_SCHEMA(('IFC4')) is what this import reads"},
      {"cut short", good.substr(0, good.size() / 2), "at byte "},
      {"a string that never ends", good.substr(0, good.find("'Pipe DN50") + 5),
       "a string that does not end"},
      {"bytes after the end", good + "x", "bytes after END-ISO-10303-21;"},
      {"an unterminated comment", replaced(good, "DATA;", "DATA;/* "),
       "a comment that does not end"},
      {"a GlobalId of 21 characters", replaced(good, pipeGlobalId, pipeGlobalId.substr(1)),
       "(IFCPIPESEGMENTTYPE): attribute 1: '" + pipeGlobalId.substr(1) +
           "' is no GlobalId (22 characters of 0-9, A-Z, a-z, _ and $, the first of them 0 to 3)"},
      {"a GlobalId beyond 128 bits", replaced(good, pipeGlobalId, "4" + pipeGlobalId.substr(1)),
       "is no GlobalId"},
      {"a GlobalId twice", withLibraryGlobalId(good, pipeGlobalId),
       "have one GlobalId, " + pipeGlobalId},
      {"a reference to nothing", withPipeSets(good, "(#999)"),
       "(IFCPIPESEGMENTTYPE): refers to #999, which the file does not define"},
      {"a reference to the wrong entity", withPipeSets(good, "(#1)"),
       "refers to #1, an IFCPROJECT, where a property set is due"},
      {"an instance twice", replaced(good, "#2=IFCSIUNIT", "#3=IFCSIUNIT"), "#3 is defined twice"},
      {"too few attributes", replaced(good, ",$,$,$,.NOTDEFINED.", ",$,$,.NOTDEFINED."),
       "(IFCPIPESEGMENTTYPE): has 9 attributes, and an IFCPIPESEGMENTTYPE has 10"},
      {"deep nesting",
       replaced(good, "#2=IFCSIUNIT(*",
                "#2=IFCSIUNIT(" + std::string(40, '(') + std::string(40, ')')),
       "lists nested deeper than 32"},
      {"a number of 2000 digits",
       replaced(good, "IFCPOSITIVELENGTHMEASURE(50.)",
                "IFCPOSITIVELENGTHMEASURE(" + std::string(2000, '9') + ".)"),
       "a number of more than 1024 characters"},
      {"a number beyond a double",
       replaced(good, "IFCPOSITIVELENGTHMEASURE(50.)", "IFCPOSITIVELENGTHMEASURE(1.E400)"),
       "(IFCPROPERTYSINGLEVALUE): NominalDiameter: 1.E400 lies beyond a double"},
      {"a length in seconds",
       replaced(good, "IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.)",
                "IFCSIUNIT(*,.LENGTHUNIT.,$,.SECOND.)"),
       "NominalDiameter has a unit of dimensions (0,0,1,0,0,0,0), not a length"},
      {"a length as a pressure",
       replaced(good, "IFCPOSITIVELENGTHMEASURE(50.)", "IFCPRESSUREMEASURE(50.)"),
       "NominalDiameter is an IFCPRESSUREMEASURE, not a measure of a length"},
      {"a unit in a circle",
       replaced(replaced(good, "#2=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.)",
                         "#2=IFCCONVERSIONBASEDUNIT(#5,.LENGTHUNIT.,'loop',#4)"),
                "IFCMEASUREWITHUNIT(IFCPRESSUREMEASURE(100000.),#3)",
                "IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(1.),#2)"),
       "units defined through more than 8 others (a circle?)"},
      {"a count below 0", replaced(good, "IFCCOUNTMEASURE(3)", "IFCCOUNTMEASURE(-3)"),
       "UsageCount is no count (a whole number from 0 to 2^64 - 1)"},
      {"a count beyond 64 bits",
       replaced(good, "IFCCOUNTMEASURE(3)", "IFCCOUNTMEASURE(18446744073709551616)"),
       "UsageCount is no count"},
      {"a class file's name that is a path",
       replaced(good, "IFCLABEL('pipes')", "IFCLABEL('../pipes')"),
       "(IFCPROJECTLIBRARY): its class file's name '../pipes' is no file name"},
      {"a second project",
       replaced(good, "#2=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.)",
                "#2=IFCPROJECT('2ZZZZZZZZZZZZZZZZZZZZZ',$,'x',$,$,$,$,$,$)"),
       "(IFCPROJECT): a second IfcProject, and an IFC file has one"},
      {"a string with a stray backslash", replaced(good, "'Pipe DN50'", "'Pipe\\DN50'"),
       "a string with a backslash that starts no escape"},
  };
  for (auto const& c : cases) {
    auto const outcome = importText(c.text);
    // Recorded without leaving the loop, so one row that imports does not hide the results of
    // those after it.
    if (!outcome.error) {
      ADD_FAILURE() << c.name << ": imported";
      continue;
    }
    EXPECT_NE(outcome.error->find(c.message), std::string::npos)
        << c.name << ": " << *outcome.error;
    // An error is a single line, even where it quotes a piece of the file.
    EXPECT_EQ(outcome.error->find('\n'), std::string::npos) << c.name;
    // No partial result: types that were read before the error was found are not handed out
    // either.
    EXPECT_TRUE(outcome.files.empty()) << c.name;
  }
}

// What another tool writes: its own libraries (or none), metres, pascals and cubic metres per
// second, IfcLabel and IfcReal values, strings in other spellings, a type of an entity we have no
// class for, counts from IfcRelDefinesByType.
std::string anotherToolsFile() {
  return R"(ISO-10303-21;
HEADER;
FILE_DESCRIPTION((''),'2;1');
FILE_NAME('x.ifc','2024-01-01T00:00:00',(''),(''),'','','');
FILE_SCHEMA(('IFC4'));
ENDSEC;
DATA;
/* units: metre, pascal, m3/s */
#1= IFCPROJECT('0YvctVUKr0kugbFTf53O9L',$,'P',$,$,$,$,$,#2);
#2= IFCUNITASSIGNMENT((#3,#4,#5,#6));
#3= IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);
#4= IFCSIUNIT(*,.PRESSUREUNIT.,.KILO.,.PASCAL.);
#5= IFCDERIVEDUNIT((#7,#8),.VOLUMETRICFLOWRATEUNIT.,$);
#6= IFCSIUNIT(*,.TIMEUNIT.,$,.SECOND.);
#7= IFCDERIVEDUNITELEMENT(#9,1);
#8= IFCDERIVEDUNITELEMENT(#6,-1);
#9= IFCSIUNIT(*,.VOLUMEUNIT.,.DECI.,.CUBIC_METRE.);
#10= IFCPIPESEGMENTTYPE('1l72e1AtvA49n1NdS3qW46',$,'Caf\X2\00E9\X0\ pipe \S\i',$,$,(#11,#14),$,$,$,.RIGIDSEGMENT.);
#11= IFCPROPERTYSET('2l72e1AtvA49n1NdS3qW46',$,'Pset_PipeSegmentTypeCommon',$,(#12,#13));
#12= IFCPROPERTYSINGLEVALUE('NominalDiameter',$,IFCPOSITIVELENGTHMEASURE(0.05),$);
#13= IFCPROPERTYSINGLEVALUE('Reference',$,IFCIDENTIFIER('R1'),$);
#14= IFCPROPERTYSET('0l72e1AtvA49n1NdS3qW46',$,'Maker',$,(#15,#16,#17));
#15= IFCPROPERTYSINGLEVALUE('Name',$,IFCLABEL('ACME'),$);
#16= IFCPROPERTYSINGLEVALUE('Mass',$,IFCMASSMEASURE(2.5),$);
#17= IFCPROPERTYSINGLEVALUE('Fire rated',$,IFCBOOLEAN(.T.),$);
#20= IFCPIPESEGMENT('3l72e1AtvA49n1NdS3qW46',$,'a',$,$,$,$,$,$);
#21= IFCPIPESEGMENT('3l72e1AtvA49n1NdS3qW47',$,'b',$,$,$,$,$,$);
#22= IFCRELDEFINESBYTYPE('3l72e1AtvA49n1NdS3qW48',$,$,$,(#20,#21),#10);
#30= IFCVALVETYPE('1l72e1AtvA49n1NdS3qW50',$,'Valve',$,$,(#31),$,$,$,.NOTDEFINED.);
#31= IFCPROPERTYSET('1l72e1AtvA49n1NdS3qW51',$,'Orv_ValveType',$,(#32));
#32= IFCPROPERTYSINGLEVALUE('PressureRating',$,IFCPRESSUREMEASURE(1600.),$);
#40= IFCPUMPTYPE('1l72e1AtvA49n1NdS3qW60',$,'Pump',$,$,(#41),$,$,$,.NOTDEFINED.);
#41= IFCPROPERTYSET('1l72e1AtvA49n1NdS3qW61',$,'Orv_PumpType',$,(#42,#43));
#42= IFCPROPERTYSINGLEVALUE('FlowRate',$,IFCVOLUMETRICFLOWRATEMEASURE(2.),$);
#43= IFCPROPERTYSINGLEVALUE('Head',$,IFCLENGTHMEASURE(4.5),$);
#50= IFCSANITARYTERMINALTYPE('1l72e1AtvA49n1NdS3qW70',$,'WC',$,$,$,$,$,$,.WCSEAT.);
ENDSEC;
END-ISO-10303-21;
)";
}

TEST(IfcImport, AnotherToolsFile) {
  std::string const text = anotherToolsFile();
  auto outcome = importText(text);
  ASSERT_FALSE(outcome.error) << *outcome.error;
  // Four types stand in the file, but the sanitary terminal has no class and is skipped. With no
  // project library to name a class file, each class gets one file, named after the class.
  ASSERT_EQ(outcome.files.size(), 3u);
  EXPECT_EQ(outcome.files[0].name, "FcPipeSegmentType");
  EXPECT_EQ(outcome.files[1].name, "FcValveType");
  EXPECT_EQ(outcome.files[2].name, "FcPumpType");

  auto const& pipes = *outcome.files[0].file;
  ASSERT_EQ(pipes.library->typeObjects.size(), 1u);
  auto const& pipe = static_cast<FcPipeSegmentType const&>(*pipes.library->typeObjects[0]);
  EXPECT_EQ(pipe.guid,
            (Guid{0x6F1C2A01, 0x2B7E, 0x4A10, {0x9C, 0x41, 0x5E, 0x77, 0x03, 0xD2, 0x01, 0x06}}));
  EXPECT_EQ(pipe.name, "Caf\xC3\xA9 pipe \xC3\xA9");
  EXPECT_EQ(pipe.nominalDiameter, 50);  // 0.05 m
  // Pset_PipeSegmentTypeCommon went into the pipe's fields and is not kept as a property set as
  // well; only the set that maps to no field stays.
  ASSERT_EQ(pipe.propertySets.size(), 1u);
  EXPECT_EQ(pipe.propertySets[0]->name, "Maker");
  // Property values are kept as text whatever their IFC type was: .T. becomes "TRUE" and the mass
  // 2.5 becomes "2.5". The map sorts by name, so the order in the file does not matter.
  EXPECT_EQ(pipe.propertySets[0]->properties,
            (std::map<std::string, std::string>{
                {"Fire rated", "TRUE"}, {"Mass", "2.5"}, {"Name", "ACME"}}));
  EXPECT_EQ(pipes.referenceCount(pipe.guid), 2u);  // the two pipe segments it types

  auto const& valve =
      static_cast<FcValveType const&>(*outcome.files[1].file->library->typeObjects[0]);
  // 1600 kPa at 100 kPa to the bar is 16.
  EXPECT_EQ(valve.pressureRating, 16);                                        // 1600 kPa
  // Asks for the entry itself, which tells a type without a count from one with a count of 0.
  EXPECT_FALSE(outcome.files[1].file->referenceCounts.contains(valve.guid));  // no count at all
  EXPECT_EQ(valve.nominalDiameter, 0);

  auto const& pump =
      static_cast<FcPumpType const&>(*outcome.files[2].file->library->typeObjects[0]);
  // 2 dm³/s times 3600 s is 7200 dm³ in an hour, or 7.2 m³/h. The comparison is exact, so the
  // conversion must not leave a rounding error.
  EXPECT_EQ(pump.flowRate, 7.2);  // 2 dm³/s
  // The pipe's diameter came from the same length unit, yet 0.05 became 50 there: the target unit
  // belongs to the field, not to the kind of measure.
  EXPECT_EQ(pump.head, 4.5);      // in metres, the project's length unit

  // Joined into one text, so the checks below depend neither on the order of the lines nor on how
  // many others there are.
  std::string skipped;
  for (auto const& line : outcome.skipped) {
    skipped += line + "\n";
  }
  EXPECT_NE(skipped.find("#50 (IFCSANITARYTERMINALTYPE) 1l72e1AtvA49n1NdS3qW70 'WC': no class of "
                         "ours is an IFCSANITARYTERMINALTYPE"),
            std::string::npos)
      << skipped;
  EXPECT_NE(skipped.find("#13 (IFCPROPERTYSINGLEVALUE) in Pset_PipeSegmentTypeCommon of #10 "
                         "(IFCPIPESEGMENTTYPE): no field of ours"),
            std::string::npos)
      << skipped;
  // Nothing was left out of the file here: the line reports a field that the file gave no value,
  // and which therefore stays 0.
  EXPECT_NE(skipped.find("#30 (IFCVALVETYPE) 1l72e1AtvA49n1NdS3qW50: no Pset_ValveTypeCommon.Size, "
                         "so nominalDiameter is 0"),
            std::string::npos)
      << skipped;
}

}  // namespace
}  // namespace orv::tool::ifc

namespace orv::tool::ifc {
namespace {

// Every type-object class of the entity table maps each of its number fields (its bases' too),
// in order, to exactly one property, and each field's unit is one the export can write.

// An object has at most one type: one listed twice, or typed by two relations, would count as two
// usages of the type.
TEST(IfcImport, AnObjectTypedTwiceIsRefused) {
  std::string const file = anotherToolsFile();
  // The first row names #20 twice in one relation. The second adds relation #23, which gives #21
  // to the valve type although #22 has already given it to the pipe type. The error names the
  // relation in which the object comes up again.
  struct Case {
    char const* name;
    std::string text;
    char const* message;
  } const cases[] = {
      {"listed twice", replaced(file, "(#20,#21),#10)", "(#20,#20),#10)"),
       "#22 (IFCRELDEFINESBYTYPE): types #20, which is typed already"},
      {"typed by two relations",
       replaced(file, "#30= ",
                "#23= IFCRELDEFINESBYTYPE('3l72e1AtvA49n1NdS3qW49',$,$,$,(#21),#30);\n#30= "),
       "#23 (IFCRELDEFINESBYTYPE): types #21, which is typed already"},
  };
  for (auto const& c : cases) {
    // Makes sure the replacement took effect; the unchanged file imports without error.
    ASSERT_NE(c.text, file) << c.name;
    auto const outcome = importText(c.text);
    ASSERT_TRUE(outcome.error) << c.name << ": imported";
    EXPECT_NE(outcome.error->find(c.message), std::string::npos)
        << c.name << ": " << *outcome.error;
    EXPECT_TRUE(outcome.files.empty()) << c.name;
  }
}
TEST(IfcSchema, EveryNumberFieldHasItsProperty) {
  std::size_t classes = 0;
  // The lambda is instantiated once for each class, with the class passed as a type_identity, so
  // no object is needed for the call. An ASSERT inside leaves only the lambda: the remaining
  // classes are still checked.
  forEachIfcClass([&]<class T>(std::type_identity<T>) {
    ++classes;
    IfcClassInfo const* info = ifcClassOf(fc::EntityClass<T>::id);
    ASSERT_NE(info, nullptr) << fc::EntityClass<T>::name;
    // The lookups by class id and by entity name must lead to the same entry, so an entity name
    // shared by two classes would show here.
    EXPECT_EQ(ifcClassOfEntity(info->entity), info);
    EXPECT_TRUE(isTypeObjectEntity(info->entity)) << info->entity;
    // Default-constructed just so that its fields can be visited; their values are not looked at.
    T entity;
    std::vector<std::string_view> keys;
    fc::visitFields<T>(entity, [&](fc::Field const& field, auto const& value) {
      // Decided by the field's C++ type at compile time: doubles are collected in the order of the
      // visit, and fields of other types need no property in the table.
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, double>) {
        keys.push_back(field.key);
        EXPECT_TRUE(fieldUnit(field.unit)) << field.key << " has the unit " << field.unit;
      }
    });
    // Has to hold before the loop below, which uses one index for both lists.
    ASSERT_EQ(keys.size(), info->properties.size()) << info->className;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(info->properties[i].field, keys[i]) << info->className;
      EXPECT_TRUE(info->properties[i].set.starts_with("Pset_") ||
                  info->properties[i].set.starts_with(kOwnPrefix));
    }
  });
  // Shows that the loop above ran at all, and has to be raised when a class joins the table.
  EXPECT_EQ(classes, 6u);
}

}  // namespace
}  // namespace orv::tool::ifc
