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

#include <nlohmann/json.hpp>

#include "AnalysisJson.h"
#include "ClassNames.h"
#include "CommandOptions.h"
#include "ExitCode.h"
#include "FileAnalysis.h"
#include "Findings.h"
#include "InputFile.h"
#include "JsonText.h"
#include "LowerCase.h"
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

// The name criteria as they compare: in lower case for --ignore-case, made once per query.
struct NameCriteria {
  explicit NameCriteria(QueryOptions const& options) : ignoreCase(options.ignoreCase) {
    if (options.name) {
      exactly = ignoreCase ? lowerCase(*options.name) : *options.name;
    }
    if (options.nameContains) {
      within = ignoreCase ? lowerCase(*options.nameContains) : *options.nameContains;
    }
  }

  bool met(std::string const& name) const {
    if (!exactly && !within) {
      return true;
    }
    std::string const compared = ignoreCase ? lowerCase(name) : name;
    return (!exactly || compared == *exactly) &&
           (!within || compared.find(*within) != std::string::npos);
  }

  bool ignoreCase;
  std::optional<std::string> exactly;
  std::optional<std::string> within;
};

// Whether `candidate`, a T, meets every criterion of `options`; number fields compare exactly.
template <class T>
bool matches(QueryOptions const& options, NameCriteria const& names, T const& candidate) {
  if ((options.guid && candidate.guid != *options.guid) || !names.met(candidate.name)) {
    return false;
  }
  bool all = true;
  if (!options.numbers.empty()) {
    fc::visitFields<T>(candidate, [&](fc::Field const& field, auto const& value) {
      if constexpr (isNumber<decltype(value)>) {
        if (auto it = options.numbers.find(field.key);
            it != options.numbers.end() && value != it->second) {
          all = false;
        }
      }
    });
  }
  return all;
}

// The criteria as the no-match line says them: name "X" and GUID {...} and width 300.0.
std::string criteria(QueryOptions const& options) {
  std::vector<std::string> parts;
  std::string const anyCase = options.ignoreCase ? " in any letter case" : "";
  if (options.name) {
    parts.push_back("name \"" + *options.name + "\"" + anyCase);
  }
  if (options.nameContains) {
    parts.push_back("a name containing \"" + *options.nameContains + "\"" + anyCase);
  }
  if (options.guidText) {
    parts.push_back("GUID " + *options.guidText);
  }
  for (auto const& field : numberFieldsOf(options.className)) {
    if (auto it = options.numbers.find(field.key); it != options.numbers.end()) {
      parts.push_back(std::string(field.key) + ' ' + nlohmann::json(it->second).dump());
    }
  }
  std::string text;
  for (auto const& part : parts) {
    text += (text.empty() ? "" : " and ") + part;
  }
  return text;
}

struct Match {
  std::shared_ptr<FcTypeObject const> typeObject;
  std::optional<std::uint64_t> count;  // none: the file holds no count for it
};

template <class T>
Match queryClass(type::TypedAdmin const& admin, QueryOptions const& options) {
  NameCriteria const names(options);
  auto found = admin.getTypeObjectMatchingPredicate<T>(
      [&](T const& candidate) { return matches(options, names, candidate); });
  if (!found) {
    return {};
  }
  auto const& counts = admin.fileEntry<T>().file->referenceCounts;
  auto const count = counts.find(found->guid);
  return {found, count == counts.end() ? std::nullopt : std::optional(count->second)};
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

void printText(FcTypeObject const& typeObject, std::optional<std::uint64_t> count) {
  std::cout << typeObject.guid.toString() << "  " << classNameOf(typeObject.classId()) << "  "
            << (count ? "count " + std::to_string(*count) : std::string(kNoCount)) << "  "
            << printable(typeObject.name) << '\n';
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

}  // namespace

std::span<fc::Field const> numberFieldsOf(std::string_view className) {
  auto const found = numberFields().find(className);
  if (found == numberFields().end()) {
    return {};
  }
  return found->second;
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
    // The registry loaded what it could; say where the file is damaged, as inspect would. A file
    // whose read failed gives no answer: what the registry took in of it is not what it holds.
    auto const analysis = analyseFile(classFile);
    if (analysis.unreadable) {
      printError(classFile, "cannot read: " + *analysis.unreadable);
      return kUsage;
    }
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
    std::cout << "no " << options.className << " with " << printable(criteria(options)) << " in "
              << printable(options.directory) << '\n';
  }
  return match.typeObject ? kClean : kFindings;
}

std::optional<UnknownCriterion> unknownCriterion(QueryOptions const& options) {
  auto const fields = numberFieldsOf(options.className);
  for (auto const& criterion : options.numbers) {
    std::string const& key = criterion.first;  // a name, not a binding: clang 14 cannot capture one
    bool const known = std::any_of(fields.begin(), fields.end(),
                                   [&](auto const& field) { return field.key == key; });
    if (!known) {
      std::string own;
      for (auto const& field : fields) {
        own += (own.empty() ? "its number fields: --" : ", --") + std::string(field.key);
      }
      return UnknownCriterion{"--" + key, options.className + " has no field " + key + " (" +
                                              (own.empty() ? "it has no number fields" : own) +
                                              ")"};
    }
  }
  return std::nullopt;
}

}  // namespace orv::tool
