#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Platform/Identity/ZarnUUID.hpp"
#include "SorvikApp/ViewModels/SorvikInspectorTab.hpp"
#include "SorvikCore/Models/AUv3EffectInfo.hpp"
#include "SorvikCore/Models/MasteringChainSettings.hpp"
#include "SorvikCore/Models/MasteringPreset.hpp"
#include "SorvikCore/Models/SilenceDetectionConfig.hpp"

// What the inspector, the studio window's footer and busy pill ask of the view model: every control ends
// in exactly one of these calls. Views read state from the view model's published properties
// and write only through here, so a test can record the calls a control makes, in order.
class SorvikStudioViewActions {
public:
    virtual ~SorvikStudioViewActions() = default;

    virtual void selectInspectorTab(SorvikInspectorTab tab) = 0;

    // Master tab.
    virtual void applyMasteringPreset(MasteringPreset preset) = 0;
    virtual void applyOneClickAutoNormalize(std::optional<double> targetLUFS) = 0;
    // One hand edit of the chain, applied in place: engine, quiet save and analysis follow.
    virtual void editMastering(const std::function<void(MasteringChainSettings&)>& change) = 0;

    // Trim and stems tab.
    // One edit of the silence settings; a rescan of every clip follows.
    virtual void editSilenceConfig(const std::function<void(SilenceDetectionConfig&)>& change) = 0;
    virtual void setShowSilenceOverlay(bool shown) = 0;
    virtual void scanSilencesForAllClips() = 0;
    virtual void rippleTrimAllDetectedSilences() = 0;
    virtual void splitMidSideStemsOntoTracks() = 0;
    virtual void exportMidSideStemsToFolder() = 0;

    // Effects tab.
    virtual void rescanInstalledEffects() = 0;
    virtual void selectMasterAUv3Effect(const std::optional<AUv3EffectInfo>& effect) = 0;

    // Chapters tab.
    virtual void addChapterAtPlayhead(const std::string& title) = 0;
    virtual void seek(double seconds) = 0;
    virtual void removeChapter(const ZarnUUID& id) = 0;
    virtual void copyYouTubeChaptersToClipboard() = 0;
    virtual void exportChaptersToFolder() = 0;

    // Busy pill: stops the running bounce and stem exports.
    virtual void cancelExports() = 0;

    // Status footer.
    virtual void copyFFMetadataChapters() = 0;
    virtual void runBroadcastComplianceDoctor() = 0;
};
