// orv::serialization::FileHeader: the bytes it writes, a round trip that carries the GUID and
// stops right after the header, damaged headers, and streams that refuse the header.
#include "serialization/FileHeader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "TypeObjectFileWithReferenceCounter.h"
#include "support/DamagedInput.h"
#include "support/FileBytes.h"
#include "support/MemorySink.h"

namespace orv::test {
namespace {

using serialization::FileHeader;

TEST(FileHeader, WritesMagicVersionAndGuidLittleEndian) {
  // The length is passed because the text holds zero bytes; built from the pointer alone the
  // string would end after five characters. The GUID's first three fields are little-endian, so C0
  // B8 CB DD is 0xDDCBB8C0, while its last eight bytes stand in plain order.
  std::string const expected(
      "ORVH\x01\x00\x00\x00"
      "\xC0\xB8\xCB\xDD\x43\x58\xFD\x4D"
      "\x9D\x03\x9A\xF9\xC3\x68\xD4\x43",
      FileHeader::kSize);
  EXPECT_EQ(headerBytes(type::FileWithReferenceCounterGuid), expected);
  EXPECT_EQ(FileHeader::current().formatVersion, FileHeader::kCurrentFormatVersion);
}

TEST(FileHeader, RoundTripCarriesTheGuidAndStopsRightAfterTheHeader) {
  for (Guid const& guid : {type::FileWithReferenceCounterGuid, type::NoContentFileGuid, Guid{}}) {
    SCOPED_TRACE(guid.toString());
    std::stringstream stream;
    FileHeader::current().vWrite(stream, guid);
    // A second header and a word behind the first make an over-read visible: one byte too many and
    // the second header would no longer parse.
    FileHeader::current().vWrite(stream, type::NoContentFileGuid);
    stream << "after";
    FileHeader const first(stream);
    EXPECT_EQ(first.guid, guid);
    EXPECT_EQ(first.formatVersion, FileHeader::kCurrentFormatVersion);
    EXPECT_EQ(stream.tellg(), static_cast<std::streamoff>(FileHeader::kSize));
    EXPECT_EQ(FileHeader(stream).guid, type::NoContentFileGuid);
    std::string rest;
    stream >> rest;
    EXPECT_EQ(rest, "after");
  }
}

// One good header; each case damages it and says how reading must end. A flip in the GUID is no
// damage the header can see: it reads back as another GUID.
TEST(FileHeader, DamagedHeadersThrowWhatAndWhere) {
  std::string const good = headerBytes(type::FileWithReferenceCounterGuid);
  struct Case {
    std::string name;
    std::string bytes;
    std::string message;  // empty: the header reads
  };
  std::vector<Case> cases;
  for (std::size_t size = 0; size < good.size(); ++size) {
    // Names the field in which the data runs out. Size 4 already holds the whole magic, so the
    // missing field is the format version; size 3 still ends in the magic.
    char const* field = size < 4 ? "magic" : size < 8 ? "format version" : "file kind GUID";
    cases.push_back({"cut to " + std::to_string(size) + " bytes", good.substr(0, size),
                     std::string("file header: unexpected end of data in ") + field});
  }
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (unsigned mask : {0x01u, 0x80u, 0xFFu}) {
      std::string bytes = good;
      bytes[i] = static_cast<char>(bytes[i] ^ mask);
      // The flipped version differs from case to case, 0 for byte 4 ^ 1 and 129 for byte 4 ^ 128,
      // so only the text before the number is expected.
      std::string message = i < 4   ? "file header: not a type-object file"
                            : i < 8 ? "file header: format version"
                                    : "";
      cases.push_back({"byte " + std::to_string(i) + " ^ " + std::to_string(mask), bytes, message});
    }
  }
  auto withVersion = [&](std::uint32_t version) {
    std::string bytes = good;
    for (int i = 0; i < 4; ++i) {
      // Low byte first, as the header stores it: version 2 becomes 02 00 00 00 at offsets 4 to 7.
      bytes[4 + i] = static_cast<char>(version >> (8 * i));
    }
    return bytes;
  };
  cases.push_back({"version 0", withVersion(0), "file header: format version 0 is not supported"});
  cases.push_back({"version 2", withVersion(2), "file header: format version 2 is not supported"});
  cases.push_back({"version max", withVersion(0xFFFFFFFF), "format version 4294967295"});
  // The two magics share their first three letters, so this case is caught only if the fourth byte
  // is compared too.
  cases.push_back({"graph bytes instead", "ORVG" + good.substr(4), "not a type-object file"});

  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream stream(c.bytes);
    Guid read;
    Outcome const outcome = outcomeOf([&] { read = FileHeader(stream).guid; });
    if (c.message.empty()) {
      EXPECT_EQ(outcome.kind, Outcome::Ok) << outcome;
      EXPECT_NE(read, type::FileWithReferenceCounterGuid);
    } else {
      EXPECT_EQ(outcome.kind, Outcome::IosFailure) << outcome;
      EXPECT_NE(outcome.message.find(c.message), std::string::npos) << outcome;
    }
  }
}

// A save that fails must not pass for a good one.
TEST(FileHeader, WriteThrowsWhenTheStreamRefusesTheHeader) {
  // The sink is full at once, one byte into the format version, or one byte before the end of the
  // GUID. The last shows that even a nearly whole header is a failure.
  for (std::size_t capacity : {std::size_t{0}, std::size_t{5}, FileHeader::kSize - 1}) {
    SCOPED_TRACE(capacity);
    MemorySink buffer(capacity);
    std::ostream out(&buffer);
    Outcome const outcome =
        outcomeOf([&] { FileHeader::current().vWrite(out, type::FileWithReferenceCounterGuid); });
    EXPECT_EQ(outcome.kind, Outcome::IosFailure) << outcome;
    EXPECT_NE(outcome.message.find("file header"), std::string::npos) << outcome;
  }
  std::ostringstream failed;
  // Here the stream is bad before the first byte, so vWrite must throw and not return as if the
  // header were stored.
  failed.setstate(std::ios_base::badbit);
  EXPECT_THROW(FileHeader::current().vWrite(failed, Guid{}), std::ios_base::failure);
  EXPECT_TRUE(failed.str().empty());
}

}  // namespace
}  // namespace orv::test
