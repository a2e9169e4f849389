// orv::type::FileIdentity: which version of a class file a load read or a save wrote, told by
// its bytes: their number and a 128-bit digest of them.
//
// Thread-safe: a plain value. Two files are the same version exactly when their bytes are the same,
// whatever their names, inodes or times: a save compares the file on disk with the identity its
// entry holds, so a change that keeps the last-write time (a file system whose clock cannot move
// on, a copy that sets the time back, a reused inode) is seen all the same. The digest is
// XXH3-128: not made to withstand a crafted collision, which would gain a writer of the directory
// nothing it could not do by writing the file.
#pragma once

#include <array>
#include <cstdint>

namespace orv::type {

struct FileIdentity {
  std::uint64_t size = 0;
  std::array<std::uint64_t, 2> digest{};

  friend bool operator==(FileIdentity const&, FileIdentity const&) = default;
};

}  // namespace orv::type
