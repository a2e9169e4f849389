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
    set_tests_properties(tool.${name} PROPERTIES TIMEOUT 300)
  endforeach()
endif()

# The save tests run check on what killed saves left, where the tool is built.
if(ORV_BUILD_TOOLS AND EXISTS "${PROJECT_SOURCE_DIR}/tools/CMakeLists.txt")
  target_compile_definitions(orv_tests PRIVATE ORV_TOOL_FILE="$<TARGET_FILE:orv-typeobjects>")
  add_dependencies(orv_tests orv-typeobjects)
endif()
