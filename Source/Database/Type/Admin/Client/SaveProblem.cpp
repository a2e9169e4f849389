/*
 * Turns an errno value into the Io problem that a failed save step returns.
 */
#include "SaveProblem.h"

#include <system_error>

namespace orv::type {

std::string systemError(int error) {
  return std::generic_category().message(error);
}

SaveProblem systemProblem(std::string const& what, int error) {
  return {SaveStatus::Io, what + ": " + systemError(error)};
}

}  // namespace orv::type
