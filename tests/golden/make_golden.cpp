// orv_make_golden [directory]: writes the golden type-object files with today's write, into
// `directory` (testdata/ of the source tree by default). Run by hand when a fixture changes;
// the tests never run it, they compare against the stored files.
#include <filesystem>
#include <iostream>

#include "SaveFile.h"
#include "golden/GoldenFixtures.h"

int main(int argc, char** argv) {
  std::filesystem::path directory = argc > 1 ? argv[1] : ORV_TESTDATA_DIR;
  int failures = 0;
  for (auto const& golden : orv::test::golden::goldenFiles()) {
    auto path = directory / golden.name;
    auto saved = orv::type::saveFile(*golden.make(), path);
    if (saved) {
      std::cout << "wrote " << path.string() << "\n";
    } else {
      std::cerr << saved.error << "\n";
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
