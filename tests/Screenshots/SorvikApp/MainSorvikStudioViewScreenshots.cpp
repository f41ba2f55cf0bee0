// The whole studio window at its default size over the podcast demo: at rest, with the doctor's
// score and an error message, while a job runs, and with the inspector hidden; and the window at
// its minimum size under its menu bar, also while autosaves fail.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QScrollBar>

#include <chrono>
#include <fstream>
#include <thread>

#include "Screenshots/ScreenshotRegistry.hpp"
#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SorvikApp/Views/Window/MainSorvikStudioView.hpp"
#include "SorvikApp/Controllers/SorvikStudioWindowController.hpp"
#include "SorvikApp/Views/Window/SorvikToastLayer.hpp"
#include "SorvikApp/Views/Timeline/TimelineToolbarView.hpp"
#include "SorvikCore/Engine/Recording/WAVRecordingFile.hpp"
#include "Support/FullDiskSink.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Shell/ZarnAppMenuController.hpp"

namespace {

using sorvik::screenshots::Registration;
using namespace sorvik::views;

std::unique_ptr<StudioViewFixture> demoFixture() {
    auto fixture = std::make_unique<StudioViewFixture>();
    SorvikStudioViewModel& model = fixture->start();
    model.loadPodcastDemo();
    fixture->settle();
    fixture->advance(SorvikStudioViewModel::analysisDebounce);
    // The demo's toast has gone; the status line keeps it.
    fixture->advance(SorvikStudioViewModel::toastDuration);
    return fixture;
}

std::unique_ptr<QWidget> studio(const std::function<void(StudioViewFixture&)>& prepare = {}, bool inspector = true) {
    auto fixture = demoFixture();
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
                             // The file is looked for on a worker.
                             fixture.settle();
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

// The root under a menu bar as the window gives it, at the window's minimum size.
std::unique_ptr<QWidget> minimumWindow(const std::function<void(StudioViewFixture&)>& prepare = {}) {
    auto fixture = demoFixture();
    if (prepare) prepare(*fixture);
    return std::make_unique<StudioFixtureHost>(std::move(fixture), [](SorvikStudioViewModel& viewModel) {
        auto* frame = new QMainWindow;
        auto* bar = new QMenuBar(frame);
        bar->setStyleSheet(ZarnAppMenuController::glassStyleSheet());
        const ZarnLanguage language = viewModel.language.get();
        for (const auto& [en, tr] : {std::pair{"Sorvik", "Sorvik"}, {"File", "Dosya"}, {"Edit", "Düzen"},
                                     {"Studio", "Studio"}, {"Window", "Pencere"}})
            bar->addMenu(QString::fromStdString(zarnText(en, tr, language)));
        frame->setMenuBar(bar);
        auto* view = new MainSorvikStudioView(viewModel);
        view->setMinimumWidth(SorvikStudioWindowController::minimumWidth);
        frame->setCentralWidget(view);
        return frame;
    });
}

const QSize minimumSize(SorvikStudioWindowController::minimumWidth, SorvikStudioWindowController::minimumHeight);
Registration minimum{{"studio", "minimum-window", [] { return minimumWindow(); }, minimumSize}};
// The toolbar, wider than the timeline, scrolled to its end: the titles stay, no bar shows.
Registration toolbarEnd{{"studio", "minimum-window-toolbar-scrolled", [] { return minimumWindow(); }, minimumSize,
                         {"en", "tr"}, [](QWidget& root) {
                             auto* toolbar = root.findChild<TimelineToolbarView*>();
                             toolbar->horizontalScrollBar()->setValue(toolbar->horizontalScrollBar()->maximum());
                         }}};
// A guest's WavPack file dropped in: the toast says the format is not read and names those that are.
Registration notRead{{"studio", "format-not-read", [] {
                          return minimumWindow([](StudioViewFixture& fixture) {
                              const auto file = fixture.store->projectsDirectory().parent_path() / "Guest Interview.wv";
                              // A WavPack block header, as FFmpeg's probe knows it.
                              std::ofstream(file, std::ios::binary)
                                  << std::string("wvpk\x20\x00\x00\x00\x07\x04", 10) << std::string(64, '\0');
                              fixture.model->importAudioFile(file);
                              fixture.settle();
                          });
                      },
                      minimumSize, {"en", "tr"}, [](QWidget&) { letTheToastRise(); }}};
// Every autosave fails (a file stands where the Projects folder belongs): the footer says so.
Registration unsaved{{"studio", "not-saved", [] {
                          return minimumWindow([](StudioViewFixture& fixture) {
                              const auto projects = fixture.store->projectsDirectory();
                              std::filesystem::remove_all(projects);
                              std::ofstream(projects) << "in the way";
                              fixture.model->addTrack();
                              fixture.advance(SorvikStudioViewModel::toastDuration);
                          });
                      },
                      minimumSize}};

// A take whose disk fills a second in: it ends by itself and the toast says what was kept.
Registration diskFull{{"studio", "take-disk-full", [] {
                           return minimumWindow([](StudioViewFixture& fixture) {
                               SorvikAudioEngine& engine = fixture.model->audioEngine();
                               engine.setRecordingSinkFactory([](const std::filesystem::path& path) {
                                   return std::make_unique<sorvik::test::FullDiskSink>(
                                       RecordingByteSink::createFile(path), WAVRecordingFile::headerSize + 48000 * 3);
                               });
                               fixture.model->startRecording();
                               fixture.settle();
                               // The take's writer is a thread of its own.
                               for (int tick = 0; tick < 3000 && engine.isRecording(); ++tick) {
                                   fixture.runTransport(1);
                                   std::this_thread::sleep_for(std::chrono::milliseconds(1));
                               }
                           });
                       },
                       minimumSize, {"en", "tr"}, [](QWidget&) { letTheToastRise(); }}};

} // namespace
