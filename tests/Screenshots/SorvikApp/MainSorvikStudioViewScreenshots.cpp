// The whole studio window at its default size over the podcast demo: at rest, with the doctor's
// score and an error message, while a job runs, and with the inspector hidden.
#include "Screenshots/ScreenshotRegistry.hpp"
#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SorvikApp/Views/MainSorvikStudioView.hpp"

namespace {

using sorvik::screenshots::Registration;
using namespace sorvik::views;

std::unique_ptr<QWidget> studio(const std::function<void(StudioViewFixture&)>& prepare = {}, bool inspector = true) {
    auto fixture = std::make_unique<StudioViewFixture>();
    SorvikStudioViewModel& model = fixture->start();
    model.loadPodcastDemo();
    fixture->settle();
    fixture->advance(SorvikStudioViewModel::analysisDebounce);
    // The demo's toast has gone; the status line keeps it.
    fixture->advance(SorvikStudioViewModel::toastDuration);
    if (prepare) prepare(*fixture);
    return std::make_unique<StudioFixtureHost>(std::move(fixture), [inspector](SorvikStudioViewModel& viewModel) {
        auto* view = new MainSorvikStudioView(viewModel);
        view->setInspectorVisible(inspector);
        return view;
    });
}

const QSize window(1280, 780);

Registration demo{{"studio", "demo", [] { return studio(); }, window}};
Registration doctor{{"studio", "doctor-error", [] {
                         return studio([](StudioViewFixture& fixture) {
                             fixture.model->runBroadcastComplianceDoctor();
                             fixture.settle();
                             fixture.model->exportChaptersToFolder();
                             fixture.model->inspectorTab.set(SorvikInspectorTab::chapters);
                         });
                     },
                     window}};
Registration busy{{"studio", "busy", [] {
                       return studio([](StudioViewFixture& fixture) {
                           fixture.model->splitMidSideStemsOntoTracks();
                           fixture.model->inspectorTab.set(SorvikInspectorTab::silenceStems);
                       });
                   },
                   window}};
Registration bare{{"studio", "inspector-hidden", [] { return studio({}, false); }, window}};

} // namespace
