/*
 * Runs one input through a reader and judges what comes out: the exceptions that escape and, where
 * a check goes on from there, whether what was built survives being written and read again. A
 * check hands its body as a lambda to guarded, which turns escaping exceptions into fault text.
 * Inside the body, returning nothing means the input passed, and an input refused in the permitted
 * way passes as well. Byte comparisons go through writeTo and firstDifference. Allocation is
 * judged apart, from a figure that the caller measured.
 */
#include "FuzzChecks.h"

#include <algorithm>
#include <exception>
#include <ios>
#include <istream>
#include <iterator>
#include <sstream>
#include <typeinfo>
#include <vector>

#include <cereal/details/helpers.hpp>

#include "IfcExport.h"
#include "IfcImport.h"
#include "TextFormExport.h"
#include "TextFormImport.h"
#include "TypeObjectFileWithReferenceCounter.h"
#include "assert/Assert.h"
#include "foundation_classes/ReadFailure.h"
#include "ifc_version_mapping/Serialize.h"
#include "serialization/FileHeader.h"
#include "support/MemorySource.h"

namespace orv::fuzz {
namespace {

// The checks read their input in place, through a MemorySource: a copy would hide, in the
// allocation figures, what the readers themselves allocate.

std::string describe(std::exception const& error) {
  // typeid on the reference gives the type actually thrown, so a derived exception is named as
  // itself although it was caught as std::exception. How the name is spelled is up to the
  // compiler.
  return std::string(typeid(error).name()) + " \"" + error.what() + "\"";
}

// Runs `step`; an exception that is not allowed becomes the fault "<what> threw ...". The one
// allowed is a ReadFailure of `failureSection` (none when it is empty): the input is in memory,
// so no stream fails on its own, and every bad byte must end in the reader's own failure.
template <class Step>
Fault guarded(std::string_view what, std::string_view failureSection, Step&& step) {
  auto fault = [&](std::string const& thrown) -> Fault {
    return std::string(what) + " threw " + thrown;
  };
  try {
    return step();
  } catch (fc::ReadFailure const& error) {
    // This handler must stand before the one for std::exception, which would otherwise take a
    // ReadFailure too. With an empty failureSection every ReadFailure is a fault, and so is one
    // that names a different section from the reader under test.
    if (!failureSection.empty() && error.section() == failureSection) {
      return std::nullopt;
    }
    return fault(describe(error) + " of section \"" + error.section() + "\"");
  } catch (std::exception const& error) {
    return fault(describe(error));
  } catch (...) {
    return fault("an exception that is not a std::exception");
  }
}

// write's bytes, or the fault that write returned false.
Fault writeTo(type::FileWithReferenceCounter const& file, std::string& bytes,
              std::string_view when) {
  std::ostringstream out(std::ios::binary);
  if (!file.write(out)) {
    return "write failed " + std::string(when);
  }
  // Assigned only after write succeeded, so a fault leaves the caller's string as it was. Moving
  // from the stream lets str hand over its buffer instead of copying it.
  bytes = std::move(out).str();
  return std::nullopt;
}

// Nothing when the two are the same; otherwise their sizes and where they first differ, for the
// caller to say which round trip changed them.
Fault firstDifference(std::string const& first, std::string const& second) {
  if (first == second) {
    return std::nullopt;
  }
  // With both ends given, mismatch stops at the end of the shorter string, so a pure extension is
  // reported at the shorter length: "abc" and "abcd" give "3 then 4 bytes, first difference at
  // offset 3".
  auto [a, b] = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
  return std::to_string(first.size()) + " then " + std::to_string(second.size()) +
         " bytes, first difference at offset " + std::to_string(a - first.begin());
}

// Compares the first write with the second, not with the fuzzer's input: an accepted input may
// differ from what write makes of it, but write's own output must be stable.
Fault roundTrip(type::FileWithReferenceCounter const& accepted) {
  std::string first;
  if (auto fault = writeTo(accepted, first, "on a file that read accepted")) {
    return fault;
  }
  type::FileWithReferenceCounter again;
  test::MemorySource buffer(first);
  std::istream in(&buffer);
  if (!again.read(in)) {
    return "read rejected the bytes that write made of an accepted file";
  }
  std::string second;
  if (auto fault = writeTo(again, second, "on a file read back from write's own bytes")) {
    return fault;
  }
  if (auto difference = firstDifference(first, second)) {
    return "write -> read -> write changed the bytes: " + *difference;
  }
  return std::nullopt;
}

// The targets of fuzz/targets.txt.
constexpr Target kTargets[] = {
#include "FuzzTargets.inc"
};

}  // namespace

Fault checkRead(std::string_view input) {
  // The kept history of reports is global and grows over many inputs; left alone, its growth
  // would be charged to whichever input happens to cross a boundary.
  assert::Assert::clearReports();
  // No section is permitted here, so read has to refuse bad input by returning false; even its own
  // ReadFailure would count as a fault.
  return guarded("read", {}, [&]() -> Fault {
    type::FileWithReferenceCounter file;
    test::MemorySource buffer(input);
    std::istream in(&buffer);
    if (!file.read(in) || !file.library) {
      return std::nullopt;
    }
    return roundTrip(file);
  });
}

Fault checkHeader(std::string_view input) {
  return guarded("the header reader", "file header", [&]() -> Fault {
    test::MemorySource buffer(input);
    std::istream in(&buffer);
    serialization::FileHeader const header(in);
    if (buffer.consumed() != serialization::FileHeader::kSize) {
      return "an accepted header consumed " + std::to_string(buffer.consumed()) + " bytes, not " +
             std::to_string(serialization::FileHeader::kSize);
    }
    std::ostringstream out(std::ios::binary);
    header.vWrite(out, header.guid);
    // Unlike roundTrip, this compares with the input itself, so a header field that is read but
    // altered or dropped on writing shows up. Bytes after the header are cut off first and do not
    // matter.
    if (out.str() != input.substr(0, serialization::FileHeader::kSize)) {
      return std::string("an accepted header is not written back as it was read");
    }
    return std::nullopt;
  });
}

Fault checkGraph(std::string_view input) {
  return guarded("the graph reader", "object graph", [&]() -> Fault {
    test::MemorySource buffer(input);
    std::istream in(&buffer);
    // The result is dropped: returning at all is a pass, and so is a ReadFailure of "object
    // graph", which guarded lets through.
    fc::Serialize::deserializeObject(in);
    return std::nullopt;
  });
}

Fault checkImport(std::string_view input) {
  assert::Assert::clearReports();
  return guarded("import", {}, [&]() -> Fault {
    namespace textform = tool::textform;
    auto outcome = textform::importTextForm(input);
    if (outcome.error) {
      // A line of the pointer, at most 64 levels of keys cut at 64 bytes, and short texts.
      constexpr std::size_t kLongestLine = 8192;
      // The keys account for at most 64 * 64 = 4096 bytes, which leaves as much again for the rest
      // of the line. Exactly 8192 bytes still pass. The fault quotes only the first 200, so it
      // stays short itself.
      if (std::string const line = outcome.error->describe(); line.size() > kLongestLine) {
        return "an error of " + std::to_string(line.size()) + " bytes: " + line.substr(0, 200);
      }
      return std::nullopt;
    }
    std::string bytes;
    if (auto fault = writeTo(*outcome.document->file, bytes, "on a file that import built")) {
      return fault;
    }
    type::FileWithReferenceCounter read;
    test::MemorySource buffer(bytes);
    std::istream in(&buffer);
    if (!read.read(in)) {
      return std::string("read rejected what write made of an imported document");
    }
    auto const& className = outcome.document->className;
    // Exports the file that was read back, not the one import built, so the library's write and
    // read are part of the trip. Both exports get the class name of the first import, which keeps
    // their JSON comparable.
    auto exported = textform::exportTextForm(read, className);
    if (exported.refusal) {
      return "export refused a file that import built: " + *exported.refusal;
    }
    auto again = textform::importTextForm(exported.json);
    if (again.error) {
      return "import refused what export wrote: " + again.error->describe();
    }
    std::string bytesAgain;
    if (auto fault = writeTo(*again.document->file, bytesAgain, "on a file imported again")) {
      return fault;
    }
    if (auto difference = firstDifference(bytes, bytesAgain)) {
      return "import -> export -> import changed the bytes: " + *difference;
    }
    // Checked after the bytes, whose fault can name an offset. This export takes the second
    // import's file directly, without another write and read.
    if (textform::exportTextForm(*again.document->file, className).json != exported.json) {
      return std::string("import -> export -> import -> export changed the JSON");
    }
    return std::nullopt;
  });
}

Fault checkIfcImport(std::string_view input) {
  assert::Assert::clearReports();
  return guarded("ifc import", {}, [&]() -> Fault {
    test::MemorySource buffer(input);
    std::istream in(&buffer);
    auto outcome = tool::ifc::importIfc(in);
    if (outcome.error) {
      constexpr std::size_t kLongestLine = 8192;
      if (outcome.error->size() > kLongestLine || outcome.error->find('\n') != std::string::npos) {
        return "an error of " + std::to_string(outcome.error->size()) +
               " bytes or lines: " + outcome.error->substr(0, 200);
      }
      return std::nullopt;
    }
    std::vector<tool::ifc::ClassFileToExport> files;
    for (auto const& file : outcome.files) {
      // The entry holds a plain pointer to a file that outcome owns, so outcome must outlive the
      // export. Entries keep the order of outcome.files.
      files.push_back({file.name, file.file.get()});
    }
    auto exported = tool::ifc::exportIfc(files);
    if (exported.refusal) {
      return std::nullopt;  // another tool's content that IFC export does not take back
    }
    test::MemorySource again(exported.text);
    std::istream againIn(&again);
    auto reimported = tool::ifc::importIfc(againIn);
    if (reimported.error) {
      return "import refused what export wrote: " + *reimported.error;
    }
    // Must come before the loop, which uses one index for both lists.
    if (reimported.files.size() != outcome.files.size()) {
      return std::string("import -> export -> import changed the number of class files");
    }
    // Class files are paired by position, so a change in their order is a fault too, not only a
    // change in their content.
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::string before;
      std::string after;
      if (auto fault = writeTo(*outcome.files[i].file, before, "on a file that IFC import built")) {
        return fault;
      }
      if (auto fault = writeTo(*reimported.files[i].file, after, "on a file imported again")) {
        return fault;
      }
      // A changed name is a fault even when the bytes agree; the message gives the name from
      // before the export.
      if (reimported.files[i].name != outcome.files[i].name || before != after) {
        return "import -> export -> import changed class file " + outcome.files[i].name;
      }
    }
    return std::nullopt;
  });
}

std::span<Target const> targets() {
  return kTargets;
}

Check findCheck(std::string_view name) {
  // The name must match exactly and the first match wins. A linear search is enough, since a
  // driver looks its check up once at the start.
  auto found = std::find_if(std::begin(kTargets), std::end(kTargets),
                            [&](Target const& target) { return target.name == name; });
  return found == std::end(kTargets) ? nullptr : found->check;
}

std::size_t allocationLimit(std::size_t inputSize) {
  // An empty input still gets 4096 bytes; one of 1000 bytes gets 16 * 1000 + 4096 = 20096.
  return 16 * inputSize + 4096;
}

Fault checkAllocation(std::size_t largest, std::size_t inputSize) {
  // The figure is the largest single request, not a sum, so many small allocations pass however
  // much they add up to. Meeting the limit exactly is allowed.
  if (largest <= allocationLimit(inputSize)) {
    return std::nullopt;
  }
  return "one allocation of " + std::to_string(largest) + " bytes for an input of " +
         std::to_string(inputSize) + " bytes (limit " + std::to_string(allocationLimit(inputSize)) +
         ")";
}

void silenceReports() {
  // An empty handler is skipped by addAssert, which still adds to the history; the checks
  // therefore go on clearing it. The setting holds for the whole process until setHandler is
  // called again.
  assert::Assert::setHandler({});
}

}  // namespace orv::fuzz
