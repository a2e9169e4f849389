# OrvIfcExchange: class files to IFC4 and back (IfcExport.h, IfcImport.h), shared by the tool
# (ifc-export, ifc-import), the fuzz target fuzz_ifc_import and the tests. Included from tools/
# and fuzz/FuzzChecks.cmake; defined once.
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/../text/ToolText.cmake")
find_library(ORV_UUID_LIBRARY uuid REQUIRED)
find_path(ORV_UUID_INCLUDE_DIR uuid/uuid.h REQUIRED)

add_library(OrvIfcExchange STATIC
  "${CMAKE_CURRENT_LIST_DIR}/GlobalId.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/IfcExport.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/IfcImport.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/IfcSchema.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/StepReader.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/StepText.cpp")
orv_configure_target(OrvIfcExchange)
target_include_directories(OrvIfcExchange PUBLIC "${CMAKE_CURRENT_LIST_DIR}"
  PRIVATE "${ORV_UUID_INCLUDE_DIR}")
target_link_libraries(OrvIfcExchange PUBLIC OrvTypeObjectAdmin PRIVATE OrvToolText
  "${ORV_UUID_LIBRARY}")
