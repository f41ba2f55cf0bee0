# The real `Sorvik` on a private desktop: Xvfb, openbox (and trayer as a status area), a session
# bus with the accessibility bus, driven by xdotool and read back through xclip and X properties.
if(TARGET Sorvik)
  pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2)
  sorvik_module_tests(SorvikEndToEndTests EndToEnd LIBS SorvikCore Qt6::Widgets PkgConfig::ATSPI PkgConfig::XCB)
  add_dependencies(SorvikEndToEndTests Sorvik)
endif()
