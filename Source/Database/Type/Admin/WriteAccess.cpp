/*
 * Checks each change request and forwards it to the usage operations of fileEntry.file, which do
 * all the counting. The three operations share one pattern: soft assertions on the lock and the
 * arguments they need, then a plain test of the pointers about to be used.
 */
#include "WriteAccess.h"

#include "SoftAssert.h"

namespace orv::type {
namespace {

using detail::softAssert;

constexpr std::string_view kSource = "Source/Database/Type/Admin/WriteAccess.cpp";
constexpr std::string_view kAdd = "orv::type::WriteAccess::addTypeObject";
constexpr std::string_view kAddUsage = "orv::type::WriteAccess::addTypeObjectUsage";
constexpr std::string_view kRemove = "orv::type::WriteAccess::removeTypeObject";

}  // namespace

WriteAccess::WriteAccess(FileEntry& entry) : fileEntry(entry) {}

WriteAccess::~WriteAccess() = default;

void WriteAccess::addTypeObject(std::shared_ptr<fc::core::kernel::FcTypeObject> typeObject,
                                bool flag) {
  softAssert(
      {kAdd, kSource, 18}, [&] { return isLocked(); }, "Not locked");
  softAssert(
      {kAdd, kSource, 19}, [&] { return typeObject != nullptr; }, "No type to add");
  softAssert(
      {kAdd, kSource, 20}, [&] { return fileEntry.file != nullptr; },
      "No file entry to add type object to");
  // Tested again because a soft assertion lets execution continue: without this, an entry with no
  // file would be dereferenced as null.
  if (typeObject && fileEntry.file) {
    // typeObject is this method's own copy and a named variable, so it can bind to the non-const
    // reference parameter.
    fileEntry.file->addTypeObjectUsage(typeObject, flag);
  }
}

void WriteAccess::addTypeObjectUsage(Guid const& guid) {
  softAssert(
      {kAddUsage, kSource, 30}, [&] { return isLocked(); }, "Not locked");
  softAssert(
      {kAddUsage, kSource, 31}, [&] { return fileEntry.file != nullptr; },
      "No file entry to remove get type object from");
  if (fileEntry.file) {
    fileEntry.file->addTypeObjectUsage(guid);
  }
}

void WriteAccess::removeTypeObject(Guid const& guid) {
  softAssert(
      {kRemove, kSource, 40}, [&] { return isLocked(); }, "Not locked at desired level");
  softAssert(
      {kRemove, kSource, 41}, [&] { return fileEntry.file != nullptr; },
      "No file entry to remove get type object from");
  if (fileEntry.file) {
    fileEntry.file->removeTypeObjectUsage(guid);
  }
}

}  // namespace orv::type
