/*
 * Turns the view model's recording, playback and loudness state into a tray icon and tooltip, and
 * turns tray clicks and menu actions back into view-model calls. State changes lead to
 * renderStatusItem, which asks renderingFor for the wanted look and touches the tray only when
 * that look differs from the last one; elapsed-time ticks pass through a throttle first. The
 * popover and the menu are built once in the constructor and reused until destruction. After
 * tearDown the tray is gone, and the methods that draw or show the popover return early.
 */
#include "SorvikApp/Controllers/MenuBarSorvikController.hpp"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QVBoxLayout>

#include "Platform/Format/ZarnNumberFormat.hpp"
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikApp/Views/Window/MenuBarSorvikPopoverView.hpp"
#include "SorvikCore/Models/SorvikTimeFormatter.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Design/ZarnProductPalette.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

} // namespace

// Depends on its arguments alone. Recording wins over playing when both are set, and an idle state
// leaves colour and title empty.
MenuBarSorvikController::Rendering MenuBarSorvikController::renderingFor(bool isRecording, bool isPlaying,
                                                                         double recordingElapsed, double momentaryLUFS,
                                                                         const LoudnessMeasurement& masterLoudness) {
    Rendering rendering;
    if (isRecording) {
        rendering.symbol = "record.circle.fill";
        rendering.color = QColor::fromRgbF(1.0f, 0.39f, 0.49f);
        rendering.title = " " + SorvikTimeFormatter::chapterTimestamp(recordingElapsed);
    } else if (isPlaying) {
        rendering.symbol = "waveform.path";
        rendering.color = QColor::fromRgbF(0.96f, 0.45f, 0.82f);
        // At -70 the title stays empty and the tooltip is the status alone; at -20 the reading
        // becomes the title.
        if (momentaryLUFS > -69) rendering.title = " " + ZarnNumberFormat::fixed(momentaryLUFS, 1);
    } else {
        rendering.symbol = "waveform.path";
    }
    const std::string status = "Sorvik \u00B7 " + masterLoudness.formattedIntegrated();
    // A title starts with a space, which substr(1) drops before the title is put ahead of the
    // status.
    rendering.toolTip = rendering.title.empty() ? status : rendering.title.substr(1) + " \u00B7 " + status;
    return rendering;
}

MenuBarSorvikController::MenuBarSorvikController(SorvikStudioViewModel& viewModel, std::function<void()> onOpenStudio,
                                                 std::unique_ptr<SorvikStatusTray> tray, PopoverContent popoverContent)
    : viewModel_(viewModel), onOpenStudio_(std::move(onOpenStudio)), tray_(std::move(tray)),
      menu_(std::make_unique<QMenu>()) {
    const QColor accent = zarnQColor(ZarnProductPalette(ZarnProductPalette::deepCoral).accentColor());
    // A popup closes by itself on a click anywhere else, in this program or another.
    popover_ = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    // Closing only hides the popover, so the same widget can be shown again.
    popover_->setAttribute(Qt::WA_DeleteOnClose, false);
    // The popover's glass is translucent: a dark ground of its own beneath it.
    popover_->setAutoFillBackground(true);
    QPalette ground = popover_->palette();
    ground.setColor(QPalette::Window, QColor(24, 18, 26));
    popover_->setPalette(ground);
    auto* layout = new QVBoxLayout(popover_);
    layout->setContentsMargins(0, 0, 0, 0);
    // The content widget gets a copy of this callback, so the weak token, which expires with the
    // controller, is checked before any member is touched.
    std::weak_ptr<bool> alive = alive_;
    auto openStudio = [this, alive] {
        if (alive.expired()) return;
        closePopover();
        if (onOpenStudio_) onOpenStudio_();
    };
    layout->addWidget(popoverContent ? popoverContent(viewModel_, openStudio, accent)
                                     : new MenuBarSorvikPopoverView(viewModel_, openStudio, accent));

    recordAction_ = menu_->addAction(QString(), [this] { viewModel_.toggleRecording(); });
    playAction_ = menu_->addAction(QString(), [this] { togglePlayback(); });
    menu_->addSeparator();
    openAction_ = menu_->addAction(QString(), [this] {
        if (onOpenStudio_) onOpenStudio_();
    });
    quitAction_ = menu_->addAction(QString(), [] { QCoreApplication::quit(); });
    quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QObject::connect(menu_.get(), &QMenu::aboutToShow, menu_.get(), [this] { retitleMenu(); });
    // The actions were created with empty text; this fills them in before the menu is first
    // opened.
    retitleMenu();

    if (tray_) {
        tray_->onClick = [this](SorvikStatusTray::Click click) { handleClick(click); };
        tray_->setContextMenu(menu_.get());
    }
    // Subscriptions and the first render come before setVisible, so the item appears with its icon
    // and tooltip already set.
    bindViewModel();
    renderStatusItem();
    if (tray_) tray_->setVisible(true);
}

// The tray is released before the popover is deleted. QPointer reads as null if the widget is
// already gone, and deleting null does nothing.
MenuBarSorvikController::~MenuBarSorvikController() {
    tearDown();
    delete popover_.data();
}

void MenuBarSorvikController::bindViewModel() {
    // The meters have no connection here: momentary loudness is read whenever one of these changes
    // causes a render.
    connections_.connect(viewModel_.isRecording.changed, [this](bool) { renderStatusItem(); });
    connections_.connect(viewModel_.isPlaying.changed, [this](bool) { renderStatusItem(); });
    connections_.connect(viewModel_.masterLoudness.changed, [this](const LoudnessMeasurement&) { renderStatusItem(); });
    connections_.connect(viewModel_.recordingElapsed.changed, [this](double) { recordingTimeChanged(); });
    // The menu's titles follow the language the next time it opens.
}

// At most one redraw per interval, the latest time shown at the end of each interval.
void MenuBarSorvikController::recordingTimeChanged() {
    // With a 500 ms interval, a tick at 0 ms draws and starts the timer, and ticks at 100 and 300
    // ms only set the pending flag. At 500 ms the timer draws the newest time and starts another
    // interval; with nothing pending, the next tick draws at once.
    if (throttleOpen_) {
        throttlePending_ = true;
        return;
    }
    if (viewModel_.isRecording.get()) renderStatusItem();
    throttleOpen_ = true;
    std::weak_ptr<bool> alive = alive_;
    throttle_ = viewModel_.executor().postAfter(recordingRedrawInterval, [this, alive] {
        if (alive.expired()) return;
        // Must be cleared before the nested call, which would otherwise only mark itself pending
        // with no timer left to serve it.
        throttleOpen_ = false;
        if (throttlePending_) {
            throttlePending_ = false;
            recordingTimeChanged();
        }
    });
}

void MenuBarSorvikController::renderStatusItem() {
    if (!tray_) return;
    const Rendering rendering =
        renderingFor(viewModel_.isRecording.get(), viewModel_.isPlaying.get(), viewModel_.recordingElapsed.get(),
                     viewModel_.meters.get().momentaryLUFS, viewModel_.masterLoudness.get());
    // Counts each call that has a tray, including those skipped below as unchanged. The first call
    // draws regardless of the comparison.
    ++renderCount_;
    if (rendering == lastRendering_ && renderCount_ > 1) return;
    // Without a colour the symbol takes the panel's text colour, as a template image would.
    const QColor color = rendering.color.value_or(QApplication::palette().color(QPalette::WindowText));
    tray_->setIcon(ZarnSymbols::icon(rendering.symbol, color));
    tray_->setToolTip(qt(rendering.toolTip));
    lastRendering_ = rendering;
}

// Every click kind other than middle toggles the popover.
void MenuBarSorvikController::handleClick(SorvikStatusTray::Click click) {
    if (click == SorvikStatusTray::Click::middle) {
        closePopover();
        togglePlayback();
        return;
    }
    if (isPopoverShown()) {
        closePopover();
    } else {
        showPopover();
    }
}

void MenuBarSorvikController::togglePlayback() {
    viewModel_.isPlaying.get() ? viewModel_.pause() : viewModel_.play();
    // Renders at once; if a change signal has already drawn the same state, the comparison in
    // renderStatusItem makes this a no-op.
    renderStatusItem();
}

bool MenuBarSorvikController::isPopoverShown() const { return popover_ && popover_->isVisible(); }

void MenuBarSorvikController::showPopover() {
    if (!popover_ || !tray_ || isPopoverShown()) return;
    popover_->adjustSize();
    const QSize size = popover_->sizeHint().expandedTo(popover_->minimumSizeHint());
    const QRect item = tray_->geometry();
    // A tray that reports an empty geometry gives no position, so the mouse pointer serves as the
    // anchor.
    const QPoint anchor = item.isEmpty() ? QCursor::pos() : QPoint(item.center().x(), item.bottom());
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen) screen = QGuiApplication::primaryScreen();
    QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size);
    // Centred under the item with a gap of 4: an anchor at (1000, 23) and a 300 wide popover give
    // (850, 27). If that overruns the bottom, an item top of 1056 and a height of 400 give y =
    // 652.
    QPoint origin(anchor.x() - size.width() / 2, anchor.y() + 4);
    // A panel at the bottom of the screen: open above the item instead.
    if (origin.y() + size.height() > area.bottom()) origin.setY((item.isEmpty() ? anchor.y() : item.top()) - size.height() - 4);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. A popover larger than the area therefore starts at its left or top edge.
    origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    origin.setY(std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    popover_->move(origin);
    popover_->show();
    popover_->activateWindow();
}

void MenuBarSorvikController::closePopover() {
    if (isPopoverShown()) popover_->hide();
}

// Labels name the action a click would perform, so they depend on the current recording and
// playback state as well as the language.
void MenuBarSorvikController::retitleMenu() {
    const ZarnLanguage language = viewModel_.language.get();
    const auto text = [language](const char* en, const char* tr) { return qt(zarnText(en, tr, language)); };
    recordAction_->setText(viewModel_.isRecording.get()
                               ? text("Stop Microphone Recording", "Mikrofon Kaydını Durdur")
                               : text("Start Microphone Recording", "Mikrofon Kaydını Başlat"));
    playAction_->setText(viewModel_.isPlaying.get() ? text("Pause Playback", "Oynatmayı Duraklat")
                                                    : text("Play Timeline", "Zaman Çizelgesini Oynat"));
    openAction_->setText(text("Open Sorvik Studio", "Sorvik Stüdyoyu Aç"));
    quitAction_->setText(text("Quit Sorvik", "Sorvik'den Çık"));
}

void MenuBarSorvikController::tearDown() {
    closePopover();
    // Cancelling the timer and dropping the connections first means no state change can ask for a
    // redraw while the tray is being removed.
    throttle_.cancel();
    connections_.clear();
    if (tray_) {
        // The menu belongs to this controller, so the tray lets go of it before being destroyed.
        // The null tray_ left behind makes a second call skip this block.
        tray_->setContextMenu(nullptr);
        tray_->setVisible(false);
        tray_.reset();
    }
}
