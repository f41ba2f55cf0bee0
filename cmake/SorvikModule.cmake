# A module library is every .cpp below its folders: new files join without
# touching the build, so parallel work on one module does not collide.
function(sorvik_module_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND sources ${dir_sources})
  endforeach()
  if(NOT sources)
    # A module with no code yet still links, so its dependants configure.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// ${name} has no sources yet\n")
    set(sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# One test program per module: every .cpp below tests/<folder>.
function(sorvik_module_tests name folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT test_sources)
    return()
  endif()
  add_executable(${name} ${test_sources})
  target_link_libraries(${name} PRIVATE SorvikTestSupport ${ARG_LIBS})
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SORVIK_BUILD_DIR=${CMAKE_BINARY_DIR};SORVIK_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# The installed bundle sits at <prefix>/lib/sorvik whatever the distribution's
# library folder (lib64, lib/<triplet>) is: programs find it by their own path.
set(SORVIK_INSTALL_BUNDLE lib/sorvik)

# A program of the bundle: built into build/bundle/bin, installed into the
# bundle's bin/ with a link in <prefix>/bin. ALIASES are further names linked to it.
function(sorvik_bundle_program target)
  cmake_parse_arguments(ARG "" "" "ALIASES" ${ARGN})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SORVIK_BUNDLE_DIR}/bin)
  set(bundle_bin ${SORVIK_INSTALL_BUNDLE}/bin)
  install(TARGETS ${target} RUNTIME DESTINATION ${bundle_bin})
  set(names $<TARGET_FILE_NAME:${target}> ${ARG_ALIASES})
  foreach(alias ${ARG_ALIASES})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE_NAME:${target}> ${SORVIK_BUNDLE_DIR}/bin/${alias})
    install(CODE "execute_process(COMMAND \${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE_NAME:${target}> \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${bundle_bin}/${alias})")
  endforeach()
  # <prefix>/bin links to the program and its aliases in the bundle.
  foreach(name ${names})
    install(CODE "file(MAKE_DIRECTORY \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin)
execute_process(COMMAND \${CMAKE_COMMAND} -E create_symlink ../${bundle_bin}/${name} \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${name})")
  endforeach()
endfunction()
