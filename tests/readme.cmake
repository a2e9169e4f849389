# The README's example program, compiled as it stands: the code block under the marker
# "compiled as it stands by tests/readme.cmake" is taken out of README.md at configure time, built
# against the library, and run on a sample directory that the tool writes.
set(readme "${PROJECT_SOURCE_DIR}/README.md")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${readme}")
file(READ "${readme}" text)
string(FIND "${text}" "compiled as it stands by tests/readme.cmake" marker)
if(marker EQUAL -1)
  message(FATAL_ERROR "README.md has no example marked for tests/readme.cmake")
endif()
string(SUBSTRING "${text}" ${marker} -1 text)
string(REGEX MATCH "```cpp\n(.*)" code "${text}")
string(FIND "${CMAKE_MATCH_1}" "\n```" end)
string(SUBSTRING "${CMAKE_MATCH_1}" 0 ${end} code)
file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/readme_example.cpp" CONTENT "${code}\n" @ONLY)

add_executable(orv_readme_example "${CMAKE_CURRENT_BINARY_DIR}/readme_example.cpp")
orv_configure_target(orv_readme_example)
target_link_libraries(orv_readme_example PRIVATE OrvTypeObjectClient)

if(ORV_BUILD_TOOLS AND EXISTS "${PROJECT_SOURCE_DIR}/tools/CMakeLists.txt")
  set(scratch "${CMAKE_CURRENT_BINARY_DIR}/tool-scratch/readme")
  add_test(NAME readme.example
    COMMAND bash -c [=[set -e; rm -rf "$3"; "$1" sample "$3" >/dev/null
      [ "$("$2" "$3")" = "Steel pipe DN50: 8 usages" ]
      [ "$("$2" "$3")" = "Steel pipe DN50: 9 usages" ]]=]
      readme "$<TARGET_FILE:orv-typeobjects>" "$<TARGET_FILE:orv_readme_example>" "${scratch}")
endif()
