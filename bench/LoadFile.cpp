// orv-load-file: the library's own load of one class file, alone in a process, as the yardstick
// for the tool's memory and time on the same file (measure both from outside, e.g. with
// /usr/bin/time -v).
//
//   orv-load-file write N FILE   writes a class file of N type objects (the benchmarks' recipes)
//   orv-load-file read FILE...   loads each FILE through FileWithReferenceCounter::read, nothing
//                                more, one after the other (each released before the next, as the
//                                tool goes through a directory)
//
// Exit 0 on success, 1 when a read fails, 2 on a usage error or a file that cannot be opened.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string_view>

#include "BenchFiles.h"
#include "InputFile.h"
#include "assert/Assert.h"

namespace {

int usage() {
  std::cerr << "usage: orv-load-file write N FILE | orv-load-file read FILE...\n";
  return 2;
}

int writeFile(std::string_view count, char const* path) {
  std::size_t n = 0;
  auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), n);
  if (error != std::errc() || end != count.data() + count.size()) {
    return usage();
  }
  auto const bytes = orv::bench::written(*orv::bench::makeFile(orv::bench::makeTypeObjects(n)));
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) {
    std::cerr << "orv-load-file: cannot write " << path << '\n';
    return 2;
  }
  return 0;
}

int readFile(char const* path) {
  auto input = orv::type::InputFile::open(path);
  if (!input.isOpen()) {
    std::cerr << "orv-load-file: " << path << ": " << input.openError().message() << '\n';
    return 2;
  }
  orv::type::FileWithReferenceCounter file;
  bool const read = file.read(input.stream());
  std::cout << path << ": " << file.data->typeObjects().size() << " type objects, "
            << file.referenceCounts.size() << " counts\n";
  return read ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  orv::assert::Assert::setHandler({});
  std::string_view const mode = argc > 1 ? argv[1] : "";
  if (mode == "write" && argc == 4) {
    return writeFile(argv[2], argv[3]);
  }
  if (mode == "read" && argc >= 3) {
    int result = 0;
    for (int i = 2; i < argc; ++i) {
      result = std::max(result, readFile(argv[i]));
    }
    return result;
  }
  return usage();
}
