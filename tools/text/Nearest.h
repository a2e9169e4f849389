// nearestName: the known name a mistyped one most likely meant, for "did you mean ...?".
// Pure function: thread-safe.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv::tool {

// The candidate nearest to `given` by edit distance (a letter inserted, left out, replaced, or
// two neighbours swapped; ASCII letter case ignored), when it is near enough to be a slip: one
// edit for names up to 4 characters, two up to 8, three beyond. None when no candidate is that
// near, or `given` is longer than any name is (64 bytes); the first of equally near ones.
std::optional<std::string> nearestName(std::string_view given,
                                       std::span<std::string const> candidates);

}  // namespace orv::tool
