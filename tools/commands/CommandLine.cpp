// The command line of each command (Commands.h): its arguments, options, help and checks, with
// CLI11. The work is the command's run function (CommandOptions.h), which is called with the
// options once the whole command line is parsed.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "ClassNames.h"
#include "CommandOptions.h"
#include "Commands.h"
#include "Nearest.h"
#include "Text.h"

namespace orv::tool {
namespace {

// The names of every option of `app` and of its option groups, without their dashes.
void collectOptionNames(CLI::App& app, std::vector<std::string>& names) {
  // Positional arguments have neither long nor short names in CLI11, so they add nothing here. A
  // name is added as often as it is found; the caller only looks for a near match, so duplicates
  // do no harm.
  for (auto const* option : app.get_options()) {
    for (auto const& name : option->get_lnames()) {
      names.push_back(name);
    }
    for (auto const& name : option->get_snames()) {
      names.push_back(name);
    }
  }
  // CLI11 keeps an option group as a subcommand with an empty name, which this filter picks out.
  // Without the recursion, the criteria that query puts into its group (--name, --guid, the number
  // fields) would never be suggested.
  for (auto* group : app.get_subcommands([](CLI::App* sub) { return sub->get_name().empty(); })) {
    collectOptionNames(*group, names);
  }
}

// What is wrong with `argument`, which `app` did not take: an option it does not have, or one
// argument too many.
std::string unknownArgument(CLI::App& app, std::string const& argument) {
  // A lone "-" is an argument, not an option, so it lands here. The size test comes first, which
  // also keeps front() from being called on an empty string.
  if (argument.size() < 2 || argument.front() != '-') {
    return "unexpected argument " + argument;
  }
  std::string name = argument.substr(argument.find_first_not_of('-'));
  name = name.substr(0, name.find('='));  // --nmae=x
  // The message keeps the dashes as typed but drops the value: "--nmae=x" is reported as "unknown
  // option --nmae", while the bare "nmae" is what gets compared with the known names.
  std::string const text = "unknown option " + argument.substr(0, argument.find('='));
  if (name.size() < 2) {
    return text;  // a one-letter slip has too many near neighbours to name one
  }
  std::vector<std::string> names;
  collectOptionNames(app, names);
  // One-letter names go because the suggestion is written with two dashes: the short name of
  // "-o,--output" would otherwise come out as "--o", which is no option.
  std::erase_if(names, [](std::string const& known) { return known.size() < 2; });
  auto const nearest = nearestName(name, names);
  return nearest ? text + "; did you mean --" + *nearest + "?" : text;
}

// The tool's commands, in the order of its help.
std::vector<std::string> commandNames(CLI::App& app) {
  std::vector<std::string> names;
  // With a filter, get_subcommands goes through the subcommands the application has, whether or
  // not the command line named them. Skipping empty names leaves out option groups.
  for (auto* command :
       app.get_subcommands([](CLI::App* sub) { return !sub->get_name().empty(); })) {
    names.push_back(command->get_name());
  }
  return names;
}

// --json, of the commands that print either text or one JSON document.
void addJsonFlag(CLI::App& command, bool& json) {
  // CLI11 keeps a reference to `json` and writes to it during the parse, so the variable must
  // outlive this call. The callers pass a field of options that their command's callback keeps
  // alive.
  command.add_flag("--json", json, "print one JSON document instead of text");
}

// Shared by import and ifc-import, so that both describe the flag in the same words. As with
// addJsonFlag, the bool is bound by reference and has to live until the parse is over.
void addAllowFindingsFlag(CLI::App& command, bool& allowFindings) {
  command.add_flag("--allow-findings", allowFindings,
                   "write a class file that check would flag (a type object without a count, a "
                   "count of 0, a type object of another class, ...)");
}

}  // namespace

// The value lives behind a shared_ptr because CLI11 writes to it after this function has returned.
// The callback's copy of the pointer keeps it alive for the parse, and the copy in `run` keeps it
// alive for the work. The other commands with arguments do the same with their options struct.
// `run` itself is held by reference, so the caller's Runner must outlive the parse.
void addSampleCommand(CLI::App& app, Runner& run) {
  auto directory = std::make_shared<std::string>();
  auto* command = app.add_subcommand(
      "sample",
      "Write a sample type-object directory (pipe, duct, valve, pump and plain type objects)");
  command->add_option("DIR", *directory, "a new or empty directory")->required();
  // Two stages: CLI11 calls the outer lambda while it parses, and that only stores the inner one.
  // Calling runSample directly here would start the work in the middle of the parse.
  command->callback([directory, &run] { run = [directory] { return runSample(*directory); }; });
}

// The fields of InspectOptions are bound one by one, and runInspect gets them as a whole. A new
// option needs a field in the struct and a line here.
void addInspectCommand(CLI::App& app, Runner& run) {
  auto options = std::make_shared<InspectOptions>();
  auto* command = app.add_subcommand(
      "inspect", "Show what type-object files hold: header, shape, entities, type objects, counts");
  // The target is a vector, so FILE takes one or more paths; required() refuses none at all.
  command->add_option("FILE", options->files, "type-object files (*.type)")->required();
  addJsonFlag(*command, options->json);
  command->callback([options, &run] { run = [options] { return runInspect(*options); }; });
}

// Paths are taken as plain text, without a CLI11 check that they exist. A bad path is thus left to
// runCheck and its error line and exit code, instead of becoming a parse error. The other commands
// treat their paths alike.
void addCheckCommand(CLI::App& app, Runner& run) {
  auto options = std::make_shared<CheckOptions>();
  auto* command = app.add_subcommand(
      "check", "Check type-object files, or every *.type file of directories, for findings");
  command->add_option("PATH", options->paths, "type-object files or directories")->required();
  addJsonFlag(*command, options->json);
  command->footer("Exit status: 0 clean, 1 findings, 2 usage error or a path that cannot be read.");
  command->callback([options, &run] { run = [options] { return runCheck(*options); }; });
}

// The class list and the number options are built from the type-object table, so a class or field
// added there shows up here without a change. Rules that involve several options at once are
// checked in the callback, when their values are known.
void addQueryCommand(CLI::App& app, Runner& run) {
  auto options = std::make_shared<QueryOptions>();
  auto* command = app.add_subcommand(
      "query",
      "Find a type object of a class by name, GUID and number fields, as the library's query does");
  command->add_option("DIR", options->directory, "type-object directory")->required();
  // Copied into strings of their own because the validator below captures the list and runs during
  // the parse, long after this function's locals are gone.
  std::vector<std::string> classes(typeObjectClassNames().begin(), typeObjectClassNames().end());
  std::string classList;
  for (auto const& name : classes) {
    classList += (classList.empty() ? "" : ", ") + name;
  }
  command->add_option("CLASS", options->className, "type-object class: " + classList)
      ->required()
      ->check(CLI::Validator(
          [classes, classList](std::string& name) {
            // A CLI11 validator returns an empty string to accept the value; any other text is the
            // error message. The comparison is exact, so a class name in another letter case is
            // refused.
            if (std::find(classes.begin(), classes.end(), name) != classes.end()) {
              return std::string();
            }
            // Either one near name or the full list is shown, not both, which keeps the line short
            // when the class was merely misspelt.
            auto const nearest = nearestName(name, classes);
            return name + " is no type-object class; " +
                   (nearest ? "did you mean " + *nearest + "?" : "the classes: " + classList);
          },
          "CLASS"));
  // The group only arranges the help; its description is not enforced by CLI11. The rule that at
  // least one criterion is given is kept by the callback at the end of this function.
  auto* criterion = command->add_option_group("criterion", "at least one of, all must hold");
  criterion->add_option("--name", options->name, "the type object's name, exactly");
  criterion->add_option("--name-contains", options->nameContains,
                        "the type object's name holds TEXT somewhere");
  // A function instead of a bound variable, since one argument fills two fields: the parsed GUID
  // and the text as typed. CLI11 runs the validator before it, so text that is no GUID is refused
  // before either field is set.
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
    for (auto const& field : numberFieldsOf(className)) {
      // The same key may belong to several classes, but CLI11 throws when an option name is added
      // twice. So a key gets one entry, and later classes only join its owners; the label and unit
      // shown are those of the first class that has it.
      auto known = std::find_if(keys.begin(), keys.end(),
                                [&](auto const& key) { return key.first.key == field.key; });
      if (known == keys.end()) {
        // The iterator that insert returns points to the new entry even if the vector had to move
        // its elements, so `known` is valid below in both cases.
        known = keys.insert(keys.end(), {field, std::string()});
      }
      // With a key that classes A and B both have, the owners grow from "" to "A" and then to "A,
      // B", which ends up in the option's help.
      known->second += (known->second.empty() ? "" : ", ") + std::string(className);
    }
  }
  for (auto const& [field, owners] : keys) {
    // The options of all classes are added, because the class is not known until the command line
    // is parsed; one that does not fit the class given is refused in the callback. The key is
    // copied into the lambda, which outlives this loop. A number is stored under its key, so 0 is
    // a criterion like any other value: what counts is whether the key is in the map.
    criterion->add_option_function<double>(
        "--" + std::string(field.key),
        [options, key = std::string(field.key)](double value) { options->numbers[key] = value; },
        std::string(field.label) + (field.unit.empty() ? "" : " in " + std::string(field.unit)) +
            ", exactly (" + owners + ")");
  }
  command->add_flag("--ignore-case", options->ignoreCase,
                    "compare names (--name, --name-contains) whatever their letter case");
  addJsonFlag(*command, options->json);
  command->footer(
      "A number field's option is for the classes that have the field.\n"
      "Exit status: 0 match, 1 no match, 2 usage error, unreadable directory or class file.");
  // Runs after the options are filled. What it throws is a CLI::ParseError like CLI11's own, so it
  // is reported the same way, and `run` is then left unset.
  command->callback([options, &run] {
    // Comes before the test for a missing criterion, so that a field of another class is named as
    // the mistake. CLI11 joins the two parts as "option: problem".
    if (auto unknown = unknownCriterion(*options)) {
      throw CLI::ValidationError(unknown->option, unknown->problem);
    }
    bool const byName = options->name || options->nameContains;
    if (!byName && !options->guid && options->numbers.empty()) {
      std::string fields;
      // Lists just the fields of the class given, as in "(--a, --b)" for a class with the fields a
      // and b. A class without number fields gets the message without that part.
      for (auto const& field : numberFieldsOf(options->className)) {
        fields += (fields.empty() ? "" : ", ") + ("--" + std::string(field.key));
      }
      throw CLI::ValidationError(
          "give at least one criterion: --name, --name-contains, --guid" +
          (fields.empty() ? std::string()
                          : " or a number field of " + options->className + " (" + fields + ")"));
    }
    // The flag has no effect on GUIDs and numbers. With --guid alone, say, it is refused rather
    // than silently ignored.
    if (options->ignoreCase && !byName) {
      throw CLI::ValidationError("--ignore-case",
                                 "it compares names: give --name or --name-contains as well");
    }
    // Set last, so that `run` holds work only for a query that passed the checks above.
    run = [options] { return runQuery(*options); };
  });
}

// Both arguments are plain text here. Whether they are two files or two directories is decided by
// runDiff, which refuses one of each.
void addDiffCommand(CLI::App& app, Runner& run) {
  auto options = std::make_shared<DiffOptions>();
  auto* command = app.add_subcommand(
      "diff", "Show what differs between two class files, or the class files of two directories");
  command->add_option("A", options->before, "the first class file or directory")->required();
  command->add_option("B", options->after, "the second class file or directory")->required();
  addJsonFlag(*command, options->json);
  command->footer(
      "Type objects are matched by GUID; property sets compare by what they hold.\n"
      "Exit status: 0 equal, 1 they differ, 2 usage error or a file that cannot be read or is "
      "damaged.");
  command->callback([options, &run] { run = [options] { return runDiff(*options); }; });
}

// The output is required, unlike that of export, so writing to standard output has to be asked for
// with "-". CLI11 takes a lone "-" as a value, not as an option.
void addIfcExportCommand(CLI::App& app, Runner& run) {
  auto options = std::make_shared<IfcExportOptions>();
  auto* command = app.add_subcommand(
      "ifc-export", "Write class files as one IFC4 file: a project library of type objects each");
  command->add_option("FILE", options->paths, "class files (*.type), or directories of them")
      ->required();
  command->add_option("-o,--output", options->output, "the IFC file to write (-: standard output)")
      ->required();
  command->add_flag("--replace", options->replace, "replace the IFC file if it exists");
  command->add_flag("--time-stamp", options->timeStamp,
                    "put the time of the export into the file's header (without it, one "
                    "directory exported twice gives the same bytes)");
  command->footer(
      "Exit status: 0 written, 1 a class file damaged or holding what IFC cannot (nothing "
      "written), 2 usage error or a path that cannot be read or written.");
  command->callback([options, &run] { run = [options] { return runIfcExport(*options); }; });
}

// One input and one output directory. The input is a single string, so a second IFC file is one
// argument too many, where ifc-export takes a list.
void addIfcImportCommand(CLI::App& app, Runner& run) {
  auto options = std::make_shared<IfcImportOptions>();
  auto* command = app.add_subcommand(
      "ifc-import",
      "Write class files from an IFC4 file's type objects, as ifc-export writes them "
      "or as other building tools do");
  command->add_option("IFC", options->input, "the IFC4 file (ISO 10303-21; -: standard input)")
      ->required();
  command->add_option("-o,--output", options->output, "an existing directory to write into")
      ->required();
  command->add_flag("--replace", options->replace, "replace class files that exist");
  addAllowFindingsFlag(*command, options->allowFindings);
  command->footer(
      "The IFC file, and every class file it makes, is checked whole before anything is "
      "written.\n"
      "Exit status: 0 written, 1 a damaged or refused IFC file or a class file that check would "
      "flag (nothing written), 2 usage error, a path that cannot be read, a class file that "
      "exists without --replace, or a failed save.");
  command->callback([options, &run] { run = [options] { return runIfcImport(*options); }; });
}

// CLI11 fills positional arguments in the order they are added, so the order of these three calls
// is the interface. It matches git's placeholders %O %A %B (base, ours, theirs), and git expects
// the result in place of %A, as happens without -o.
void addMergeCommand(CLI::App& app, Runner& run) {
  auto options = std::make_shared<MergeOptions>();
  auto* command = app.add_subcommand(
      "merge", "Merge two versions of a class file with their common base, as git's merge driver");
  command->add_option("BASE", options->base, "the common base (an empty file: none)")->required();
  command->add_option("OURS", options->ours, "our version: the merge replaces it")->required();
  command->add_option("THEIRS", options->theirs, "their version")->required();
  // Not required: the string stays empty when the option is absent, and that is how runMerge is
  // told to replace OURS.
  command->add_option("-o,--output", options->output,
                      "write the merge to OUT (where no file is) instead of replacing OURS");
  command->footer(
      "Counts merge as theirs + ours - base; type objects and the library's fields by the "
      "three-way rule, keyed by GUID.\nExit status: 0 merged, 1 conflicts (one line each, nothing "
      "written), 2 usage error, a file that cannot be read or is damaged, or a failed save.");
  command->callback([options, &run] { run = [options] { return runMerge(*options); }; });
}

// Here the output may be left out, and an empty string then stands for standard output. A default
// must not be put into the field without changing that meaning.
void addExportCommand(CLI::App& app, Runner& run) {
  auto options = std::make_shared<ExportOptions>();
  auto* command = app.add_subcommand(
      "export", "Write the text form (JSON) of class files: everything they hold, losslessly");
  command
      ->add_option("FILE", options->paths,
                   "class files (*.type), directories of them, or - for standard input")
      ->required();
  command->add_option("-o,--output", options->output,
                      "where to write: a file for one class file, or an existing directory "
                      "(NAME.type becomes NAME.json); standard output when not given");
  command->add_flag("--replace", options->replace, "replace output files that exist");
  command->add_flag("--normalise", options->normalise,
                    "export what the library reads of a file that it would not write back as it "
                    "is, instead of refusing it");
  command->add_flag("--no-class", options->noClass,
                    "record no class (\"class\": null), whatever the file is called: for a git "
                    "textconv driver, which hands export files under other names");
  // Sets its own bool and leaves options->noClass as it is, so the --no-class that the help
  // promises along with it is up to runExport.
  command->add_flag("--textconv", options->textconv,
                    "for git's textconv driver: --no-class, and a file that has no text form "
                    "(damaged, say) is printed as one line that says why, so that git diff goes "
                    "on");
  command->footer(
      "Exit status: 0 exported, 1 a file damaged or not written by the library (not exported), "
      "2 usage error or a path that cannot be read or written.");
  command->callback([options, &run] { run = [options] { return runExport(*options); }; });
}

// The counterpart of export, but with a required output, so class files are not sent to standard
// output merely because -o was forgotten.
void addImportCommand(CLI::App& app, Runner& run) {
  auto options = std::make_shared<ImportOptions>();
  auto* command = app.add_subcommand(
      "import", "Write class files from their text form (JSON), as export writes it");
  command->add_option("JSON", options->documents, "documents of the text form")->required();
  command
      ->add_option("-o,--output", options->output,
                   "the class file to write, or an existing directory to write each document's "
                   "class file into (CLASS.type)")
      ->required();
  command->add_flag("--replace", options->replace, "replace class files that exist");
  addAllowFindingsFlag(*command, options->allowFindings);
  command->footer(
      "Every document is checked before anything is written. JSON may be a directory of *.json "
      "files, or - for standard input; -o - writes to standard output.\n"
      "Exit status: 0 written, 1 an invalid document or one whose class file check would flag "
      "(nothing written), 2 usage error, a path that cannot be read, a file that exists without "
      "--replace, or a failed save.");
  command->callback([options, &run] { run = [options] { return runImport(*options); }; });
}

// Purge has no output option: the files given are changed in place, and --dry-run is the way to
// see the effect first.
void addPurgeCommand(CLI::App& app, Runner& run) {
  auto options = std::make_shared<PurgeOptions>();
  auto* command = app.add_subcommand(
      "purge",
      "Remove type objects without usages (no count, or 0) and counts without a type object");
  command->add_option("PATH", options->paths, "class files (*.type), or directories of them")
      ->required();
  command->add_flag("--dry-run", options->dryRun, "say what would be removed, change nothing");
  command->footer(
      "Each file is saved as saveFile saves (whole, and only over the version read), and only if "
      "the library writes it back as it was read.\nExit status: 0 done, 1 a file damaged or not "
      "written back by the library as it is (not purged), 2 usage error, a path that cannot be "
      "read, or a failed save.");
  command->callback([options, &run] { run = [options] { return runPurge(*options); }; });
}

// There are no arguments to keep, so no options are allocated and the inner lambda captures
// nothing.
void addSchemaCommand(CLI::App& app, Runner& run) {
  auto* command = app.add_subcommand(
      "schema", "Print the JSON Schema of the text form that export writes and import reads");
  command->callback([&run] { run = [] { return runSchema(); }; });
}

// Works from the state that the failed parse left in `app`, so it has to be called on the same
// object, before another parse.
void printParseError(CLI::App& app, CLI::ParseError const& error) {
  // Without a filter, get_subcommands gives the subcommands that the command line named, in
  // contrast to the filtered calls above.
  auto const parsed = app.get_subcommands();
  CLI::App* const command = parsed.empty() ? nullptr : parsed.front();
  std::string const name = command ? command->get_name() : std::string();
  if (command) {
    // Looked at before CLI11's own reason, because a misspelt option often shows up there as a
    // missing one: "import a.json --otput x" fails for want of --output, while the leftover
    // "--otput" is the real mistake.
    if (auto const left = command->remaining(); !left.empty()) {
      printUsageError(name, unknownArgument(*command, left.front()));
      return;
    }
  }
  auto const names = commandNames(app);
  std::string list;
  for (auto const& known : names) {
    list += (list.empty() ? "" : ", ") + known;
  }
  // remaining() gives what this very app did not take, not what its subcommands left, so the
  // application's leftovers are looked at separately.
  if (auto const left = app.remaining(); !left.empty()) {
    std::string const& first = left.front();
    // A leftover counts as a misspelt command only if no command was recognised and it does not
    // begin with a dash: "qurey" is an unknown command, "--qurey" an unknown option.
    if (command || (!first.empty() && first.front() == '-')) {
      printUsageError("", unknownArgument(app, first));
      return;
    }
    auto const nearest = nearestName(first, names);
    printUsageError("", "unknown command " + first + "; " +
                            (nearest ? "did you mean " + *nearest + "?" : "the commands: " + list));
    return;
  }
  // Nothing named and nothing left over, as when the tool is called without arguments.
  if (!command) {
    printUsageError("", "give a command: " + list);
    return;
  }
  // What remains are errors of a known command: a missing argument, a value its validator refused,
  // or what query's callback threw.
  printUsageError(name, error.what());
}

}  // namespace orv::tool
