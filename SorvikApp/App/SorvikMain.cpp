#include "SorvikApp/App/SorvikMain.hpp"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Memory/ZarnHeap.hpp"
#include "SorvikApp/Controllers/SorvikAppDelegate.hpp"
#include "SorvikApp/Controllers/SorvikMainMenu.hpp"
#include "SorvikApp/Controllers/SorvikSingleInstance.hpp"
#include "SorvikApp/Controllers/SorvikTerminationSignals.hpp"
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikCore/Services/SorvikProjectStore.hpp"
#include "SorvikCore/Services/SorvikProjectStoreError.hpp"
#include "SorvikApp/Views/Parts/SorvikViewConnections.hpp"
#include "ZarnKit/UI/Shell/ZarnAppKitLauncher.hpp"
#include "ZarnKit/UI/Shell/ZarnAppMenuController.hpp"
#include "ZarnKit/UI/Shell/ZarnQtMainExecutor.hpp"

namespace {

// Qt's quit first asks every top-level window to close and gives up when one stays: an XEmbed
// status area's tray window always does, so a quit would be ignored. Nothing of the studio
// refuses (its window only hides), so a quit ends the event loop at once; `aboutToQuit` then
// runs the delegate's termination as always.
class SorvikApplication : public QApplication {
public:
    using QApplication::QApplication;

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::Quit) return QApplication::event(event);
        QCoreApplication::exit(0);
        return true;
    }
};

int runStudio(int argc, char** argv) {
    // Before any thread: the studio's memory should follow what is open, not the edits made.
    ZarnHeap::keepFreedMemoryShort();
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::error_code ignored;
    // Another studio of this user has the project: it takes the URLs and files and comes forward.
    // What it did not take is named, and the launch fails.
    SorvikSingleInstance::ClaimResult claim;
    std::optional<SorvikProjectStoreError> unusableFolder;
    try {
        claim = SorvikSingleInstance::claimProject(
            SorvikProjectStore::shared(),
            SorvikSingleInstance::itemsFromArguments(arguments, std::filesystem::current_path(ignored)));
    } catch (const SorvikProjectStoreError& failure) {
        unusableFolder = failure;
    }
    if (claim.claim == SorvikSingleInstance::Claim::handedOver) {
        if (claim.complete) return 0;
        SorvikSingleInstance::reportNotTaken(claim.items);
        return 1;
    }
    // This studio's own: everything, or what a studio that ended meanwhile did not take.
    const std::vector<std::string>& items = claim.items;

    SorvikApplication application(argc, argv);
    // No display name: X11 window titles would get it appended. The name stands in where Qt needs one.
    QApplication::setApplicationName("Sorvik");
    QGuiApplication::setDesktopFileName("com.tindralux.sorvik");
    if (unusableFolder) {
        SorvikSingleInstance::reportProjectFolderUnusable(*unusableFolder);
        return 1;
    }
    if (claim.claim == SorvikSingleInstance::Claim::heldElsewhere) {
        SorvikSingleInstance::reportProjectHeldElsewhere();
        return 1;
    }
    ZarnQtMainExecutor::install();
    SorvikTerminationSignals terminationSignals([] { QCoreApplication::quit(); });

    auto delegate = SorvikAppDelegate::makeForDesktop();
    SorvikAppDelegate& shell = *delegate;
    SorvikSingleInstance instance([&shell](const std::vector<std::string>& forwarded) {
        if (forwarded.empty()) {
            shell.applicationShouldHandleReopen(true);
        } else {
            shell.open(forwarded);
        }
    });
    instance.listen();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application,
                     [&shell] { shell.applicationWillTerminate(); });
    // Files and URLs of this launch, after the launch sequence has run.
    if (!items.empty()) {
        QMetaObject::invokeMethod(&application, [&shell, items] { shell.open(items); }, Qt::QueuedConnection);
    }

    SorvikStudioViewModel& model = shell.viewModel();
    SorvikViewConnections connections;
    connections.connect(model.language.changed, [](const ZarnLanguage&) {
        if (ZarnAppMenuController* menus = ZarnAppKitLauncher::menuController()) menus->retitleTopLevelMenus();
    });
    return ZarnAppKitLauncher::run(
        "Sorvik", delegate, [&model] { return model.language.get(); }, {},
        [&shell] { SorvikMainMenu::openSettings(shell); }, SorvikMainMenu::fileItems(shell),
        SorvikMainMenu::editOverrides(shell), {SorvikMainMenu::studioMenu(shell)}, "w", Qt::ControlModifier);
}

} // namespace

int SorvikMain::main(int argc, char** argv) {
    const int status = runStudio(argc, argv);
    // The studio's threads are never joined (a sound library or a plugin that does not answer
    // would hold quitting for good), and one may still be at work: an effect scan, a decoder,
    // the sound device still opening. exit() would destroy the statics of the runtime, Qt and
    // those libraries under it, so the program ends without them once its output is written.
    // Only the standard streams: a library stuck in reading its configuration holds the lock of
    // the stream it reads, which flushing every stream would wait for.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
