# orv_make_golden: regenerates the golden files in testdata/ with today's write. Built with the
# tests, never run by ctest: the golden test compares against the stored files.
add_executable(orv_make_golden "${CMAKE_CURRENT_SOURCE_DIR}/golden/make_golden.cpp")
orv_configure_target(orv_make_golden)
target_link_libraries(orv_make_golden PRIVATE OrvTestSupport)
