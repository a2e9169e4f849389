/*
 * Serves a caller's bytes through the get area, either whole or in pieces. moveTo sets up that
 * area for construction, rewind and seeks. underflow refills it when a reader runs out, and
 * reports end of data once the position reaches size.
 */
#include "support/MemorySource.h"

#include <algorithm>

namespace orv::test {

// A piece of 0 becomes 1, because an empty refill would leave underflow reading a byte outside its
// area.
MemorySource::MemorySource(std::string_view bytes, Options options)
    // The get area is only read from; std::streambuf wants it non-const.
    : begin(const_cast<char*>(bytes.data())),
      size(std::min(options.limit, bytes.size())),
      whole(bytes.size()),
      pieceSize(std::max<std::size_t>(options.piece, 1)),
      claims(options.claimsTheRest) {
  moveTo(0);
}

void MemorySource::rewind() {
  moveTo(0);
}

std::size_t MemorySource::consumed() const {
  return static_cast<std::size_t>(gptr() - eback());
}

void MemorySource::moveTo(std::size_t at) {
  // eback() stays at the first byte, so that gptr() - eback() is the position in every mode.
  std::size_t const end = pieceSize == kAll ? size : at;
  setg(begin, begin + at, begin + end);
}

MemorySource::int_type MemorySource::underflow() {
  if (gptr() < egptr()) {
    return traits_type::to_int_type(*gptr());
  }
  std::size_t const at = consumed();
  if (at == size) {
    return traits_type::eof();
  }
  // With size 10 and piece 4 the refills end at 4, 8 and 10, and the next call finds at == size.
  setg(begin, begin + at, begin + at + std::min(pieceSize, size - at));
  return traits_type::to_int_type(*gptr());
}

std::streamsize MemorySource::showmanyc() {
  // For 10 bytes cut to 6, a claiming source answers 4 at position 6, although underflow then
  // gives eof. An answer of 0 promises nothing either way.
  return claims ? static_cast<std::streamsize>(whole - consumed()) : 0;
}

MemorySource::pos_type MemorySource::seekoff(off_type offset, std::ios_base::seekdir from,
                                             std::ios_base::openmode which) {
  off_type const base = from == std::ios_base::beg   ? 0
                        : from == std::ios_base::cur ? static_cast<off_type>(consumed())
                                                     : static_cast<off_type>(size);
  return seekpos(pos_type(base + offset), which);
}

MemorySource::pos_type MemorySource::seekpos(pos_type position, std::ios_base::openmode which) {
  off_type const at = position;
  // The position just after the last byte is allowed; the next read there reports end of data.
  if (!(which & std::ios_base::in) || at < 0 || at > static_cast<off_type>(size)) {
    return pos_type(off_type(-1));
  }
  moveTo(static_cast<std::size_t>(at));
  return position;
}

}  // namespace orv::test
