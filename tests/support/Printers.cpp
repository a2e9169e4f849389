#include "support/Printers.h"

#include <ostream>

namespace orv::type {
namespace {

char const* nameOf(SaveStatus status) {
  switch (status) {
    case SaveStatus::Saved:
      return "Saved";
    case SaveStatus::RefusedNotLoaded:
      return "RefusedNotLoaded";
    case SaveStatus::RefusedLoadFailed:
      return "RefusedLoadFailed";
    case SaveStatus::RefusedChangedOnDisk:
      return "RefusedChangedOnDisk";
    case SaveStatus::RefusedNotRegular:
      return "RefusedNotRegular";
    case SaveStatus::RefusedReadOnly:
      return "RefusedReadOnly";
    case SaveStatus::RefusedUnstorable:
      return "RefusedUnstorable";
    case SaveStatus::LinkLoop:
      return "LinkLoop";
    case SaveStatus::Busy:
      return "Busy";
    case SaveStatus::Serialize:
      return "Serialize";
    case SaveStatus::Io:
      return "Io";
    case SaveStatus::RefusedLink:
      return "RefusedLink";
    case SaveStatus::Unflushed:
      return "Unflushed";
  }
  return nullptr;
}

}  // namespace

void PrintTo(SaveStatus status, std::ostream* out) {
  if (char const* name = nameOf(status)) {
    *out << "SaveStatus::" << name;
  } else {
    *out << "SaveStatus(" << static_cast<int>(status) << ")";
  }
}

}  // namespace orv::type
