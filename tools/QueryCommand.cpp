// query DIR CLASS (--name TEXT | --guid GUID) [--json]: the library's own query, through
// TypedAdmin, for one type object of a class. Exit 0 with a match, 1 without, 2 on a usage error
// or a directory or class file that cannot be read.
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "AnalysisJson.h"
#include "ClassNames.h"
#include "Commands.h"
#include "ExitCode.h"
#include "FileAnalysis.h"
#include "Findings.h"
#include "InputFile.h"
#include "ReportTrap.h"
#include "Text.h"
#include "TypedAdmin.h"

namespace orv::tool {
namespace {

namespace fs = std::filesystem;
using fc::core::kernel::FcTypeObject;

// The parsed command line. Exactly one of name and guid is set: the option group in
// addQueryCommand requires it, and both matches and runQuery dereference guid unchecked once name
// is absent.
struct QueryOptions {
  std::string directory;
  std::string className;
  std::optional<std::string> name;
  std::optional<std::string> guid;
  bool json = false;

  // The GUID text is parsed again for each candidate and dereferenced without a check, which holds
  // only because the --guid validator has already refused text that does not parse.
  bool matches(FcTypeObject const& candidate) const {
    return name ? candidate.name == *name : candidate.guid == *Guid::fromString(*guid);
  }
};

// A default-constructed Match means nothing was found. A found object may also have count 0, so
// test the pointer, not the count.
struct Match {
  std::shared_ptr<FcTypeObject const> typeObject;
  std::uint64_t count = 0;
};

// TypedAdmin takes the class as a template argument, while the command line gives it as text. The
// instantiations share one signature, so classQueries can hold them behind one function pointer
// type.
template <class T>
Match queryClass(type::TypedAdmin const& admin, QueryOptions const& options) {
  auto found = admin.getTypeObjectMatchingPredicate<T>(
      [&options](T const& candidate) { return options.matches(candidate); });
  if (!found) {
    return {};
  }
  return {found, admin.fileEntry<T>().file->referenceCount(found->guid)};
}

using ClassQuery = Match (*)(type::TypedAdmin const&, QueryOptions const&);

// Maps a class name to its queryClass instantiation. runQuery dereferences the find result without
// testing it, so every name that typeObjectClassNames() lets through on the command line needs an
// entry here.
std::map<std::string, ClassQuery, std::less<>> const& classQueries() {
  using namespace fc::core::kernel;
  static std::map<std::string, ClassQuery, std::less<>> const queries{
      {"FcTypeObject", &queryClass<FcTypeObject>},
      {"FcTypeProduct", &queryClass<FcTypeProduct>},
      {"FcPipeSegmentType", &queryClass<FcPipeSegmentType>},
      {"FcDuctSegmentType", &queryClass<FcDuctSegmentType>}};
  return queries;
}

void printText(FcTypeObject const& typeObject, std::uint64_t count) {
  auto const json = typeObjectJson(typeObject, count);
  std::cout << typeObject.guid.toString() << "  " << classNameOf(typeObject.classId()) << "  count "
            << count << "  " << printable(typeObject.name) << '\n';
  // A class may lack these fields, so they are looked up by key in the JSON form, which spares a
  // cast per class; an absent key prints no line. A key renamed in the field table must be renamed
  // here too, or its line silently disappears.
  for (auto const* key : {"nominalDiameter", "width", "height"}) {
    if (json.contains(key)) {
      std::cout << "  " << key << ": " << json[key].dump() << '\n';
    }
  }
  for (auto const& set : typeObject.propertySets) {
    if (!set) {
      continue;
    }
    std::cout << "  property set " << printable(set->name) << ':';
    for (auto const& [key, value] : set->properties) {
      std::cout << ' ' << printable(key) << '=' << printable(value) << ';';
    }
    std::cout << '\n';
  }
}

int runQuery(QueryOptions const& options) {
  std::error_code error;
  auto const status = fs::status(options.directory, error);
  if (!fs::is_directory(status)) {
    printError(options.directory, fs::exists(status)                          ? "not a directory"
                                  : status.type() == fs::file_type::not_found ? "no such directory"
                                                                              : error.message());
    return kUsage;
  }
  // The registry takes a class file it cannot open for a missing one and answers "no match";
  // opening it here first tells the two apart.
  auto const classFile = fs::path(options.directory) / (options.className + ".type");
  if (auto input = type::InputFile::open(classFile); !input.isOpen()) {
    if (input.openProblem() != type::InputFile::Problem::NotFound) {
      printError(classFile, "cannot read: " + openFailure(input));
      return kUsage;
    }
    // Printed as a note, not returned as a usage error: the query still runs, finds nothing and
    // ends with exit status 1, and --json still gets its document.
    printError(classFile, "no such file, so the class has no type objects");
  }
  type::TypedAdmin admin(options.directory);
  Match match;
  bool reported = false;
  {
    // The trap lives only for the query: whether anything was reported is copied out before it
    // goes, and it is gone before analyseFile sets up a trap of its own.
    ReportTrap trap;
    match = classQueries().find(options.className)->second(admin, options);
    reported = !trap.reports().empty();
  }
  if (reported) {
    // The registry loaded what it could; say where the file is damaged, as inspect would.
    auto const analysis = analyseFile(classFile);
    // These lines go to standard error and leave the result alone: an object found in a damaged
    // file still gives exit status 0.
    for (auto const& finding : findingsOf(analysis)) {
      printError(classFile, finding.message);
    }
  }
  auto const criterion = options.name ? "name \"" + *options.name + "\"" : "GUID " + *options.guid;
  if (options.json) {
    printJson({{"command", "query"},
               {"class", options.className},
               {"match", match.typeObject ? typeObjectJson(*match.typeObject, match.count)
                                          : nlohmann::json(nullptr)}});
  } else if (match.typeObject) {
    printText(*match.typeObject, match.count);
  } else {
    std::cout << "no " << options.className << " with " << printable(criterion) << " in "
              << printable(options.directory) << '\n';
  }
  return match.typeObject ? kClean : kFindings;
}

}  // namespace

void addQueryCommand(CLI::App& app, Runner& run) {
  // Shared, because the parser writes into it and the stored runner reads it after this function
  // has returned.
  auto options = std::make_shared<QueryOptions>();
  auto* command = app.add_subcommand(
      "query", "Find a type object of a class by name or GUID, as the library's query does");
  command->add_option("DIR", options->directory, "type-object directory")->required();
  std::vector<std::string> classes(typeObjectClassNames().begin(), typeObjectClassNames().end());
  command->add_option("CLASS", options->className, "type-object class")
      ->required()
      ->check(CLI::IsMember(classes));
  auto* criterion = command->add_option_group("criterion", "exactly one of");
  criterion->add_option("--name", options->name, "the type object's name, exactly");
  criterion->add_option("--guid", options->guid, "the type object's GUID, {XXXXXXXX-XXXX-...}")
      ->check(CLI::Validator(
          [](std::string& text) {
            return Guid::fromString(text) ? std::string()
                                          : "not a GUID in registry notation: " + text;
          },
          "GUID"));
  criterion->require_option(1);
  command->add_flag("--json", options->json, "print one JSON document instead of text");
  command->footer(
      "Exit status: 0 match, 1 no match, 2 usage error, unreadable directory or class file.");
  // Parsing only stores the work in run, to be called later. run is captured by reference, so it
  // must outlive the parse.
  command->callback([options, &run] { run = [options] { return runQuery(*options); }; });
}

}  // namespace orv::tool
