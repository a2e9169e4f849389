/*
 * Keeps a usage count per type-object GUID beside the base File and lets that count decide when
 * File gains or loses the object. The usage operations first change referenceCounts through
 * incrementReferenceCount or decrementReferenceCount, whose results tell them whether to call
 * File::addTypeObject or File::deleteTypeObject. Both helpers take the pending base before they
 * touch the map. read and write handle header, object graph and counts in the same order, so a
 * change of order in one needs the same change in the other.
 */
#include "TypeObjectFileWithReferenceCounter.h"

#include <ios>
#include <istream>
#include <limits>
#include <ostream>

#include <cereal/cereal.hpp>

#include "CountsSection.h"
#include "SoftAssert.h"
#include "ifc_version_mapping/Serialize.h"
#include "serialization/FileHeader.h"

namespace orv::type {
namespace {

using detail::CheckSite;
using detail::softAssert;

constexpr std::string_view kSource =
    "Source/Database/Type/Admin/TypeObjectFileWithReferenceCounter.cpp";
constexpr std::string_view kAddUsage = "orv::type::FileWithReferenceCounter::addTypeObjectUsage";
constexpr std::string_view kRemoveUsage =
    "orv::type::FileWithReferenceCounter::removeTypeObjectUsage";
constexpr std::string_view kDecrement =
    "orv::type::FileWithReferenceCounter::decrementReferenceCount";
constexpr std::string_view kRead = "orv::type::FileWithReferenceCounter::read";
constexpr std::string_view kWrite = "orv::type::FileWithReferenceCounter::write";

}  // namespace

FileWithReferenceCounter::FileWithReferenceCounter() = default;
FileWithReferenceCounter::~FileWithReferenceCounter() = default;

std::uint64_t FileWithReferenceCounter::incrementReferenceCount(Guid const& guid) {
  // Comes before try_emplace, which may already insert an entry: if taking the base throws, the
  // counts are still as they were.
  takeBaseBeforeChange();
  // A new entry starts at 0 and leaves as 1, and so does an entry loaded with count 0. In both
  // cases the result 1 makes addTypeObjectUsage put the object into the base file.
  auto [entry, inserted] = referenceCounts.try_emplace(guid, 0);
  // A count read from a file may already stand at the maximum. Wrapping to 0 would let one
  // removal delete a type object still in use; staying there only keeps it in the file.
  if (entry->second != std::numeric_limits<std::uint64_t>::max()) {
    ++entry->second;
  }
  return entry->second;
}

bool FileWithReferenceCounter::decrementReferenceCount(Guid const& guid) {
  takeBaseBeforeChange();
  auto entry = referenceCounts.find(guid);
  softAssert(
      {kDecrement, kSource, 147}, [&] { return entry != referenceCounts.end(); },
      "Entry to be deleted isn't marked as used.");
  // The assertion above only reports, so end() must be caught here before entry is dereferenced.
  // The result true still sends removeTypeObjectUsage on to File::deleteTypeObject.
  if (entry == referenceCounts.end()) {
    return true;
  }
  softAssert(
      {kDecrement, kSource, 150}, [&] { return entry->second != 0; },
      "Reference count is already 0");
  // Counts 1 and 0 both end here; testing for 1 alone would let a loaded 0 wrap to 2^64-1 in the
  // decrement below. A count of 2 becomes 1 and the object stays.
  if (entry->second <= 1) {
    referenceCounts.erase(entry);
    return true;
  }
  --entry->second;
  return false;
}

void FileWithReferenceCounter::addTypeObjectUsage(
    std::shared_ptr<fc::core::kernel::FcTypeObject>& typeObject, bool flag) {
  softAssert(
      {kAddUsage, kSource, 23}, [&] { return typeObject != nullptr; }, "No type to add");
  if (!typeObject) {
    return;
  }
  if (incrementReferenceCount(typeObject->guid) == 1) {
    // The qualified call bypasses this class's own addTypeObject; incrementReferenceCount has
    // already taken the base.
    File::addTypeObject(typeObject, flag);
  }
}

void FileWithReferenceCounter::addTypeObjectUsage(Guid const& guid) {
  auto isCounted = [&] {
    auto entry = referenceCounts.find(guid);
    return entry != referenceCounts.end() && entry->second > 0;
  };
  softAssert(
      {kAddUsage, kSource, 35}, [&] { return !guid.isNull(); },
      "Guid for type object can't be null");
  softAssert({kAddUsage, kSource, 36}, isCounted, "There is no type object to increment");
  // Without this test incrementReferenceCount would insert a count of 1 for an unknown GUID,
  // though nothing is added to the base file here.
  if (isCounted()) {
    incrementReferenceCount(guid);
  }
}

void FileWithReferenceCounter::removeTypeObjectUsage(Guid const& guid) {
  // A copy: `guid` may be the key of the entry that is about to be erased.
  Guid const key = guid;
  softAssert(
      {kRemoveUsage, kSource, 45}, [&] { return !key.isNull(); },
      "Guid for type object can't be null");
  softAssert(
      {kRemoveUsage, kSource, 46},
      [&] {
        auto entry = referenceCounts.find(key);
        return entry != referenceCounts.end() && entry->second > 0;
      },
      "There is no type object to remove");
  if (decrementReferenceCount(key)) {
    File::deleteTypeObject(key);
  }
}

std::uint64_t FileWithReferenceCounter::referenceCount(Guid const& guid) const {
  auto entry = referenceCounts.find(guid);
  return entry == referenceCounts.end() ? 0 : entry->second;
}

bool FileWithReferenceCounter::read(std::istream& stream) {
  softAssert(
      {kRead, kSource, 55}, [&] { return stream.good(); }, "Stream must be open");
  softAssert(
      {kRead, kSource, 56}, [&] { return stream.peek() != std::istream::traits_type::eof(); },
      "You have got an empty file without header");
  // peek looks at the next byte without consuming it, so the header is still whole for FileHeader.
  if (!stream.good() || stream.peek() == std::istream::traits_type::eof()) {
    return false;
  }
  try {
    serialization::FileHeader const header(stream);
    if (header.guid == NoContentFileGuid) {
      return true;
    }
    // Held in locals so that a missing root or graph returns with the members untouched.
    auto [root, graphData] = fc::Serialize::deserializeObject(stream);
    if (!root || !graphData) {
      return true;
    }
    library = std::dynamic_pointer_cast<fc::core::kernel::FcProjectLibrary>(root);
    softAssert(
        {kRead, kSource, 69}, [&] { return library != nullptr; },
        "Type object file didn't contain project library");
    data = std::move(graphData);
    detail::CountsSection::read(stream, referenceCounts);
  } catch (std::ios_base::failure const& failure) {
    detail::reportCaught({kRead, kSource, 79}, failure);
    return false;
  } catch (cereal::Exception const& failure) {
    detail::reportCaught({kRead, kSource, 83}, failure);
    return false;
  }
  return true;
}

bool FileWithReferenceCounter::write(std::ostream& stream) const {
  softAssert(
      {kWrite, kSource, 93}, [&] { return stream.good(); }, "Stream must be open");
  if (!stream.good()) {
    return false;
  }
  try {
    // Written before the test for entities, so a file without any still has a header for read to
    // find.
    serialization::FileHeader::current().vWrite(stream, FileWithReferenceCounterGuid);
    if (!data || data->entities().empty()) {
      return true;
    }
    softAssert(
        {kWrite, kSource, 104}, [&] { return library != nullptr; },
        "Missing project library holding type objects");
    if (library) {
      fc::Serialize::serializeObject(library, data, stream);
    }
    detail::CountsSection::write(stream, referenceCounts);
  } catch (std::ios_base::failure const& failure) {
    detail::reportCaught({kWrite, kSource, 113}, failure);
    return false;
  } catch (cereal::Exception const& failure) {
    detail::reportCaught({kWrite, kSource, 117}, failure);
    return false;
  }
  return true;
}

}  // namespace orv::type
