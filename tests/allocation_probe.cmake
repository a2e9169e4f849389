# The allocation probe (support/AllocationProbe.h) replaces operator new for orv_tests, for the
# allocation-failure tests; outside a probe it is the standard one.
target_sources(orv_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/support/AllocationProbe.cpp")
