// orv_make_golden [directory]: writes the golden type-object files with today's write, into
// `directory` (testdata/ of the source tree by default). Run by hand when a fixture changes;
// the tests never run it, they compare against the stored files.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "TypeObjectFileWithReferenceCounter.h"
#include "support/GoldenFixtures.h"

int main(int argc, char** argv) {
  std::filesystem::path directory = argc > 1 ? argv[1] : ORV_TESTDATA_DIR;
  int failures = 0;
  for (auto const& golden : orv::test::golden::goldenFiles()) {
    auto path = directory / golden.name;
    // Plain write, not saveFile: saveFile refuses the counts-without-graph shape on purpose.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (golden.make()->write(out) && out.flush()) {
      std::cout << "wrote " << path.string() << "\n";
    } else {
      std::cerr << "cannot write " << path.string() << "\n";
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
