// query DIR CLASS [--name TEXT] [--guid GUID] [--FIELD NUMBER]... [--json]: the library's own
// query, through TypedAdmin, for one type object of a class that meets every criterion given.
// The number fields that may be criteria are those of the class in the entity table. Exit 0 with
// a match, 1 without, 2 on a usage error or a directory or class file that cannot be read.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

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

template <class Value>
constexpr bool isNumber = std::is_same_v<std::remove_cvref_t<Value>, double>;

// The number fields of each type-object class, in the table's order, by class name.
std::map<std::string_view, std::vector<fc::Field>, std::less<>> const& numberFields() {
  static auto const fields = [] {
    std::map<std::string_view, std::vector<fc::Field>, std::less<>> out;
    fc::forEachEntityClass([&]<class T>(std::type_identity<T>) {
      if constexpr (std::is_base_of_v<FcTypeObject, T>) {
        auto& list = out[fc::EntityClass<T>::name];
        T const prototype;
        fc::visitFields<T>(prototype, [&](fc::Field const& field, auto const& value) {
          if constexpr (isNumber<decltype(value)>) {
            list.push_back(field);
          }
        });
      }
    });
    return out;
  }();
  return fields;
}

struct QueryOptions {
  std::string directory;
  std::string className;
  std::optional<std::string> name;
  std::optional<std::string> guidText;  // as given, for the message
  std::optional<Guid> guid;
  std::map<std::string, double, std::less<>> numbers;  // field key -> value
  bool json = false;

  // Whether `candidate`, a T, meets every criterion; number fields compare exactly.
  template <class T>
  bool matches(T const& candidate) const {
    if ((name && candidate.name != *name) || (guid && candidate.guid != *guid)) {
      return false;
    }
    bool all = true;
    if (!numbers.empty()) {
      fc::visitFields<T>(candidate, [&](fc::Field const& field, auto const& value) {
        if constexpr (isNumber<decltype(value)>) {
          if (auto it = numbers.find(field.key); it != numbers.end() && value != it->second) {
            all = false;
          }
        }
      });
    }
    return all;
  }

  // The criteria as the no-match line says them: name "X" and GUID {...} and width 300.0.
  std::string criteria() const {
    std::vector<std::string> parts;
    if (name) {
      parts.push_back("name \"" + *name + "\"");
    }
    if (guidText) {
      parts.push_back("GUID " + *guidText);
    }
    for (auto const& field : numberFields().find(className)->second) {
      if (auto it = numbers.find(field.key); it != numbers.end()) {
        parts.push_back(std::string(field.key) + ' ' + nlohmann::json(it->second).dump());
      }
    }
    std::string text;
    for (auto const& part : parts) {
      text += (text.empty() ? "" : " and ") + part;
    }
    return text;
  }
};

struct Match {
  std::shared_ptr<FcTypeObject const> typeObject;
  std::uint64_t count = 0;
};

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

std::map<std::string_view, ClassQuery, std::less<>> const& classQueries() {
  static auto const queries = [] {
    std::map<std::string_view, ClassQuery, std::less<>> out;
    fc::forEachEntityClass([&]<class T>(std::type_identity<T>) {
      if constexpr (std::is_base_of_v<FcTypeObject, T>) {
        out.emplace(fc::EntityClass<T>::name, &queryClass<T>);
      }
    });
    return out;
  }();
  return queries;
}

void printText(FcTypeObject const& typeObject, std::uint64_t count) {
  std::cout << typeObject.guid.toString() << "  " << classNameOf(typeObject.classId()) << "  count "
            << count << "  " << printable(typeObject.name) << '\n';
  (void)fc::visitEntityFields(typeObject, [](fc::Field const& field, auto const& value) {
    if constexpr (isNumber<decltype(value)>) {
      std::cout << "  " << field.key << ": " << nlohmann::json(value).dump() << '\n';
    }
  });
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

[[nodiscard]] int runQuery(QueryOptions const& options) {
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
    printError(classFile, "no such file, so the class has no type objects");
  }
  type::TypedAdmin admin(options.directory);
  Match match;
  bool reported = false;
  {
    ReportTrap trap;
    match = classQueries().find(options.className)->second(admin, options);
    reported = !trap.reports().empty();
  }
  if (reported) {
    // The registry loaded what it could; say where the file is damaged, as inspect would.
    auto const analysis = analyseFile(classFile);
    for (auto const& finding : findingsOf(analysis)) {
      printError(classFile, finding.message);
    }
  }
  if (options.json) {
    printJson({{"command", "query"},
               {"class", options.className},
               {"match", match.typeObject ? typeObjectJson(*match.typeObject, match.count)
                                          : nlohmann::json(nullptr)}});
  } else if (match.typeObject) {
    printText(*match.typeObject, match.count);
  } else {
    std::cout << "no " << options.className << " with " << printable(options.criteria()) << " in "
              << printable(options.directory) << '\n';
  }
  return match.typeObject ? kClean : kFindings;
}

// Throws CLI::ValidationError for a number criterion that is no field of the class.
void checkNumberCriteria(QueryOptions const& options) {
  auto const& fields = numberFields().find(options.className)->second;
  for (auto const& criterion : options.numbers) {
    std::string const& key = criterion.first;  // a name, not a binding: clang 14 cannot capture one
    bool const known = std::any_of(fields.begin(), fields.end(),
                                   [&](auto const& field) { return field.key == key; });
    if (!known) {
      std::string own;
      for (auto const& field : fields) {
        own += (own.empty() ? "its number fields: --" : ", --") + std::string(field.key);
      }
      throw CLI::ValidationError("--" + key, options.className + " has no field " + key + " (" +
                                                 (own.empty() ? "it has no number fields" : own) +
                                                 ")");
    }
  }
}

}  // namespace

void addQueryCommand(CLI::App& app, Runner& run) {
  auto options = std::make_shared<QueryOptions>();
  auto* command = app.add_subcommand(
      "query",
      "Find a type object of a class by name, GUID and number fields, as the library's query does");
  command->add_option("DIR", options->directory, "type-object directory")->required();
  std::vector<std::string> classes(typeObjectClassNames().begin(), typeObjectClassNames().end());
  command->add_option("CLASS", options->className, "type-object class")
      ->required()
      ->check(CLI::IsMember(classes));
  auto* criterion = command->add_option_group("criterion", "at least one of, all must hold");
  criterion->add_option("--name", options->name, "the type object's name, exactly");
  criterion
      ->add_option_function<std::string>(
          "--guid",
          [options](std::string const& text) {
            options->guidText = text;
            options->guid = Guid::fromString(text);
          },
          "the type object's GUID, {XXXXXXXX-XXXX-...}")
      ->check(CLI::Validator(
          [](std::string& text) {
            return Guid::fromString(text) ? std::string()
                                          : "not a GUID in registry notation: " + text;
          },
          "GUID"));
  // One option per number field key, in the order the table first has it, naming the classes
  // that have it.
  std::vector<std::pair<fc::Field, std::string>> keys;
  for (auto const className : typeObjectClassNames()) {
    for (auto const& field : numberFields().find(className)->second) {
      auto known = std::find_if(keys.begin(), keys.end(),
                                [&](auto const& key) { return key.first.key == field.key; });
      if (known == keys.end()) {
        known = keys.insert(keys.end(), {field, std::string()});
      }
      known->second += (known->second.empty() ? "" : ", ") + std::string(className);
    }
  }
  for (auto const& [field, owners] : keys) {
    criterion->add_option_function<double>(
        "--" + std::string(field.key),
        [options, key = std::string(field.key)](double value) { options->numbers[key] = value; },
        std::string(field.label) + (field.unit.empty() ? "" : " in " + std::string(field.unit)) +
            ", exactly (" + owners + ")");
  }
  criterion->require_option();
  command->add_flag("--json", options->json, "print one JSON document instead of text");
  command->footer(
      "A number field's option is for the classes that have the field.\n"
      "Exit status: 0 match, 1 no match, 2 usage error, unreadable directory or class file.");
  command->callback([options, &run] {
    checkNumberCriteria(*options);
    run = [options] { return runQuery(*options); };
  });
}

}  // namespace orv::tool
