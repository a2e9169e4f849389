#include "support/MemorySink.h"

#include <algorithm>

namespace orv::test {
namespace {

// Where an unlimited sink starts; it doubles from there.
constexpr std::size_t kFirstGrowth = 4096;

}  // namespace

MemorySink::MemorySink(std::size_t acceptedLimit)
    : limit(acceptedLimit), storage(acceptedLimit == kUnlimited ? 0 : acceptedLimit) {
  reset();
}

std::string_view MemorySink::contents() const {
  return {pbase(), static_cast<std::size_t>(pptr() - pbase())};
}

void MemorySink::reset() {
  setp(storage.data(), storage.data() + storage.size());
}

// Called only with the put area full: a limited sink is then at its limit, an unlimited one grows
// and keeps what it took.
MemorySink::int_type MemorySink::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) {
    return traits_type::not_eof(ch);
  }
  if (limit != kUnlimited) {
    return traits_type::eof();
  }
  std::size_t const taken = contents().size();
  storage.resize(std::max(kFirstGrowth, 2 * storage.size()));
  setp(storage.data(), storage.data() + storage.size());
  // pbump takes an int: move on in steps that fit one.
  for (std::size_t left = taken; left > 0;) {
    int const step = static_cast<int>(std::min<std::size_t>(left, 1u << 30));
    pbump(step);
    left -= static_cast<std::size_t>(step);
  }
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

}  // namespace orv::test
