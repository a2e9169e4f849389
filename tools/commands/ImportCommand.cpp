// import JSON... -o OUT [--replace] [--allow-findings]: class files from their text form, written
// through the library and saved with saveFile (whole or not at all).
//
// Every document is read and checked, and every target judged, before anything is written: one
// invalid document, one document whose file check would flag, or one target that can never be
// written writes nothing. A JSON argument that is a directory stands for its *.json files; "-" is
// standard input (a pipe is read as it comes, bounded as a file is). OUT is the class file for one
// document ("-": standard output), or an existing directory, where each document becomes the file
// of the class it records. A file that exists is replaced only with --replace.
// Exit 0 when every file was written, 1 when a document is invalid or its file has findings
// (nothing written), 2 on a usage error, a path that cannot be read, a target that cannot be
// written, or a save that failed.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "CommandOptions.h"
#include "DocumentFindings.h"
#include "ExitCode.h"
#include "FileAnalysis.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "ReportTrap.h"
#include "SaveFile.h"
#include "StandardInput.h"
#include "Text.h"
#include "TextForm.h"
#include "TextFormImport.h"
#include "serialization/FileHeader.h"

namespace orv::tool {
namespace {

namespace fs = std::filesystem;

// The documents that the arguments stand for: a file as it is, a directory's *.json files in name
// order (subdirectories passed over). False after saying why when a directory cannot be read.
bool collectDocuments(std::vector<std::string> const& arguments, std::vector<fs::path>& out) {
  bool collected = true;
  if (std::count(arguments.begin(), arguments.end(), kStandardStream) > 1) {
    printError(kStandardStream, kStandardInputTwice);
    return false;
  }
  for (auto const& argument : arguments) {
    std::error_code error;
    if (argument == kStandardStream || !fs::is_directory(argument, error)) {
      out.emplace_back(argument);
      continue;
    }
    std::vector<fs::path> found;
    for (fs::directory_iterator it(argument, error), end; !error && it != end;
         it.increment(error)) {
      std::error_code statusError;
      if (it->path().extension() == ".json" && !it->is_directory(statusError)) {
        found.push_back(it->path());
      }
    }
    if (error) {
      printError(argument, "cannot read the directory: " + error.message());
      collected = false;
    } else if (found.empty()) {
      printError(argument, "no *.json files to import");
      collected = false;
    }
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
  }
  return collected;
}

// Whether the open file begins as a class file does (its header's magic).
bool startsAsClassFile(type::InputFile& input) {
  constexpr auto kSize = sizeof serialization::FileHeader::kMagic;
  char start[kSize] = {};
  if (!input.rewind() || !input.stream().read(start, kSize)) {
    return false;
  }
  return std::string_view(start, kSize) ==
         std::string_view(serialization::FileHeader::kMagic, kSize);
}

// One document read and built: an exit code, the outcome's document when 0. A regular file is
// opened without blocking and refused before it is read when it is larger than the reader takes;
// a pipe, a FIFO or a terminal named on the command line (standard input, /dev/stdin) is read as
// its bytes come, up to that limit.
int readDocument(fs::path const& path, textform::ImportOutcome& outcome) {
  std::unique_ptr<std::streambuf> stream;
  type::InputFile input = type::InputFile::open(path);
  if (path == kStandardStream) {
    stream = standardInputBuffer();
  } else if (input.isOpen()) {
    if (input.size() > textform::kMaxDocumentBytes) {
      printError(path, "larger than the " + textform::readerLimitText(textform::kMaxDocumentBytes));
      return kFindings;
    }
  } else {
    auto const handed = input.openProblem() == type::InputFile::Problem::NotRegular
                            ? openHandedOver(path.string())
                            : std::nullopt;
    if (!handed || handed->descriptor < 0) {
      printError(path, handed ? handed->problem : "cannot read: " + openFailure(input));
      return kUsage;
    }
    stream = std::make_unique<type::detail::DescriptorBuffer>(handed->descriptor, 64 * 1024);
  }
  try {
    outcome = textform::importTextForm(stream ? *stream : *input.stream().rdbuf());
  } catch (std::ios_base::failure const& failure) {
    printError(path, "cannot read: " + failure.code().message());
    return kUsage;
  }
  if (outcome.error) {
    if (input.isOpen() && startsAsClassFile(input)) {
      // Say so, not what a JSON parser makes of a class file's bytes.
      printError(path, "a class file, not its text form (export writes that: " +
                           std::string(kToolName) + " export " + path.string() + " -o FILE.json)");
    } else {
      printError(path, outcome.error->describe());
    }
    return kFindings;
  }
  return kClean;
}

// Check's findings of the file that `document` makes at `target` (none: standard output), each
// said on a line with its JSON pointer; the number of them.
std::size_t sayFindings(fs::path const& source, std::optional<fs::path> const& target,
                        textform::ImportedDocument const& document) {
  auto const found = findingsOfDocument(document, target);
  for (auto const& finding : found) {
    printError(source, finding.describe());
  }
  if (!found.empty()) {
    printError(source, notWrittenForFindings(found.size(), 1));
  }
  return found.size();
}

struct Accepted {
  fs::path source;
  std::optional<fs::path> target;  // none: standard output
  textform::ImportedDocument document;
};

}  // namespace

int runImport(ImportOptions const& options) {
  bool const toStandardOutput = options.output == kStandardStream;
  std::error_code error;
  bool const intoDirectory = !toStandardOutput && fs::is_directory(options.output, error);
  std::vector<fs::path> documents;
  if (!collectDocuments(options.documents, documents)) {
    return kUsage;
  }
  if (!intoDirectory && documents.size() > 1) {
    printUsageError(
        "import",
        options.output + (toStandardOutput ? ": standard output takes one document"
                                           : ": not a directory, and more than one document to "
                                             "import"));
    return kUsage;
  }

  int exitCode = kClean;
  std::vector<Accepted> accepted;
  std::map<fs::path, fs::path> sources;  // target -> the document that makes it
  for (auto const& source : documents) {
    textform::ImportOutcome outcome;
    if (int const read = readDocument(source, outcome); read != kClean) {
      exitCode = std::max(exitCode, read);
      continue;
    }
    std::optional<fs::path> target;
    if (!toStandardOutput) {
      target = options.output;
    }
    if (intoDirectory) {
      if (!outcome.document->className) {
        printError(source, "/class: null, so the file has no name in " + options.output +
                               " (give the class, or -o with the file's path)");
        exitCode = std::max<int>(exitCode, kFindings);
        continue;
      }
      *target /= *outcome.document->className + ".type";
    }
    if (target) {
      if (auto [other, fresh] = sources.emplace(*target, source); !fresh) {
        printError(source, "makes " + target->string() + " as " + other->second.string() +
                               " does; import them one at a time");
        exitCode = std::max<int>(exitCode, kFindings);
        continue;
      }
    }
    if (!options.allowFindings && sayFindings(source, target, *outcome.document) > 0) {
      exitCode = std::max<int>(exitCode, kFindings);
      continue;
    }
    accepted.push_back({source, std::move(target), std::move(*outcome.document)});
  }
  if (exitCode != kClean) {
    return exitCode;
  }
  // Refuse before the first save, so that one target that cannot be written writes none.
  for (auto const& file : accepted) {
    if (!file.target) {
      continue;
    }
    if (auto directory = outputDirectoryProblem(*file.target)) {
      printError("cannot write " + file.target->string() + ": " + *directory);
      exitCode = kUsage;
    } else if (auto problem = saveTargetProblem(*file.target, options.replace)) {
      printError(*file.target, *problem);
      exitCode = kUsage;
    }
  }
  if (exitCode != kClean) {
    return exitCode;
  }
  type::SaveOptions saveOptions;
  saveOptions.replace = options.replace;
  for (auto const& file : accepted) {
    if (!file.target) {
      bool written = false;
      {
        ReportTrap trap;
        written = file.document.file->write(std::cout) && std::cout.flush().good();
      }
      if (!written) {
        printError(kStandardStream, "cannot write the class file to standard output");
        return kUsage;
      }
      continue;
    }
    type::SaveResult saved;
    {
      ReportTrap trap;
      saved = type::saveFile(*file.document.file, *file.target, std::nullopt, saveOptions);
    }
    if (!saved) {
      printError(saved.message);
      return kUsage;
    }
    auto const& data = *file.document.file->data;
    std::cout << "wrote " << printable(file.target->string()) << ": " << data.typeObjects().size()
              << " type objects, " << file.document.file->referenceCounts.size() << " counts\n";
  }
  return kClean;
}

}  // namespace orv::tool
