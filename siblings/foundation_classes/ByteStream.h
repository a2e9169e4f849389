// Little-endian reading and writing of the sibling layers' own sections (file header, object
// graph), with the position of every failure.
//
// Not thread-safe: one reader or writer per stream. ByteReader reads straight from the stream's
// buffer and trusts no length it reads: texts arrive in bounded chunks, and plausibleCount
// caps a reservation by the bytes already buffered, so a damaged length or count cannot make it
// allocate more than a few times the bytes that are actually there. Every failure of the bytes
// throws ReadFailure with the section, the problem and the offset from the start of the section;
// an exception of the stream buffer itself passes through unchanged. The writer's failures are
// plain std::ios_base::failure.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>

#include "foundation_classes/Guid.h"
#include "foundation_classes/ReadFailure.h"

namespace orv::fc::io {

// The get area of a stream buffer. Its pointers are protected; pointers to those members, formed
// in a class derived from std::streambuf, may be applied to any stream buffer.
struct GetArea : std::streambuf {
  static std::size_t available(std::streambuf& buffer) {
    return static_cast<std::size_t>((buffer.*&GetArea::egptr)() - (buffer.*&GetArea::gptr)());
  }
  // Copies `size` bytes, at most available(), and consumes them.
  static void take(std::streambuf& buffer, void* destination, std::size_t size) {
    std::memcpy(destination, (buffer.*&GetArea::gptr)(), size);
    (buffer.*&GetArea::gbump)(static_cast<int>(size));
  }
  // A text of the next `size` bytes, at most available(), which it consumes.
  static std::string takeText(std::streambuf& buffer, std::size_t size) {
    std::string text((buffer.*&GetArea::gptr)(), size);
    (buffer.*&GetArea::gbump)(static_cast<int>(size));
    return text;
  }
};

class ByteReader {
 public:
  // A text is read in pieces: the first of kFirstPiece bytes, each later one as long as what
  // has already arrived, none longer than kChunk.
  static constexpr std::size_t kChunk = 64 * 1024;
  static constexpr std::size_t kFirstPiece = 256;

  // Reads from the buffer that `stream` has now: it is looked up once, not for every field.
  ByteReader(std::istream& input, std::string_view sectionName)
      : stream(input), source(input.rdbuf()), section(sectionName) {}

  std::uint8_t u8(std::string_view what) { return number<std::uint8_t>(what); }
  std::uint16_t u16(std::string_view what) { return number<std::uint16_t>(what); }
  std::uint32_t u32(std::string_view what) { return number<std::uint32_t>(what); }
  std::uint64_t u64(std::string_view what) { return number<std::uint64_t>(what); }
  double f64(std::string_view what) { return std::bit_cast<double>(u64(what)); }
  Guid guid(std::string_view what) {
    unsigned char raw[16];
    bytes(raw, sizeof raw, what);
    Guid value;
    value.Data1 = decode<std::uint32_t>(raw);
    value.Data2 = decode<std::uint16_t>(raw + 4);
    value.Data3 = decode<std::uint16_t>(raw + 6);
    std::memcpy(value.Data4, raw + 8, sizeof value.Data4);
    return value;
  }
  // A u32 byte length followed by that many bytes.
  std::string text(std::string_view what);
  // Inline for the common case: the buffer's get area already holds the bytes, and they are
  // copied from it without the virtual call that sgetn makes per field.
  void bytes(void* destination, std::size_t size, std::string_view what) {
    if (size == 0) {
      return;  // nothing to copy, and an empty get area may have no pointer to copy from
    }
    if (buffered(size)) {
      GetArea::take(*source, destination, size);
      position += size;
    } else {
      bytesFromStream(destination, size, what);
    }
  }

  // True when the stream has no further byte; consumes nothing.
  bool atEnd();

  // A capacity to reserve for `count` items that take at least `minimumSize` bytes each: no
  // more than the bytes already buffered could hold, so a damaged count cannot inflate it.
  // Reads nothing.
  std::size_t plausibleCount(std::uint32_t count, std::size_t minimumSize) const {
    std::size_t buffered = source ? GetArea::available(*source) : 0;
    return std::min<std::size_t>(count, buffered / minimumSize);
  }

  // Bytes consumed so far by this reader.
  std::uint64_t offset() const { return position; }

  // Throws ReadFailure of this reader's section at offset(); its what() reads "<section>:
  // <problem> at offset <offset>".
  [[noreturn]] void fail(std::string_view problem) const;

 private:
  // Whether the get area holds the next `size` bytes, few enough to take in one piece (gbump
  // moves by an int).
  bool buffered(std::size_t size) const {
    return source && size <= kChunk && GetArea::available(*source) >= size;
  }

  // The rest of bytes(): a refill, a long piece, the end of the data; through sgetn.
  void bytesFromStream(void* destination, std::size_t size, std::string_view what);

  template <class Unsigned>
  static Unsigned decode(unsigned char const* bytes) {
    Unsigned value = 0;
    if constexpr (std::endian::native == std::endian::little) {
      // The stored order is the machine's: one load (the loop below is not always folded).
      std::memcpy(&value, bytes, sizeof value);
    } else {
      for (std::size_t i = sizeof(Unsigned); i-- > 0;) {
        value = static_cast<Unsigned>(value << 8 | bytes[i]);
      }
    }
    return value;
  }

  template <class Unsigned>
  Unsigned number(std::string_view what) {
    unsigned char raw[sizeof(Unsigned)];
    bytes(raw, sizeof raw, what);
    return decode<Unsigned>(raw);
  }

  // Marks the stream failed and throws: `got` of `size` bytes of `what` arrived.
  [[noreturn]] void shortRead(std::size_t got, std::size_t size, std::string_view what);

  std::istream& stream;
  std::streambuf* source;
  std::string_view section;
  std::uint64_t position = 0;
};

// Collects a section in memory; writeTo hands it to the stream in one call.
class ByteWriter {
 public:
  explicit ByteWriter(std::string_view sectionName) : section(sectionName) {}

  void u8(std::uint8_t value) { buffer.push_back(static_cast<char>(value)); }
  void u16(std::uint16_t value);
  void u32(std::uint32_t value);
  void u64(std::uint64_t value);
  void f64(double value);
  void guid(Guid const& value);
  // A u32 byte length and the bytes; throws std::ios_base::failure for texts of 4 GiB or more.
  void text(std::string_view value);
  void bytes(void const* source, std::size_t size);

  std::string const& contents() const { return buffer; }

  // Writes everything collected; throws std::ios_base::failure when the stream does not take it
  // all (a full disk, a closed stream), so a failed save never passes for a good one.
  void writeTo(std::ostream& stream) const {
    writeAll(stream, section, buffer.data(), buffer.size());
  }
  // The same for `size` bytes collected elsewhere, of section `sectionName`.
  static void writeAll(std::ostream& stream, std::string_view sectionName, char const* bytes,
                       std::size_t size);

 private:
  std::string_view section;
  std::string buffer;
};

}  // namespace orv::fc::io
