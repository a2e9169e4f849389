/*
 * Prints status enums as text for failed comparisons. Each PrintTo asks the nameOf overload for
 * its enum and writes the qualified name, or the plain number when there is none. The two enums
 * share enumerator names such as RefusedConflict, so the type prefix tells them apart.
 */
#include "support/Printers.h"

#include <ostream>

namespace orv::type {
namespace {

char const* nameOf(SaveStatus status) {
  // There is no default case, so a compiler that checks switches over enums can point out an
  // enumerator that has no name here.
  switch (status) {
    case SaveStatus::Saved:
      return "Saved";
    case SaveStatus::RefusedNotLoaded:
      return "RefusedNotLoaded";
    case SaveStatus::RefusedLoadFailed:
      return "RefusedLoadFailed";
    case SaveStatus::RefusedChangedOnDisk:
      return "RefusedChangedOnDisk";
    case SaveStatus::RefusedConflict:
      return "RefusedConflict";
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

char const* nameOf(RefreshStatus status) {
  switch (status) {
    case RefreshStatus::Unchanged:
      return "Unchanged";
    case RefreshStatus::Refreshed:
      return "Refreshed";
    case RefreshStatus::RefusedConflict:
      return "RefusedConflict";
    case RefreshStatus::RefusedNotLoaded:
      return "RefusedNotLoaded";
    case RefreshStatus::Gone:
      return "Gone";
    case RefreshStatus::Unreadable:
      return "Unreadable";
  }
  // Reached for a value that matches no case. PrintTo must test for it, since streaming a null
  // char pointer is undefined.
  return nullptr;
}

}  // namespace

void PrintTo(RefreshStatus status, std::ostream* out) {
  // Gone prints as RefreshStatus::Gone, an unlisted value 42 as RefreshStatus(42).
  if (char const* name = nameOf(status)) {
    *out << "RefreshStatus::" << name;
  } else {
    *out << "RefreshStatus(" << static_cast<int>(status) << ")";
  }
}

void PrintTo(SaveStatus status, std::ostream* out) {
  if (char const* name = nameOf(status)) {
    *out << "SaveStatus::" << name;
  } else {
    *out << "SaveStatus(" << static_cast<int>(status) << ")";
  }
}

}  // namespace orv::type
