// orv_random_class_files DIR FIRST LAST [ifc]: writes the class files of RandomContent's seeds
// FIRST to LAST into DIR as random-<seed>.type, through FileWithReferenceCounter::write, for the
// tool tests to export and import; with "ifc", of the content that IFC can hold. Exit 0 when every
// file was written, 2 otherwise.
#include <fstream>
#include <iostream>
#include <string>

#include "support/RandomContent.h"

int main(int argc, char** argv) {
  std::string const range = argc == 5 ? argv[4] : "";
  if (argc < 4 || argc > 5 || !(range.empty() || range == "ifc" || range == "ifc-common")) {
    std::cerr << "usage: orv_random_class_files DIR FIRST LAST [ifc|ifc-common]\n";
    return 2;
  }
  std::string const directory = argv[1];
  auto const first = static_cast<std::uint32_t>(std::stoul(argv[2]));
  auto const last = static_cast<std::uint32_t>(std::stoul(argv[3]));
  for (std::uint32_t seed = first; seed <= last; ++seed) {
    using Range = orv::test::RandomContent::Range;
    Range const kind = range.empty() ? Range::Any : range == "ifc" ? Range::Ifc : Range::IfcCommon;
    auto const file = orv::test::RandomContent(seed, kind).file();
    std::string const path = directory + "/random-" + std::to_string(seed) + ".type";
    std::ofstream out(path, std::ios::binary);
    if (!file->write(out) || !out.flush()) {
      std::cerr << "orv_random_class_files: cannot write " << path << '\n';
      return 2;
    }
  }
  return 0;
}
