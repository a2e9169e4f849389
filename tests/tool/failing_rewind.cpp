// Preloaded into the tool by tests/tool/hostile.sh (LD_PRELOAD): a seek back to the start of a
// file whose name ends in ".rewind-fails" fails with EIO once the file has been read from, as a
// file system that cannot seek would. Every other seek goes to the C library's lseek.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace {

using Seek = off_t (*)(int, off_t, int);

bool rewindFails(int fd, Seek next, off_t offset, int whence) {
  if (whence != SEEK_SET || offset != 0 || next(fd, 0, SEEK_CUR) <= 0) {
    return false;
  }
  char name[4096];
  ssize_t const length =
      ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name);
  return length > 0 &&
         std::string_view(name, static_cast<std::size_t>(length)).ends_with(".rewind-fails");
}

off_t seek(char const* symbol, int fd, off_t offset, int whence) {
  auto const next = reinterpret_cast<Seek>(::dlsym(RTLD_NEXT, symbol));
  if (rewindFails(fd, next, offset, whence)) {
    errno = EIO;
    return -1;
  }
  return next(fd, offset, whence);
}

}  // namespace

extern "C" off_t lseek(int fd, off_t offset, int whence) {
  return seek("lseek", fd, offset, whence);
}
extern "C" off_t lseek64(int fd, off_t offset, int whence) {
  return seek("lseek64", fd, offset, whence);
}
