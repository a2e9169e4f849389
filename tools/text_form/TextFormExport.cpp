#include "TextFormExport.h"

#include <memory>
#include <type_traits>
#include <vector>

#include "FieldKinds.h"
#include "TextForm.h"
#include "TextFormWriter.h"

namespace orv::tool::textform {
namespace {

// The graph writer's numbering: an entity is numbered after everything it refers to, on first
// meeting, starting from the Data's members in order and then the root.
class Numbering {
 public:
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
    ids.emplace(entity, static_cast<std::uint32_t>(order.size()));
    order.push_back(entity);
  }

  TextFormWriter::Ids ids;
  std::vector<fc::FcBase const*> order;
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
  Numbering numbering;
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
  TextFormWriter data(out, &numbering.ids, 4);
  data.references(members);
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
  return {std::move(out), std::nullopt};
}

}  // namespace orv::tool::textform
