/*
 * Lets view tests check what a widget asked for without looking at the studio's state. An override
 * first turns its call into text and stores it, and then, if forwarding is on, passes the call to
 * real_, which works on the same model. The two edit overrides also run the change on a copy of
 * the current settings and keep the result, so a test can read the values a control wrote. Calls
 * without arguments share one helper.
 */
#pragma once

#include <string>
#include <vector>

#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikApp/Views/Parts/SorvikStudioViewActions.hpp"
#include "SorvikApp/Views/Parts/SorvikStudioViewModelActions.hpp"

namespace sorvik::views {

// The studio's actions as a test sees them: every call written down in order, as
// "name(argument)", and each hand edit applied to the view model's current settings and kept.
// With `forwarding` on, each call then also reaches the view model, so the views follow.
class RecordingStudioActions final : public SorvikStudioViewActions {
public:
    // Keeps a reference to the model, which therefore has to outlive this object.
    explicit RecordingStudioActions(SorvikStudioViewModel& model, bool forwarding = false)
        : model_(model), real_(model), forwarding_(forwarding) {}

    std::vector<std::string> calls;
    // The full settings after each edit, not just the changed field. Entry n belongs to the nth
    // editMastering call since the last clear().
    std::vector<MasteringChainSettings> masteringWrites;
    std::vector<SilenceDetectionConfig> silenceWrites;

    // Empties all three lists together, so the entries of the write lists keep matching the calls.
    // The model isn't touched.
    void clear() {
        calls.clear();
        masteringWrites.clear();
        silenceWrites.clear();
    }

    void selectInspectorTab(SorvikInspectorTab tab) override {
        // Written down before forwarding, so a call that a view makes in answer to the change
        // comes after its cause in the list.
        record("selectInspectorTab(" + std::string(rawValue(tab)) + ")");
        if (forwarding_) real_.selectInspectorTab(tab);
    }
    void applyMasteringPreset(MasteringPreset preset) override {
        record("applyMasteringPreset(" + std::string(rawValue(preset)) + ")");
        if (forwarding_) real_.applyMasteringPreset(preset);
    }
    // A missing target is a different request from any number and is written as "none".
    void applyOneClickAutoNormalize(std::optional<double> target) override {
        record("applyOneClickAutoNormalize(" + (target ? number(*target) : std::string("none")) + ")");
        if (forwarding_) real_.applyOneClickAutoNormalize(target);
    }
    // `change` runs here on a copy and is then handed on when forwarding, so it may run twice and
    // has to give the same result each time. Without forwarding the model keeps its settings: two
    // edits in a row both start from the stored ones, and the second entry doesn't contain the
    // first edit.
    void editMastering(const std::function<void(MasteringChainSettings&)>& change) override {
        MasteringChainSettings settings = model_.project.get().mastering;
        change(settings);
        masteringWrites.push_back(settings);
        record("editMastering");
        if (forwarding_) real_.editMastering(change);
    }
    // Works like editMastering, with the project's silence settings and a list of its own.
    void editSilenceConfig(const std::function<void(SilenceDetectionConfig&)>& change) override {
        SilenceDetectionConfig config = model_.project.get().silenceConfig;
        change(config);
        silenceWrites.push_back(config);
        record("editSilenceConfig");
        if (forwarding_) real_.editSilenceConfig(change);
    }
    void setShowSilenceOverlay(bool shown) override {
        record(std::string("setShowSilenceOverlay(") + (shown ? "true" : "false") + ")");
        if (forwarding_) real_.setShowSilenceOverlay(shown);
    }
    void scanSilencesForAllClips() override { simple("scanSilencesForAllClips", &SorvikStudioViewActions::scanSilencesForAllClips); }
    void rippleTrimAllDetectedSilences() override {
        simple("rippleTrimAllDetectedSilences", &SorvikStudioViewActions::rippleTrimAllDetectedSilences);
    }
    void splitMidSideStemsOntoTracks() override {
        simple("splitMidSideStemsOntoTracks", &SorvikStudioViewActions::splitMidSideStemsOntoTracks);
    }
    void exportMidSideStemsToFolder() override {
        simple("exportMidSideStemsToFolder", &SorvikStudioViewActions::exportMidSideStemsToFolder);
    }
    void rescanInstalledEffects() override { simple("rescanInstalledEffects", &SorvikStudioViewActions::rescanInstalledEffects); }
    // Only the name is recorded, so two effects of the same name look alike in the list.
    void selectMasterAUv3Effect(const std::optional<AUv3EffectInfo>& effect) override {
        record("selectMasterAUv3Effect(" + (effect ? effect->name : std::string("none")) + ")");
        if (forwarding_) real_.selectMasterAUv3Effect(effect);
    }
    // The title is written as it is, without quotes; an empty one gives "addChapterAtPlayhead()".
    void addChapterAtPlayhead(const std::string& title) override {
        record("addChapterAtPlayhead(" + title + ")");
        if (forwarding_) real_.addChapterAtPlayhead(title);
    }
    void seek(double seconds) override {
        record("seek(" + number(seconds) + ")");
        if (forwarding_) real_.seek(seconds);
    }
    void removeChapter(const ZarnUUID& id) override {
        record("removeChapter(" + id.string() + ")");
        if (forwarding_) real_.removeChapter(id);
    }
    void copyYouTubeChaptersToClipboard() override {
        simple("copyYouTubeChaptersToClipboard", &SorvikStudioViewActions::copyYouTubeChaptersToClipboard);
    }
    void exportChaptersToFolder() override { simple("exportChaptersToFolder", &SorvikStudioViewActions::exportChaptersToFolder); }
    void cancelExports() override { simple("cancelExports", &SorvikStudioViewActions::cancelExports); }
    void copyFFMetadataChapters() override { simple("copyFFMetadataChapters", &SorvikStudioViewActions::copyFFMetadataChapters); }
    void runBroadcastComplianceDoctor() override {
        simple("runBroadcastComplianceDoctor", &SorvikStudioViewActions::runBroadcastComplianceDoctor);
    }

    // Shortens the six decimals of std::to_string: -14 becomes "-14.000000", then "-14.", then
    // "-14", while 0.15 stays "0.15". The point stops the stripping, so 100 keeps its zeros.
    // Digits beyond the sixth decimal are lost.
    static std::string number(double value) {
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (!text.empty() && text.back() == '.') text.pop_back();
        return text;
    }

private:
    void record(std::string call) { calls.push_back(std::move(call)); }
    // `forward` names a method of the base class, but the call through the pointer is virtual and
    // reaches the override in real_. The name is passed separately and has to match the method by
    // hand.
    void simple(const char* name, void (SorvikStudioViewActions::*forward)()) {
        record(std::string(name) + "()");
        if (forwarding_) (real_.*forward)();
    }

    // Read for the settings that an edit starts from; changes go through real_.
    SorvikStudioViewModel& model_;
    SorvikStudioViewModelActions real_;
    bool forwarding_;
};

} // namespace sorvik::views
