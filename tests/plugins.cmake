# Two loadable modules for the class-name cache test: one class each, in different namespaces
# and under different names, loaded and unloaded by the test with dlopen and dlclose.
foreach(plugin IN ITEMS alpha bravo)
  add_library(orv_plugin_${plugin} MODULE "${CMAKE_CURRENT_SOURCE_DIR}/plugins/ClassPlugin.cpp")
  orv_configure_target(orv_plugin_${plugin})
  add_dependencies(orv_tests orv_plugin_${plugin})
endforeach()
target_compile_definitions(orv_plugin_alpha PRIVATE ORV_PLUGIN_NAMESPACE=plugin_a ORV_PLUGIN_CLASS=Alpha)
target_compile_definitions(orv_plugin_bravo PRIVATE ORV_PLUGIN_NAMESPACE=plugin_b ORV_PLUGIN_CLASS=Bravo)
target_compile_definitions(orv_tests PRIVATE
  ORV_PLUGIN_ALPHA="$<TARGET_FILE:orv_plugin_alpha>"
  ORV_PLUGIN_BRAVO="$<TARGET_FILE:orv_plugin_bravo>")
target_link_libraries(orv_tests PRIVATE ${CMAKE_DL_LIBS})
