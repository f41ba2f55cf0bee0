#pragma once

#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// Shows content in a small frameless tool window that floats above the others, at a given
// frame or centred on the screen under the pointer; Escape hides it, and so does losing the
// focus when asked. The panel is made on first show and lives as long as the controller.
class ZarnFloatingPanelController {
public:
    using ContentBuilder = std::function<std::unique_ptr<QWidget>()>;

    ZarnFloatingPanelController(QSize size, bool dismissOnResignKey, std::function<void()> onDismiss);
    ~ZarnFloatingPanelController();
    ZarnFloatingPanelController(const ZarnFloatingPanelController&) = delete;
    ZarnFloatingPanelController& operator=(const ZarnFloatingPanelController&) = delete;

    bool isVisible() const;
    // The content is built afresh at every show. An anchor puts the panel's lower-left corner on
    // the anchor's; without one, centring picks the screen under the pointer; else the panel
    // stays where it was.
    void show(bool centeredOnActiveScreen, std::optional<QRect> anchorFrame, const ContentBuilder& content);
    void toggle(bool centeredOnActiveScreen, std::optional<QRect> anchorFrame, const ContentBuilder& content);
    // Hides the panel; `onDismiss` hears of it once, only when it was shown.
    void hide();

    QWidget* panel() const;

private:
    class Panel;
    Panel* ensurePanel();

    QSize size_;
    bool dismissOnResignKey_;
    std::function<void()> onDismiss_;
    std::unique_ptr<Panel> panel_;
};
