/*
 * Shows caller-built content in one frameless panel that is created on first use and kept between
 * showings. show replaces the content, places the panel and activates it. Escape, loss of
 * activation when so configured, and toggle all lead to hide, which is where the dismissal
 * callback is called.
 */
#include "ZarnKit/UI/Chrome/ZarnFloatingPanelController.hpp"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "ZarnKit/Design/ZarnFloatingPanelPlacement.hpp"

class ZarnFloatingPanelController::Panel : public QWidget {
public:
    std::function<void()> onEscapePressed;
    std::function<void()> onResignKey;

    Panel() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        setAttribute(Qt::WA_TranslucentBackground);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

    void setContent(std::unique_ptr<QWidget> content) {
        // Deleting the old widget also takes it out of the layout. From release on, the new one
        // belongs to the panel, since addWidget makes it a child. Null content leaves the panel
        // empty.
        delete content_;
        content_ = content.release();
        if (content_) layout()->addWidget(content_);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && onEscapePressed) {
            onEscapePressed();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void changeEvent(QEvent* event) override {
        // Hiding the panel also deactivates it; the visibility test keeps that from being reported
        // as a lost focus.
        if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() && onResignKey) onResignKey();
        QWidget::changeEvent(event);
    }

private:
    QWidget* content_ = nullptr;
};

ZarnFloatingPanelController::ZarnFloatingPanelController(QSize size, bool dismissOnResignKey,
                                                         std::function<void()> onDismiss)
    : size_(size), dismissOnResignKey_(dismissOnResignKey), onDismiss_(std::move(onDismiss)) {}

// Defaulted here, below Panel's definition, because destroying the panel needs the complete type.
ZarnFloatingPanelController::~ZarnFloatingPanelController() = default;

// The callbacks capture this, which holds because the controller owns the panel.
// dismissOnResignKey_ is read when the focus is lost, not when the panel is made.
ZarnFloatingPanelController::Panel* ZarnFloatingPanelController::ensurePanel() {
    if (!panel_) {
        panel_ = std::make_unique<Panel>();
        panel_->resize(size_);
        panel_->onEscapePressed = [this] { hide(); };
        panel_->onResignKey = [this] {
            if (dismissOnResignKey_) hide();
        };
    }
    return panel_.get();
}

bool ZarnFloatingPanelController::isVisible() const { return panel_ && panel_->isVisible(); }

QWidget* ZarnFloatingPanelController::panel() const { return panel_.get(); }

void ZarnFloatingPanelController::show(bool centeredOnActiveScreen, std::optional<QRect> anchorFrame,
                                       const ContentBuilder& content) {
    Panel* panel = ensurePanel();
    panel->setContent(content ? content() : nullptr);
    // The panel is reused, so its size is set again on each showing.
    panel->resize(size_);
    if (anchorFrame) {
        // An anchor takes precedence over centring. Left and bottom edges line up with it: an
        // anchor at y 100 with height 40 and a panel 120 high give y 20, so both end at 140.
        panel->move(anchorFrame->x(), anchorFrame->y() + anchorFrame->height() - size_.height());
    } else if (centeredOnActiveScreen) {
        // The active screen is the one under the pointer, then the primary, then the first listed.
        // Without a screen, or with neither placement requested, no move is made.
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (!screen && !QGuiApplication::screens().isEmpty()) screen = QGuiApplication::screens().first();
        if (screen) {
            const QRect visible = screen->availableGeometry();
            const auto origin = ZarnFloatingPanelPlacement::centeredOrigin(
                visible.x(), visible.y(), visible.width(), visible.height(), size_.width(), size_.height());
            panel->move(int(origin.x), int(origin.y));
        }
    }
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void ZarnFloatingPanelController::toggle(bool centeredOnActiveScreen, std::optional<QRect> anchorFrame,
                                         const ContentBuilder& content) {
    // When the panel is visible the placement and content arguments go unused, and the builder is
    // not called.
    if (isVisible()) hide();
    else show(centeredOnActiveScreen, anchorFrame, content);
}

void ZarnFloatingPanelController::hide() {
    // Read before hiding, since afterwards it would be false. A repeated or nested call finds the
    // panel hidden already and stays silent.
    const bool wasVisible = isVisible();
    if (panel_) panel_->hide();
    // Escape, losing the focus and an explicit hide can meet in one dismissal: tell it once.
    if (wasVisible && onDismiss_) onDismiss_();
}
