# Common settings for every target of this project, and the one shape of its shared libraries.
include(GenerateExportHeader)

option(ORV_WERROR "Treat compiler warnings as errors (CI turns this on)" OFF)

# Generated export headers, one per library, under the include names the code uses.
set(ORV_GENERATED_INCLUDE_DIR "${PROJECT_BINARY_DIR}/generated/include")

# orv_configure_target(<target>): C++20, warnings, position-independent code.
function(orv_configure_target target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF POSITION_INDEPENDENT_CODE ON)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
    # g++ 12 warns, when optimising, that std::string's own copies may overlap (GCC bug 105329):
    # a false alarm from inside the standard library, not about our code.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
    if(ORV_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

# orv_hide_symbols(<target>): nothing is exported unless its declaration says so.
function(orv_hide_symbols target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# orv_add_library(<target> <alias>
#     BASE_DIR <dir>  EXPORT_HEADER <include name>  EXPORT_PREFIX <PREFIX>
#     HEADERS <public headers...>  [INTERNAL_HEADERS <headers...>]
#     SOURCES <sources...>  [LINKS <public link dependencies...>])
#
# One shared library of the project, installed as Orv::<alias> (its only alias, and its name in
# the installed package). Hidden visibility: only what <PREFIX>_EXPORT marks is exported, and
# <PREFIX>_NO_EXPORT keeps a member of an exported class (an internal step) out of the dynamic
# symbol table; both come from the generated header <EXPORT_HEADER>.
#
# HEADERS (paths relative to BASE_DIR, which is also their include name) are what a client
# includes: they and the export header form the target's HEADERS file set, installed under
# include/orv/ with the same include names. INTERNAL_HEADERS are the library's own, never
# installed; code in this build reaches them through BASE_DIR, but no installed header may
# include one.
function(orv_add_library target alias)
  cmake_parse_arguments(ARG "" "BASE_DIR;EXPORT_HEADER;EXPORT_PREFIX"
    "HEADERS;INTERNAL_HEADERS;SOURCES;LINKS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  add_library(Orv::${alias} ALIAS ${target})
  orv_configure_target(${target})
  orv_hide_symbols(${target})
  set_target_properties(${target} PROPERTIES
    EXPORT_NAME ${alias}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    # Installed libraries find one another beside themselves.
    INSTALL_RPATH "$ORIGIN")

  list(TRANSFORM ARG_HEADERS PREPEND "${ARG_BASE_DIR}/")
  list(TRANSFORM ARG_INTERNAL_HEADERS PREPEND "${ARG_BASE_DIR}/")
  set(exportHeader "${ORV_GENERATED_INCLUDE_DIR}/${ARG_EXPORT_HEADER}")
  generate_export_header(${target}
    BASE_NAME ${ARG_EXPORT_PREFIX}
    EXPORT_FILE_NAME "${exportHeader}")
  target_sources(${target}
    PUBLIC FILE_SET HEADERS
      BASE_DIRS "${ARG_BASE_DIR}" "${ORV_GENERATED_INCLUDE_DIR}"
      FILES ${ARG_HEADERS} "${exportHeader}")
  if(ARG_INTERNAL_HEADERS)
    target_sources(${target}
      PRIVATE FILE_SET internal TYPE HEADERS BASE_DIRS "${ARG_BASE_DIR}" FILES ${ARG_INTERNAL_HEADERS})
  endif()
  if(ARG_LINKS)
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  endif()
  set_property(GLOBAL APPEND PROPERTY ORV_INSTALLED_LIBRARIES ${target})
endfunction()

# orv_add_sibling(<target> <alias> EXPORT_HEADER ... EXPORT_PREFIX ... HEADERS ... SOURCES ...):
# one sibling layer, its headers included as "<subdir>/<Header>.h" from siblings/.
#
# Its dynamic symbol table is its documented interface and nothing else: the export macros decide
# which symbols of namespace orv are exported, and a version script (OrvSibling.map) makes every
# other symbol local. Those are the standard library's template instantiations that the layer
# compiles in (shared_ptr control blocks, containers, std::function managers): each library may
# keep its own copy, as their type_info objects compare by name and none holds state that must be
# one object across libraries. Not for a library that uses cereal, whose static registries must.
function(orv_add_sibling target alias)
  orv_add_library(${target} ${alias} BASE_DIR "${PROJECT_SOURCE_DIR}/siblings" ${ARGN})
  set(script "${PROJECT_SOURCE_DIR}/cmake/OrvSibling.map")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
endfunction()
