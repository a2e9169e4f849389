// sample DIR: writes a sample type-object directory through the library, as an application
// would: usages registered through a ScopedWriteAccess, each class file saved with saveFile.
// Refuses a directory that already holds *.type files, so that it never overwrites one.
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <type_traits>

#include "CommandOptions.h"
#include "ExitCode.h"
#include "ReportTrap.h"
#include "SampleCatalogue.h"
#include "SaveFile.h"
#include "ScopedWriteAccess.h"
#include "Text.h"
#include "TypedAdmin.h"

namespace orv::tool {
namespace {

namespace fs = std::filesystem;
using namespace fc::core::kernel;

// Registers the usages of `typeObjects` in T's class file and saves it; false after saying why.
template <class T>
[[nodiscard]] bool writeClassFile(type::TypedAdmin const& admin,
                                  std::vector<SampleTypeObject> const& typeObjects) {
  auto& entry = admin.fileEntry<T>();
  std::mutex writers;
  type::ScopedWriteAccess access(entry, writers);
  std::uint64_t usages = 0;
  for (auto const& sample : typeObjects) {
    access.addTypeObject(sample.typeObject, false);
    for (std::uint64_t i = 1; i < sample.usages; ++i) {
      access.addTypeObjectUsage(sample.typeObject->guid);
    }
    usages += sample.usages;
  }
  if (auto saved = type::saveFile(access.entry()); !saved) {
    printError(saved.message);
    return false;
  }
  std::cout << "wrote " << printable(entry.path.string()) << ": " << typeObjects.size()
            << " type objects, " << usages << " usages\n";
  return true;
}

}  // namespace

int runSample(std::string const& directory) {
  std::error_code error;
  fs::create_directories(directory, error);
  if (error || !fs::is_directory(directory, error)) {
    printError(directory, "cannot make the directory: " +
                              (error ? error.message() : std::string("not a directory")));
    return kUsage;
  }
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".type") {
      printError(directory, "already holds type-object files; give a new or empty directory");
      return kUsage;
    }
  }
  if (error) {
    printError(directory, "cannot read the directory: " + error.message());
    return kUsage;
  }
  type::TypedAdmin admin(directory);
  ReportTrap trap;
  bool written = true;
  for (auto const& file : sampleCatalogue()) {
    (void)fc::withEntityClass(file.classId, [&]<class T>(std::type_identity<T>) {
      if constexpr (std::is_base_of_v<FcTypeObject, T>) {
        written = writeClassFile<T>(admin, file.typeObjects);
      }
    });
    if (!written) {
      break;
    }
  }
  for (auto const& report : trap.reports()) {
    printError(report.function + ": " + report.message);
  }
  if (!written) {
    return kUsage;
  }
  return trap.reports().empty() ? kClean : kInternal;
}

}  // namespace orv::tool
