# The view model's tests: a manual executor and a null audio device, no window and no sound card.
sorvik_module_tests(SorvikAppModelTests SorvikApp/ViewModels LIBS SorvikAppModel)
