// schema: prints the JSON Schema of the text form (textFormSchema), as docs/typeobjects.schema.json
// holds it. Exit 0.
#include <iostream>
#include <memory>

#include "Commands.h"
#include "ExitCode.h"
#include "TextFormSchema.h"

namespace orv::tool {

void addSchemaCommand(CLI::App& app, Runner& run) {
  auto* command = app.add_subcommand(
      "schema", "Print the JSON Schema of the text form that export writes and import reads");
  command->callback([&run] {
    run = [] {
      std::cout << textform::textFormSchema().dump(2) << '\n';
      return kClean;
    };
  });
}

}  // namespace orv::tool
