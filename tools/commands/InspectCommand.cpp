// inspect FILE... [--json]: what each file holds. Exit 0 when every file was read whole, 1 when
// one is damaged, 2 when one cannot be read at all.
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AnalysisJson.h"
#include "ClassFiles.h"
#include "ClassNames.h"
#include "CommandOptions.h"
#include "ExitCode.h"
#include "FileAnalysis.h"
#include "StreamedJsonArray.h"
#include "Text.h"

namespace orv::tool {
namespace {

// The text report of one file that could be read. A damaged file is reported too, with whatever
// its analysis holds, so header, shape and damage are each printed only when present.
void printText(FileAnalysis const& analysis) {
  std::cout << "== " << printable(analysis.path.string()) << " (" << analysis.size << " bytes)\n";
  if (analysis.headerGuid) {
    std::cout << "header:       " << headerKindText(analysis.headerKind) << ' '
              << analysis.headerGuid->toString() << '\n';
  }
  if (analysis.shape) {
    std::cout << "shape:        " << shapeText(*analysis.shape) << '\n';
  }
  if (analysis.damage) {
    std::cout << "damaged:      " << analysis.damage->section << ": "
              << printable(analysis.damage->message) << '\n';
  }
  std::cout << "entities:    ";
  if (analysis.entityTotals.empty()) {
    std::cout << " none";
  }
  for (auto const& [className, total] : analysis.entityTotals) {
    std::cout << ' ' << className << ' ' << total;
  }
  // The leading line break ends the entities line, which is left open above whether it lists
  // totals or "none".
  std::cout << "\ntype objects: " << analysis.typeObjects.size() << '\n';
  // The widths 40, 19 and 8 are repeated in the rows below and must change together. `setw` holds
  // for one output only, while `left` and `right` stay in force until switched, hence the switch
  // before the count column.
  if (!analysis.typeObjects.empty()) {
    std::cout << "  " << std::left << std::setw(40) << "GUID" << std::setw(19) << "CLASS"
              << std::right << std::setw(8) << "COUNT"
              << "  NAME\n";
  }
  for (auto const& row : analysis.typeObjects) {
    std::cout << "  " << std::left << std::setw(40) << row.guid.toString() << std::setw(19)
              << classNameOf(row.classId) << std::right << std::setw(8) << countText(row.count)
              << "  " << printable(row.name) << '\n';
  }
  // Entries and usages differ: two GUIDs with counts 3 and 4 print as "2 entries, 7 usages".
  std::uint64_t usages = 0;
  for (auto const& [guid, count] : analysis.counts) {
    usages += count;
  }
  std::cout << "counts:       " << analysis.counts.size() << " entries, " << usages << " usages\n";
}

// Each file's document as soon as its analysis is done, its rows one by one: the peak is one
// file's analysis, as for check, and not the document and its text besides.
void writeJson(StreamedJsonArray& files, FileAnalysis const& analysis) {
  // An unreadable file still gets its entry in the array, written in one piece as it has no rows
  // to stream.
  if (analysis.unreadable) {
    files.add(inspectJson(analysis));
    return;
  }
  auto rows = files.addStreamed(inspectJsonWithoutRows(analysis), "typeObjects");
  for (auto const& row : analysis.typeObjects) {
    rows.add(typeObjectRowJson(row));
  }
  // The rows end before the next file's document is added to the same array.
  rows.close();
}

}  // namespace

// A file that fails does not stop the rest; the exit code is that of the worst outcome.
int runInspect(InspectOptions const& options) {
  int exitCode = kClean;
  std::optional<StreamedJsonArray> files;
  if (options.json) {
    files.emplace(std::cout, nlohmann::json{{"command", "inspect"}}, "files");
  }
  for (auto const& path : options.files) {
    auto named = analyseNamedFile(path);
    // A path without an analysis gets no entry in the JSON either.
    if (!named) {
      exitCode = kUsage;
      continue;
    }
    auto& analysis = *named;
    if (analysis.unreadable) {
      printError(path, "cannot read: " + *analysis.unreadable);
      exitCode = kUsage;
    } else {
      if (analysis.damage) {
        printError(path, "damaged " + analysis.damage->section + ": " + analysis.damage->message);
        // `max` keeps an earlier 2: an unreadable file followed by a damaged one gives 2, not 1.
        exitCode = std::max<int>(exitCode, kFindings);
      }
      if (!options.json) {
        printText(analysis);
      }
    }
    // Reached by unreadable and damaged files too, so that the JSON tells of them as well.
    if (files) {
      writeJson(*files, analysis);
    }
  }
  // Closed even when no file gave an entry, as the array was opened before the first one.
  if (files) {
    files->close();
    std::cout << '\n';
  }
  return exitCode;
}

}  // namespace orv::tool
