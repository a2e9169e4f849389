// Test support: stream buffers that fail after a given number of bytes, to drive writers and
// readers into every possible short write or short read.
//
// LimitedSink: an output buffer that accepts only the first `limit` bytes put into it and
// refuses every byte after them, the way a full disk does. A writer that puts n bytes at once
// past the limit sees a short count (sputn answers how many it took) or eof (overflow); an
// std::ostream on it then sets badbit. The accepted bytes are kept, so a test can check what a
// failed write left behind.
//
// PrefixSource: an input buffer that yields only the first `limit` bytes of a caller's buffer and
// then reports end of data, as a file cut short does. It does not copy: the caller's bytes must
// outlive it and must not change while it is read. Positions (tellg, seekg) work within the
// prefix; a position outside it fails as on any stream.
//
// Neither throws of its own; neither is thread-safe (one stream per buffer, as usual).
#pragma once

#include <algorithm>
#include <cstddef>
#include <ios>
#include <streambuf>
#include <string>
#include <string_view>

namespace orv::test {

class LimitedSink : public std::streambuf {
 public:
  explicit LimitedSink(std::size_t acceptedLimit) : limit(acceptedLimit) {}

  // The bytes accepted so far, at most `limit` of them.
  std::string const& accepted() const { return bytes; }

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
      return traits_type::not_eof(ch);
    }
    if (bytes.size() >= limit) {
      return traits_type::eof();
    }
    bytes.push_back(traits_type::to_char_type(ch));
    return ch;
  }

  std::streamsize xsputn(char const* source, std::streamsize count) override {
    std::size_t room = limit - bytes.size();
    std::size_t taken = std::min(room, static_cast<std::size_t>(count));
    bytes.append(source, taken);
    return static_cast<std::streamsize>(taken);
  }

 private:
  std::size_t limit;
  std::string bytes;
};

class PrefixSource : public std::streambuf {
 public:
  PrefixSource(std::string_view whole, std::size_t limit) {
    char* begin = const_cast<char*>(whole.data());  // get area only: never written through
    setg(begin, begin, begin + std::min(limit, whole.size()));
  }

 protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir from,
                   std::ios_base::openmode which) override {
    off_type const base = from == std::ios_base::beg   ? 0
                          : from == std::ios_base::cur ? gptr() - eback()
                                                       : egptr() - eback();
    return seekpos(pos_type(base + offset), which);
  }

  pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
    off_type const at = position;
    if (!(which & std::ios_base::in) || at < 0 || at > egptr() - eback()) {
      return pos_type(off_type(-1));
    }
    setg(eback(), eback() + at, egptr());
    return position;
  }
};

}  // namespace orv::test
