#pragma once

#include <QColor>
#include <QScrollArea>
#include <QWidget>

#include <map>
#include <optional>
#include <string>

#include "SorvikApp/Views/Parts/SorvikViewConnections.hpp"

class QLabel;
class SorvikStudioViewModel;
class StudioLabelButton;

// The timeline's editing toolbar: ten buttons in one row, each one view-model call, in three
// groups. Every button keeps its title; narrower than the row, the toolbar scrolls sideways with
// the wheel or a drag (also one that starts on a button, which then does not click), without a
// scroll bar. Buttons are found by id ("import", "demo", "split", "trimIn", "trimOut",
// "duplicate", "rippleDelete", "autoAlign", "cutSilence", "chapter").
class TimelineToolbarView : public QScrollArea {
    Q_OBJECT
public:
    explicit TimelineToolbarView(SorvikStudioViewModel& model, QWidget* parent = nullptr);

    StudioLabelButton* button(const std::string& id) const;

    // "Cut Silence", with " (n)" once silences were found.
    static std::string cutSilenceTitle(int count, bool turkish);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    StudioLabelButton* add(const std::string& id, const std::string& symbol, double points, int weight);
    void refresh();
    void relabel();

    SorvikStudioViewModel& model_;
    QWidget* row_;
    std::map<std::string, StudioLabelButton*> buttons_;
    // A left press on the row: where it went down and the scroll offset then.
    std::optional<QPoint> dragOrigin_;
    int dragStartOffset_ = 0;
    bool dragging_ = false;
    SorvikViewConnections connections_;
};

// The hint strip shown while no track holds a clip: what to drop, what the studio offers, and
// a button that builds the demo project.
class EmptyTimelineBannerView : public QWidget {
    Q_OBJECT
public:
    EmptyTimelineBannerView(SorvikStudioViewModel& model, QColor accent, QWidget* parent = nullptr);

    // True when no track of the project holds a clip (also with no track at all).
    static bool isShown(const class SorvikProject& project);
    StudioLabelButton* demoButton() const { return demo_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void relabel();

    SorvikStudioViewModel& model_;
    QColor accent_;
    QLabel* headline_;
    QLabel* features_;
    StudioLabelButton* demo_;
    SorvikViewConnections connections_;
};
