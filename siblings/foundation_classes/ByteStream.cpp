/*
 * Turns numbers, GUIDs and length-prefixed texts into bytes in a memory buffer, and takes bytes
 * and texts back out of a stream. The reader goes straight to the stream's buffer and keeps its
 * own position, so that a failure can say where the data ended. writeAll passes bytes to a stream
 * and throws when the stream does not take them.
 */
#include "foundation_classes/ByteStream.h"

#include <algorithm>
#include <bit>
#include <ios>
#include <istream>
#include <limits>
#include <ostream>
#include <streambuf>

namespace orv::fc::io {
namespace {

// Shifting puts the lowest byte first on any platform: the 16-bit value 0x1234 is stored as 34 12.
template <class Unsigned>
void encode(std::string& buffer, Unsigned value) {
  for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
    buffer.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
  }
}

}  // namespace

void ByteReader::fail(std::string_view problem) const {
  throw ReadFailure(section, std::string(problem), position);
}

void ByteReader::shortRead(std::size_t got, std::size_t size, std::string_view what) {
  // Advanced before fail, which reports the current position: the failure then points to where the
  // data ran out, not to where the item began.
  position += got;
  // Reading through the stream buffer leaves the stream's state untouched, so the end is recorded
  // by hand.
  stream.setstate(std::ios_base::eofbit | std::ios_base::failbit);
  fail("unexpected end of data in " + std::string(what) + " (" + std::to_string(got) + " of " +
       std::to_string(size) + " bytes)");
}

void ByteReader::bytesFromStream(void* destination, std::size_t size, std::string_view what) {
  // A stream without a buffer counts as empty: asking for any bytes ends in shortRead, asking for
  // none succeeds.
  std::streamsize got =
      source ? source->sgetn(static_cast<char*>(destination), static_cast<std::streamsize>(size))
             : 0;
  if (got != static_cast<std::streamsize>(size)) {
    shortRead(static_cast<std::size_t>(std::max<std::streamsize>(got, 0)), size, what);
  }
  position += size;
}

bool ByteReader::atEnd() {
  // sgetc only looks at the next byte, so position stays right and the byte is still there to
  // read.
  if (!source || source->sgetc() == std::char_traits<char>::eof()) {
    return true;
  }
  return false;
}

std::string ByteReader::text(std::string_view what) {
  std::uint32_t length = u32(what);
  if (length > 0 && buffered(length)) {
    position += length;
    return GetArea::takeText(*source, length);  // the common case: one pass, no zero fill
  }
  std::string value;
  // Grow only as bytes arrive: the length is not trusted before they are there. A piece is never
  // longer than what has already arrived (nor than kFirstPiece at first), so a damaged length
  // costs about twice the bytes that are really there, not a whole chunk for a tiny file.
  while (value.size() < length) {
    // With F for kFirstPiece, the pieces run F, F, 2F, 4F and so on, until kChunk or the remaining
    // length caps them. A zero length never gets here and gives an empty text.
    std::size_t piece =
        std::min({kChunk, length - value.size(), std::max(kFirstPiece, value.size())});
    std::size_t old = value.size();
    value.resize(old + piece);
    bytes(value.data() + old, piece, what);
  }
  return value;
}

void ByteWriter::u16(std::uint16_t value) {
  encode(buffer, value);
}
void ByteWriter::u32(std::uint32_t value) {
  encode(buffer, value);
}
void ByteWriter::u64(std::uint64_t value) {
  encode(buffer, value);
}
void ByteWriter::f64(double value) {
  // Stores the bit pattern, so negative zero and NaN payloads are kept.
  encode(buffer, std::bit_cast<std::uint64_t>(value));
}

void ByteWriter::guid(Guid const& value) {
  encode(buffer, value.Data1);
  encode(buffer, value.Data2);
  encode(buffer, value.Data3);
  bytes(value.Data4, sizeof value.Data4);
}

void ByteWriter::text(std::string_view value) {
  // Tested before anything is appended, so a refused text leaves the buffer unchanged. Without it
  // the cast below would cut the length to 32 bits and the prefix would no longer match the text.
  if (value.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::ios_base::failure(std::string(section) + ": text of " +
                                 std::to_string(value.size()) + " bytes is too long to store");
  }
  u32(static_cast<std::uint32_t>(value.size()));
  buffer.append(value);
}

void ByteWriter::bytes(void const* source, std::size_t size) {
  buffer.append(static_cast<char const*>(source), size);
}

void ByteWriter::writeAll(std::ostream& stream, std::string_view sectionName, char const* bytes,
                          std::size_t size) {
  // A stream that has already failed is not written to, but still reaches the throw below.
  if (stream.good()) {
    stream.write(bytes, static_cast<std::streamsize>(size));
  }
  if (!stream.good()) {
    throw std::ios_base::failure(std::string(sectionName) + ": the stream did not take the " +
                                 std::to_string(size) + " bytes written to it");
  }
}

}  // namespace orv::fc::io
