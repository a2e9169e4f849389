/*
 * Builds a class file in memory, one usage per listed object, before saving it to disk, and makes
 * predicates that compare names.
 */
#include "support/AdminProbe.h"

#include <gtest/gtest.h>

#include <utility>

#include "SaveFile.h"
#include "TypeObjectFileWithReferenceCounter.h"

namespace orv::test {

void writeClassFile(std::filesystem::path const& path,
                    std::vector<std::shared_ptr<fc::core::kernel::FcTypeObject>> typeObjects) {
  type::FileWithReferenceCounter file;
  for (auto& typeObject : typeObjects) {
    file.addTypeObjectUsage(typeObject, false);
  }
  auto saved = type::saveFile(file, path);
  ASSERT_TRUE(saved) << saved.message;
}

type::Admin::Predicate named(std::string name) {
  // The closure owns the string, so the predicate may outlive the caller's argument.
  return
      [name = std::move(name)](fc::core::kernel::FcTypeObject const& t) { return t.name == name; };
}

}  // namespace orv::test
