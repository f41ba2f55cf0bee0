#pragma once

#include <QWidget>

// An empty stretch that moves its window through the window system when dragged, and answers a
// double click as the kit's defaults key "AppleActionOnDoubleClick" says: "Minimize" minimises,
// "None" does nothing, anything else (or nothing stored) maximises or restores.
class ZarnWindowDragArea : public QWidget {
public:
    explicit ZarnWindowDragArea(QWidget* parent = nullptr);

    static constexpr const char* doubleClickActionKey = "AppleActionOnDoubleClick";
    // The double-click action on a window, by the stored choice.
    static void performDoubleClickAction(QWidget& window);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
