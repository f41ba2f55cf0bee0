# The tool's tests run the built program as a child process, so they need it built first.
sorvik_module_tests(SorvikCLITests SorvikCLI LIBS SorvikCore SorvikCLI)
if(TARGET SorvikCLITests)
  # The headless main job of `make run` runs too, with the demo writer.
  add_dependencies(SorvikCLITests sorvik-cli sorvik-make-demo)
  target_compile_definitions(SorvikCLITests PRIVATE SORVIK_CLI_PROGRAM="$<TARGET_FILE:sorvik-cli>")
  # libebur128 is the loudness oracle of the tests, never linked into the tool.
  if(EBUR128_FOUND)
    target_link_libraries(SorvikCLITests PRIVATE PkgConfig::EBUR128)
    target_compile_definitions(SorvikCLITests PRIVATE SORVIK_HAVE_EBUR128=1)
  endif()
endif()
