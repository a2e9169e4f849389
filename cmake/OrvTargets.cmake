# Common settings for every target of this project.

option(ORV_WERROR "Treat compiler warnings as errors (CI turns this on)" OFF)

# orv_configure_target(<target>): C++20, warnings, position-independent code.
function(orv_configure_target target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF POSITION_INDEPENDENT_CODE ON)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
    if(ORV_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

# orv_add_sibling(<name> <alias> SOURCES ... ): one sibling layer as a shared library whose
# headers are included as "<subdir>/<Header>.h" from siblings/.
function(orv_add_sibling name alias)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  add_library(Orv::${alias} ALIAS ${name})
  add_library(Orv::${name} ALIAS ${name})
  orv_configure_target(${name})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/siblings>
    $<INSTALL_INTERFACE:include>)
  if(ARG_LINKS)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  endif()
endfunction()
