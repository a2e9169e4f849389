#include "TypeObjectAdmin.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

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

// Demangling allocates and is slow, so each class name is derived once per process and kept for
// the process's life. The key is the name's text, from which the class name derives, and not the
// type_info's address: once a module is unloaded, another module's type_info (and name) may come
// to lie at the same address.
//
// Nothing here is ever destroyed: a query may come from a static destructor, an atexit handler
// or a thread_local destructor, after any other object of the thread or the process has gone.
// The names are a heap object that is never freed (reachable through `names`, so no leak
// checker counts it); each thread's cache is trivially destructible, views into those names.
// The names grow with the distinct types queried, as the application's own type_infos do.
class ClassNames {
 public:
  static ClassNames& instance() {
    static ClassNames* const names = new ClassNames;
    return *names;
  }

  // The entry of `mangled`, derived and kept at its first query. Valid for the process's life.
  std::pair<std::string const, std::string> const& find(char const* mangled) {
    std::lock_guard lock(mutex);
    auto found = byName.find(std::string_view(mangled));
    if (found == byName.end()) {
      found = byName.emplace(mangled, deriveClassName(mangled)).first;
    }
    return *found;
  }

 private:
  std::mutex mutex;
  std::map<std::string, std::string, std::less<>> byName;  // nodes never move
};

// A thread's cache: its last name found, checked first, and the few before it, so that a thread
// going back and forth between a few classes takes no lock. Constant-initialised and trivially
// destructible, which spares its thread-local access a guard and leaves it sound at the thread's
// end: the common case is that access and one comparison of the name's text.
struct CachedName {
  char const* key = nullptr;  // the text of a ClassNames key
  std::string_view name;
};
struct ThreadClassNames {
  static constexpr std::size_t kEarlier = 7;
  CachedName last;
  CachedName earlier[kEarlier];
  std::size_t next = 0;  // the entry of `earlier` that a new name replaces
};
thread_local ThreadClassNames threadClassNames;

// The name of a type not the last one found. Out of line, so that the common case saves no
// registers for it.
[[gnu::noinline]] std::string_view findClassName(ThreadClassNames& cache, char const* mangled) {
  for (CachedName& earlier : cache.earlier) {
    if (earlier.key != nullptr && std::strcmp(mangled, earlier.key) == 0) {
      std::swap(earlier, cache.last);
      return cache.last.name;
    }
  }
  auto const& [key, name] = ClassNames::instance().find(mangled);
  if (cache.last.key != nullptr) {
    cache.earlier[cache.next] = cache.last;
    cache.next = (cache.next + 1) % ThreadClassNames::kEarlier;
  }
  cache.last = {key.c_str(), name};
  return cache.last.name;
}

std::atomic<std::uint64_t> nextAdminSerial{1};

// The entry that typeObjectsBase last found on this thread: by the Admin's serial and the class
// name's text as the thread's name cache holds it (one text per class name and thread, so the
// pointer tells the name). Constant-initialised, as lastClassName.
struct RememberedEntry {
  std::uint64_t admin = 0;
  char const* className = nullptr;
  FileEntry* entry = nullptr;
};
thread_local RememberedEntry rememberedEntry;

}  // namespace

Admin::Admin(std::filesystem::path typeObjectDirectory)
    : directory(std::move(typeObjectDirectory)),
      serial(nextAdminSerial.fetch_add(1, std::memory_order_relaxed)) {}

Admin::~Admin() = default;

std::string_view Admin::classNameOf(std::type_info const& type) {
  ThreadClassNames& cache = threadClassNames;
  char const* const mangled = type.name();
  if (cache.last.key != nullptr && std::strcmp(mangled, cache.last.key) == 0) {
    return cache.last.name;
  }
  return findClassName(cache, mangled);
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
    // Missing, unopenable or not a regular file: the entry stays empty, silently. Only where
    // nothing was there is the empty file what the entry loaded, and so its base; what could not
    // be opened is unknown, and no base fits it.
    if (input.openProblem() == InputFile::Problem::NotFound) {
      missing = true;
      setBaseToFile();
    }
    return;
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

FileEntry& Admin::rememberedEntryOf(std::type_info const& type) const {
  std::string_view const className = classNameOf(type);
  RememberedEntry& remembered = rememberedEntry;
  if (remembered.admin == serial && remembered.className == className.data()) {
    return *remembered.entry;
  }
  FileEntry* entry = nullptr;
  {
    std::lock_guard lock(fileEntriesMutex);
    entry = &findOrLoadFileEntry(className);
  }
  remembered = {serial, className.data(), entry};
  return *entry;
}

FileEntry& Admin::fileEntryBase(std::type_info const& type) const {
  return entryOf(type);
}

void Admin::reportNoFile(std::type_info const& type) {
  detail::reportViolated({kGet, kSource, 39}, [&] {
    return "No file entry to get type object from for " + std::string(classNameOf(type));
  });
}

std::shared_ptr<fc::Data::TypeObjectList const> Admin::typeObjectsBase(std::type_info const& type,
                                                                       QueryKind kind) const {
  FileEntry& entry = rememberedEntryOf(type);
  if (!entry.file) {
    if (kind == QueryKind::Get) {
      reportNoFile(type);
    }
    return nullptr;
  }
  return entry.file->data->typeObjectList();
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
    reportNoFile(type);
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
