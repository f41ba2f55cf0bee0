// The mastering inspector: each tab over the studio's demo scene, and the Master tab after hand
// edits (custom preset, boosted bands, a processor off).
#include <QLineEdit>

#include "Screenshots/ScreenshotRegistry.hpp"
#include "Screenshots/SorvikApp/MasteringInspectorFixture.hpp"
#include "SorvikApp/Views/Inspector/MasteringInspectorView.hpp"
#include "ZarnKit/Design/ZarnProductPalette.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"

namespace {

using sorvik::screenshots::Registration;
using namespace sorvik::views;

// Built on call, so no colour is computed while the static registrations below run.
QColor accent() { return zarnQColor(ZarnProductPalette(ZarnProductPalette::deepCoral).accentColor()); }

// Builds the inspector over a model already in the wanted state: the project is loaded, the tab
// chosen, the case's edits made, and only then is the view created.
std::unique_ptr<QWidget> inspector(SorvikInspectorTab tab, const std::function<void(StudioViewFixture&)>& prepare = {}) {
    auto fixture = std::make_unique<StudioViewFixture>();
    // Only the effects tab takes the start that scans for installed effects. No scan is passed, so
    // its pictures depend on the plugins found on the machine.
    SorvikStudioViewModel& model = tab == SorvikInspectorTab::effects
                                       ? startWithEffects(*fixture, timelineFixtureProject(*fixture))
                                       : fixture->start(timelineFixtureProject(*fixture));
    model.inspectorTab.set(tab);
    if (prepare) prepare(*fixture);
    // Comes after the edits, so that an analysis they put off by the debounce time falls due
    // before the view is made.
    fixture->advance(SorvikStudioViewModel::analysisDebounce);
    // The host takes over the fixture, which owns the model the view refers to. Moving the pointer
    // leaves the fixture where it is, so references into it stay good.
    return std::make_unique<StudioFixtureHost>(std::move(fixture), [](SorvikStudioViewModel& viewModel) {
        return new MasteringInspectorView(viewModel, accent());
    });
}

// Both sizes stand above the registrations because statics in one file are initialised from top to
// bottom, and the cases copy them.
const QSize tall(MasteringInspectorView::fixedWidth, 1060);
const QSize window(MasteringInspectorView::fixedWidth, 700);

// The object registers its case before main runs, when no QApplication exists yet. The widget is
// therefore built in the lambda, which the screenshot program calls later.
Registration master{{"inspector", "master", [] {
                         return inspector(SorvikInspectorTab::mastering, [](StudioViewFixture& fixture) {
                             fixture.model->applyMasteringPreset(MasteringPreset::applePodcasts);
                         });
                     },
                     tall}};
Registration custom{{"inspector", "master-custom", [] {
                         return inspector(SorvikInspectorTab::mastering, [](StudioViewFixture& fixture) {
                             fixture.model->applyMasteringPreset(MasteringPreset::warmRadio);
                             // The edits go on top of the warm radio preset, so settings not named
                             // here keep that preset's values. The preset field is then set to
                             // custom by hand.
                             fixture.model->updateMasteringSettings([](MasteringChainSettings& s) {
                                 const double gains[] = {4, 2.5, 0, -3, -6, 0.5, 3, 6, 1.5, -1};
                                 // The remainder keeps the index inside the ten gains however many
                                 // bands there are: band 9 takes -1, and a band 10 would start
                                 // again at 4.
                                 for (std::size_t band = 0; band < s.eqBands.size(); ++band) s.eqBands[band].gainDB = gains[band % 10];
                                 s.eqEnabled = true;
                                 s.noiseGateEnabled = false;
                                 s.preset = MasteringPreset::custom;
                             });
                         });
                     },
                     tall}};
Registration equaliserOff{{"inspector", "master-eq-off", [] {
                               return inspector(SorvikInspectorTab::mastering, [](StudioViewFixture& fixture) {
                                   fixture.model->updateMasteringSettings([](MasteringChainSettings& s) {
                                       // The third band keeps its 5 dB while the equaliser is off,
                                       // so the picture shows a processor that is off but not
                                       // flat.
                                       s.eqBands[2].gainDB = 5;
                                       s.eqEnabled = false;
                                       s.preset = MasteringPreset::custom;
                                   });
                               });
                           },
                           window}};

Registration trim{{"inspector", "trim-and-stems", [] { return inspector(SorvikInspectorTab::silenceStems); }, window}};
Registration trimEmpty{{"inspector", "trim-no-silences", [] {
                            return inspector(SorvikInspectorTab::silenceStems, [](StudioViewFixture& fixture) {
                                // A threshold as low as -64 dB with a minimum of 2 s narrows what
                                // counts as a silence, to give the tab its empty state. The settle
                                // lets work started by the change finish first.
                                fixture.model->updateSilenceConfig([](SilenceDetectionConfig& c) { c.thresholdDB = -64; c.minSilenceDuration = 2; });
                                fixture.settle();
                            });
                        },
                        window}};
Registration effects{{"inspector", "effects", [] { return inspector(SorvikInspectorTab::effects); }, tall}};
Registration effectsFiltered{{"inspector", "effects-filtered", [] {
                                  return inspector(SorvikInspectorTab::effects, [](StudioViewFixture& fixture) {
                                      const auto& installed = fixture.model->installedAUv3Effects.get();
                                      // The third effect exists only if at least three are
                                      // installed. With fewer, nothing is selected and the picture
                                      // is still made.
                                      if (installed.size() > 2) fixture.model->selectMasterAUv3Effect(installed[2]);
                                  });
                              },
                              window, {"en", "tr"}, [](QWidget& widget) {
                                  // The cast holds because inspector() returns a StudioFixtureHost
                                  // and the program passes that same widget to prepare.
                                  auto* view = static_cast<StudioFixtureHost&>(widget).view();
                                  // The text is entered once the widget is shown, in the first
                                  // line edit found; if the view has none, the picture is taken
                                  // without it.
                                  if (auto* edit = view->findChild<QLineEdit*>()) edit->setText("de");
                              }}};
Registration chapters{{"inspector", "chapters", [] { return inspector(SorvikInspectorTab::chapters); }, window}};
Registration chaptersEmpty{{"inspector", "chapters-empty", [] {
                                return inspector(SorvikInspectorTab::chapters, [](StudioViewFixture& fixture) {
                                    // The loop runs over a copy because removeChapter changes the
                                    // project's own list, and walking that list while it shrinks
                                    // would leave the iterators invalid.
                                    for (const auto& chapter : std::vector(fixture.model->project.get().chapters))
                                        fixture.model->removeChapter(chapter.id);
                                });
                            },
                            window}};

} // namespace
