// Test support: reaching an Admin's protected queries, and writing class files to query.
//
// QueryAdmin is thread-safe as Admin. writeClassFile is a gtest helper: it fails the calling test
// (fatally, so call it through ASSERT_NO_FATAL_FAILURE where later steps depend on it).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TypeObjectAdmin.h"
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
void writeClassFile(std::filesystem::path const& path,
                    std::vector<std::shared_ptr<fc::core::kernel::FcTypeObject>> typeObjects);

// A query predicate that matches the type objects named `name`.
type::Admin::Predicate named(std::string name);

}  // namespace orv::test
