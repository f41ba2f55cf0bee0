# The real `Sorvik` on a private desktop: Xvfb, openbox (and trayer as a status area), a session
# bus with the accessibility bus, driven by xdotool and read back through xclip and X properties.
pkg_check_modules(ATSPI IMPORTED_TARGET atspi-2)
if(TARGET Sorvik AND ATSPI_FOUND)
  sorvik_module_tests(SorvikEndToEndTests EndToEnd LIBS SorvikCore Qt6::Widgets PkgConfig::ATSPI PkgConfig::XCB)
  if(TARGET SorvikEndToEndTests)
    add_dependencies(SorvikEndToEndTests Sorvik)
  endif()
endif()
