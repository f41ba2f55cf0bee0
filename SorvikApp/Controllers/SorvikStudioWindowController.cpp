#include "SorvikApp/Controllers/SorvikStudioWindowController.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "SorvikApp/Controllers/SorvikX11WindowHints.hpp"
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikApp/Views/Window/MainSorvikStudioView.hpp"
#include "ZarnKit/UI/Chrome/ZarnUnifiedTitlebar.hpp"

// Hides on close and keeps its frame in the shared defaults whenever it moves or resizes.
class SorvikStudioWindowController::StudioWindow : public QMainWindow {
public:
    StudioWindow(std::function<void()> closed, std::function<void()> showing)
        : closed_(std::move(closed)), showing_(std::move(showing)) {
        saveTimer_.setSingleShot(true);
        saveTimer_.setInterval(300);
        QObject::connect(&saveTimer_, &QTimer::timeout, this, [this] { saveFrame(); });
    }
    bool restoreFrame() {
        const auto saved = ZarnUserDefaults::shared().string(frameAutosaveName);
        if (!saved) return false;
        return restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*saved)));
    }
    void saveFrame() {
        if (isVisible()) storeFrame(saveGeometry());
    }
    // Whether the window manager has put the window on screen since it was last hidden.
    bool wasExposed() const { return exposed_; }

protected:
    void showEvent(QShowEvent* event) override {
        if (QWindow* handle = windowHandle(); handle && !watching_) {
            handle->installEventFilter(this);
            watching_ = true;
        }
        if (showing_) showing_();
        QMainWindow::showEvent(event);
    }
    void hideEvent(QHideEvent* event) override {
        // A minimise hides the window spontaneously; only a real hide starts over.
        if (!event->spontaneous()) exposed_ = false;
        QMainWindow::hideEvent(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) exposed_ = true;
        return QMainWindow::eventFilter(watched, event);
    }
    void closeEvent(QCloseEvent* event) override {
        // The window goes at once; its frame is written after it, and only when it moved or
        // resized since it was last written (the write waits for the disk).
        const bool isFrameUnsaved = saveTimer_.isActive();
        const QByteArray frame = saveGeometry();
        saveTimer_.stop();
        event->ignore();
        hide();
        if (isFrameUnsaved) storeFrame(frame);
        if (closed_) closed_();
    }
    void moveEvent(QMoveEvent* event) override {
        saveTimer_.start();
        QMainWindow::moveEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        saveTimer_.start();
        QMainWindow::resizeEvent(event);
    }

private:
    static void storeFrame(const QByteArray& frame) {
        ZarnUserDefaults::shared().set(frameAutosaveName, frame.toBase64().toStdString());
    }

    QTimer saveTimer_;
    std::function<void()> closed_;
    std::function<void()> showing_;
    bool watching_ = false;
    bool exposed_ = false;
};

SorvikStudioWindowController::SorvikStudioWindowController(SorvikStudioViewModel& viewModel, RootView rootView)
    : viewModel_(viewModel), rootView_(std::move(rootView)) {}

SorvikStudioWindowController::~SorvikStudioWindowController() { delete window_.data(); }

QMainWindow& SorvikStudioWindowController::ensureWindow() {
    if (window_) return *window_;
    auto* window = new StudioWindow([this] { closed(); }, [this] {
        if (showing_) showing_();
    });
    QWidget* root = rootView_ ? rootView_(viewModel_) : new MainSorvikStudioView(viewModel_);
    // Only the width: the window's own minimum holds the height, and the menu bar takes part of
    // it, so a root as tall as the window would be cut off at its foot.
    root->setMinimumWidth(minimumWidth);
    window->setCentralWidget(root);
    window->setWindowTitle(QString::fromUtf8(windowTitle));
    // The studio is dark whatever the desktop's theme.
    QPalette dark = window->palette();
    dark.setColor(QPalette::Window, QColor(18, 14, 20));
    dark.setColor(QPalette::WindowText, QColor(245, 245, 245));
    dark.setColor(QPalette::Base, QColor(30, 24, 32));
    dark.setColor(QPalette::Text, QColor(245, 245, 245));
    dark.setColor(QPalette::Button, QColor(40, 32, 44));
    dark.setColor(QPalette::ButtonText, QColor(245, 245, 245));
    window->setPalette(dark);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setMinimumSize(minimumWidth, minimumHeight);
    window->resize(contentWidth, contentHeight);
    zarnConfigureUnifiedTitlebar(*window, ZarnUnifiedTitlebarMode::unifiedHeader);
    if (!window->restoreFrame()) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            window->move(area.center() - QPoint(contentWidth / 2, contentHeight / 2));
        }
    }
    window_ = window;
    return *window;
}

void SorvikStudioWindowController::setClosing(std::function<bool()> keepsRunning, std::function<void()> endProgram) {
    keepsRunning_ = std::move(keepsRunning);
    endProgram_ = std::move(endProgram);
}

void SorvikStudioWindowController::setShowing(std::function<void()> showing) { showing_ = std::move(showing); }

void SorvikStudioWindowController::closed() {
    if (keepsRunning_ && !keepsRunning_() && endProgram_) endProgram_();
}

void SorvikStudioWindowController::present() {
    QMainWindow& window = ensureWindow();
    const bool wasMapped = window.isVisible();
    // Minimised before it was hidden, the window would be mapped minimised again.
    if (window.isMinimized()) window.showNormal();
    window.show();
    window.raise();
    window.activateWindow();
    if (wasMapped) SorvikX11WindowHints::activate(window);
    followUpPresenting(static_cast<StudioWindow*>(&window), !wasMapped);
}

void SorvikStudioWindowController::followUpPresenting(StudioWindow* studio, bool wasHidden) {
    // Qt maps a hidden window a moment later. One the window manager kept off screen (mapped
    // minimised), or put on screen without focus, is asked for again; one not mapped yet is the
    // window manager's still, and one minimised by the person after it showed is left so. A
    // window given the focus back while Qt still took it for minimised leaves Qt without an
    // active window, and shortcuts would go nowhere: Qt is told what the X server knows.
    auto ticks = std::make_shared<int>(0);
    auto* follow = new QTimer(studio);
    follow->setInterval(mappingDelay);
    QObject::connect(follow, &QTimer::timeout, studio, [studio, follow, ticks, wasHidden] {
        const bool first = (*ticks)++ == 0;
        if (!studio->isVisible() || studio->isActiveWindow() || *ticks > presentingChecks) {
            follow->deleteLater();
            return;
        }
        if (!studio->isMinimized() && SorvikX11WindowHints::hasInputFocus(*studio)) {
            QApplication::setActiveWindow(studio);
            return;
        }
        if (first && wasHidden) {
            const bool keptMinimised = !studio->wasExposed() && studio->isMinimized();
            const bool shownWithoutFocus = studio->wasExposed() && !studio->isMinimized();
            if (keptMinimised || shownWithoutFocus) SorvikX11WindowHints::activate(*studio);
        }
    });
    follow->start();
}
