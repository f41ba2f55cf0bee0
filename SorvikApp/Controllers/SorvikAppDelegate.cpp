#include "SorvikApp/Controllers/SorvikAppDelegate.hpp"

#include <QGuiApplication>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>

#include <sys/utsname.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "SorvikApp/Controllers/SorvikQtStatusTray.hpp"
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

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

// The taskbar lists a window unless its _NET_WM_STATE holds SKIP_TASKBAR (and SKIP_PAGER).
// Shown windows are changed through the window manager; hidden ones take the state when mapped.
void setSkipTaskbar(QWidget& widget, bool skip) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t window = xcb_window_t(widget.winId());
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = atom(connection, "_NET_WM_STATE_SKIP_PAGER");
    if (widget.isVisible()) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = state;
        event.data.data32[0] = skip ? 1 : 0; // add / remove
        event.data.data32[1] = skipTaskbar;
        event.data.data32[2] = skipPager;
        event.data.data32[3] = 1;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else if (skip) {
        const xcb_atom_t atoms[] = {skipTaskbar, skipPager};
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, state, XCB_ATOM_ATOM, 32, 2, atoms);
    } else {
        xcb_delete_property(connection, window, state);
    }
    xcb_flush(connection);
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

std::unique_ptr<SorvikStudioViewModel> SorvikAppDelegate::makeDefaultViewModel() {
    return std::make_unique<SorvikStudioViewModel>(SorvikProjectStore::shared());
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

    viewModel_->onHideDockIconChanged = [this, alive](bool hidden) {
        if (!alive.expired()) applyTaskbarPolicy(hidden);
    };
    viewModel_->onOpenStudioRequested = [this, alive] {
        if (!alive.expired()) openStudioWindow();
    };
    if (services_.listenForSuiteCommands) registerSuiteCommandBus();

    // Without a status area nothing would show at all: the window opens whatever the setting.
    if (!viewModel_->settings.get().startInMenuBarOnly || !hasStatusArea) openStudioWindow();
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
    if (window.isMinimized()) window.showNormal();
    window.show();
    window.raise();
    window.activateWindow();
    // Qt writes the window's state when it maps it: the hint goes to the window manager after.
    if (wasHidden && taskbarIconHidden_) {
        std::weak_ptr<bool> alive = alive_;
        QTimer::singleShot(100, &window, [this, alive, &window] {
            if (!alive.expired() && taskbarIconHidden_) setSkipTaskbar(window, true);
        });
    }
}

void SorvikAppDelegate::applyTaskbarPolicy(bool hidden) {
    if (hidden == taskbarIconHidden_) return;
    taskbarIconHidden_ = hidden;
    if (studioWindowController_ && studioWindowController_->window())
        setSkipTaskbar(*studioWindowController_->window(), hidden);
}

void SorvikAppDelegate::open(const std::vector<std::string>& urlsAndPaths) {
    SorvikStudioViewModel& model = *viewModel_;
    const auto requestStudio = [&model] {
        if (model.onOpenStudioRequested) model.onOpenStudioRequested();
    };
    for (const std::string& item : urlsAndPaths) {
        const auto command = SorvikURLCommand::parse(item);
        if (!command) {
            const std::filesystem::path path(item);
            if (!path.is_absolute()) continue; // neither a known automation URL nor a file
            openStudioWindow();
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
