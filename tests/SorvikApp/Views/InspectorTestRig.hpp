/*
 * Builds a shown inspector on a real view model for the tab tests. The fixture starts the model,
 * the recorder wraps the model, and the view is built on both, so they must be created in that
 * order. Tests then click, call layout to let events run, and read the tab or the recorded calls.
 */
#pragma once

#include <QTest>

#include <memory>
#include <optional>

#include "Screenshots/SorvikApp/MasteringInspectorFixture.hpp"
#include "SorvikApp/Views/Inspector/MasteringInspectorView.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "RecordingStudioActions.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

namespace sorvik::views {

inline const QColor inspectorAccent(255, 110, 90);

// An inspector shown at its width over the fixture's view model, its writes recorded (and,
// when forwarding, passed on to the view model so the tabs follow).
struct InspectorRig {
    using MakeProject = std::function<SorvikProject(StudioViewFixture&)>;

    explicit InspectorRig(bool forwarding = true, std::optional<SorvikProject> project = std::nullopt,
                          SorvikInspectorTab tab = SorvikInspectorTab::mastering,
                          std::function<std::vector<AUv3EffectInfo>()> effects = {}) {
        begin(forwarding, project, tab, std::move(effects));
    }
    // A project made in the fixture's folder (the demo scene writes its audio there).
    InspectorRig(bool forwarding, const MakeProject& makeProject, SorvikInspectorTab tab) {
        // The fixture is a member, so it already exists when this body runs and can be handed to
        // the project maker before it is started.
        begin(forwarding, makeProject(fixture), tab, {});
    }
    // The view goes first, while the actions and model it refers to still exist.
    ~InspectorRig() { view.reset(); }

    void begin(bool forwarding, std::optional<SorvikProject> project, SorvikInspectorTab tab,
               std::function<std::vector<AUv3EffectInfo>()> effects) {
        // The language is shared by the whole process, so English is set again for each rig.
        ZarnLanguage::setCurrent(ZarnLanguage::en);
        // Tests whether a function was given, not whether it returns effects.
        if (effects)
            startWithEffects(fixture, project ? *project : SorvikProject::starterSession(), std::move(effects));
        else
            fixture.start(project);
        // Set before the view is built, so the first content shown is already the wanted tab.
        fixture.model->inspectorTab.set(tab);
        actions = std::make_unique<RecordingStudioActions>(*fixture.model, forwarding);
        view = std::make_unique<MasteringInspectorView>(*fixture.model, *actions, inspectorAccent);
        view->resize(MasteringInspectorView::fixedWidth, 1400);
        view->show();
        sorvik::test::processUIEvents();
    }

    SorvikStudioViewModel& model() { return *fixture.model; }
    template <typename Tab>
    Tab& tab() {
        // The tab may be the content itself or sit somewhere inside it. It must be the tab now
        // shown, because the result is dereferenced unchecked.
        auto* content = qobject_cast<Tab*>(view->content());
        if (!content) content = view->content()->findChild<Tab*>();
        return *content;
    }
    // Lets layouts settle after a change.
    void layout() { sorvik::test::processUIEvents(); }
    void setTurkish() {
        // Goes through the settings, so the open view is retranslated in place.
        model().updateSettings([](SorvikAppSettings& settings) { settings.language = ZarnLanguage::tr; });
        layout();
    }

    StudioViewFixture fixture;
    std::unique_ptr<RecordingStudioActions> actions;
    std::unique_ptr<MasteringInspectorView> view;
};

inline void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

} // namespace sorvik::views
