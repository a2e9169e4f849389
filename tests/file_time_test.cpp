// File times between the system's form and the file clock's: every time the file clock can hold
// converts exactly and back, a time it cannot hold is "cannot be read" (nullopt, and the clock's
// minimum as a last-write time), and nothing overflows on the way (UBSan once reported a signed
// overflow for a file dated 2400, past 2262, where nanoseconds since 1970 end).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>

#include "FileTime.h"
#include "InputFile.h"
#include "TypedAdmin.h"
#include "support/AdminProbe.h"
#include "support/ReportCapture.h"
#include "support/Samples.h"
#include "support/TempDir.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr std::int64_t kEpoch = 6'437'664'000;  // 2174-01-01 00:00:00 UTC, the file clock's epoch
constexpr std::int64_t kReach = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;

fs::file_time_type fromEpoch(std::int64_t secondsSinceEpoch, long nanoseconds = 0) {
  return fs::file_time_type(seconds(secondsSinceEpoch) + std::chrono::nanoseconds(nanoseconds));
}

TEST(FileTime, ConvertsEveryTimeTheClockHoldsAndRefusesTheOthers) {
  struct Case {
    char const* what;
    timespec time;
    std::optional<fs::file_time_type> expected;
  };
  constexpr auto kMax = std::numeric_limits<time_t>::max();
  constexpr auto kMin = std::numeric_limits<time_t>::min();
  Case const cases[] = {
      {"1970", {0, 0}, fromEpoch(-kEpoch)},
      {"2038-01-19 03:14:07.5",
       {2'147'483'647, 500'000'000},
       fromEpoch(2'147'483'647 - kEpoch, 500'000'000)},
      {"the clock's epoch, 2174", {kEpoch, 0}, fs::file_time_type{}},
      {"2262-04-12, past nanoseconds since 1970",
       {9'300'000'000, 1},
       fromEpoch(9'300'000'000 - kEpoch, 1)},
      {"2400-01-01", {13'569'465'600, 0}, fromEpoch(13'569'465'600 - kEpoch)},
      {"the clock's last whole second",
       {kEpoch + kReach, 999'999'999},
       fromEpoch(kReach, 999'999'999)},
      {"the clock's first whole second", {kEpoch - kReach, 0}, fromEpoch(-kReach)},
      {"a second after the clock's reach", {kEpoch + kReach + 1, 0}, std::nullopt},
      {"a second before the clock's reach", {kEpoch - kReach - 1, 0}, std::nullopt},
      {"the largest time_t", {kMax, 999'999'999}, std::nullopt},
      {"the smallest time_t", {kMin, 0}, std::nullopt},
      {"nanoseconds out of range", {0, 1'000'000'000}, std::nullopt},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    auto const converted = type::fileTimeOf(c.time);
    EXPECT_EQ(converted, c.expected);
    struct stat status {};
    status.st_mtim = c.time;
    EXPECT_EQ(type::lastWriteTimeOf(status), c.expected.value_or(fs::file_time_type::min()));
    if (converted) {
      timespec const back = type::timespecOf(*converted);
      EXPECT_EQ(back.tv_sec, c.time.tv_sec);
      EXPECT_EQ(back.tv_nsec, c.time.tv_nsec);
    }
  }
}

// A class file dated 2400 loads whole, with that time, where the file system keeps it.
TEST(FileTime, ClassFileDatedAfter2262LoadsWithItsTime) {
  ReportCapture capture;
  TempDir dir{"orv-file-time"};
  auto const path = dir / "FcPipeSegmentType.type";
  ASSERT_NO_FATAL_FAILURE(writeClassFile(path, {pipeType(guidOf(1), 50)}));
  timespec const times[2] = {{0, UTIME_OMIT}, {13'569'465'600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  if (status.st_mtim.tv_sec != 13'569'465'600) {
    GTEST_SKIP() << "this file system cannot keep a time in 2400";
  }
  type::TypedAdmin admin(dir.path());
  auto const& entry = admin.fileEntry<FcPipeSegmentType>();
  EXPECT_TRUE(entry.loaded);
  EXPECT_EQ(entry.lastWriteTime, fromEpoch(13'569'465'600 - kEpoch));
}

}  // namespace
}  // namespace orv::test
