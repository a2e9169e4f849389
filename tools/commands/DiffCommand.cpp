// diff A B [--json]: what differs between two class files, or between the class files of two
// directories, as the library reads them (diffClassFiles). Exit 0 when they are equal, 1 when
// they differ, 2 on a usage error or a file that cannot be read or is damaged.
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "ClassFiles.h"
#include "CommandOptions.h"
#include "ExitCode.h"
#include "FileAnalysis.h"
#include "InputFile.h"
#include "JsonText.h"
#include "StandardInput.h"
#include "Text.h"
#include "TypeObjectDiff.h"

namespace orv::tool {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One pair of files to compare, or a class file that only one side has.
struct Pair {
  std::string label;  // the file name in a directory, or the first path
  // At least one of the two paths is set. An empty one means that this side's directory has no
  // file of that name; for two files given by name both are set.
  std::optional<fs::path> before;
  std::optional<fs::path> after;
};

// `named` is true for a path that stood on the command line, which goes through openableClassFile
// first, and false for one found in a directory. Problems are printed here under the path as
// given, even if another path is opened for it, so the caller only has to test for null.
std::unique_ptr<type::FileWithReferenceCounter> load(fs::path const& path, bool named) {
  auto const opened = named ? openableClassFile(path.string()) : Spooled{path.string(), {}};
  if (!opened.path) {
    printError(path, opened.problem);
    return nullptr;
  }
  auto input = type::InputFile::open(*opened.path);
  if (!input.isOpen()) {
    printError(path, "cannot read: " + openFailure(input));
    return nullptr;
  }
  auto read = readClassFile(input, *opened.path);
  if (!read.file) {
    printError(path, *read.damage);
  }
  // The move is needed: `file` is a member of a local, which return does not move by itself, and a
  // unique_ptr cannot be copied. After damage it is null.
  return std::move(read.file);
}

// The *.type files of a directory by name; none after saying why when it cannot be read.
std::optional<std::map<std::string, fs::path>> classFilesIn(fs::path const& directory) {
  std::vector<fs::path> files;
  if (!collectClassFiles(directory, files)) {
    return std::nullopt;
  }
  // Keyed by file name without the directory, so that the same name can be looked up on both
  // sides.
  std::map<std::string, fs::path> out;
  for (auto& file : files) {
    // Moving `file` in the same call that reads its name is fine: std::move is only a cast, and
    // emplace takes the path over after both arguments are evaluated.
    out.emplace(file.filename().string(), std::move(file));
  }
  return out;
}

// Values are JSON text, so a string field holding that word prints as "none" in quotes and differs
// from this bare one.
std::string valueText(std::optional<std::string> const& value) {
  return value ? *value : std::string("none");
}

// Parsed so that the value is nested as what it is: the text 2.5 becomes a number in the output,
// not a string.
json valueJson(std::optional<std::string> const& value) {
  // The text form's values are JSON that the writer made: it parses.
  return value ? json::parse(*value) : json(nullptr);
}

// Null stands for no count at all, which is kept apart from a count of 0.
json countJson(std::optional<std::uint64_t> count) {
  return count ? json(*count) : json(nullptr);
}

json fieldsJson(std::vector<FieldChange> const& changes) {
  json out = json::array();
  for (auto const& change : changes) {
    // Each inner pair starts with a string, so nlohmann::json builds an object from the list, not
    // an array of arrays.
    out.push_back({{"field", change.key},
                   {"old", valueJson(change.before)},
                   {"new", valueJson(change.after)}});
  }
  return out;
}

json entryJson(TypeObjectEntry const& entry) {
  return {{"guid", entry.guid.toString()},
          {"class", entry.className},
          {"name", json::parse(entry.name)}};
}

// Lines begin with the label, so that those of several files can be told apart, and pass through
// printable as a whole, names from the files included. A diff without entries prints nothing.
void printText(std::string const& label, ClassFileDiff const& diff) {
  auto line = [&](std::string const& text) { std::cout << printable(label + ": " + text) << '\n'; };
  for (auto const& entry : diff.removed) {
    line("removed " + entry.guid.toString() + ' ' + entry.className + ' ' + entry.name);
  }
  for (auto const& entry : diff.added) {
    line("added " + entry.guid.toString() + ' ' + entry.className + ' ' + entry.name);
  }
  for (auto const& change : diff.changed) {
    // One line for each changed field, so a type object with three changed fields gives three
    // lines with the same GUID.
    for (auto const& field : change.fields) {
      line("changed " + change.entry.guid.toString() + ' ' + change.entry.name + ": " + field.key +
           ' ' + valueText(field.before) + " -> " + valueText(field.after));
    }
  }
  for (auto const& count : diff.counts) {
    line("count " + count.guid.toString() + (count.name ? ' ' + *count.name : std::string()) +
         ": " + countText(count.before) + " -> " + countText(count.after));
  }
  for (auto const& field : diff.library) {
    line("library " + field.key + ' ' + valueText(field.before) + " -> " + valueText(field.after));
  }
  // Covers differences that have no entry of their own above. Without this line such a pair would
  // be printed as if nothing differed.
  if (diff.otherwise) {
    line(
        "differs otherwise: the order of the Data or of the library's type objects, which "
        "entities are shared, or entities of the Data that are no type objects");
  }
}

// `diff` is null for a file that one side lacks. The object then ends after the name and the two
// paths, one of which is null, and has no lists.
json diffJson(Pair const& pair, ClassFileDiff const* diff) {
  json out{{"name", pair.label},
           {"old", pair.before ? json(pair.before->string()) : json(nullptr)},
           {"new", pair.after ? json(pair.after->string()) : json(nullptr)}};
  if (!diff) {
    return out;
  }
  json added = json::array();
  for (auto const& entry : diff->added) {
    added.push_back(entryJson(entry));
  }
  json removed = json::array();
  for (auto const& entry : diff->removed) {
    removed.push_back(entryJson(entry));
  }
  json changed = json::array();
  for (auto const& change : diff->changed) {
    json item = entryJson(change.entry);
    item["fields"] = fieldsJson(change.fields);
    changed.push_back(std::move(item));
  }
  json counts = json::array();
  for (auto const& count : diff->counts) {
    counts.push_back({{"guid", count.guid.toString()},
                      {"name", count.name ? json::parse(*count.name) : json(nullptr)},
                      {"old", countJson(count.before)},
                      {"new", countJson(count.after)}});
  }
  // The order of these assignments does not show in the output, since nlohmann::json keeps object
  // keys sorted.
  out["added"] = std::move(added);
  out["removed"] = std::move(removed);
  out["changed"] = std::move(changed);
  out["counts"] = std::move(counts);
  out["library"] = fieldsJson(diff->library);
  out["otherwise"] = diff->otherwise;
  return out;
}

}  // namespace

// Checks the two paths, turns them into pairs, then compares pair by pair. Bad paths end the run
// before anything is written to standard output.
int runDiff(DiffOptions const& options) {
  std::error_code error;
  // A path that is not there is said as such, before the two are compared by kind.
  bool missing = false;
  for (auto const& path : {options.before, options.after}) {
    // "-" stands for standard input and is not looked up on the disk. The loop goes on after a
    // missing path, so that both are reported in one run.
    if (path != kStandardStream && fs::status(path, error).type() == fs::file_type::not_found) {
      printError(path, "cannot read: " + error.message());
      missing = true;
    }
  }
  if (missing) {
    return kUsage;
  }
  // The overload with an error code gives false instead of throwing when a path cannot be
  // examined, so such a path is treated as a file and its error comes from load.
  bool const directories = fs::is_directory(options.before, error);
  if (fs::is_directory(options.after, error) != directories) {
    printUsageError("diff", "give two class files or two directories, not one of each");
    return kUsage;
  }
  std::vector<Pair> pairs;
  if (directories) {
    auto const before = classFilesIn(options.before);
    auto const after = classFilesIn(options.after);
    if (!before || !after) {
      return kUsage;
    }
    // The sorted union of both sides: with a.type and b.type before, b.type and c.type after, it
    // gives a (before only), b (both) and c (after only), each once.
    std::set<std::string> names;
    for (auto const& [name, path] : *before) {
      names.insert(name);
    }
    for (auto const& [name, path] : *after) {
      names.insert(name);
    }
    for (auto const& name : names) {
      auto const a = before->find(name);
      auto const b = after->find(name);
      pairs.push_back({name, a == before->end() ? std::nullopt : std::optional(a->second),
                       b == after->end() ? std::nullopt : std::optional(b->second)});
    }
  } else {
    pairs.push_back({options.before, fs::path(options.before), fs::path(options.after)});
  }

  bool failed = false;
  bool differ = false;
  json files = json::array();
  for (auto const& pair : pairs) {
    // A file on one side only is a difference in itself and is not opened, so damage in it is not
    // noticed.
    if (!pair.before || !pair.after) {
      differ = true;
      if (options.json) {
        files.push_back(diffJson(pair, nullptr));
      } else {
        std::cout << printable(pair.label) << ": only in "
                  << printable(pair.before ? options.before : options.after) << '\n';
      }
      continue;
    }
    // Both sides are loaded before the test, so that two bad files give two messages. A failure
    // skips this pair, and the remaining ones are still compared.
    auto const a = load(*pair.before, !directories);
    auto const b = load(*pair.after, !directories);
    if (!a || !b) {
      failed = true;
      continue;
    }
    auto const diff = diffClassFiles(*a, *b);
    differ = differ || !diff.empty();
    if (options.json) {
      // Equal pairs are left out of the JSON list, as they print no lines in the text form.
      if (!diff.empty()) {
        files.push_back(diffJson(pair, &diff));
      }
    } else {
      printText(pair.label, diff);
    }
  }
  if (options.json) {
    // Printed even if a file failed to load; "equal" is then false, because that pair was not
    // compared.
    printJson({{"command", "diff"}, {"equal", !differ && !failed}, {"files", std::move(files)}});
  }
  // Failure outranks difference: with one damaged pair and one that differs, the exit code is
  // kUsage, not kFindings.
  return failed ? kUsage : differ ? kFindings : kClean;
}

}  // namespace orv::tool
