// The contents of the golden type-object files in testdata/, shared by their generator
// (make_golden) and by the test that checks today's write still produces them byte for byte.
//
// Changing a fixture changes a stored file: regenerate with orv_make_golden and say why in the
// commit. Files already in the field must still read, so an old golden file is kept, not
// rewritten, when the layout changes.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "TypeObjectFileWithReferenceCounter.h"
#include "support/Samples.h"

namespace orv::test::golden {

// A Data without entities: written as the header alone, although its counts map holds an entry.
inline std::unique_ptr<type::FileWithReferenceCounter> headerOnly() {
  auto file = std::make_unique<type::FileWithReferenceCounter>();
  file->referenceCounts[guidOf(0x99)] = 7;
  return file;
}

// The normal shape: two pipe types and one duct type of two classes in one library, all sharing
// one property set (the duct has a second of its own), each used more than once.
inline std::unique_ptr<type::FileWithReferenceCounter> pipesAndDucts() {
  auto file = std::make_unique<type::FileWithReferenceCounter>();
  auto steel = propertySet("Steel pipework");
  auto insulation = propertySet("Insulation");
  insulation->properties["Thickness"] = "30 mm";
  auto duct = ductType(guidOf(0x0300), 400, 200, steel);
  duct->propertySets.push_back(insulation);
  use(*file, pipeType(guidOf(0x0100), 50, steel), 3);
  use(*file, duct, 2);
  use(*file, pipeType(guidOf(0x0200), 80, steel), 4);
  file->library->name = "Heating plant";
  return file;
}

// A Data with entities and no project library: header and counts section, no graph.
inline std::unique_ptr<type::FileWithReferenceCounter> countsWithoutGraph() {
  auto file = std::make_unique<type::FileWithReferenceCounter>();
  use(*file, pipeType(guidOf(0x0400), 100), 2);
  file->library.reset();
  return file;
}

struct GoldenFile {
  std::string_view name;
  std::function<std::unique_ptr<type::FileWithReferenceCounter>()> make;
};

inline std::vector<GoldenFile> const& goldenFiles() {
  static std::vector<GoldenFile> const files = {
      {"header_only.type", headerOnly},
      {"pipes_and_ducts.type", pipesAndDucts},
      {"counts_without_graph.type", countsWithoutGraph},
  };
  return files;
}

}  // namespace orv::test::golden
