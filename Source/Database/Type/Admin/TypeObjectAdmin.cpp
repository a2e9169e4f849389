#include "TypeObjectAdmin.h"

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <system_error>
#include <unordered_map>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#include "SoftAssert.h"

namespace orv::type {
namespace {

constexpr std::string_view kSource = "Source/Database/Type/Admin/TypeObjectAdmin.cpp";
constexpr std::string_view kGet = "orv::type::Admin::getTypeObjectMatchingPredicateBase";

std::string readableName(std::type_info const& type) {
#if defined(__GNUG__)
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  if (status == 0 && demangled) {
    std::string name(demangled);
    std::free(demangled);
    return name;
  }
  std::free(demangled);
#endif
  return type.name();
}

std::string deriveClassName(std::type_info const& type) {
  std::string name = readableName(type);
  auto separator = name.rfind("::");
  return separator == std::string::npos ? name : name.substr(separator + 2);
}

}  // namespace

Admin::Admin(std::filesystem::path typeObjectDirectory)
    : directory(std::move(typeObjectDirectory)) {}

Admin::~Admin() = default;

std::string_view Admin::classNameOf(std::type_info const& type) {
  // Demangling allocates and is slow; each thread keeps the names it has derived, so a query on a
  // known class allocates nothing and shares no state with other threads.
  struct Cache {
    std::type_info const* last = nullptr;
    std::string_view lastName;
    std::unordered_map<std::type_info const*, std::string> names;
  };
  thread_local Cache cache;
  if (cache.last == &type) {
    return cache.lastName;
  }
  auto found = cache.names.find(&type);
  if (found == cache.names.end()) {
    found = cache.names.emplace(&type, deriveClassName(type)).first;
  }
  cache.last = &type;
  cache.lastName = found->second;
  return cache.lastName;
}

std::filesystem::path Admin::filePath(std::string_view className) const {
  std::filesystem::path path = directory;
  path /= std::u8string_view(reinterpret_cast<char8_t const*>(className.data()), className.size());
  path += ".";
  path += "type";
  return path;
}

FileEntry& Admin::findOrLoadFileEntry(std::string_view className) const {
  if (auto found = fileEntries.find(className); found != fileEntries.end()) {
    return *found->second;
  }
  auto path = filePath(className);
  auto entry = std::make_unique<FileEntry>();
  entry->file = std::make_unique<FileWithReferenceCounter>();
  entry->path = std::move(path);
  entry->load();
  auto inserted = fileEntries.emplace(std::string(className), std::move(entry)).first;
  return *inserted->second;
}

void FileEntry::load() {
  // The probe reads nothing and needs no buffer. The reader gets a larger one than the stream's
  // own 8 KiB: on a virtual machine each read call costs microseconds, and a 1000-object file
  // took a dozen of them, a tenth of the load.
  std::ifstream probe;
  probe.rdbuf()->pubsetbuf(nullptr, 0);
  probe.open(path);
  if (!probe.good()) {
    return;  // Missing or unopenable: the entry stays empty, silently.
  }
  probe.close();
  constexpr std::size_t kReadBufferSize = 64 * 1024;
  auto buffer = std::make_unique_for_overwrite<char[]>(kReadBufferSize);
  std::ifstream stream;
  stream.rdbuf()->pubsetbuf(buffer.get(), kReadBufferSize);
  stream.open(path, std::ios::binary);
  // The registry does not act on read's answer: a file that read rejects still gives a registered
  // entry, with read's own reports. The answer is kept for saveFile, which never replaces a file
  // whose load failed.
  loaded = file->read(stream);
  std::error_code error;
  auto time = std::filesystem::last_write_time(path, error);
  lastWriteTime = error ? std::filesystem::file_time_type::min() : time;
}

FileEntry& Admin::fileEntryBase(std::type_info const& type) const {
  std::string_view className = classNameOf(type);
  std::lock_guard lock(fileEntriesMutex);
  return findOrLoadFileEntry(className);
}

bool Admin::hasTypeObjectMatchingPredicateBase(std::type_info const& type,
                                               Predicate predicate) const {
  FileEntry& entry = fileEntryBase(type);
  if (!entry.file) {
    return false;
  }
  bool matched = false;
  for (auto const& candidate : entry.file->data->typeObjects()) {
    if (predicate(*candidate)) {
      matched = true;
    }
  }
  return matched;
}

std::shared_ptr<fc::core::kernel::FcTypeObject const> Admin::getTypeObjectMatchingPredicateBase(
    std::type_info const& type, Predicate predicate) const {
  FileEntry& entry = fileEntryBase(type);
  std::shared_ptr<fc::core::kernel::FcTypeObject const> match;
  detail::softAssert(
      {kGet, kSource, 39}, [&] { return entry.file != nullptr; },
      [&] {
        return "No file entry to get type object from for " + std::string(classNameOf(type));
      });
  if (!entry.file) {
    return match;
  }
  for (auto const& candidate : entry.file->data->typeObjects()) {
    if (predicate(*candidate)) {
      match = candidate;
    }
  }
  return match;
}

}  // namespace orv::type
