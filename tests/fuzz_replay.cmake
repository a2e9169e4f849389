# FuzzReplay.<target>: every committed input of each fuzz target (testdata/fuzz/<target>/), fed
# to the fuzzer's own check without a fuzzer, so that each fault once found stays fixed.
include("${PROJECT_SOURCE_DIR}/fuzz/FuzzChecks.cmake")

# The allocation probe measures the replay's largest allocation, as the sanitizer's hooks do the
# fuzzer's.
add_executable(orv_fuzz_replay "${CMAKE_CURRENT_SOURCE_DIR}/fuzz_replay.cpp")
orv_configure_target(orv_fuzz_replay)
target_link_libraries(orv_fuzz_replay PRIVATE OrvFuzzChecks OrvAllocationProbe)

foreach(target IN LISTS ORV_FUZZ_TARGETS)
  add_test(NAME FuzzReplay.${target}
    COMMAND orv_fuzz_replay ${target} "${PROJECT_SOURCE_DIR}/testdata/fuzz/${target}")
endforeach()
