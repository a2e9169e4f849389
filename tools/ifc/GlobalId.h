// IFC's GlobalId: a 128-bit GUID written as 22 characters of the alphabet 0-9, A-Z, a-z, _ and $
// (6 bits each, the first character 2 bits, so it is 0 to 3), most significant bits first, the
// GUID taken as the number its registry notation spells ({XXXXXXXX-XXXX-...}: Data1, Data2, Data3,
// then the bytes of Data4). Both ways are exact: every GUID has one GlobalId and back.
//
// Pure functions: thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation_classes/Guid.h"

namespace orv::tool::ifc {

inline constexpr std::size_t kGlobalIdLength = 22;

std::string globalIdOf(Guid const& guid);

// The GUID of a GlobalId; none when `text` is not 22 characters of the alphabet or its first
// character is above 3 (it would need more than 128 bits).
std::optional<Guid> guidOfGlobalId(std::string_view text);

// A name-based GUID (RFC 4122 version 5, SHA-1): the same `place` and `content` always give the
// same GUID, and different ones different GUIDs but with negligible chance. What the exporter
// gives the entities that have no GUID of their own in a class file (property sets it makes,
// relationships, the project and its libraries), so that one directory exported twice gives the
// same file.
Guid derivedGuid(Guid const& place, std::string_view content);

}  // namespace orv::tool::ifc
