// Test support: reaching an Admin's protected queries, and writing class files to query.
//
// QueryAdmin is thread-safe as Admin. writeClassFile is a gtest helper: it fails the calling test
// (fatally, so call it through ASSERT_NO_FATAL_FAILURE where later steps depend on it).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "SaveFile.h"
#include "TypeObjectAdmin.h"
#include "TypeObjectFileWithReferenceCounter.h"
#include "foundation_classes/Entities.h"

namespace orv::test {

// An Admin whose protected members are public, as a client's own front end would reach them.
class QueryAdmin : public type::Admin {
 public:
  using Admin::Admin;
  using Admin::fileEntryBase;
  using Admin::getTypeObjectMatchingPredicateBase;
  using Admin::hasTypeObjectMatchingPredicateBase;
};

// Saves a class file at `path` holding `typeObjects`, each with one usage.
inline void writeClassFile(
    std::filesystem::path const& path,
    std::vector<std::shared_ptr<fc::core::kernel::FcTypeObject>> typeObjects) {
  type::FileWithReferenceCounter file;
  for (auto& typeObject : typeObjects) {
    file.addTypeObjectUsage(typeObject, false);
  }
  auto saved = type::saveFile(file, path);
  ASSERT_TRUE(saved) << saved.message;
}

}  // namespace orv::test
