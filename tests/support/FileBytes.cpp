/*
 * Builds and parses type-object files in memory. written and readBack go through the file's own
 * write and read, while headerBytes, countsSection and graphBytes each give one section as a
 * separate string. The functions share no state, so tests can join or alter those strings freely.
 */
#include "support/FileBytes.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "ifc_version_mapping/Serialize.h"
#include "serialization/FileHeader.h"

namespace orv::test {

std::string written(type::FileWithReferenceCounter const& file) {
  std::ostringstream out(std::ios::binary);
  if (!file.write(out)) {
    throw std::runtime_error("write answered false");
  }
  return std::move(out).str();
}

std::unique_ptr<type::FileWithReferenceCounter> readBack(std::string const& bytes) {
  auto file = std::make_unique<type::FileWithReferenceCounter>();
  std::istringstream in(bytes);
  if (!file->read(in)) {
    throw std::runtime_error("read answered false");
  }
  return file;
}

std::string testdata(std::string_view name) {
  std::string path = std::string(ORV_TESTDATA_DIR) + "/" + std::string(name);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot open " + path);
  }
  // Stream buffer iterators take the raw bytes, whitespace included, which formatted reads with >>
  // would skip. An empty file gives an empty string, not an exception.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string headerBytes(Guid const& kind) {
  std::ostringstream out(std::ios::binary);
  serialization::FileHeader::current().vWrite(out, kind);
  return std::move(out).str();
}

std::string graphBytes(std::shared_ptr<fc::FcBase const> root,
                       std::shared_ptr<fc::Data const> data) {
  std::ostringstream out(std::ios::binary);
  fc::Serialize::serializeObject(std::move(root), std::move(data), out);
  return std::move(out).str();
}

std::string countsSection(std::vector<std::pair<Guid, std::uint64_t>> const& entries,
                          std::uint32_t version) {
  std::string bytes;
  auto put = [&](std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
      // The lowest byte goes first: 0x0102 with width 2 becomes 02 01. Bits above the width are
      // dropped.
      bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    }
  };
  put(entries.size(), 8);
  // Without entries the section ends after its eight count bytes; otherwise the version follows
  // once, so the first key starts at byte 12.
  if (!entries.empty()) {
    put(version, 4);
  }
  for (auto const& [key, count] : entries) {
    put(key.Data1, 4);
    put(key.Data2, 2);
    put(key.Data3, 2);
    bytes.append(reinterpret_cast<char const*>(key.Data4), sizeof key.Data4);
    put(count, 8);
  }
  return bytes;
}

}  // namespace orv::test
