/*
 * Fills small type-object files with fixed GUIDs, names and counts, so that their content can be
 * matched against stored bytes. goldenFiles pairs each builder with its stored name, and callers
 * run the builder to get a file of their own.
 */
#include "support/GoldenFixtures.h"

#include "support/Samples.h"

namespace orv::test::golden {

std::unique_ptr<type::FileWithReferenceCounter> headerOnly() {
  auto file = std::make_unique<type::FileWithReferenceCounter>();
  file->referenceCounts[guidOf(0x99)] = 7;
  return file;
}

std::unique_ptr<type::FileWithReferenceCounter> pipesAndDucts() {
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

std::unique_ptr<type::FileWithReferenceCounter> countsWithoutGraph() {
  auto file = std::make_unique<type::FileWithReferenceCounter>();
  use(*file, pipeType(guidOf(0x0400), 100), 2);
  file->library.reset();
  return file;
}

std::vector<GoldenFile> const& goldenFiles() {
  // Built once, on the first call, and shared afterwards. It holds the functions rather than
  // files, so changing a file that was made leaves the next one untouched.
  static std::vector<GoldenFile> const files = {
      {"header_only.type", headerOnly},
      {"pipes_and_ducts.type", pipesAndDucts},
      {"counts_without_graph.type", countsWithoutGraph},
  };
  return files;
}

}  // namespace orv::test::golden
