# ClassNameCache.QueriesAtThreadAndProcessEnd: queries from a thread_local destructor, an atexit
# handler and a static destructor, in a process of their own (see class_name_at_exit.cpp). The
# output must hold the last handler's line with every query found, and no sanitizer's report.
add_executable(orv_class_name_at_exit "${CMAKE_CURRENT_SOURCE_DIR}/class_name_at_exit.cpp")
orv_configure_target(orv_class_name_at_exit)
target_link_libraries(orv_class_name_at_exit PRIVATE OrvTestSupport)
add_test(NAME ClassNameCache.QueriesAtThreadAndProcessEnd COMMAND orv_class_name_at_exit)
set_tests_properties(ClassNameCache.QueriesAtThreadAndProcessEnd PROPERTIES
  PASS_REGULAR_EXPRESSION "queries that found the type object: 6 of 6"
  FAIL_REGULAR_EXPRESSION "Sanitizer|NOT FOUND")
