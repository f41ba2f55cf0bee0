// The whole studio window at its default size over the podcast demo: at rest, with the doctor's
// score and an error message, while a job runs, with the inspector hidden, and unsaved.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <fstream>

#include "Screenshots/ScreenshotRegistry.hpp"
#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SorvikApp/Views/MainSorvikStudioView.hpp"
#include "SorvikApp/Views/SorvikToastLayer.hpp"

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

// The toast rises over 0.2 s after it appears.
void letTheToastRise() {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < SorvikToastLayer::motionMilliseconds + 80) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

Registration demo{{"studio", "demo", [] { return studio(); }, window}};
Registration doctor{{"studio", "doctor-error", [] {
                         return studio([](StudioViewFixture& fixture) {
                             fixture.model->runBroadcastComplianceDoctor();
                             fixture.settle();
                             fixture.model->importAudioFile("/nonexistent/Guest Take.wav");
                             fixture.model->inspectorTab.set(SorvikInspectorTab::chapters);
                         });
                     },
                     window, {"en", "tr"}, [](QWidget&) { letTheToastRise(); }}};
Registration busy{{"studio", "busy", [] {
                       return studio([](StudioViewFixture& fixture) {
                           fixture.model->splitMidSideStemsOntoTracks();
                           fixture.model->inspectorTab.set(SorvikInspectorTab::silenceStems);
                       });
                   },
                   window}};
Registration bare{{"studio", "inspector-hidden", [] { return studio({}, false); }, window}};
// Every autosave fails (a file stands where the Projects folder belongs), at the smallest window.
Registration unsaved{{"studio", "not-saved", [] {
                          return studio([](StudioViewFixture& fixture) {
                              const auto projects = fixture.store->projectsDirectory();
                              std::filesystem::remove_all(projects);
                              std::ofstream(projects) << "in the way";
                              fixture.model->addTrack();
                              fixture.advance(SorvikStudioViewModel::toastDuration);
                          });
                      },
                      QSize(1120, 680)}};

} // namespace
