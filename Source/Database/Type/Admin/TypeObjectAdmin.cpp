#include "TypeObjectAdmin.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#include "InputFile.h"
#include "SoftAssert.h"

namespace orv::type {
namespace {

constexpr std::string_view kSource = "Source/Database/Type/Admin/TypeObjectAdmin.cpp";
constexpr std::string_view kGet = "orv::type::Admin::getTypeObjectMatchingPredicateBase";

std::string readableName(char const* mangled) {
#if defined(__GNUG__)
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  if (status == 0 && demangled) {
    std::string name(demangled);
    std::free(demangled);
    return name;
  }
  std::free(demangled);
#endif
  return mangled;
}

// From the name text alone: the same text always gives the same class name.
std::string deriveClassName(char const* mangled) {
  std::string name = readableName(mangled);
  auto separator = name.rfind("::");
  return separator == std::string::npos ? name : name.substr(separator + 2);
}

// Demangling allocates and is slow; each thread keeps the class names it has derived, so a query
// on a known class allocates nothing and shares no state with other threads. The key is the
// name's text, from which the class name derives, and not the type_info's address: once a module
// is unloaded, another module's type_info (and name) may come to lie at the same address.
//
// The last name found is checked first. It is kept apart from the map and constant-initialised,
// which spares its thread-local access a guard: the common case is that access and one comparison
// of the name's text.
struct LastClassName {
  char const* key = nullptr;  // the map's key of the last name found
  std::string_view name;
};
thread_local LastClassName lastClassName;

// The name of a type not the last one found. Out of line, so that the common case saves no
// registers for it.
[[gnu::noinline]] std::string_view findClassName(LastClassName& last, char const* mangled) {
  thread_local std::map<std::string, std::string, std::less<>> names;
  auto found = names.find(std::string_view(mangled));
  if (found == names.end()) {
    found = names.emplace(mangled, deriveClassName(mangled)).first;
  }
  last = {found->first.c_str(), found->second};
  return last.name;
}

}  // namespace

Admin::Admin(std::filesystem::path typeObjectDirectory)
    : directory(std::move(typeObjectDirectory)) {}

Admin::~Admin() = default;

std::string_view Admin::classNameOf(std::type_info const& type) {
  LastClassName& last = lastClassName;
  char const* const mangled = type.name();
  if (last.key != nullptr && std::strcmp(mangled, last.key) == 0) {
    return last.name;
  }
  return findClassName(last, mangled);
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
  // One non-blocking open, checked on the descriptor: a FIFO, socket, device or directory behind
  // the path (or behind its links) is refused before anything could wait on it, under the
  // registry's mutex, or read without end. Its 64 KiB buffer spares a virtual machine a dozen
  // read calls of a microsecond or more each on a 1000-object file.
  InputFile input = InputFile::open(path);
  if (!input.isOpen()) {
    return;  // Missing, unopenable or not a regular file: the entry stays empty, silently.
  }
  opened = true;
  lastWriteTime = input.lastWriteTime();
  // The registry does not act on read's answer: a file that read rejects still gives a registered
  // entry, with read's own reports. The answer is kept for saveFile, which never replaces a file
  // whose load failed, and so is the identity of what was read (digested as the read passes),
  // by which saveFile tells whether the file on disk is still the one loaded. A rejected file is
  // not digested further: saveFile does not compare it, and its rest may be large.
  input.startIdentity();
  if (file->read(input.stream())) {
    identity = input.identity();
    loaded = identity.has_value();  // a file that changed while it was read was not read whole
  }
  if (loaded) {
    setBaseToFile();  // costs the load nothing: taken before the first change
  }
}

FileEntry& Admin::entryOf(std::type_info const& type) const {
  std::string_view className = classNameOf(type);
  std::lock_guard lock(fileEntriesMutex);
  return findOrLoadFileEntry(className);
}

FileEntry& Admin::fileEntryBase(std::type_info const& type) const {
  return entryOf(type);
}

bool Admin::hasTypeObjectMatchingPredicateBase(std::type_info const& type,
                                               Predicate predicate) const {
  FileEntry& entry = entryOf(type);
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
  FileEntry& entry = entryOf(type);
  std::shared_ptr<fc::core::kernel::FcTypeObject const> match;
  if (!entry.file) {
    detail::reportViolated({kGet, kSource, 39}, [&] {
      return "No file entry to get type object from for " + std::string(classNameOf(type));
    });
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
