// purge PATH... [--dry-run]: removes what no usage holds from class files: type objects without a
// usage count or with a count of 0, and counts of GUIDs that no type object of the Data has.
//
// Each file is read through the library with the identity of the bytes read, and saved with
// saveFile expecting that identity: a file that changed since it was read is never replaced, and
// the new file is whole or not there. A file is changed only when the library writes it back as it
// was read (what export checks too), so that purging removes nothing but what it names. One line
// per removal, printed once the file is saved (or, with --dry-run, what it would remove, nothing
// saved), then a summary. Exit 0 when done, 1 when a file is damaged or not written back by the
// library as it is (not purged), 2 on a usage error, a path that cannot be read, or a failed
// save.
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ClassFiles.h"
#include "CommandOptions.h"
#include "ExitCode.h"
#include "FileAnalysis.h"
#include "InputFile.h"
#include "ReportTrap.h"
#include "SaveFile.h"
#include "Text.h"

namespace orv::tool {
namespace {

namespace fs = std::filesystem;

// One thing purge takes out of a file.
struct Removal {
  Guid guid;
  std::optional<std::string> name;     // a type object's; none: a count without a type object
  std::optional<std::uint64_t> count;  // as stored; none: a type object without a count
};

std::string describe(Removal const& removal) {
  if (!removal.name) {
    return "count " + std::to_string(*removal.count) + " of " + removal.guid.toString() +
           ": no type object";
  }
  return "type object " + removal.guid.toString() + " (" + *removal.name +
         "): " + (removal.count ? "count 0" : std::string(kNoCount));
}

// What holds no usage in `file`: its type objects (the Data's, in its order, then any that only
// the library's list holds) without a count or with 0, then the counts of GUIDs that no type
// object of the Data has, in GUID order.
std::vector<Removal> unusedIn(type::FileWithReferenceCounter const& file) {
  std::vector<Removal> out;
  std::set<Guid> inData;
  std::set<Guid> seen;
  std::set<Guid> removed;
  auto consider = [&](fc::core::kernel::FcTypeObject const& typeObject) {
    if (!seen.insert(typeObject.guid).second) {
      return;
    }
    auto const count = file.referenceCounts.find(typeObject.guid);
    if (count == file.referenceCounts.end() || count->second == 0) {
      out.push_back({typeObject.guid, typeObject.name,
                     count == file.referenceCounts.end() ? std::nullopt : std::optional(0)});
      removed.insert(typeObject.guid);
    }
  };
  for (auto const& typeObject : file.data->typeObjects()) {
    inData.insert(typeObject->guid);
    consider(*typeObject);
  }
  if (file.library) {
    for (auto const& typeObject : file.library->typeObjects) {
      if (typeObject) {
        consider(*typeObject);
      }
    }
  }
  for (auto const& [guid, count] : file.referenceCounts) {
    if (!inData.contains(guid) && !removed.contains(guid)) {
      out.push_back({guid, std::nullopt, count});
    }
  }
  return out;
}

struct Totals {
  std::size_t files = 0;
  std::size_t changed = 0;
  std::size_t typeObjects = 0;
  std::size_t counts = 0;
};

// Purges one class file; an exit code.
int purgeOne(fs::path const& path, PurgeOptions const& options, Totals& totals) {
  auto input = type::InputFile::open(path);
  if (!input.isOpen()) {
    printError(path, "cannot read: " + openFailure(input));
    return kUsage;
  }
  input.startIdentity();
  auto read = readClassFile(input, path);
  if (read.unreadable) {
    printError(path, *read.damage);
    return kUsage;
  }
  if (!read.file) {
    printError(path, "not purged: " + *read.damage);
    return kFindings;
  }
  ++totals.files;
  auto& file = *read.file;
  auto const removals = unusedIn(file);
  if (removals.empty()) {
    return kClean;
  }
  if (auto const problem = rewriteProblem(input, file)) {
    printError(path, problem->unreadable ? problem->text : "not purged: " + problem->text);
    return problem->unreadable ? kUsage : kFindings;
  }
  auto const identity = input.identity();
  if (!identity) {
    printError(path, "cannot read: the file changed or could not be read while it was read");
    return kUsage;
  }
  if (!options.dryRun) {
    for (auto const& removal : removals) {
      file.referenceCounts.erase(removal.guid);
      // Also the list's entry of a count's GUID that the Data lacks.
      file.deleteTypeObject(removal.guid);
    }
    type::SaveResult saved;
    {
      ReportTrap trap;
      saved = type::saveFile(file, path, identity);
    }
    if (!saved) {
      printError(saved.message);
      return kUsage;
    }
  }
  ++totals.changed;
  for (auto const& removal : removals) {
    (removal.name ? totals.typeObjects : totals.counts) += 1;
    std::cout << printable(path.string()) << ": " << (options.dryRun ? "would remove " : "removed ")
              << printable(describe(removal)) << '\n';
  }
  return kClean;
}

}  // namespace

int runPurge(PurgeOptions const& options) {
  std::vector<fs::path> files;
  int exitCode = collectClassFiles(options.paths, files) ? kClean : kUsage;
  Totals totals;
  for (auto const& path : files) {
    exitCode = std::max(exitCode, purgeOne(path, options, totals));
  }
  std::string const read = counted(totals.files, "file") + " read";
  if (totals.changed == 0) {
    std::cout << "nothing to remove (" << read << ")\n";
  } else {
    std::cout << (options.dryRun ? "would remove " : "removed ")
              << counted(totals.typeObjects, "type object") << " and "
              << counted(totals.counts, "count") << " from " << totals.changed << " of " << read
              << '\n';
  }
  return exitCode;
}

}  // namespace orv::tool
