// Test support: every place where the library makes a soft-assertion report, by name. The line
// is the documented one that the report carries (clients filter reports by function and line, so
// a line is part of the interface); a test that checks a report names it here, never by number.
//
// Thread-safe: constants. A line with a fixed message converts to the Report it makes; a line that
// reports a caught exception's own text has none, and with(text) makes its Report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/ReportCapture.h"

namespace orv::test {

struct ReportLine {
  std::string_view function;
  std::string_view sourceFile;
  std::int32_t line = 0;
  std::string_view message;  // empty: the report carries a caught exception's text

  operator Report() const { return with(message); }
  Report with(std::string_view text) const {
    return {std::string(function), line, std::string(text)};
  }
};

namespace detail {

inline constexpr std::string_view kFileSource =
    "Source/Database/Type/Admin/TypeObjectFileWithReferenceCounter.cpp";
inline constexpr std::string_view kAccessSource = "Source/Database/Type/Admin/WriteAccess.cpp";
inline constexpr std::string_view kAdminSource = "Source/Database/Type/Admin/TypeObjectAdmin.cpp";

inline constexpr std::string_view kFileAddUsage =
    "orv::type::FileWithReferenceCounter::addTypeObjectUsage";
inline constexpr std::string_view kFileRemoveUsage =
    "orv::type::FileWithReferenceCounter::removeTypeObjectUsage";
inline constexpr std::string_view kFileDecrement =
    "orv::type::FileWithReferenceCounter::decrementReferenceCount";
inline constexpr std::string_view kFileRead = "orv::type::FileWithReferenceCounter::read";
inline constexpr std::string_view kFileWrite = "orv::type::FileWithReferenceCounter::write";
inline constexpr std::string_view kAccessAdd = "orv::type::WriteAccess::addTypeObject";
inline constexpr std::string_view kAccessAddUsage = "orv::type::WriteAccess::addTypeObjectUsage";
inline constexpr std::string_view kAccessRemove = "orv::type::WriteAccess::removeTypeObject";
inline constexpr std::string_view kAdminGet =
    "orv::type::Admin::getTypeObjectMatchingPredicateBase";

}  // namespace detail

// FileWithReferenceCounter's usages.
inline constexpr ReportLine kFileNoType{detail::kFileAddUsage, detail::kFileSource, 23,
                                        "No type to add"};
inline constexpr ReportLine kFileAddNullGuid{detail::kFileAddUsage, detail::kFileSource, 35,
                                             "Guid for type object can't be null"};
inline constexpr ReportLine kFileNothingToIncrement{detail::kFileAddUsage, detail::kFileSource, 36,
                                                    "There is no type object to increment"};
inline constexpr ReportLine kFileRemoveNullGuid{detail::kFileRemoveUsage, detail::kFileSource, 45,
                                                "Guid for type object can't be null"};
inline constexpr ReportLine kFileNothingToRemove{detail::kFileRemoveUsage, detail::kFileSource, 46,
                                                 "There is no type object to remove"};
inline constexpr ReportLine kFileNotMarkedUsed{detail::kFileDecrement, detail::kFileSource, 147,
                                               "Entry to be deleted isn't marked as used."};
inline constexpr ReportLine kFileAlreadyZero{detail::kFileDecrement, detail::kFileSource, 150,
                                             "Reference count is already 0"};

// FileWithReferenceCounter::read.
inline constexpr ReportLine kReadStreamNotGood{detail::kFileRead, detail::kFileSource, 55,
                                               "Stream must be open"};
inline constexpr ReportLine kReadEmptyFile{detail::kFileRead, detail::kFileSource, 56,
                                           "You have got an empty file without header"};
inline constexpr ReportLine kReadNoProjectLibrary{
    detail::kFileRead, detail::kFileSource, 69, "Type object file didn't contain project library"};
// The header or the graph reader failed (a std::ios_base::failure).
inline constexpr ReportLine kReadFailed{detail::kFileRead, detail::kFileSource, 79, {}};
// The counts section failed (a cereal::Exception).
inline constexpr ReportLine kReadCountsFailed{detail::kFileRead, detail::kFileSource, 83, {}};

// FileWithReferenceCounter::write.
inline constexpr ReportLine kWriteStreamNotGood{detail::kFileWrite, detail::kFileSource, 93,
                                                "Stream must be open"};
inline constexpr ReportLine kWriteNoProjectLibrary{detail::kFileWrite, detail::kFileSource, 104,
                                                   "Missing project library holding type objects"};
// The header or the graph writer failed (a std::ios_base::failure).
inline constexpr ReportLine kWriteFailed{detail::kFileWrite, detail::kFileSource, 113, {}};
// The counts section failed (a cereal::Exception).
inline constexpr ReportLine kWriteCountsFailed{detail::kFileWrite, detail::kFileSource, 117, {}};

// WriteAccess.
inline constexpr ReportLine kAccessAddNotLocked{detail::kAccessAdd, detail::kAccessSource, 18,
                                                "Not locked"};
inline constexpr ReportLine kAccessAddNoType{detail::kAccessAdd, detail::kAccessSource, 19,
                                             "No type to add"};
inline constexpr ReportLine kAccessAddNoFile{detail::kAccessAdd, detail::kAccessSource, 20,
                                             "No file entry to add type object to"};
inline constexpr ReportLine kAccessUsageNotLocked{detail::kAccessAddUsage, detail::kAccessSource,
                                                  30, "Not locked"};
inline constexpr ReportLine kAccessUsageNoFile{detail::kAccessAddUsage, detail::kAccessSource, 31,
                                               "No file entry to remove get type object from"};
inline constexpr ReportLine kAccessRemoveNotLocked{detail::kAccessRemove, detail::kAccessSource, 40,
                                                   "Not locked at desired level"};
inline constexpr ReportLine kAccessRemoveNoFile{detail::kAccessRemove, detail::kAccessSource, 41,
                                                "No file entry to remove get type object from"};

// Admin's get query on an entry without a file; the message ends in the queried class's name.
inline constexpr ReportLine kQueryNoFile{detail::kAdminGet, detail::kAdminSource, 39, {}};

}  // namespace orv::test
