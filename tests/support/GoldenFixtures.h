// Test support: the contents of the golden type-object files in testdata/, shared by their
// generator (orv_make_golden) and by the test that checks today's write still produces them byte
// for byte.
//
// Thread-safe: each call builds a new file. Changing a fixture changes a stored file: regenerate
// with orv_make_golden and say why in the commit. Files already in the field must still read, so
// an old golden file is kept, not rewritten, when the layout changes.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "TypeObjectFileWithReferenceCounter.h"

namespace orv::test::golden {

// A Data without entities: written as the header alone, although its counts map holds an entry.
std::unique_ptr<type::FileWithReferenceCounter> headerOnly();

// The normal shape: two pipe types and one duct type of two classes in one library, all sharing
// one property set (the duct has a second of its own), each used more than once.
std::unique_ptr<type::FileWithReferenceCounter> pipesAndDucts();

// A Data with entities and no project library: header and counts section, no graph.
std::unique_ptr<type::FileWithReferenceCounter> countsWithoutGraph();

struct GoldenFile {
  std::string_view name;
  std::function<std::unique_ptr<type::FileWithReferenceCounter>()> make;
};

// Every golden file, by its name in testdata/.
std::vector<GoldenFile> const& goldenFiles();

}  // namespace orv::test::golden
