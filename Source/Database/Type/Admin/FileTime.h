// File times between the system's form (struct timespec, seconds since 1970) and the file clock's
// (std::filesystem::file_time_type: signed 64-bit nanoseconds around the clock's own epoch, which
// covers about 1882 to 2466). Header only; internal to the library and its client helpers.
//
// Thread-safe: stateless. The conversions never overflow: a time the file clock cannot hold is
// "cannot be read" (nullopt), never a wrapped value.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>

namespace orv::type {

namespace detail {

// Seconds from 1970 to the file clock's epoch; the clock's own conversion of its epoch fits.
inline std::int64_t fileClockEpochSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(
             file_clock::to_sys(std::filesystem::file_time_type{}).time_since_epoch())
      .count();
}

}  // namespace detail

// The file clock's time for a system time, or nullopt when the clock cannot hold it.
inline std::optional<std::filesystem::file_time_type> fileTimeOf(struct timespec const& time) {
  using std::filesystem::file_time_type;
  using Ticks = file_time_type::duration;
  constexpr std::int64_t kNanoseconds = 1'000'000'000;
  // Whole seconds on each side of the epoch that leave room for the nanoseconds.
  constexpr std::int64_t kLimit = Ticks::max().count() / kNanoseconds - 1;
  if (time.tv_nsec < 0 || time.tv_nsec >= kNanoseconds) {
    return std::nullopt;
  }
  std::int64_t seconds = 0;
  if (__builtin_sub_overflow(static_cast<std::int64_t>(time.tv_sec),
                             detail::fileClockEpochSeconds(), &seconds) ||
      seconds > kLimit || seconds < -kLimit) {
    return std::nullopt;
  }
  return file_time_type(Ticks(seconds * kNanoseconds + time.tv_nsec));
}

// The system's form of a file-clock time (every such time has one).
inline struct timespec timespecOf(std::filesystem::file_time_type time) {
  using namespace std::chrono;
  auto const ticks = time.time_since_epoch();
  auto const whole = floor<seconds>(ticks);
  return {static_cast<time_t>(whole.count() + detail::fileClockEpochSeconds()),
          static_cast<long>(duration_cast<nanoseconds>(ticks - whole).count())};
}

// The last-write time that a file with this status has on the file clock; the clock's minimum
// (the value for "cannot be read") when the clock cannot hold it.
inline std::filesystem::file_time_type lastWriteTimeOf(struct stat const& status) {
  return fileTimeOf(status.st_mtim).value_or(std::filesystem::file_time_type::min());
}

}  // namespace orv::type
