#pragma once

#include <QWidget>

#include <vector>

#include "SorvikApp/Views/Mastering/MasteringInspectorContext.hpp"
#include "SorvikApp/Views/Parts/SorvikViewConnections.hpp"

class QHBoxLayout;
class QLabel;
class InspectorSymbolTitle;
class StudioSwitch;
class VerticalEQSlider;

// The Master tab's equaliser card: the switch of the master equaliser and one column per band
// of the project's band list (gain, fader, frequency). Every fader step and every flip of the
// switch is one hand edit of the chain (the preset becomes custom). The band row is dimmed to
// 45 % while the equaliser is off and still works.
class MasteringEqualizerCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double faderHeight = 86;

    explicit MasteringEqualizerCard(const MasteringInspectorContext& context, QWidget* parent = nullptr);

    StudioSwitch* eqSwitch() const { return switch_; }
    QWidget* bandRow() const { return bandRow_; }
    std::size_t bandCount() const { return columns_.size(); }
    VerticalEQSlider* fader(std::size_t band) const { return columns_[band].fader; }
    QLabel* gainLabel(std::size_t band) const { return columns_[band].gain; }
    QLabel* frequencyLabel(std::size_t band) const { return columns_[band].frequency; }
    double bandRowOpacity() const { return rowOpacity_; }

private:
    struct Column {
        QWidget* widget;
        QLabel* gain;
        VerticalEQSlider* fader;
        QLabel* frequency;
    };

    void rebuildColumns(std::size_t count);
    void refresh();
    void writeGain(std::size_t band, double gainDB);

    MasteringInspectorContext context_;
    InspectorSymbolTitle* title_;
    StudioSwitch* switch_;
    QWidget* bandRow_;
    QHBoxLayout* bandLayout_;
    double rowOpacity_ = 1;
    std::vector<Column> columns_;
    SorvikViewConnections connections_;
};
