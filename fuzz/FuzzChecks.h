// The checks behind the fuzz targets, shared by the libFuzzer drivers and by the ordinary replay
// test, so that an input that once failed keeps being judged by exactly the same rules.
//
// Thread-safe as the readers they drive (each check builds its own objects). A check never
// throws: it returns nothing when the input passed and otherwise one line saying what went wrong.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv::fuzz {

using Fault = std::optional<std::string>;
using Check = Fault (*)(std::string_view input);

struct Target {
  std::string_view name;
  Check check;
};

// FileWithReferenceCounter::read must not throw on any input; an accepted input with a project
// library must give the same bytes on write -> read -> write.
Fault checkRead(std::string_view input);
// The header reader alone: only a ReadFailure of the file header may leave it, and an accepted
// header consumes exactly its own bytes and is written back the same.
Fault checkHeader(std::string_view input);
// The graph reader alone: only a ReadFailure of the object graph may leave it.
Fault checkGraph(std::string_view input);

// The text form's reader (importTextForm): it must not throw, and its error must be one bounded
// line; a document it accepts must be written by the library, read back, exported and imported
// again to the same bytes and the same JSON, so that what import builds always has a text form.
Fault checkImport(std::string_view input);

// The IFC reader (importIfc): it must not throw, its error must be one bounded line; class files
// it builds that exportIfc accepts must come back from their export as the same bytes.
Fault checkIfcImport(std::string_view input);

// Every target of fuzz/targets.txt, by its executable's name.
std::span<Target const> targets();
// Null for an unknown name.
Check findCheck(std::string_view name);

// The largest single allocation a check may make for an input of `inputSize` bytes: a small
// multiple of the input plus a little for messages and bookkeeping. Fault beyond it.
std::size_t allocationLimit(std::size_t inputSize);
Fault checkAllocation(std::size_t largest, std::size_t inputSize);

// Turns the soft-assertion output off (the reports are still made and kept): damaged inputs
// report by design, and the noise would hide the fuzzer's own.
void silenceReports();

}  // namespace orv::fuzz
