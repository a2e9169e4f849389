# Install rules: the libraries, their public headers (each target's HEADERS file set) under
# <prefix>/include/orv/ with the include names the code uses, and the CMake package
# OrvTypeObjectAdmin (find_package(OrvTypeObjectAdmin) gives Orv::TypeObjectAdmin, with the sibling
# layers as its link dependencies; their include directory is include/orv), and the pkg-config
# file orv-typeobjectadmin.pc for builds without CMake. Internal headers are in no installed file
# set, so they stay out.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

option(ORV_INSTALL "Generate the install rules" ${PROJECT_IS_TOP_LEVEL})
if(NOT ORV_INSTALL)
  return()
endif()

set(ORV_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/OrvTypeObjectAdmin")
set(ORV_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/orv")
# Every library that orv_add_library made, with the headers of its HEADERS file set.
get_property(libraries GLOBAL PROPERTY ORV_INSTALLED_LIBRARIES)
install(TARGETS ${libraries}
  EXPORT OrvTypeObjectAdminTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  FILE_SET HEADERS DESTINATION ${ORV_INSTALL_INCLUDEDIR}
  # Also the include directory outright, for consumers whose CMake predates file sets.
  INCLUDES DESTINATION ${ORV_INSTALL_INCLUDEDIR})

install(EXPORT OrvTypeObjectAdminTargets
  NAMESPACE Orv::
  DESTINATION "${ORV_PACKAGE_DIR}")
configure_package_config_file(
  "${PROJECT_SOURCE_DIR}/cmake/OrvTypeObjectAdminConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/OrvTypeObjectAdminConfig.cmake"
  INSTALL_DESTINATION "${ORV_PACKAGE_DIR}")
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/OrvTypeObjectAdminConfigVersion.cmake"
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/OrvTypeObjectAdminConfig.cmake"
  "${PROJECT_BINARY_DIR}/OrvTypeObjectAdminConfigVersion.cmake"
  DESTINATION "${ORV_PACKAGE_DIR}")

# The pkg-config file: every installed library, the ones that use others first.
set(ORV_PC_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
file(RELATIVE_PATH ORV_PC_TO_PREFIX "/${ORV_PC_DIR}" "/")
string(REGEX REPLACE "/$" "" ORV_PC_TO_PREFIX "${ORV_PC_TO_PREFIX}")
set(ORV_PC_LIBS "")
set(reversed ${libraries})
list(REVERSE reversed)
foreach(library IN LISTS reversed)
  string(APPEND ORV_PC_LIBS " -l${library}")
endforeach()
string(STRIP "${ORV_PC_LIBS}" ORV_PC_LIBS)
configure_file("${PROJECT_SOURCE_DIR}/cmake/orv-typeobjectadmin.pc.in"
  "${PROJECT_BINARY_DIR}/orv-typeobjectadmin.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/orv-typeobjectadmin.pc" DESTINATION "${ORV_PC_DIR}")
