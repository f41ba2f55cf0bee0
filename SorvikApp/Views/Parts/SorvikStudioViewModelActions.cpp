/*
 * Passes each request from the views straight to the view model, on the caller's thread and before
 * returning to the caller. Nothing is checked, stored or queued here, so the order of calls a view
 * makes is the order the model receives. Most requests become a method call, while the inspector
 * tab and the silence overlay are set directly on the model's properties.
 */
#include "SorvikApp/Views/Parts/SorvikStudioViewModelActions.hpp"

#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"

void SorvikStudioViewModelActions::selectInspectorTab(SorvikInspectorTab tab) { model_.inspectorTab.set(tab); }
void SorvikStudioViewModelActions::applyMasteringPreset(MasteringPreset preset) { model_.applyMasteringPreset(preset); }
void SorvikStudioViewModelActions::applyOneClickAutoNormalize(std::optional<double> targetLUFS) {
    // An absent target is passed on as absent; no default loudness is chosen here.
    model_.applyOneClickAutoNormalize(targetLUFS);
}
void SorvikStudioViewModelActions::editMastering(const std::function<void(MasteringChainSettings&)>& change) {
    // The edit is handed over without being run here; the model supplies the settings it works on.
    model_.updateMasteringSettings(change);
}
void SorvikStudioViewModelActions::editSilenceConfig(const std::function<void(SilenceDetectionConfig&)>& change) {
    // As with the mastering edit, the function itself is forwarded, not a finished configuration.
    model_.updateSilenceConfig(change);
}
void SorvikStudioViewModelActions::setShowSilenceOverlay(bool shown) { model_.showSilenceOverlay.set(shown); }
void SorvikStudioViewModelActions::scanSilencesForAllClips() { model_.scanSilencesForAllClips(); }
void SorvikStudioViewModelActions::rippleTrimAllDetectedSilences() { model_.rippleTrimAllDetectedSilences(); }
void SorvikStudioViewModelActions::splitMidSideStemsOntoTracks() { model_.splitMidSideStemsOntoTracks(); }
void SorvikStudioViewModelActions::exportMidSideStemsToFolder() { model_.exportMidSideStemsToFolder(); }
void SorvikStudioViewModelActions::rescanInstalledEffects() { model_.rescanInstalledEffects(); }
void SorvikStudioViewModelActions::selectMasterAUv3Effect(const std::optional<AUv3EffectInfo>& effect) {
    // An empty optional goes through unchanged, so the model also learns of a choice of no effect.
    model_.selectMasterAUv3Effect(effect);
}
void SorvikStudioViewModelActions::addChapterAtPlayhead(const std::string& title) { model_.addChapterAtPlayhead(title); }
// The position is forwarded as given, in seconds, with no clamping at this level.
void SorvikStudioViewModelActions::seek(double seconds) { model_.seek(seconds); }
void SorvikStudioViewModelActions::removeChapter(const ZarnUUID& id) { model_.removeChapter(id); }
void SorvikStudioViewModelActions::copyYouTubeChaptersToClipboard() { model_.copyYouTubeChaptersToClipboard(); }
void SorvikStudioViewModelActions::exportChaptersToFolder() { model_.exportChaptersToFolder(); }
void SorvikStudioViewModelActions::cancelExports() { model_.cancelExports(); }
void SorvikStudioViewModelActions::copyFFMetadataChapters() { model_.copyFFMetadataChapters(); }
void SorvikStudioViewModelActions::runBroadcastComplianceDoctor() { model_.runBroadcastComplianceDoctor(); }
