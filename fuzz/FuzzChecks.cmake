# The check library shared by the libFuzzer targets (fuzz/) and their replay test (tests/), and the
# names of the targets. Included from both places; defined once.
include_guard(GLOBAL)

set(ORV_FUZZ_TARGETS fuzz_read fuzz_header fuzz_graph)

add_library(OrvFuzzChecks STATIC "${CMAKE_CURRENT_LIST_DIR}/FuzzChecks.cpp")
orv_configure_target(OrvFuzzChecks)
target_include_directories(OrvFuzzChecks PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(OrvFuzzChecks PUBLIC OrvTypeObjectAdmin PRIVATE OrvTestSupport)
