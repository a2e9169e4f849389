# Install rules: the libraries, their public headers under the include names the code uses, and
# the CMake package OrvTypeObjectAdmin (find_package(OrvTypeObjectAdmin) gives
# Orv::TypeObjectAdmin, with the sibling layers and cereal as its link dependencies).
# Internal headers (SoftAssert.h, the siblings' ByteStream.h) stay out.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

option(ORV_INSTALL "Generate the install rules" ${PROJECT_IS_TOP_LEVEL})
if(NOT ORV_INSTALL)
  return()
endif()

set(ORV_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/OrvTypeObjectAdmin")
set(ORV_EXPORTED_LIBRARIES
  OrvTypeObjectAdmin:TypeObjectAdmin
  OrvAssert:Assert
  OrvFoundationClasses:FoundationClasses
  OrvTypeObject:TypeObject
  OrvSerialization:Serialization
  OrvIfcVersionMapping:IfcVersionMapping)

set(targets "")
foreach(pair IN LISTS ORV_EXPORTED_LIBRARIES)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 target)
  list(GET pair 1 exportName)
  # Installed libraries find one another beside themselves.
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${exportName} INSTALL_RPATH "$ORIGIN")
  list(APPEND targets ${target})
endforeach()

install(TARGETS ${targets}
  EXPORT OrvTypeObjectAdminTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(adminDir "${PROJECT_SOURCE_DIR}/Source/Database/Type/Admin")
install(FILES
  "${adminDir}/TypeObjectAdmin.h"
  "${adminDir}/ClassNameOrder.h"
  "${adminDir}/TypeObjectFileWithReferenceCounter.h"
  "${adminDir}/WriteAccess.h"
  "${adminDir}/TypeObjectAdminExport.h"
  "${adminDir}/TypedAdmin.h"
  "${adminDir}/ScopedWriteAccess.h"
  "${adminDir}/SaveFile.h"
  "${adminDir}/GuidArchive.h"
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
foreach(header IN ITEMS
    assert/Assert.h
    foundation_classes/Guid.h foundation_classes/EntityClasses.h foundation_classes/Entities.h
    foundation_classes/Data.h
    type_object/File.h serialization/FileHeader.h ifc_version_mapping/Serialize.h)
  get_filename_component(subdir "${header}" DIRECTORY)
  install(FILES "${PROJECT_SOURCE_DIR}/siblings/${header}"
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/${subdir}")
endforeach()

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
