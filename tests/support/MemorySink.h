// Test support: an output stream buffer into memory that takes only its first `limit` bytes and
// refuses every byte after them, the way a full disk does.
//
// Not thread-safe: one stream per buffer, as usual. It never throws of its own. A writer that
// puts n bytes at once past the limit sees a short count (sputn answers how many it took) or eof
// (overflow); an std::ostream on it then sets badbit. The bytes taken are kept, so that a test
// can check what a failed write left behind.
//
// With a limit, the storage for all `limit` bytes is taken when it is made and kept across
// reset(): writing into it allocates nothing, so under an allocation probe every allocation is
// the writer's own, and the benchmarks time the writer and not the sink. Without one (kUnlimited)
// it takes everything and grows as it fills, which allocates.
#pragma once

#include <cstddef>
#include <limits>
#include <streambuf>
#include <string_view>
#include <vector>

namespace orv::test {

class MemorySink : public std::streambuf {
 public:
  static constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

  explicit MemorySink(std::size_t limit = kUnlimited);

  // The bytes taken since it was made or last reset, at most `limit` of them. Valid until the
  // next write or reset.
  std::string_view contents() const;
  // Forgets what it took; the storage stays.
  void reset();

 protected:
  int_type overflow(int_type ch) override;

 private:
  std::size_t limit;
  std::vector<char> storage;
};

}  // namespace orv::test
