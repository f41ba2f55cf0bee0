// The export sheet (the fixture project with a measured mix) and the settings sheet on each of
// its two sections.
#include <QAbstractButton>

#include "Screenshots/ScreenshotRegistry.hpp"
#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SorvikApp/Views/Window/SorvikSheetsView.hpp"

namespace {

using sorvik::screenshots::Registration;
using namespace sorvik::views;

// Sheet must be a QWidget that can be built from the view model alone. The model is started and
// advanced before the sheet exists, so its constructor already meets the finished state.
template <typename Sheet>
std::unique_ptr<QWidget> sheet() {
    auto fixture = std::make_unique<StudioViewFixture>();
    fixture->start(timelineFixtureProject(*fixture));
    // start() settles with the clock standing still, so work timed for later needs this step to
    // come due. advance() settles again afterwards, which also runs whatever that work queued.
    fixture->advance(std::chrono::milliseconds(400));
    return std::make_unique<StudioFixtureHost>(std::move(fixture),
                                               [](SorvikStudioViewModel& model) { return new Sheet(model); });
}

Registration exportSheet{{"export-sheet", "default", [] { return sheet<SorvikExportSheetView>(); },
                          SorvikExportSheetView::fixedSheetSize}};
Registration settingsGeneral{{"settings-sheet", "general", [] { return sheet<SorvikSettingsSheetView>(); },
                              SorvikSettingsSheetView::fixedSheetSize}};
Registration settingsVersion{{.view = "settings-sheet",
                              .state = "version-logs",
                              .make = [] { return sheet<SorvikSettingsSheetView>(); },
                              .size = SorvikSettingsSheetView::fixedSheetSize,
                              .prepare = [](QWidget& widget) {
                                  auto& host = static_cast<StudioFixtureHost&>(widget);
                                  // The general case shows the sheet as built. Here click() on
                                  // button 1 emits the same signals as a user's click, so the
                                  // section changes through the sheet's own handling.
                                  static_cast<SorvikSettingsSheetView*>(host.view())->sectionButton(1)->click();
                              }}};

} // namespace
