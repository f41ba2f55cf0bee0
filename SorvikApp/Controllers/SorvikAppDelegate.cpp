#include "SorvikApp/Controllers/SorvikAppDelegate.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>

#include <sys/utsname.h>

#include <filesystem>
#include <set>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/Workspace/ZarnWorkspace.hpp"
#include "SorvikApp/Controllers/SorvikQtClipboard.hpp"
#include "SorvikApp/Controllers/SorvikQtFileDialogs.hpp"
#include "SorvikApp/Controllers/SorvikQtStatusTray.hpp"
#include "SorvikApp/Controllers/SorvikTerminationSignals.hpp"
#include "SorvikApp/Controllers/SorvikX11WindowHints.hpp"
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikCore/Models/SorvikURLCommand.hpp"
#include "SorvikCore/Services/SorvikProjectStore.hpp"
#include "ZarnKit/System/ZarnAppVersion.hpp"
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

namespace {

std::string operatingSystemVersion() {
    struct utsname name {};
    if (uname(&name) != 0) return "unknown";
    return name.release;
}

} // namespace

SorvikAppDelegate::SorvikAppDelegate(std::unique_ptr<SorvikStudioViewModel> viewModel)
    : SorvikAppDelegate(std::move(viewModel), Services{}) {}

SorvikAppDelegate::SorvikAppDelegate(std::unique_ptr<SorvikStudioViewModel> viewModel, Services services)
    : viewModel_(std::move(viewModel)), services_(std::move(services)) {}

SorvikAppDelegate::~SorvikAppDelegate() {
    applicationWillTerminate();
    menuBarController_.reset();
    studioWindowController_.reset();
}

std::shared_ptr<SorvikAppDelegate> SorvikAppDelegate::makeForDesktop() {
    auto dialogs = std::make_shared<SorvikQtFileDialogs>();
    SorvikStudioEnvironment environment;
    environment.fileDialogs = dialogs;
    environment.clipboard = std::make_shared<SorvikQtClipboard>();
    // The file manager cannot select an item: each folder opens once, however many files it holds.
    environment.revealFiles = [](const std::vector<std::filesystem::path>& files) {
        std::set<std::filesystem::path> folders;
        for (const auto& file : files) {
            if (folders.insert(file.parent_path()).second) ZarnWorkspace::revealFile(file);
        }
    };
    auto delegate = std::make_shared<SorvikAppDelegate>(
        std::make_unique<SorvikStudioViewModel>(SorvikProjectStore::shared(), std::move(environment)));
    SorvikStudioViewModel& model = delegate->viewModel();
    dialogs->setLanguage([&model] { return model.language.get(); });
    dialogs->setHost([weak = std::weak_ptr<SorvikAppDelegate>(delegate)]() -> QWidget* {
        const auto shell = weak.lock();
        if (!shell || !shell->studioWindowController()) return nullptr;
        QMainWindow* window = shell->studioWindowController()->window();
        return window && window->isVisible() ? window : nullptr;
    });
    return delegate;
}

void SorvikAppDelegate::applicationDidFinishLaunching() {
    const ZarnAppVersion version = ZarnAppVersion::current(ZarnBundle::main(), "1.0.0", "100");
    ZarnAppLogger::shared("Sorvik")->log(
        ZarnLogLevel::info, "lifecycle",
        "Sorvik " + version.detailedDisplay() + " launched (Linux " + operatingSystemVersion() + ")");
    taskbarIconHidden_ = viewModel_->settings.get().hideDockIcon;
    studioWindowController_ = std::make_unique<SorvikStudioWindowController>(*viewModel_, services_.rootView);

    std::weak_ptr<bool> alive = alive_;
    auto tray = services_.makeTray ? services_.makeTray() : std::make_unique<SorvikQtStatusTray>();
    const bool hasStatusArea = tray && tray->isAvailable();
    menuBarController_ = std::make_unique<MenuBarSorvikController>(
        *viewModel_,
        [this, alive] {
            if (!alive.expired()) openStudioWindow();
        },
        std::move(tray), services_.popoverContent);
    // A status area that appears or goes later counts at the next close.
    studioWindowController_->setClosing(
        [this, alive] {
            if (alive.expired() || !menuBarController_) return false;
            const SorvikStatusTray* statusArea = menuBarController_->tray();
            return statusArea && statusArea->isAvailable();
        },
        services_.quit ? services_.quit : [] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        });

    viewModel_->onHideDockIconChanged = [this, alive](bool hidden) {
        if (!alive.expired()) applyTaskbarPolicy(hidden);
    };
    viewModel_->onOpenStudioRequested = [this, alive] {
        if (!alive.expired()) openStudioWindow();
    };
    if (services_.listenForSuiteCommands) registerSuiteCommandBus();
    // Once the window can be seen, a termination signal must end the studio through its orderly
    // termination: its fonts are measured (where a start may hang) before its show event.
    studioWindowController_->setShowing([] { SorvikTerminationSignals::launched(); });

    // Without a status area nothing would show at all: the window opens whatever the setting.
    if (!viewModel_->settings.get().startInMenuBarOnly || !hasStatusArea) openStudioWindow();
    // Up to here a termination signal ends the program at once; from now on the loop answers it.
    SorvikTerminationSignals::launched();
}

bool SorvikAppDelegate::applicationShouldHandleReopen(bool) {
    if (!studioWindowController_) return false;
    openStudioWindow();
    return false;
}

void SorvikAppDelegate::openStudioWindow() {
    if (!studioWindowController_) return;
    QMainWindow& window = studioWindowController_->ensureWindow();
    const bool wasHidden = !window.isVisible();
    studioWindowController_->present();
    // Qt writes the window's state when it maps it: the hint goes to the window manager after.
    if (wasHidden && taskbarIconHidden_) {
        std::weak_ptr<bool> alive = alive_;
        QTimer::singleShot(SorvikStudioWindowController::mappingDelay, &window, [this, alive, &window] {
            if (!alive.expired() && taskbarIconHidden_) SorvikX11WindowHints::setSkipTaskbar(window, true);
        });
    }
}

void SorvikAppDelegate::applyTaskbarPolicy(bool hidden) {
    if (hidden == taskbarIconHidden_) return;
    taskbarIconHidden_ = hidden;
    if (studioWindowController_ && studioWindowController_->window())
        SorvikX11WindowHints::setSkipTaskbar(*studioWindowController_->window(), hidden);
}

void SorvikAppDelegate::open(const std::vector<std::string>& urlsAndPaths) {
    SorvikStudioViewModel& model = *viewModel_;
    const auto requestStudio = [&model] {
        if (model.onOpenStudioRequested) model.onOpenStudioRequested();
    };
    // Once for a whole list of files: each presenting asks the window manager again.
    bool presented = false;
    for (const std::string& item : urlsAndPaths) {
        const auto command = SorvikURLCommand::parse(item);
        if (!command) {
            const std::filesystem::path path(item);
            if (!path.is_absolute()) continue; // neither a known automation URL nor a file
            if (!presented) openStudioWindow();
            presented = true;
            model.importAudioFile(path);
            continue;
        }
        switch (command->kind) {
        case SorvikURLCommand::Kind::openFile:
            requestStudio();
            model.importAudioFile(command->path);
            break;
        case SorvikURLCommand::Kind::normalize:
            requestStudio();
            model.applyOneClickAutoNormalize(command->targetLUFS);
            break;
        case SorvikURLCommand::Kind::record:
            requestStudio();
            // On the state the previous toggle left, a take still starting included.
            model.toggleRecording();
            break;
        case SorvikURLCommand::Kind::studio:
            requestStudio();
            break;
        case SorvikURLCommand::Kind::playPause:
            model.isPlaying.get() ? model.pause() : model.play();
            break;
        }
    }
}

void SorvikAppDelegate::registerSuiteCommandBus() {
    // The view model listens as Sorvik and stops first when it terminates.
    viewModel_->startListeningForSuiteCommands();
    listeningForSuiteCommands_ = true;
}

void SorvikAppDelegate::applicationWillTerminate() {
    if (terminated_) return;
    terminated_ = true;
    // Stops listening for suite commands before the transport, the engine and the save.
    viewModel_->prepareForTermination();
    listeningForSuiteCommands_ = false;
    if (menuBarController_) menuBarController_->tearDown();
}
