# The check library shared by the libFuzzer targets (fuzz/) and their replay test (tests/), and the
# names of the targets. Included from both places; defined once.
include_guard(GLOBAL)

# ORV_FUZZ_TARGETS, and the table of targets that FuzzChecks.cpp compiles in, from fuzz/targets.txt.
set(ORV_FUZZ_TARGET_LIST "${CMAKE_CURRENT_LIST_DIR}/targets.txt")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${ORV_FUZZ_TARGET_LIST}")
file(STRINGS "${ORV_FUZZ_TARGET_LIST}" ORV_FUZZ_TARGET_LINES REGEX "^[ \t]*[^# \t]")
set(ORV_FUZZ_TARGETS)
set(ORV_FUZZ_TARGET_TABLE "")
foreach(line IN LISTS ORV_FUZZ_TARGET_LINES)
  string(REGEX MATCHALL "[^ \t]+" fields "${line}")
  list(LENGTH fields count)
  if(count LESS 2)
    message(FATAL_ERROR "${ORV_FUZZ_TARGET_LIST}: \"${line}\" names no check")
  endif()
  list(GET fields 0 name)
  list(GET fields 1 check)
  list(APPEND ORV_FUZZ_TARGETS ${name})
  string(APPEND ORV_FUZZ_TARGET_TABLE "    Target{\"${name}\", ${check}},\n")
endforeach()
set(ORV_FUZZ_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated/fuzz")
file(CONFIGURE OUTPUT "${ORV_FUZZ_GENERATED_DIR}/FuzzTargets.inc"
  CONTENT "// Generated from fuzz/targets.txt by fuzz/FuzzChecks.cmake.\n${ORV_FUZZ_TARGET_TABLE}")

# fuzz_import drives the text form's reader, which the tool's sources hold.
include("${CMAKE_CURRENT_LIST_DIR}/../tools/text_form/TextForm.cmake")
# fuzz_ifc_import drives the IFC reader.
include("${CMAKE_CURRENT_LIST_DIR}/../tools/ifc/IfcExchange.cmake")

add_library(OrvFuzzChecks STATIC "${CMAKE_CURRENT_LIST_DIR}/FuzzChecks.cpp")
orv_configure_target(OrvFuzzChecks)
target_include_directories(OrvFuzzChecks PUBLIC "${CMAKE_CURRENT_LIST_DIR}"
  PRIVATE "${ORV_FUZZ_GENERATED_DIR}")
target_link_libraries(OrvFuzzChecks PUBLIC OrvTypeObjectAdmin PRIVATE OrvTextForm OrvIfcExchange
  OrvTestSupport cereal::cereal)
