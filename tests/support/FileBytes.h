// Test support: the bytes of type-object files, built section by section so that tests can
// compare what write produces and craft what read is given; and the golden files of testdata/.
//
// Thread-safe: stateless. countsSection encodes by hand, independently of the cereal archive that
// write uses, so a test that compares the two checks the stored layout and not the code against
// itself. written, readBack and testdata throw std::runtime_error when they cannot do their work.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TypeObjectFileWithReferenceCounter.h"
#include "foundation_classes/Data.h"
#include "foundation_classes/Entities.h"

namespace orv::test {

// What write puts into a fresh string stream; throws when write answers false.
std::string written(type::FileWithReferenceCounter const& file);

// A new file that read fills from `bytes`; throws when read answers false.
std::unique_ptr<type::FileWithReferenceCounter> readBack(std::string const& bytes);

// A stored golden file of testdata/ (ORV_TESTDATA_DIR).
std::string testdata(std::string_view name);

// The file header that write puts in front of a file of `kind`.
std::string headerBytes(Guid const& kind = type::FileWithReferenceCounterGuid);

// The object graph of `root` and `data` as the graph writer stores it.
std::string graphBytes(std::shared_ptr<fc::FcBase const> root,
                       std::shared_ptr<fc::Data const> data);

// The counts section of `entries`, in the order given: N, the Guid record's class version (only
// when N >= 1), then each key and count, all little-endian.
std::string countsSection(std::vector<std::pair<Guid, std::uint64_t>> const& entries,
                          std::uint32_t version = 0);

}  // namespace orv::test
