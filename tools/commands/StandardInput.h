// The tool's standard streams as files: "-" names standard input where a command reads a file,
// and standard output where it writes one.
//
// Not thread-safe (one standard input per process). A class file on standard input is read twice
// by the commands (once as the library reads it, once section by section), which a pipe cannot
// be: spoolStandardInput copies it into an unnamed temporary file first, which is gone when the
// process ends. Problems come back as one line for "orv-typeobjects: -: <problem>".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

#include "Text.h"

namespace orv::tool {

// The most of a stream that spoolStandardInput and openableClassFile copy: a class file of a
// million type objects takes about 100 MB.
inline constexpr std::uint64_t kMaxSpooledBytes = std::uint64_t{1} << 30;

inline constexpr std::string_view kStandardInputTwice =
    "named twice, and standard input can be read once (give - for one of the files)";

// A stream buffer over standard input (its own descriptor, a duplicate), for a document read
// once; a read error throws std::ios_base::failure with the system's reason as its code.
std::unique_ptr<std::streambuf> standardInputBuffer();

// Standard input copied whole into an unnamed temporary file: a path that opens that file (on
// Linux, /proc/self/fd/N), or the problem. Standard input can be read once: a second call (a
// command line that names "-" twice) gives kStandardInputTwice as its problem.
struct Spooled {
  std::optional<std::string> path;
  std::string problem;
};
Spooled spoolStandardInput();

// `named` opened for reading when it is a pipe or terminal handed over (isHandedOver, Text.h): its
// descriptor, which the caller owns, or -1 and the system's reason when opening it failed. None
// when `named` is no such stream (any other path, a regular file behind /dev/fd/N among them).
struct HandedOver {
  int descriptor = -1;
  std::string problem;  // "cannot read: <reason>" when descriptor is -1
};
std::optional<HandedOver> openHandedOver(std::string const& named);

// The path to open for a class file named on the command line: standard input for "-", and a
// pipe or terminal handed over (isHandedOver, Text.h) copied as spoolStandardInput copies, so that
// it can be read twice; any other path as it is.
Spooled openableClassFile(std::string const& named);

}  // namespace orv::tool
