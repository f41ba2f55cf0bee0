/*
 * Implements the views' action interface on top of the real view model. Views can hold the
 * abstract interface, while the object behind it keeps just a reference to the model and adds no
 * state of its own.
 */
#pragma once

#include "SorvikApp/Views/Parts/SorvikStudioViewActions.hpp"

// A reference needs no complete type, so views that include this header do not pull in the view
// model's own header.
class SorvikStudioViewModel;

// The studio's own actions: each call forwarded to the one view model.
class SorvikStudioViewModelActions final : public SorvikStudioViewActions {
public:
    // Taking a reference means there is no unbound state to check before forwarding.
    explicit SorvikStudioViewModelActions(SorvikStudioViewModel& model) : model_(model) {}

    void selectInspectorTab(SorvikInspectorTab tab) override;
    void applyMasteringPreset(MasteringPreset preset) override;
    void applyOneClickAutoNormalize(std::optional<double> targetLUFS) override;
    void editMastering(const std::function<void(MasteringChainSettings&)>& change) override;
    void editSilenceConfig(const std::function<void(SilenceDetectionConfig&)>& change) override;
    void setShowSilenceOverlay(bool shown) override;
    void scanSilencesForAllClips() override;
    void rippleTrimAllDetectedSilences() override;
    void splitMidSideStemsOntoTracks() override;
    void exportMidSideStemsToFolder() override;
    void rescanInstalledEffects() override;
    void selectMasterAUv3Effect(const std::optional<AUv3EffectInfo>& effect) override;
    void addChapterAtPlayhead(const std::string& title) override;
    void seek(double seconds) override;
    void removeChapter(const ZarnUUID& id) override;
    void copyYouTubeChaptersToClipboard() override;
    void exportChaptersToFolder() override;
    void cancelExports() override;
    void copyFFMetadataChapters() override;
    void runBroadcastComplianceDoctor() override;

private:
    // Not owned: the view model must outlive this object, and the reference cannot be pointed at
    // another model later.
    SorvikStudioViewModel& model_;
};
