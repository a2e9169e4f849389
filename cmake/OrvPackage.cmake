# `cpack -G DEB` in a build directory: one Debian package, orv-typeobjectadmin, of everything the
# install rules put in place: the seven shared libraries, their headers, the CMake package, the
# pkg-config file, and, in a build with the tool, orv-typeobjects with its man page, its bash
# completion and its documents. scripts/package makes it from a release build for /usr.
include_guard(GLOBAL)
if(NOT ORV_INSTALL)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orv-typeobjectadmin)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "type-object administration library, its client library and the orv-typeobjects tool")
set(CPACK_PACKAGE_DESCRIPTION
  "A C++20 shared library that administers type objects (reusable product-type definitions kept \
per entity class in one file of a type-object directory), with headers, a CMake package and a \
pkg-config file to build against it, and orv-typeobjects, the tool that inspects, checks, \
queries, purges, exports, imports, compares and merges class files.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "OrvTypeObjectAdmin developers <orv-typeobjectadmin@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
# What the binaries need of the system, from dpkg-shlibdeps (libc6, libstdc++6, libgcc-s1), and
# the ldconfig trigger that makes the new libraries known to the loader.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
include(CPack)
