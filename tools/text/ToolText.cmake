# OrvToolText: the tool's small text utilities (what it prints of any bytes, its error lines, its
# JSON text, well-formed UTF-8), beneath the text form and the analysis. Included from
# tools/text_form/TextForm.cmake; defined once.
include_guard(GLOBAL)
find_package(nlohmann_json 3 REQUIRED)

add_library(OrvToolText STATIC
  "${CMAKE_CURRENT_LIST_DIR}/JsonText.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/LowerCase.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/Nearest.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/Text.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/Utf8.h")
orv_configure_target(OrvToolText)
target_include_directories(OrvToolText PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(OrvToolText PUBLIC nlohmann_json::nlohmann_json)
