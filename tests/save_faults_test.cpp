// saveFile against faults: the disk failing at every byte, a directory that cannot be written, a
// read-only file, a file that cannot be serialized. Each must leave the old file byte for byte,
// leave no temporary file behind, and say what failed and where. CI runs as root, where
// permission bits stop nothing: the directory case drops to an unprivileged identity for the save.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "SaveFile.h"
#include "TypeObjectFileWithReferenceCounter.h"
#include "support/ReportCapture.h"
#include "support/Samples.h"
#include "support/TempDir.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::set<std::string> namesIn(fs::path const& directory) {
  std::set<std::string> names;
  for (auto const& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class SaveFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    use(before, pipeType(guidOf(1), 50, propertySet("old")), 2);
    auto saved = type::saveFile(before, target);
    ASSERT_TRUE(saved) << saved.error;
    oldBytes = dir.readFile("FcPipeSegmentType.type");
    use(after, pipeType(guidOf(2), 80));
    use(after, ductType(guidOf(3), 300, 150, propertySet("new")), 3);
    std::ostringstream out(std::ios::binary);
    ASSERT_TRUE(after.write(out));
    newBytes = std::move(out).str();
  }

  // The save failed, said why and where, and the old file is as it was, alone in its directory.
  void expectRefusedKeepingTheOldFile(type::SaveResult const& saved, std::string const& reason) {
    EXPECT_FALSE(saved.ok);
    EXPECT_THAT(saved.error, HasSubstr(target.string()));
    EXPECT_THAT(saved.error, HasSubstr(reason));
    EXPECT_EQ(dir.readFile("FcPipeSegmentType.type"), oldBytes);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"FcPipeSegmentType.type"});
  }

  ReportCapture capture;
  TempDir dir{"orv-save-faults"};
  fs::path target = dir / "FcPipeSegmentType.type";
  type::FileWithReferenceCounter before;
  type::FileWithReferenceCounter after;
  std::string oldBytes;
  std::string newBytes;
};

// A disk that takes at most `piece` bytes per call and fails once `failAt` bytes are down.
struct FailingDisk {
  enum class Failure { noSpace, ioError, noProgress };
  std::size_t failAt;
  Failure failure;
  std::size_t piece = 7;

  type::SaveSink sink() const {
    return [*this, written = std::size_t{0}](int fd, char const* data, std::size_t size) mutable {
      if (written >= failAt) {
        switch (failure) {
          case Failure::noSpace:
            errno = ENOSPC;
            return -1L;
          case Failure::ioError:
            errno = EIO;
            return -1L;
          case Failure::noProgress:
            return 0L;
        }
      }
      std::size_t take = std::min({size, piece, failAt - written});
      long took = static_cast<long>(::write(fd, data, take));
      written += static_cast<std::size_t>(std::max(took, 0L));
      return took;
    };
  }
};

TEST_F(SaveFaults, DiskFailingAtEveryByteKeepsTheOldFile) {
  struct Row {
    FailingDisk::Failure failure;
    char const* reason;
  };
  for (Row row : {Row{FailingDisk::Failure::noSpace, "No space left on device"},
                  Row{FailingDisk::Failure::ioError, "Input/output error"},
                  Row{FailingDisk::Failure::noProgress, "Input/output error"}}) {
    for (std::size_t k = 0; k < newBytes.size(); ++k) {
      SCOPED_TRACE("fails at byte " + std::to_string(k) + ": " + row.reason);
      auto saved = type::saveFile(after, target, FailingDisk{k, row.failure}.sink());
      expectRefusedKeepingTheOldFile(saved, "at byte " + std::to_string(k) + ": " + row.reason);
    }
  }
}

TEST_F(SaveFaults, ShortAndInterruptedWritesStillSaveEveryByte) {
  auto interruptedEveryOtherCall = [calls = 0](int fd, char const* data, std::size_t size) mutable {
    if (calls++ % 2 == 0) {
      errno = EINTR;
      return -1L;
    }
    return static_cast<long>(::write(fd, data, std::min<std::size_t>(size, 3)));
  };
  auto saved = type::saveFile(after, target, interruptedEveryOtherCall);
  ASSERT_TRUE(saved) << saved.error;
  EXPECT_EQ(dir.readFile("FcPipeSegmentType.type"), newBytes);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"FcPipeSegmentType.type"});
}

// Makes the process's effective identity an unprivileged one for its lifetime, where it is root.
class UnprivilegedIdentity {
 public:
  UnprivilegedIdentity() {
    if (::geteuid() == 0) {
      dropped = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
      usable = dropped;
    }
  }
  ~UnprivilegedIdentity() {
    if (dropped) {
      [[maybe_unused]] int restoredUser = ::seteuid(0);
      [[maybe_unused]] int restoredGroup = ::setegid(0);
    }
  }
  UnprivilegedIdentity(UnprivilegedIdentity const&) = delete;
  UnprivilegedIdentity& operator=(UnprivilegedIdentity const&) = delete;

  bool ok() const { return usable; }

 private:
  static constexpr uid_t kNobody = 65534;
  bool dropped = false;
  bool usable = true;
};

TEST_F(SaveFaults, DirectoryThatCannotBeWrittenKeepsTheOldFile) {
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir.path(),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  type::SaveResult saved;
  {
    UnprivilegedIdentity identity;
    if (!identity.ok()) {
      GTEST_SKIP() << "running as root without the right to take another identity";
    }
    if (::faccessat(AT_FDCWD, dir.path().c_str(), W_OK, AT_EACCESS) == 0) {
      GTEST_SKIP() << "this identity may write a directory without write permission";
    }
    saved = type::saveFile(after, target);
  }
  fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::add);
  expectRefusedKeepingTheOldFile(saved, "cannot create temporary file");
  EXPECT_THAT(saved.error, HasSubstr("Permission denied"));
}

TEST_F(SaveFaults, ReadOnlyFileIsRefusedAndKept) {
  auto const readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(target, readOnly);
  // The refusal rests on the permission bits, not on access(), so it holds for root as well.
  expectRefusedKeepingTheOldFile(type::saveFile(after, target), "the file is read-only");
  EXPECT_EQ(fs::status(target).permissions(), readOnly);
}

TEST_F(SaveFaults, FileThatCannotBeSerializedKeepsTheOldFileAndSaysWhy) {
  // An entity of a class the graph cannot store: write fails before any byte reaches the disk.
  struct Unstorable : fc::FcBase {
    std::uint32_t classId() const override { return 9999; }
  };
  after.data->addEntity(std::make_shared<Unstorable>());
  expectRefusedKeepingTheOldFile(type::saveFile(after, target), "unknown class id 9999");
}

TEST_F(SaveFaults, FileWithoutProjectLibraryIsRefusedRatherThanEmptied) {
  // write would store header and counts only, and the saved file would read back without its
  // type objects.
  ASSERT_FALSE(after.data->typeObjects().empty());
  after.library.reset();
  expectRefusedKeepingTheOldFile(type::saveFile(after, target), "no project library");
}

}  // namespace
}  // namespace orv::test
