// writeOutputFile: a text file that the tool writes (an exported document), put in place whole or
// not at all. POSIX (Linux).
//
// Not thread-safe for one path. The content goes to a temporary file beside the target (a name of
// saveFile's pattern, so that `check` lists one that a killed run leaves), is flushed, and then
// takes the target's name in one step: without `replace` only where no file is (an existing one
// is never touched), with it over an existing regular file (never over a link, a directory or
// anything else), whose permission bits the new file keeps. On failure nothing is left but what was
// there; the result says why, in one line that names the path. Lack of memory passes to the caller.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::tool {

std::optional<std::string> writeOutputFile(std::filesystem::path const& target,
                                           std::string_view content, bool replace);

// Why no file can be written at `target` because of its directory: "the directory D does not
// exist (make it first)", or "D is not a directory"; none when the directory is there (or cannot
// be told: the write itself then says why). For commands that write through saveFile, whose
// message names the step that failed rather than what to do.
std::optional<std::string> outputDirectoryProblem(std::filesystem::path const& target);

// Why saveFile could never write the class file `target`, for commands that judge every target
// before they save the first: an existing file without `replace`, a directory or other file that
// is no regular file, a read-only file, a directory that is missing or not writable (one line,
// without the path). None when a save may succeed; saveFile judges again under its lock.
std::optional<std::string> saveTargetProblem(std::filesystem::path const& target, bool replace);

}  // namespace orv::tool
