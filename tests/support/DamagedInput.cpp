/*
 * Turns an Outcome into text for test messages, with both printers taking the kind's name from
 * nameOf.
 */
#include "support/DamagedInput.h"

#include <ostream>

namespace orv::test {
namespace {

char const* nameOf(Outcome::Kind kind) {
  switch (kind) {
    case Outcome::Ok:
      return "ok";
    case Outcome::IosFailure:
      return "std::ios_base::failure";
    case Outcome::CerealException:
      return "cereal::Exception";
    case Outcome::OtherException:
      // Shares the return after the switch, which also covers values outside the enumeration.
      break;
  }
  return "another exception";
}

}  // namespace

void PrintTo(Outcome::Kind kind, std::ostream* out) {
  *out << nameOf(kind);
}

std::ostream& operator<<(std::ostream& out, Outcome const& o) {
  return out << nameOf(o.kind) << (o.message.empty() ? "" : ": ") << o.message;
}

}  // namespace orv::test
