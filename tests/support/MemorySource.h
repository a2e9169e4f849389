// Test support: an input stream buffer over bytes in memory, which can hand them out a few at a
// time, stop early as a file cut short does, or promise more than it then gives.
//
// Not thread-safe: one stream per buffer, as usual. It does not copy: the caller's bytes must
// outlive it and must not change while it is read. It never throws of its own.
//
// By default the get area is all of the bytes at once, so a reader that takes bytes straight
// from the get area (as the library's readers do) sees what it would see on a file read into
// memory, at the same speed (the benchmarks read through it). Positions (tellg, seekg) work
// within the bytes it yields; a position outside them fails as on any stream.
#pragma once

#include <cstddef>
#include <ios>
#include <limits>
#include <streambuf>
#include <string_view>

namespace orv::test {

class MemorySource : public std::streambuf {
 public:
  static constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

  struct Options {
    // How many of the bytes it yields before it reports end of data.
    std::size_t limit = kAll;
    // At most this many bytes per refill of the get area; with kAll the get area holds every
    // byte from the start, otherwise it starts empty and each refill hands out the next piece.
    std::size_t piece = kAll;
    // Whether, once its get area is empty, it claims (in_avail) that every byte of the whole
    // buffer after the position is still there, as a file cut short under a reader's feet would.
    bool claimsTheRest = false;
  };

  explicit MemorySource(std::string_view bytes) : MemorySource(bytes, Options{}) {}
  MemorySource(std::string_view bytes, Options options);

  // Back to the first byte.
  void rewind();
  // How many bytes the reader has taken: the position.
  std::size_t consumed() const;

 protected:
  int_type underflow() override;
  std::streamsize showmanyc() override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir from,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  // Puts the position at `at` (at most the end of what it yields), with the get area that the
  // options give there.
  void moveTo(std::size_t at);

  char* begin;
  std::size_t size;       // the bytes it yields, at most `whole`
  std::size_t whole;      // all of the caller's bytes
  std::size_t pieceSize;  // kAll: the whole rest at once
  bool claims;
};

}  // namespace orv::test
