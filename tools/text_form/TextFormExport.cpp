#include "TextFormExport.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "FieldKinds.h"
#include "TextForm.h"
#include "TextFormWriter.h"

namespace orv::tool::textform {
namespace {

// The graph writer's order: an entity comes after everything it refers to, on first meeting,
// starting from the Data's members in order and then the root. Ids are stable: what an entity
// is, not where it stands, gives its id, so that an entity added or removed elsewhere changes no
// other entity's id, nor a line that refers to one:
// - the root (the project library): 0;
// - a type object: from its GUID;
// - any other entity: from its class and its fields as the text form writes them (references by
//   the ids of what they refer to, which come first in this order).
// Each is a number from 1 to kIdRange - 1, a hash folded into that range. An id already taken
// (two entities that hold the same, or a clash of hashes) goes to the next number of a sequence
// that starts from the hash, so that it too depends on the entity and on those of its hash met
// before it, not on its place. The taken ids are kept in an ordered set, and where each hash's
// search stands in an ordered map: no choice of contents makes that slow.
class Numbering {
 public:
  explicit Numbering(fc::FcBase const* rootEntity) : root(rootEntity) {}

  void add(fc::FcBase const* entity) {
    if (!entity || ids.contains(entity)) {
      return;
    }
    (void)fc::visitEntityFields(*entity, [&](fc::Field const&, auto const& value) {
      using Value = std::remove_cvref_t<decltype(value)>;
      if constexpr (isReferenceList<Value>) {
        for (auto const& referred : value) {
          add(referred.get());
        }
      }
    });
    ids.emplace(entity, entity == root ? 0 : freeIdFrom(hashOf(*entity)));
    order.push_back(entity);
  }

  TextFormWriter::Ids ids;
  std::vector<fc::FcBase const*> order;

 private:
  // Ids of at most 12 decimal digits: short enough to read, and clashes among a million entities
  // stay rare (each costs the entity a probe, nothing more).
  static constexpr std::uint64_t kIdRange = 1'000'000'000'000;

  static std::uint64_t mixed(std::uint64_t x) {  // SplitMix64's finaliser
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9;
    x ^= x >> 27;
    x *= 0x94D049BB133111EB;
    return x ^ (x >> 31);
  }

  static std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 0xCBF29CE484222325;
    for (char c : bytes) {
      hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3;
    }
    return hash;
  }

  std::uint64_t hashOf(fc::FcBase const& entity) const {
    std::string content;
    if (fc::isA<fc::core::kernel::FcTypeObject>(entity.classId())) {
      content = "type object " +
                static_cast<fc::core::kernel::FcTypeObject const&>(entity).guid.toString();
    } else {
      TextFormWriter writer(content, &ids, std::nullopt);
      content += std::to_string(entity.classId());
      (void)fc::visitEntityFields(entity, [&](fc::Field const& field, auto const& value) {
        content += '\0';
        content += field.key;
        content += '\0';
        writeFieldValue(writer, value);
      });
    }
    return fnv1a(content);
  }

  // The first free id of the hash's sequence. Its search starts after the step that the hash's
  // last entity took: every step before that was taken then, and ids are never freed, so the id
  // is the same as from step 0, and n entities of one content (a crafted file's copies of one
  // property set) cost n probes, not n^2 / 2.
  std::uint64_t freeIdFrom(std::uint64_t hash) {
    auto [next, fresh] = nextStep.try_emplace(hash, 0);
    for (std::uint64_t step = next->second;; ++step) {
      std::uint64_t const id = 1 + mixed(hash + step * 0x9E3779B97F4A7C15) % (kIdRange - 1);
      if (taken.insert(id).second) {
        next->second = step + 1;
        return id;
      }
    }
  }

  fc::FcBase const* root;
  std::set<std::uint64_t> taken;
  std::map<std::uint64_t, std::uint64_t> nextStep;  // hash -> the step its next search starts at
};

void line(std::string& out, std::string_view text) {
  out += text;
  out += '\n';
}

}  // namespace

ExportOutcome exportTextForm(type::FileWithReferenceCounter const& file,
                             std::optional<std::string_view> className) {
  bool const headerOnly = !file.data || file.data->entities().empty();
  if (!headerOnly && !file.library) {
    return {{},
            "its Data holds entities but it has no project library, so the library would store "
            "no object graph for them"};
  }

  std::string out;
  TextFormWriter writer(out, nullptr, std::nullopt);
  line(out, "{");
  out += "  \"format\": ";
  writer.text(kFormatName);
  line(out, ",");
  out += "  \"version\": " + std::to_string(kFormatVersion);
  line(out, ",");
  out += "  \"class\": ";
  if (className) {
    writer.text(*className);
  } else {
    out += "null";
  }
  line(out, ",");
  out += "  \"header\": {\"guid\": ";
  writer.guid(type::FileWithReferenceCounterGuid);
  line(out, "},");
  out += "  \"shape\": ";
  writer.text(headerOnly ? kHeaderOnly : kGraphAndCounts);
  if (headerOnly) {
    line(out, "");
    line(out, "}");
    return {std::move(out), std::nullopt};
  }
  line(out, ",");

  auto const& members = file.data->entities();
  Numbering numbering(file.library.get());
  for (auto const& member : members) {
    numbering.add(member.get());
  }
  numbering.add(file.library.get());
  out.reserve(out.size() + 160 * numbering.order.size() + 64 * file.referenceCounts.size());

  constexpr std::size_t kEntityIndent = 6;
  TextFormWriter entities(out, &numbering.ids, kEntityIndent);
  line(out, "  \"graph\": {");
  line(out, "    \"entities\": [");
  for (std::size_t i = 0; i < numbering.order.size(); ++i) {
    out.append(kEntityIndent, ' ');
    entities.entity(*numbering.order[i]);
    line(out, i + 1 < numbering.order.size() ? "," : "");
  }
  line(out, "    ],");
  out += "    \"root\": " + std::to_string(numbering.ids.at(file.library.get()));
  line(out, ",");
  out += "    \"data\": ";
  auto const& listed = file.library->typeObjects;
  bool const sameAsListed = std::equal(
      members.begin(), members.end(), listed.begin(), listed.end(),
      [](auto const& member, auto const& typeObject) { return member.get() == typeObject.get(); });
  if (sameAsListed) {
    writer.text(kDataIsTypeObjects);
  } else {
    TextFormWriter data(out, &numbering.ids, 4);
    data.references(members);
  }
  line(out, "");
  line(out, "  },");

  line(out, "  \"counts\": [");
  std::size_t left = file.referenceCounts.size();
  for (auto const& [guid, count] : file.referenceCounts) {
    out += "    {\"guid\": ";
    writer.guid(guid);
    out += ", \"count\": " + std::to_string(count) + '}';
    line(out, --left > 0 ? "," : "");
  }
  line(out, "  ]");
  line(out, "}");

  std::size_t const longest = std::max(writer.longestString(), entities.longestString());
  if (longest > kMaxStringBytes) {
    return {{},
            "it holds a text that takes " + std::to_string(longest) +
                " bytes in JSON, more than the " + readerLimitText(kMaxStringBytes)};
  }
  if (out.size() > kMaxDocumentBytes) {
    return {{},
            "its text form takes " + std::to_string(out.size()) + " bytes, more than the " +
                readerLimitText(kMaxDocumentBytes)};
  }
  return {std::move(out), std::nullopt};
}

}  // namespace orv::tool::textform
