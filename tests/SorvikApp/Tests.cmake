# The view model's tests: a manual executor and a null audio device, no window and no sound card.
sorvik_module_tests(SorvikAppModelTests SorvikApp/ViewModels LIBS SorvikAppModel)
# Import tests encode their files with FFmpeg as the core's tests do.
if(TARGET SorvikAppModelTests)
  target_sources(SorvikAppModelTests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/SorvikCore/Support/AudioTestSignals.cpp)
endif()
# The studio's views and controllers with real events on the offscreen platform.
sorvik_module_tests(SorvikAppViewsTests SorvikApp/Views LIBS SorvikUITestSupport SorvikAppViews Qt6::Test)
# The views' tests share the screenshots' studio fixture.
if(TARGET SorvikAppViewsTests)
  target_sources(SorvikAppViewsTests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/Screenshots/SorvikApp/StudioViewFixture.cpp)
  target_sources(SorvikAppViewsTests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/Screenshots/SorvikApp/MasteringInspectorFixture.cpp)
endif()
# The shell's tests start the built program for the second-launch hand-over.
if(TARGET SorvikAppViewsTests AND TARGET Sorvik)
  add_dependencies(SorvikAppViewsTests Sorvik)
endif()
