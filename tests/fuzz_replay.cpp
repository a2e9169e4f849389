// Replays committed fuzz inputs through the fuzz targets' own checks, without a fuzzer, and holds
// each input to the same allocation limit as the fuzzer does.
//
//   orv_fuzz_replay <target> <file or directory>...
//
// A directory stands for every regular file in it. Prints one line per failing input and a
// summary with the largest single allocation seen; exits 1 when an input fails or none was found.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzChecks.h"
#include "support/AllocationProbe.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> inputsIn(std::vector<fs::path> const& places) {
  std::vector<fs::path> inputs;
  for (auto const& place : places) {
    if (fs::is_directory(place)) {
      for (auto const& entry : fs::directory_iterator(place)) {
        if (entry.is_regular_file()) {
          inputs.push_back(entry.path());
        }
      }
    } else {
      inputs.push_back(place);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

struct Allocation {
  std::size_t largest = 0;
  std::size_t inputSize = 0;
  double ratio() const {
    return static_cast<double>(largest) / static_cast<double>(std::max<std::size_t>(inputSize, 1));
  }
};

std::ostream& operator<<(std::ostream& out, Allocation const& a) {
  return out << a.largest << " bytes for a " << a.inputSize << "-byte input (x" << a.ratio() << ")";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: orv_fuzz_replay <target> <file or directory>...\n";
    return 2;
  }
  std::string const target = argv[1];
  orv::fuzz::Check check = orv::fuzz::findCheck(target);
  if (!check) {
    std::cerr << "orv_fuzz_replay: no fuzz target " << target << "\n";
    return 2;
  }
  orv::fuzz::silenceReports();
  auto inputs = inputsIn({argv + 2, argv + argc});

  int failures = 0;
  // The input with the largest allocation of all, and the one with the largest relative to it.
  Allocation biggest;
  Allocation steepest;
  for (auto const& path : inputs) {
    std::ifstream file(path, std::ios::binary);
    std::string input{std::istreambuf_iterator<char>(file), {}};
    if (!file && !file.eof()) {
      std::cerr << path.string() << ": cannot be read\n";
      ++failures;
      continue;
    }
    orv::fuzz::Fault fault;
    std::size_t largest = 0;
    {
      orv::test::AllocationProbe probe;
      fault = check(input);
      largest = probe.stats().largest;
    }
    if (!fault) {
      fault = orv::fuzz::checkAllocation(largest, input.size());
    }
    if (fault) {
      std::cerr << path.string() << ": " << *fault << "\n";
      ++failures;
    }
    Allocation seen{largest, input.size()};
    biggest = std::max(biggest, seen, [](auto x, auto y) { return x.largest < y.largest; });
    steepest = std::max(steepest, seen, [](auto x, auto y) { return x.ratio() < y.ratio(); });
  }
  std::cout << target << ": " << inputs.size() << " inputs, " << failures
            << " failed; largest single allocation " << biggest
            << "; largest relative to its input " << steepest << "\n";
  return failures == 0 && !inputs.empty() ? 0 : 1;
}
