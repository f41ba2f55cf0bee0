# The bundle folder: bin/ with the programs, Info.plist and Resources/.
# The build tree lays it out in build/bundle; `make install` under <prefix>/lib/sorvik.
set(SORVIK_BUNDLE_IDENTIFIER "com.tindralux.sorvik")
set(SORVIK_SHORT_VERSION "1.0.0")
set(SORVIK_BUILD_NUMBER "100")
set(SORVIK_DISPLAY_NAME "Sorvik")
configure_file(${CMAKE_SOURCE_DIR}/cmake/Info.plist.in ${SORVIK_BUNDLE_DIR}/Info.plist @ONLY)

file(GLOB_RECURSE SORVIK_RESOURCE_FILES CONFIGURE_DEPENDS ${SORVIK_SOURCE_RESOURCES}/*)
set(resource_outputs)
foreach(resource ${SORVIK_RESOURCE_FILES})
  file(RELATIVE_PATH relative ${SORVIK_SOURCE_RESOURCES} ${resource})
  set(output ${SORVIK_BUNDLE_DIR}/Resources/${relative})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${resource} ${output}
    DEPENDS ${resource})
  list(APPEND resource_outputs ${output})
endforeach()
add_custom_target(SorvikBundleResources ALL DEPENDS ${resource_outputs})

install(FILES ${SORVIK_BUNDLE_DIR}/Info.plist DESTINATION ${SORVIK_INSTALL_BUNDLE})
install(DIRECTORY ${SORVIK_BUNDLE_DIR}/Resources/ DESTINATION ${SORVIK_INSTALL_BUNDLE}/Resources OPTIONAL)
