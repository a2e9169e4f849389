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
      ENVIRONMENT "ORV_RANDOM_CLASS_FILES=$<TARGET_FILE:orv_random_class_files>;ORV_VERSION=${PROJECT_VERSION}")
  endforeach()

  # Seeded random class files for the tool tests to export and import (tests/tool/text_form.sh).
  add_executable(orv_random_class_files "${CMAKE_CURRENT_LIST_DIR}/tool/random_class_files.cpp")
  orv_configure_target(orv_random_class_files)
  target_link_libraries(orv_random_class_files PRIVATE OrvTestSupport)

  # Unit tests of the tool's own helpers; and the tool for the save tests.
  file(GLOB ORV_TOOL_UNIT_TESTS CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/tool/*_test.cpp")
  add_executable(orv_tool_tests ${ORV_TOOL_UNIT_TESTS})
  orv_configure_target(orv_tool_tests)
  target_link_libraries(orv_tool_tests PRIVATE OrvToolAnalysis OrvTestSupport OrvAllocationProbe
    GTest::gtest_main)
  gtest_discover_tests(orv_tool_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

  # The save tests run check on what killed saves left.
  target_compile_definitions(orv_tests PRIVATE ORV_TOOL_FILE="$<TARGET_FILE:orv-typeobjects>")
  add_dependencies(orv_tests orv-typeobjects)
endif()
