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
      ENVIRONMENT "ORV_RANDOM_CLASS_FILES=$<TARGET_FILE:orv_random_class_files>;ORV_VERSION=${PROJECT_VERSION};ORV_FAILING_REWIND=$<TARGET_FILE:orv_failing_rewind>")
  endforeach()

  # Preloaded into the tool to make a rewind fail (tests/tool/hostile.sh).
  add_library(orv_failing_rewind MODULE "${CMAKE_CURRENT_LIST_DIR}/tool/failing_rewind.cpp")
  orv_configure_target(orv_failing_rewind)
  target_link_libraries(orv_failing_rewind PRIVATE ${CMAKE_DL_LIBS})

  # Seeded random class files for the tool tests to export and import (tests/tool/text_form.sh).
  add_executable(orv_random_class_files "${CMAKE_CURRENT_LIST_DIR}/tool/random_class_files.cpp")
  orv_configure_target(orv_random_class_files)
  target_link_libraries(orv_random_class_files PRIVATE OrvTestSupport)

  # Unit tests of the tool's own helpers.
  file(GLOB ORV_TOOL_UNIT_TESTS CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/tool/*_test.cpp")
  add_executable(orv_tool_tests ${ORV_TOOL_UNIT_TESTS})
  orv_configure_target(orv_tool_tests)
  target_link_libraries(orv_tool_tests PRIVATE OrvToolAnalysis OrvIfcExchange OrvTestSupport
    OrvAllocationProbe GTest::gtest_main)
  gtest_discover_tests(orv_tool_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

  # The independent readers' test (tests/tool/ifc_readers.sh): what the library holds, as the
  # summary the readers' own programs print (tests/tool/readers/), and IFC++'s program when
  # Debian's libifcplusplus-dev is there (scripts/install-deps installs it; web-ifc comes from
  # npm through scripts/test).
  add_executable(orv_ifc_expected "${CMAKE_CURRENT_LIST_DIR}/tool/readers/expected_summary.cpp")
  orv_configure_target(orv_ifc_expected)
  target_link_libraries(orv_ifc_expected PRIVATE OrvIfcExchange nlohmann_json::nlohmann_json)
  find_library(ORV_IFCPP_LIBRARY IfcPlusPlus)
  find_path(ORV_IFCPP_INCLUDE_DIR ifcpp/model/BuildingModel.h)
  find_path(ORV_BOOST_INCLUDE_DIR boost/unordered_map.hpp)
  set(ifcpp_summary "")
  if(ORV_IFCPP_LIBRARY AND ORV_IFCPP_INCLUDE_DIR AND ORV_BOOST_INCLUDE_DIR)
    # Another product's reader: built as it is, without our warnings and sanitizers (its own
    # leaks are not ours to find).
    add_executable(orv_ifcpp_summary "${CMAKE_CURRENT_LIST_DIR}/tool/readers/ifcpp_summary.cpp")
    set_target_properties(orv_ifcpp_summary PROPERTIES CXX_STANDARD 17 CXX_EXTENSIONS OFF)
    target_compile_options(orv_ifcpp_summary PRIVATE -w -fno-sanitize=all)
    target_link_options(orv_ifcpp_summary PRIVATE -fno-sanitize=all)
    target_include_directories(orv_ifcpp_summary SYSTEM PRIVATE "${ORV_IFCPP_INCLUDE_DIR}/ifcpp"
      "${ORV_IFCPP_INCLUDE_DIR}")
    target_link_libraries(orv_ifcpp_summary PRIVATE "${ORV_IFCPP_LIBRARY}"
      nlohmann_json::nlohmann_json)
    set(ifcpp_summary "$<TARGET_FILE:orv_ifcpp_summary>")
  endif()
  set_property(TEST tool.ifc_readers APPEND PROPERTY ENVIRONMENT
    "ORV_IFC_EXPECTED=$<TARGET_FILE:orv_ifc_expected>"
    "ORV_IFCPP_SUMMARY=${ifcpp_summary}"
    "ORV_WEB_IFC_MODULES=${PROJECT_SOURCE_DIR}/build/readers/node_modules")
endif()
