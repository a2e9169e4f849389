# OrvTextForm: the text form of class files (TextForm.h) and the comparison of class files built on
# it, shared by the tool (export, import, diff, schema), the fuzz target fuzz_import and the tests.
# Included from tools/ and fuzz/FuzzChecks.cmake; defined once.
include_guard(GLOBAL)
find_package(nlohmann_json 3 REQUIRED)
include("${CMAKE_CURRENT_LIST_DIR}/../text/ToolText.cmake")

add_library(OrvTextForm STATIC
  "${CMAKE_CURRENT_LIST_DIR}/BoundedJson.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/ClassNames.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/FieldKinds.h"
  "${CMAKE_CURRENT_LIST_DIR}/TextFormExport.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/TextFormImport.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/TextFormSchema.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/TextFormWriter.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/TypeObjectDiff.cpp")
orv_configure_target(OrvTextForm)
target_include_directories(OrvTextForm PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(OrvTextForm PUBLIC OrvToolText OrvTypeObjectAdmin nlohmann_json::nlohmann_json)
