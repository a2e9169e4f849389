#include "TypeObjectDiff.h"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <type_traits>
#include <utility>

#include "ClassNames.h"
#include "FieldKinds.h"
#include "TextFormWriter.h"

namespace orv::tool {
namespace {

using fc::core::kernel::FcTypeObject;
using textform::TextFormWriter;

// The fields of an entity, each with its value in the text form, in the table's order.
using FieldTexts = std::vector<std::pair<std::string, std::string>>;

FieldTexts fieldTexts(fc::FcBase const& entity) {
  FieldTexts out;
  (void)textform::forEachFieldText(entity, [&](fc::Field const& field, std::string const& text) {
    out.emplace_back(std::string(field.key), text);
  });
  return out;
}

std::string textOf(std::string_view text) {
  std::string out;
  TextFormWriter(out, nullptr, std::nullopt).text(text);
  return out;
}

// The fields of `before` and `after` that differ, those of `before` first in its order.
void compareFields(FieldTexts const& before, FieldTexts const& after,
                   std::vector<FieldChange>& changes) {
  auto find = [](FieldTexts const& fields, std::string const& key) -> std::string const* {
    for (auto const& [k, v] : fields) {
      if (k == key) {
        return &v;
      }
    }
    return nullptr;
  };
  for (auto const& [key, value] : before) {
    auto const* other = find(after, key);
    if (!other || *other != value) {
      changes.push_back({key, value, other ? std::optional(*other) : std::nullopt});
    }
  }
  for (auto const& [key, value] : after) {
    if (!find(before, key)) {
      changes.push_back({key, std::nullopt, value});
    }
  }
}

// Whether two entities of one class hold the same, as their field texts would tell: each field's
// text compared, but a reference list element by element, each entity referred to written once
// and kept. Type objects that share a large property set are compared in the time of that set's
// text once per side, not once per type object (fieldTexts writes it out in each of them).
class SameContent {
 public:
  bool operator()(fc::FcBase const& a, fc::FcBase const& b) {
    if (a.classId() != b.classId()) {
      return false;
    }
    auto const fieldsOfA = fieldsOf(a);
    auto const fieldsOfB = fieldsOf(b);
    if (fieldsOfA.size() != fieldsOfB.size()) {
      return false;
    }
    for (std::size_t i = 0; i < fieldsOfA.size(); ++i) {
      auto const& [textA, referredA] = fieldsOfA[i];
      auto const& [textB, referredB] = fieldsOfB[i];
      if (textA != textB || referredA.size() != referredB.size()) {
        return false;
      }
      for (std::size_t j = 0; j < referredA.size(); ++j) {
        if (referredA[j] != referredB[j] && textOf(referredA[j]) != textOf(referredB[j])) {
          return false;
        }
      }
    }
    return true;
  }

 private:
  // Each field: its text, or, for a reference list, what it refers to.
  using Fields = std::vector<std::pair<std::string, std::vector<fc::FcBase const*>>>;

  static Fields fieldsOf(fc::FcBase const& entity) {
    Fields out;
    (void)fc::visitEntityFields(entity, [&](fc::Field const&, auto const& value) {
      using Value = std::remove_cvref_t<decltype(value)>;
      auto& [text, referred] = out.emplace_back();
      if constexpr (isReferenceList<Value>) {
        for (auto const& element : value) {
          referred.push_back(element.get());
        }
      } else {
        TextFormWriter writer(text, nullptr, std::nullopt);
        textform::writeFieldValue(writer, value);
      }
    });
    return out;
  }

  std::string const& textOf(fc::FcBase const* entity) {
    auto [it, fresh] = texts.try_emplace(entity);
    if (fresh) {
      std::vector<std::shared_ptr<fc::FcBase const>> const one{
          std::shared_ptr<fc::FcBase const>(std::shared_ptr<void>(), entity)};
      TextFormWriter(it->second, nullptr, std::nullopt).references(one);
    }
    return it->second;
  }

  std::map<fc::FcBase const*, std::string> texts;
};

TypeObjectEntry entryOf(FcTypeObject const& typeObject) {
  return {typeObject.guid, classNameOf(typeObject.classId()), textOf(typeObject.name)};
}

std::vector<std::shared_ptr<FcTypeObject>> typeObjectsOf(type::FileWithReferenceCounter const& f) {
  return f.data ? f.data->typeObjects() : std::vector<std::shared_ptr<FcTypeObject>>{};
}

// The project library's own fields: its list of type objects is what the rest compares.
FieldTexts libraryTexts(type::FileWithReferenceCounter const& file) {
  FieldTexts out;
  if (!file.library) {
    return out;
  }
  (void)fc::visitEntityFields(*file.library, [&](fc::Field const& field, auto const& value) {
    using Value = std::remove_cvref_t<decltype(value)>;
    if constexpr (!isReferenceList<Value>) {
      std::string text;
      TextFormWriter writer(text, nullptr, std::nullopt);
      textform::writeFieldValue(writer, value);
      out.emplace_back(std::string(field.key), std::move(text));
    }
  });
  return out;
}

// What write makes of `file`; none when write fails (a file read through the library is always
// storable, so that would be the library's fault).
std::optional<std::string> written(type::FileWithReferenceCounter const& file) {
  std::ostringstream bytes(std::ios::binary);
  if (!file.write(bytes)) {
    return std::nullopt;
  }
  return std::move(bytes).str();
}

}  // namespace

ClassFileDiff diffClassFiles(type::FileWithReferenceCounter const& before,
                             type::FileWithReferenceCounter const& after) {
  ClassFileDiff diff;
  auto const beforeList = typeObjectsOf(before);
  auto const afterList = typeObjectsOf(after);
  std::map<Guid, std::deque<FcTypeObject const*>> unmatched;
  for (auto const& typeObject : afterList) {
    unmatched[typeObject->guid].push_back(typeObject.get());
  }
  std::set<FcTypeObject const*> matched;
  SameContent sameContent;
  for (auto const& typeObject : beforeList) {
    auto found = unmatched.find(typeObject->guid);
    if (found == unmatched.end() || found->second.empty()) {
      diff.removed.push_back(entryOf(*typeObject));
      continue;
    }
    FcTypeObject const& other = *found->second.front();
    found->second.pop_front();
    matched.insert(&other);
    if (sameContent(*typeObject, other)) {
      continue;
    }
    TypeObjectChange change{entryOf(other), {}};
    if (typeObject->classId() != other.classId()) {
      change.fields.push_back({"class", textOf(classNameOf(typeObject->classId())),
                               textOf(classNameOf(other.classId()))});
    }
    compareFields(fieldTexts(*typeObject), fieldTexts(other), change.fields);
    if (!change.fields.empty()) {
      diff.changed.push_back(std::move(change));
    }
  }
  std::map<Guid, std::string> names;
  for (auto const& typeObject : beforeList) {
    names.emplace(typeObject->guid, textOf(typeObject->name));
  }
  for (auto const& typeObject : afterList) {
    names.insert_or_assign(typeObject->guid, textOf(typeObject->name));
    if (!matched.contains(typeObject.get())) {
      diff.added.push_back(entryOf(*typeObject));
    }
  }

  auto const& a = before.referenceCounts;
  auto const& b = after.referenceCounts;
  std::set<Guid> guids;
  for (auto const& entry : a) {
    guids.insert(entry.first);
  }
  for (auto const& entry : b) {
    guids.insert(entry.first);
  }
  for (auto const& guid : guids) {
    auto const inA = a.find(guid);
    auto const inB = b.find(guid);
    std::optional<std::uint64_t> const countA =
        inA == a.end() ? std::nullopt : std::optional(inA->second);
    std::optional<std::uint64_t> const countB =
        inB == b.end() ? std::nullopt : std::optional(inB->second);
    if (countA != countB) {
      auto const name = names.find(guid);
      diff.counts.push_back(
          {guid, countA, countB, name == names.end() ? std::nullopt : std::optional(name->second)});
    }
  }

  compareFields(libraryTexts(before), libraryTexts(after), diff.library);
  if (diff.empty()) {
    // Unwritable bytes on either side can be told equal to nothing.
    auto const bytesBefore = written(before);
    auto const bytesAfter = written(after);
    diff.otherwise = !bytesBefore || !bytesAfter || *bytesBefore != *bytesAfter;
  }
  return diff;
}

}  // namespace orv::tool
