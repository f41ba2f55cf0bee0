#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Audio/AudioDevice.hpp"
#include "Platform/Executor/ZarnMainExecutor.hpp"
#include "SorvikApp/ViewModels/SorvikClipboard.hpp"
#include "SorvikApp/ViewModels/SorvikFileDialogs.hpp"
#include "SorvikApp/ViewModels/SorvikWorkerPool.hpp"
#include "SorvikCore/Models/AUv3EffectInfo.hpp"

class ZarnAppLogger;
class ZarnSuiteCommandBus;
class ZarnSuiteTelemetryBus;

// What the view model is built on besides the project store. Everything left empty takes the
// application's own: the process's main executor, the shared worker pool, the default audio
// device, the shared "Sorvik" logger, the installed LV2 effects, the file manager and the
// suite's shared buses. Without a clipboard copies go nowhere; without file dialogs every panel
// counts as cancelled. The buses, when given, must outlive the view model. The engine's effect
// loader and the suite buses answer on ZarnMainExecutor::shared(), so an executor given here
// should be that one.
struct SorvikStudioEnvironment {
    std::shared_ptr<ZarnMainExecutor> executor;
    std::shared_ptr<SorvikBackgroundWorkers> workers;
    std::shared_ptr<AudioDevice> audioDevice;
    // Without a device: opens one in place of the default, on the engine's own thread, waited
    // for as long as given (the engine's own limit when empty).
    std::function<std::shared_ptr<AudioDevice>()> audioDeviceOpener;
    std::optional<std::chrono::milliseconds> audioDeviceWait;
    std::shared_ptr<ZarnAppLogger> logger;
    std::shared_ptr<SorvikClipboard> clipboard;
    std::shared_ptr<SorvikFileDialogs> fileDialogs;
    std::function<std::vector<AUv3EffectInfo>()> scanInstalledEffects;
    std::function<void(const std::vector<std::filesystem::path>&)> revealFiles;
    ZarnSuiteCommandBus* commandBus = nullptr;
    ZarnSuiteTelemetryBus* telemetryBus = nullptr;
};
