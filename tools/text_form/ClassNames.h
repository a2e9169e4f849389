// Names of the foundation-class entity classes (EntityClasses.h), as class files and the tool's
// output use them.
//
// Stateless and thread-safe. A class identifier this model does not know is named "class <id>".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv::tool {

std::string classNameOf(std::uint32_t classId);

// The type-object classes that may have a class file, in the order of their identifiers.
std::span<std::string_view const> typeObjectClassNames();

// The identifier of a type-object class given by name; nullopt for any other name.
std::optional<std::uint32_t> typeObjectClassId(std::string_view className);

}  // namespace orv::tool
