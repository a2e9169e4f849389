// orv::type::SaveProblem: why one step of a save failed, as the step's result: the status the save
// gives and what went wrong, without the path, which the save puts in front. Internal to the
// client library (not installed).
//
// Thread-safe: a plain value.
#pragma once

#include <optional>
#include <string>

#include "SaveFile.h"

namespace orv::type {

struct SaveProblem {
  SaveStatus status = SaveStatus::Io;
  std::string text;
};

// A step's result: nothing when it went through.
using StepResult = std::optional<SaveProblem>;

// The system's text for an errno value.
std::string systemError(int error);

// An Io problem: `what` failed, for the system's reason `error`.
SaveProblem systemProblem(std::string const& what, int error);

}  // namespace orv::type
