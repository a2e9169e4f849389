// What each command takes from its command line, and the command's work. CommandLine.cpp, the one
// file that sees CLI11, fills the options and hands them to the command's run function; each
// <Name>Command.cpp does the work without CLI11, so that changing a command's work rebuilds that
// file alone and quickly.
//
// Single-threaded, like the whole tool. Each run function returns an exit code (ExitCode.h).
// Errors of files and paths become one line on standard error each ("orv-typeobjects: <path>:
// <problem>") and an exit code; nothing is thrown for them. Lack of memory passes to main.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation_classes/EntityClasses.h"
#include "foundation_classes/Guid.h"

namespace orv::tool {

// sample DIR
[[nodiscard]] int runSample(std::string const& directory);

// inspect FILE... [--json]
struct InspectOptions {
  std::vector<std::string> files;
  bool json = false;
};
[[nodiscard]] int runInspect(InspectOptions const& options);

// check PATH... [--json]
struct CheckOptions {
  std::vector<std::string> paths;
  bool json = false;
};
[[nodiscard]] int runCheck(CheckOptions const& options);

// query DIR CLASS [--name TEXT] [--name-contains TEXT] [--ignore-case] [--guid GUID]
//       [--FIELD NUMBER]... [--json]
struct QueryOptions {
  std::string directory;
  std::string className;  // a type-object class of the table
  std::optional<std::string> name;
  std::optional<std::string> nameContains;
  bool ignoreCase = false;              // for name and nameContains (LowerCase.h)
  std::optional<std::string> guidText;  // as given, for the message
  std::optional<Guid> guid;
  std::map<std::string, double, std::less<>> numbers;  // field key -> value
  bool json = false;
};
[[nodiscard]] int runQuery(QueryOptions const& options);

// The number fields of the type-object class `className`, in the table's order: the criteria
// that query takes for it. Empty for a name of no type-object class.
std::span<fc::Field const> numberFieldsOf(std::string_view className);

// A number criterion of `options` that is no field of its class: the option, and why.
struct UnknownCriterion {
  std::string option;  // "--width"
  std::string problem;
};
std::optional<UnknownCriterion> unknownCriterion(QueryOptions const& options);

// diff A B [--json]
struct DiffOptions {
  std::string before;
  std::string after;
  bool json = false;
};
[[nodiscard]] int runDiff(DiffOptions const& options);

// ifc-export FILE|DIR... -o OUT.ifc [--replace] [--time-stamp]
struct IfcExportOptions {
  std::vector<std::string> paths;
  std::string output;
  bool replace = false;
  bool timeStamp = false;
};
[[nodiscard]] int runIfcExport(IfcExportOptions const& options);

// ifc-import IN.ifc -o DIR [--replace] [--allow-findings]
struct IfcImportOptions {
  std::string input;
  std::string output;
  bool replace = false;
  bool allowFindings = false;  // write class files that check would flag
};
[[nodiscard]] int runIfcImport(IfcImportOptions const& options);

// merge BASE OURS THEIRS [-o OUT]
struct MergeOptions {
  std::string base;
  std::string ours;
  std::string theirs;
  std::string output;  // empty: the merge replaces OURS
};
[[nodiscard]] int runMerge(MergeOptions const& options);

// export FILE... [-o OUT] [--replace] [--normalise] [--no-class] [--textconv]
struct ExportOptions {
  std::vector<std::string> paths;
  std::string output;  // empty or "-": standard output
  bool replace = false;
  bool normalise = false;
  bool noClass = false;
  // For git's textconv: --no-class, and a file that has no text form is shown as one line that
  // says why, exit 0, so that git diff goes on.
  bool textconv = false;
};
[[nodiscard]] int runExport(ExportOptions const& options);

// import JSON... -o OUT [--replace] [--allow-findings]
struct ImportOptions {
  std::vector<std::string> documents;  // files, directories of *.json, or "-"
  std::string output;                  // a class file, a directory, or "-"
  bool replace = false;
  bool allowFindings = false;  // write files that check would flag
};
[[nodiscard]] int runImport(ImportOptions const& options);

// purge PATH... [--dry-run]
struct PurgeOptions {
  std::vector<std::string> paths;
  bool dryRun = false;
};
[[nodiscard]] int runPurge(PurgeOptions const& options);

// schema
[[nodiscard]] int runSchema();

}  // namespace orv::tool
