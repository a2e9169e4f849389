// Registers a usage of a pipe type, saves the class file, and finds the pipe type again through a
// new Admin on the same directory: the round trip a client makes. Exit 0 when it found it.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "SaveFile.h"
#include "ScopedWriteAccess.h"
#include "TypedAdmin.h"
#include "foundation_classes/Entities.h"

using orv::fc::core::kernel::FcPipeSegmentType;

int main() {
  auto const directory = std::filesystem::temp_directory_path() /
                         ("orv-consumer-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(directory);

  auto pipe = std::make_shared<FcPipeSegmentType>();
  pipe->guid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  pipe->name = "Steel pipe DN50";
  pipe->nominalDiameter = 50.0;
  {
    orv::type::TypedAdmin admin(directory);
    std::mutex writers;
    orv::type::ScopedWriteAccess access(admin.fileEntry<FcPipeSegmentType>(), writers);
    access.addTypeObject(pipe, false);
    if (auto saved = orv::type::saveFile(access.entry()); !saved) {
      std::cerr << saved.message << '\n';
      return EXIT_FAILURE;
    }
  }

  orv::type::TypedAdmin admin(directory);
  auto found = admin.getTypeObjectMatchingPredicate<FcPipeSegmentType>(
      [](FcPipeSegmentType const& candidate) { return candidate.nominalDiameter == 50.0; });
  std::filesystem::remove_all(directory);
  if (!found) {
    std::cerr << "consumer: the saved pipe type was not found\n";
    return EXIT_FAILURE;
  }
  std::cout << "consumer: found " << found->name << ' ' << found->guid.toString() << '\n';
  return EXIT_SUCCESS;
}
