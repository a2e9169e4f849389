// import JSON... -o OUT [--replace]: class files from their text form, written through the
// library and saved with saveFile (whole or not at all).
//
// Every document is read and checked before anything is written: one invalid document writes
// nothing. OUT is the class file for one document, or an existing directory, where each document
// becomes the file of the class it records. A file that exists is replaced only with --replace.
// Exit 0 when every file was written, 1 when a document is invalid (nothing written), 2 on a
// usage error, a path that cannot be read, a file that exists without --replace, or a save that
// failed.
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "CommandOptions.h"
#include "ExitCode.h"
#include "FileAnalysis.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "ReportTrap.h"
#include "SaveFile.h"
#include "Text.h"
#include "TextForm.h"
#include "TextFormImport.h"
#include "serialization/FileHeader.h"

namespace orv::tool {
namespace {

namespace fs = std::filesystem;

// The whole of a document, read through InputFile (a regular file only, never a blocking open)
// and never beyond the reader's limit; an exit code, the text in `text` when 0.
int readDocument(fs::path const& path, std::string& text) {
  auto input = type::InputFile::open(path);
  if (!input.isOpen()) {
    printError(path, "cannot read: " + openFailure(input));
    return kUsage;
  }
  auto tooLarge = [&] {
    printError(path, "larger than the " + textform::readerLimitText(textform::kMaxDocumentBytes));
    return kFindings;
  };
  if (input.size() > textform::kMaxDocumentBytes) {
    return tooLarge();
  }
  // The size is fstat's at the open; a file that grows since is read up to the limit and one
  // byte, to tell.
  text.resize(static_cast<std::size_t>(input.size()) + 1);
  std::size_t got = 0;
  for (;;) {
    input.stream().read(text.data() + got, static_cast<std::streamsize>(text.size() - got));
    got += static_cast<std::size_t>(input.stream().gcount());
    if (input.stream().bad()) {
      // The buffer's exception, with the system's reason, ends in the istream as badbit.
      printError(path, "cannot read: cannot read the file: iostream error");
      return kUsage;
    }
    if (got < text.size() || text.size() > textform::kMaxDocumentBytes) {
      break;
    }
    text.resize(std::min(2 * text.size(), textform::kMaxDocumentBytes + 1));
  }
  if (got > textform::kMaxDocumentBytes) {
    return tooLarge();
  }
  text.resize(got);
  return kClean;
}

struct Accepted {
  fs::path source;
  fs::path target;
  textform::ImportedDocument document;
};
}  // namespace

int runImport(ImportOptions const& options) {
  std::error_code error;
  bool const intoDirectory = fs::is_directory(options.output, error);
  if (!intoDirectory && options.documents.size() > 1) {
    printUsageError("import",
                    options.output + ": not a directory, and more than one document to import");
    return kUsage;
  }

  int exitCode = kClean;
  std::vector<Accepted> accepted;
  std::map<fs::path, fs::path> sources;  // target -> the document that makes it
  for (auto const& name : options.documents) {
    fs::path const source = name;
    std::string text;
    if (int const outcome = readDocument(source, text); outcome != kClean) {
      exitCode = std::max(exitCode, outcome);
      continue;
    }
    // A class file given for its text form: say so, not what a JSON parser makes of its bytes.
    if (std::string_view(text).starts_with(std::string_view(
            serialization::FileHeader::kMagic, sizeof serialization::FileHeader::kMagic))) {
      printError(source,
                 "a class file, not its text form (export writes that: " + std::string(kToolName) +
                     " export " + source.string() + " -o FILE.json)");
      exitCode = std::max<int>(exitCode, kFindings);
      continue;
    }
    auto outcome = textform::importTextForm(text);
    text = std::string();
    if (outcome.error) {
      printError(source, outcome.error->describe());
      exitCode = std::max<int>(exitCode, kFindings);
      continue;
    }
    fs::path target = options.output;
    if (intoDirectory) {
      if (!outcome.document->className) {
        printError(source, "/class: null, so the file has no name in " + options.output +
                               " (give the class, or -o with the file's path)");
        exitCode = std::max<int>(exitCode, kFindings);
        continue;
      }
      target /= *outcome.document->className + ".type";
    }
    if (auto [other, fresh] = sources.emplace(target, source); !fresh) {
      printError(source, "makes " + target.string() + " as " + other->second.string() +
                             " does; import them one at a time");
      exitCode = std::max<int>(exitCode, kFindings);
      continue;
    }
    accepted.push_back({source, std::move(target), std::move(*outcome.document)});
  }
  if (exitCode != kClean) {
    return exitCode;
  }
  // Refuse before the first save, so that one file in the way writes none (saveFile refuses it
  // again under its lock, should one appear meanwhile).
  if (!options.replace) {
    for (auto const& file : accepted) {
      if (fs::exists(fs::symlink_status(file.target, error))) {
        printError(file.target, "exists (give --replace to replace it)");
        exitCode = kUsage;
      }
    }
    if (exitCode != kClean) {
      return exitCode;
    }
  }
  for (auto const& file : accepted) {
    if (auto problem = outputDirectoryProblem(file.target)) {
      printError("cannot write " + file.target.string() + ": " + *problem);
      return kUsage;
    }
  }
  type::SaveOptions saveOptions;
  saveOptions.replace = options.replace;
  for (auto const& file : accepted) {
    type::SaveResult saved;
    {
      ReportTrap trap;
      saved = type::saveFile(*file.document.file, file.target, std::nullopt, saveOptions);
    }
    if (!saved) {
      printError(saved.message);
      return kUsage;
    }
    auto const& data = *file.document.file->data;
    std::cout << "wrote " << printable(file.target.string()) << ": " << data.typeObjects().size()
              << " type objects, " << file.document.file->referenceCounts.size() << " counts\n";
  }
  return kClean;
}

}  // namespace orv::tool
