// schema: prints the JSON Schema of the text form (textFormSchema), as docs/typeobjects.schema.json
// holds it. Exit 0.
#include <iostream>

#include <nlohmann/json.hpp>

#include "CommandOptions.h"
#include "ExitCode.h"
#include "TextFormSchema.h"

namespace orv::tool {

int runSchema() {
  std::cout << textform::textFormSchema().dump(2) << '\n';
  return kClean;
}

}  // namespace orv::tool
