#pragma once

#include <QColor>
#include <QScrollArea>
#include <QWidget>

#include <map>
#include <string>

#include "SorvikApp/Views/SorvikViewConnections.hpp"

class QLabel;
class SorvikStudioViewModel;
class StudioLabelButton;

// The timeline's editing toolbar: ten buttons in one row, each one view-model call, in three
// groups. Narrower than the row, the secondary buttons show their symbols alone (their titles
// as tooltips); it scrolls sideways, without a scroll bar, if even that does not fit.
// Buttons are found by id ("import", "demo", "split", "trimIn", "trimOut", "duplicate",
// "rippleDelete", "autoAlign", "cutSilence", "chapter").
class TimelineToolbarView : public QScrollArea {
    Q_OBJECT
public:
    explicit TimelineToolbarView(SorvikStudioViewModel& model, QWidget* parent = nullptr);

    StudioLabelButton* button(const std::string& id) const;

    // "Cut Silence", with " (n)" once silences were found.
    static std::string cutSilenceTitle(int count, bool turkish);
    // True while the button shows its symbol alone for want of room.
    bool isCompact(const std::string& id) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    StudioLabelButton* add(const std::string& id, const std::string& symbol, double points, int weight);
    void refresh();
    void relabel();
    void fitTitles();

    SorvikStudioViewModel& model_;
    QWidget* row_;
    // Each titled button's full title in the current language.
    std::map<std::string, QString> titles_;
    std::map<std::string, StudioLabelButton*> buttons_;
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
