// The destructor is the class's key function: defined here, it gives ReadFailure one vtable and
// one type_info, in this library, so that a catch by type works in every library.
#include "foundation_classes/ReadFailure.h"

#include <utility>

namespace orv::fc {
namespace {

std::string describe(std::string_view section, std::string_view problem,
                     std::optional<std::uint64_t> offset) {
  std::string text(section);
  text += ": ";
  text += problem;
  if (offset) {
    text += " at offset ";
    text += std::to_string(*offset);
  }
  return text;
}

}  // namespace

ReadFailure::ReadFailure(std::string_view sectionName, std::string problemText,
                         std::optional<std::uint64_t> at)
    : std::ios_base::failure(describe(sectionName, problemText, at)),
      fields(std::make_shared<Fields const>(
          Fields{std::string(sectionName), std::move(problemText), at})) {}

ReadFailure::~ReadFailure() = default;

}  // namespace orv::fc
