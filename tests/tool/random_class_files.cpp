// orv_random_class_files DIR FIRST LAST: writes the class files of RandomContent's seeds FIRST to
// LAST into DIR as random-<seed>.type, through FileWithReferenceCounter::write, for the tool
// tests to export and import. Exit 0 when every file was written, 2 otherwise.
#include <fstream>
#include <iostream>
#include <string>

#include "support/RandomContent.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: orv_random_class_files DIR FIRST LAST\n";
    return 2;
  }
  std::string const directory = argv[1];
  auto const first = static_cast<std::uint32_t>(std::stoul(argv[2]));
  auto const last = static_cast<std::uint32_t>(std::stoul(argv[3]));
  for (std::uint32_t seed = first; seed <= last; ++seed) {
    auto const file = orv::test::RandomContent(seed).file();
    std::string const path = directory + "/random-" + std::to_string(seed) + ".type";
    std::ofstream out(path, std::ios::binary);
    if (!file->write(out) || !out.flush()) {
      std::cerr << "orv_random_class_files: cannot write " << path << '\n';
      return 2;
    }
  }
  return 0;
}
