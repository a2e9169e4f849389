// Output helpers shared by the commands. Not thread-safe (they write to the standard streams).
//
// Texts from files (type-object names, paths) may hold any bytes; printable() keeps each line of
// output one line and shows what a terminal would hide or act on. The JSON output is JsonText.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace orv::tool {

inline constexpr std::string_view kToolName = "orv-typeobjects";
// The name of standard input where a command reads a file, and of standard output where it writes
// one.
inline constexpr std::string_view kStandardStream = "-";

// Whether `path` names a descriptor that this process holds already (/dev/stdin, /dev/fd/N as a
// shell's <(...) makes, /proc/self/fd/N): a pipe or terminal there is read as a stream, since
// opening it cannot wait for a writer, and its name, like "-", says nothing of the file's class.
// Any other FIFO or device is refused, never waited on.
bool isHandedOver(std::string_view path);

// `text` with these written as \xNN for each of their bytes (upper-case hex): C0 controls and
// DEL; C1 controls, U+0080..U+009F (\xC2\x80..\xC2\x9F); the bidirectional embeddings,
// overrides and isolates U+202A..U+202E and U+2066..U+2069 (\xE2\x80\xAA.., \xE2\x81\xA6..);
// and every byte that is not part of well-formed UTF-8 (a stray or cut sequence, an overlong
// form, a surrogate). All other UTF-8 passes unchanged, and a backslash stays a backslash.
std::string printable(std::string_view text);

// How every output of the tool spells a type object without a usage count (JSON: null).
inline constexpr std::string_view kNoCount = "no count";
// A usage count as text: "7", or kNoCount.
std::string countText(std::optional<std::uint64_t> count);

// `n` and the noun for it: "1 file", "2 files" (`many` is `one` with an "s" unless given).
std::string counted(std::size_t n, std::string_view one, std::string_view many = {});

// One line on standard error: "orv-typeobjects: <path>: <problem>".
void printError(std::filesystem::path const& path, std::string_view problem);
// One line on standard error: "orv-typeobjects: <problem>".
void printError(std::string_view problem);
// A usage error of `command` (empty: of the tool as a whole), one line on standard error that
// says where to look: "orv-typeobjects: <command>: <problem> (see orv-typeobjects <command>
// --help)".
void printUsageError(std::string_view command, std::string_view problem);

}  // namespace orv::tool
