// merge BASE OURS THEIRS [-o OUT]: the three-way merge of three versions of one class file
// (ClassFileMerge), usable as git's merge driver (docs/tool.md). The merge replaces OURS, or goes
// to OUT where no file is, through saveFile: whole or not at all. Exit 0 when merged; 1 on
// conflicts, each printed on one line, with nothing written; 2 on a usage error, a file that
// cannot be read or is damaged, or a save that failed (nothing written either).
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "ClassFileMerge.h"
#include "ClassFiles.h"
#include "ClassNames.h"
#include "CommandOptions.h"
#include "ExitCode.h"
#include "FileAnalysis.h"
#include "InputFile.h"
#include "MergeBase.h"
#include "MergeConflict.h"
#include "OutputFile.h"
#include "ReportTrap.h"
#include "SaveFile.h"
#include "Text.h"
#include "TextFormWriter.h"

namespace orv::tool {
namespace {

namespace fs = std::filesystem;
using textform::TextFormWriter;
using type::MergeConflict;

constexpr std::string_view kOutputExists = "exists (merge writes OUT only where no file is)";

// One version, as read through the library; the identity of the bytes read, for saveFile.
struct Version {
  std::unique_ptr<type::FileWithReferenceCounter> file;
  std::optional<type::FileIdentity> identity;
};

// Null after saying why. An empty BASE is an empty class file: git gives one as the base of a
// file that both sides added.
std::optional<Version> load(fs::path const& path, bool emptyIsNothing) {
  auto input = type::InputFile::open(path);
  if (!input.isOpen()) {
    printError(path, "cannot read: " + openFailure(input));
    return std::nullopt;
  }
  input.startIdentity();
  Version version{nullptr, std::nullopt};
  if (emptyIsNothing && input.size() == 0) {
    version.file = std::make_unique<type::FileWithReferenceCounter>();
    return version;
  }
  auto read = readClassFile(input, path);
  if (!read.file) {
    printError(path, *read.damage);
    return std::nullopt;
  }
  version.file = std::move(read.file);
  version.identity = input.identity();
  if (!version.identity) {
    printError(path, "cannot read: the file changed or could not be read while it was read");
    return std::nullopt;
  }
  return version;
}

// A field's value on one side, as the text form spells it; "none" where the side has no such
// entity or field.
std::string fieldText(fc::FcBase const* entity, std::string_view key) {
  if (!entity) {
    return "none";
  }
  std::string out;
  TextFormWriter writer(out, nullptr, std::nullopt);
  if (key == "class") {
    writer.text(classNameOf(entity->classId()));
    return out;
  }
  std::optional<std::string> found;
  (void)textform::forEachFieldText(*entity, [&](fc::Field const& field, std::string const& text) {
    if (field.key == key) {
      found = text;
    }
  });
  return found.value_or("none");
}

// The type object's name on the first side that has one, as the text form spells it.
std::string nameOf(MergeConflict const& conflict) {
  for (auto const* entity : {conflict.entities.ours.get(), conflict.entities.theirs.get(),
                             conflict.entities.base.get()}) {
    if (entity) {
      return ' ' + fieldText(entity, "name");
    }
  }
  return {};
}

// "base X, ours Y, theirs Z"
template <class Text>
std::string sides(MergeConflict::Sides<Text> const& values) {
  return "base " + values.base + ", ours " + values.ours + ", theirs " + values.theirs;
}

std::string conflictLine(MergeConflict const& c) {
  using Kind = MergeConflict::Kind;
  MergeConflict::Sides<std::string> const counts{countText(c.counts.base), countText(c.counts.ours),
                                                 countText(c.counts.theirs)};
  std::string const where = c.guid.toString() + nameOf(c);
  switch (c.kind) {
    case Kind::CountBelowZero:
      return where + ": count: " + sides(counts) +
             ": both released the same usages, so the merge would be below 0";
    case Kind::CountTooLarge:
      return where + ": count: " + sides(counts) + ": the merge would be past the largest count";
    case Kind::DuplicateGuid:
      return where + ": type objects of this GUID: " + sides(counts) +
             ": a GUID held twice cannot be merged";
    case Kind::TypeObject: {
      MergeConflict::Sides<std::string> const values{
          c.baseValueLost ? std::string("unknown") : fieldText(c.entities.base.get(), c.field),
          fieldText(c.entities.ours.get(), c.field), fieldText(c.entities.theirs.get(), c.field)};
      return where + ": " + std::string(c.field) + ": " + sides(values) +
             ": changed on both sides, differently";
    }
    case Kind::Library: {
      // No library counts as a new one: its fields as a new library has them.
      static fc::core::kernel::FcProjectLibrary const fresh;
      auto value = [&](std::shared_ptr<fc::FcBase const> const& library) {
        return fieldText(library ? library.get() : &fresh, c.field);
      };
      MergeConflict::Sides<std::string> const values{value(c.entities.base), value(c.entities.ours),
                                                     value(c.entities.theirs)};
      return "library: " + std::string(c.field) + ": " + sides(values) +
             ": changed on both sides, differently";
    }
    case Kind::Entity: {
      fc::FcBase const* entity = c.entities.ours     ? c.entities.ours.get()
                                 : c.entities.theirs ? c.entities.theirs.get()
                                                     : c.entities.base.get();
      std::string text;
      if (entity) {
        TextFormWriter(text, nullptr, std::nullopt).entity(*entity);
      }
      return "entity " + text + ": held " + sides(counts) +
             " times: changed on both sides, differently";
    }
  }
  return "conflict";
}

}  // namespace

int runMerge(MergeOptions const& options) {
  // Said before any work (saveFile refuses it again under its lock, should one appear meanwhile).
  std::error_code error;
  if (!options.output.empty() && fs::exists(fs::symlink_status(options.output, error))) {
    printError(options.output, kOutputExists);
    return kUsage;
  }
  if (auto problem =
          options.output.empty() ? std::nullopt : outputDirectoryProblem(options.output)) {
    printError("cannot write " + options.output + ": " + *problem);
    return kUsage;
  }
  auto const base = load(options.base, true);
  auto const ours = load(options.ours, false);
  auto const theirs = load(options.theirs, false);
  if (!base || !ours || !theirs) {
    return kUsage;
  }
  type::ClassFileMerge merge(type::MergeBase::of(*base->file), *ours->file, *theirs->file);
  if (!merge.merged()) {
    for (auto const& conflict : merge.conflicts()) {
      std::cout << printable("conflict " + conflictLine(conflict)) << '\n';
    }
    return kFindings;
  }
  merge.applyTo(*ours->file);

  fs::path const target = options.output.empty() ? options.ours : options.output;
  // OURS is replaced only as it was read; OUT only where no file is.
  auto const expected = options.output.empty() ? ours->identity : std::nullopt;
  type::SaveResult saved;
  {
    ReportTrap trap;
    saved = type::saveFile(*ours->file, target, expected);
  }
  if (!saved) {
    if (saved.status == type::SaveStatus::RefusedNotLoaded) {
      printError(target, kOutputExists);
    } else {
      printError(saved.message);
    }
    return kUsage;
  }
  std::cout << "merged " << printable(target.string()) << ": "
            << ours->file->data->typeObjects().size() << " type objects, "
            << ours->file->referenceCounts.size() << " counts\n";
  return kClean;
}

}  // namespace orv::tool
