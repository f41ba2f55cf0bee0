/*
 * Starts a view model on a given project by saving it to the fixture's store first. The fixture
 * owns the model, so the returned reference lasts only as long as the fixture keeps it.
 */
#include "Screenshots/SorvikApp/MasteringInspectorFixture.hpp"

#include "SorvikCore/Engine/Host/AUv3PluginScanner.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

namespace sorvik::views {

SorvikStudioViewModel& startWithEffects(StudioViewFixture& fixture, const SorvikProject& project,
                                        std::function<std::vector<AUv3EffectInfo>()> scan) {
    // The model's constructor gets the store but not the project, so both saves must come before
    // it.
    fixture.store->saveProject(project);
    fixture.store->saveSettings(SorvikAppSettings(48000, SorvikExportFormat::wav24, false, false, ZarnLanguage::current()));
    SorvikStudioEnvironment environment;
    environment.executor = fixture.executor;
    environment.workers = fixture.workers;
    environment.audioDevice = fixture.device;
    environment.scanInstalledEffects = scan ? std::move(scan) : [] { return AUv3PluginScanner::scanInstalledEffects(); };
    // Revealing files does nothing here, so no file manager opens.
    environment.revealFiles = [](const std::vector<std::filesystem::path>&) {};
    fixture.model = std::make_unique<SorvikStudioViewModel>(*fixture.store, environment);
    fixture.settle();
    return *fixture.model;
}

} // namespace sorvik::views
