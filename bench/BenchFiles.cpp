#include "BenchFiles.h"

#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/TempDir.h"

namespace orv::bench {
namespace {

// The application queries from several threads, so its shared references are counted with
// atomic operations. A process that has never started a thread counts them without (libstdc++
// asks glibc whether the process is single-threaded), and would switch to atomics in the middle
// of a run once BM_QueryThreads has started its threads, so that a figure's repetitions measured
// two different things. One thread started before any benchmark puts every figure and every
// bound in the application's case for the whole run.
[[maybe_unused]] bool const startedAThread = [] {
  std::thread([] {}).join();
  return true;
}();

using fc::core::kernel::FcDuctSegmentType;
using fc::core::kernel::FcPipeSegmentType;
using fc::core::kernel::FcPropertySet;
using fc::core::kernel::FcPumpType;
using fc::core::kernel::FcValveType;

// Removed with everything in it when the process ends.
std::filesystem::path const& temporaryRoot() {
  static test::TempDir const root("orv-bench");
  return root.path();
}

std::vector<std::shared_ptr<FcPropertySet>> propertySets() {
  std::vector<std::shared_ptr<FcPropertySet>> sets;
  for (char const* material : {"Steel", "Copper", "PVC-U", "Galvanised steel"}) {
    auto set = std::make_shared<FcPropertySet>();
    set->name = std::string("Material ") + material;
    set->properties["Material"] = material;
    set->properties["Standard"] = "EN 10255";
    set->properties["Manufacturer"] = "Sample Works";
    sets.push_back(std::move(set));
  }
  return sets;
}

}  // namespace

std::vector<TypeObjectRecipe> typeObjectRecipes(std::size_t n) {
  using Kind = TypeObjectRecipe::Kind;
  std::vector<TypeObjectRecipe> recipes(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto& recipe = recipes[i];
    recipe.kind = static_cast<Kind>(i % 4);
    recipe.guid = guidOf(static_cast<std::uint32_t>(i));
    recipe.propertySet = i % 4;
    auto const number = " #" + std::to_string(i);
    switch (recipe.kind) {
      case Kind::Pipe:
        recipe.first = 10.0 + static_cast<double>(i % 300);
        recipe.name = "Pipe DN" + std::to_string(i % 300 + 10) + number;
        break;
      case Kind::Duct:
        recipe.first = 100.0 + static_cast<double>(i % 50) * 10.0;
        recipe.second = 100.0 + static_cast<double>(i % 20) * 10.0;
        recipe.name = "Duct " + std::to_string(static_cast<int>(recipe.first)) + "x" +
                      std::to_string(static_cast<int>(recipe.second)) + number;
        break;
      case Kind::Valve:
        recipe.first = 15.0 + static_cast<double>(i % 20) * 5.0;
        recipe.second = i % 3 == 0 ? 16.0 : 25.0;
        recipe.name = "Ball valve DN" + std::to_string(static_cast<int>(recipe.first)) + " PN" +
                      std::to_string(static_cast<int>(recipe.second)) + number;
        break;
      case Kind::Pump:
        recipe.first = 1.0 + static_cast<double>(i % 40) * 0.5;
        recipe.second = 2.0 + static_cast<double>(i % 16);
        recipe.name = "Circulator pump " + std::to_string(i % 40) + number;
        break;
    }
  }
  return recipes;
}

std::vector<std::shared_ptr<FcTypeObject>> buildTypeObjects(
    std::vector<TypeObjectRecipe> const& recipes) {
  using Kind = TypeObjectRecipe::Kind;
  auto sets = propertySets();
  std::vector<std::shared_ptr<FcTypeObject>> typeObjects;
  typeObjects.reserve(recipes.size());
  for (auto const& recipe : recipes) {
    std::shared_ptr<FcTypeObject> typeObject;
    switch (recipe.kind) {
      case Kind::Pipe: {
        auto pipe = std::make_shared<FcPipeSegmentType>();
        pipe->nominalDiameter = recipe.first;
        typeObject = std::move(pipe);
        break;
      }
      case Kind::Duct: {
        auto duct = std::make_shared<FcDuctSegmentType>();
        duct->width = recipe.first;
        duct->height = recipe.second;
        typeObject = std::move(duct);
        break;
      }
      case Kind::Valve: {
        auto valve = std::make_shared<FcValveType>();
        valve->nominalDiameter = recipe.first;
        valve->pressureRating = recipe.second;
        typeObject = std::move(valve);
        break;
      }
      case Kind::Pump: {
        auto pump = std::make_shared<FcPumpType>();
        pump->flowRate = recipe.first;
        pump->head = recipe.second;
        typeObject = std::move(pump);
        break;
      }
    }
    typeObject->guid = recipe.guid;
    typeObject->name = recipe.name;
    typeObject->propertySets.push_back(sets[recipe.propertySet % sets.size()]);
    typeObjects.push_back(std::move(typeObject));
  }
  return typeObjects;
}

std::unique_ptr<type::FileWithReferenceCounter> makeFile(
    std::vector<std::shared_ptr<FcTypeObject>> const& typeObjects) {
  // Filled directly, as a loaded file is: without the usages' own work, and without the file's
  // index, which its first change builds.
  auto file = std::make_unique<type::FileWithReferenceCounter>();
  file->library = std::make_shared<fc::core::kernel::FcProjectLibrary>();
  file->library->name = "Benchmark library";
  for (auto const& typeObject : typeObjects) {
    file->library->typeObjects.push_back(typeObject);
    file->data->addEntity(typeObject);
    ++file->referenceCounts[typeObject->guid];
  }
  return file;
}

std::filesystem::path emptyDirectory(std::string const& name) {
  auto directory = temporaryRoot() / name;
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  return directory;
}

std::filesystem::path classDirectory(std::string const& name, std::string_view className,
                                     std::size_t n) {
  auto directory = emptyDirectory(name);
  auto bytes = written(*makeFile(makeTypeObjects(n)));
  std::ofstream out(directory / (std::string(className) + ".type"), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) {
    throw std::runtime_error("benchmark fixture: cannot write " + directory.string());
  }
  return directory;
}

}  // namespace orv::bench
