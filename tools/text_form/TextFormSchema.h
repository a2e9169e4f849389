// textFormSchema: the JSON Schema (draft 2020-12) of the text form, derived from the entity table
// and TextForm.h, so that it describes every class and field the reader takes and cannot drift
// from them. `orv-typeobjects schema` prints it; docs/typeobjects.schema.json is its output, and
// a test keeps the two the same.
//
// The schema says what a document looks like; what it cannot say (ids that refer to entities of
// the right class, GUIDs that differ, the limits of TextForm.h, counts and ids written without
// a fraction) importTextForm checks. Pure function: thread-safe.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace orv::tool::textform {

nlohmann::ordered_json textFormSchema();

}  // namespace orv::tool::textform
