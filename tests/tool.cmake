# Tool tests: each tests/tool/*.sh drives the built orv-typeobjects as a user would, in a scratch
# directory of its own under the build tree.
if(ORV_BUILD_TOOLS AND EXISTS "${PROJECT_SOURCE_DIR}/tools/CMakeLists.txt")
  file(GLOB ORV_TOOL_TESTS CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/tool/*.sh")
  list(REMOVE_ITEM ORV_TOOL_TESTS "${CMAKE_CURRENT_LIST_DIR}/tool/lib.sh")
  foreach(script IN LISTS ORV_TOOL_TESTS)
    get_filename_component(name "${script}" NAME_WE)
    add_test(NAME tool.${name}
      COMMAND bash "${script}" "$<TARGET_FILE:orv-typeobjects>"
              "${CMAKE_CURRENT_BINARY_DIR}/tool-scratch/${name}")
    set_tests_properties(tool.${name} PROPERTIES TIMEOUT 300
      ENVIRONMENT "ORV_RANDOM_CLASS_FILES=$<TARGET_FILE:orv_random_class_files>")
  endforeach()

  # Seeded random class files for the tool tests to export and import (tests/tool/text_form.sh).
  add_executable(orv_random_class_files "${CMAKE_CURRENT_LIST_DIR}/tool/random_class_files.cpp")
  orv_configure_target(orv_random_class_files)
  target_link_libraries(orv_random_class_files PRIVATE OrvTestSupport)
endif()

# Unit tests of the tool's own helpers, built from its sources; and the tool for the save tests.
if(ORV_BUILD_TOOLS AND EXISTS "${PROJECT_SOURCE_DIR}/tools/CMakeLists.txt")
  find_package(nlohmann_json 3 REQUIRED)
  file(GLOB ORV_TOOL_UNIT_TESTS CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/tool/*_test.cpp")
  # The analysis of a file and what is said of it, for the damage table's findings, beside the
  # text form's library.
  set(ORV_TOOL_ANALYSIS_SOURCES AnalysisJson.cpp FileAnalysis.cpp Findings.cpp ReportTrap.cpp
      StreamedJsonArray.cpp)
  list(TRANSFORM ORV_TOOL_ANALYSIS_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/tools/")
  add_executable(orv_tool_tests ${ORV_TOOL_UNIT_TESTS} ${PROJECT_SOURCE_DIR}/tools/Text.cpp
    ${ORV_TOOL_ANALYSIS_SOURCES})
  orv_configure_target(orv_tool_tests)
  target_include_directories(orv_tool_tests PRIVATE "${PROJECT_SOURCE_DIR}/tools")
  target_link_libraries(orv_tool_tests PRIVATE OrvTextForm OrvTestSupport OrvAllocationProbe
    nlohmann_json::nlohmann_json GTest::gtest_main)
  gtest_discover_tests(orv_tool_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

  # The save tests run check on what killed saves left.
  target_compile_definitions(orv_tests PRIVATE ORV_TOOL_FILE="$<TARGET_FILE:orv-typeobjects>")
  add_dependencies(orv_tests orv-typeobjects)
endif()
