#pragma once

#include <QSize>

#include "ZarnKit/Design/ZarnUnifiedTitlebarMetrics.hpp"
#include "ZarnKit/Design/ZarnUnifiedTitlebarMode.hpp"

class QWidget;
class ZarnInitialFocusSink;

// Window chrome of the kit on Linux. Windows keep the window manager's own decorations, so no
// window button lies over the content: measurements report a content without buttons (the
// leading margin, nothing below), and header rows drag the window through the window system.

// Records the mode on the window and installs its initial focus sink.
void zarnConfigureUnifiedTitlebar(QWidget& window, ZarnUnifiedTitlebarMode mode);

// The sink among the direct children of the window's content (a main window's central widget,
// else the window), made when missing; it becomes the focus to start with when there is none.
ZarnInitialFocusSink* zarnInstallInitialFocusSinkIfNeeded(QWidget& window);

ZarnUnifiedTitlebarMetrics zarnMeasureTitlebarMetrics(const QWidget& window, double fullscreenLeading, double gap);

// Sets the minimum size the desktop rule gives on the window's screen (1440 × 900 without a
// screen) and, when asked, grows a smaller window to it, keeping its top-left corner.
QSize zarnApplyDesktopMinimumSize(QWidget& window, double preferredMinWidth, double preferredMinHeight,
                                  bool expandCurrentFrameIfSmaller);

// On a window's root widget: configures its window, keeps the measurement current (reporting
// only changes) and publishes it to every widget below the root. At each showing of the window,
// a focus that landed on a control other than a text field moves to the sink.
void zarnUnifiedTitlebarWindow(QWidget& root, ZarnUnifiedTitlebarMode mode, double fullscreenLeading,
                               double trafficLightGap);

// The metrics published above a widget, else the default.
ZarnUnifiedTitlebarMetrics zarnTitlebarMetrics(const QWidget& widget);
