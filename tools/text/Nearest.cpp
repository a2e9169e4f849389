/*
 * Finds the closest candidate by computing a full edit-distance table against each one and keeping
 * the best within a limit that grows with the length of the given name. Lengths and edits count
 * bytes, so replacing one non-ASCII character can cost several edits.
 */
#include "Nearest.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace orv::tool {
namespace {

constexpr std::size_t kLongestName = 64;

bool same(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// Optimal string alignment distance: Levenshtein's edits plus the swap of two neighbours.
std::size_t distance(std::string_view a, std::string_view b) {
  std::size_t const width = b.size() + 1;
  // Cell (i, j) holds the distance between the first i bytes of `a` and the first j of `b`; the
  // first row and column are pure insertions or deletions.
  std::vector<std::size_t> d((a.size() + 1) * width);
  auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * width + j]; };
  for (std::size_t i = 0; i <= a.size(); ++i) {
    at(i, 0) = i;
  }
  for (std::size_t j = 0; j <= b.size(); ++j) {
    at(0, j) = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t const cost = same(a[i - 1], b[j - 1]) ? 0 : 1;
      at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1])) {
        // A swap counts as one edit: "wlal" reaches "wall" at distance 1 instead of 2, which is
        // what a four-byte name is allowed.
        at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
      }
    }
  }
  return at(a.size(), b.size());
}

}  // namespace

std::optional<std::string> nearestName(std::string_view given,
                                       std::span<std::string const> candidates) {
  if (given.size() > kLongestName) {
    return std::nullopt;
  }
  std::size_t const allowed = given.size() <= 4 ? 1 : given.size() <= 8 ? 2 : 3;
  std::optional<std::string> best;
  // Starting one above the limit means that only distances within it can win, and the strict
  // comparison below keeps the earlier of equal candidates.
  std::size_t bestDistance = allowed + 1;
  for (auto const& candidate : candidates) {
    if (candidate.size() > kLongestName) {
      continue;
    }
    std::size_t const d = distance(given, candidate);
    if (d < bestDistance) {
      best = candidate;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace orv::tool
