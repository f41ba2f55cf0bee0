#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <array>
#include <vector>

#include "SorvikApp/Views/Mastering/MasteringInspectorContext.hpp"
#include "SorvikApp/Views/Parts/SorvikViewConnections.hpp"

class QLabel;
class InspectorSymbolTitle;
class StudioLabelButton;

// One cell of the preset grid: the preset's name on one line (shrunk to 80 % before it is cut
// short), lit with the accent while it is the project's preset. A plain button.
class MasteringPresetCell : public QAbstractButton {
    Q_OBJECT
public:
    MasteringPresetCell(MasteringPreset preset, QColor accent, QWidget* parent = nullptr);
    MasteringPreset preset() const { return preset_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    // The font size the name is drawn at in `width` points: 10.5 down to 8.4, then cut short.
    static double fittedPointSize(const QString& text, bool bold, double width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MasteringPreset preset_;
    QColor accent_;
    bool selected_ = false;
};

// The first card of the Master tab: the master's measured loudness, the six presets, the
// one-click normalisation to the stored target and four target buttons. Every click is one
// view-model operation, which records the undo step and shows the toast.
class MasteringPresetsCard : public QWidget {
    Q_OBJECT
public:
    static constexpr std::array<double, 4> targets{-14, -16, -19, -23};

    explicit MasteringPresetsCard(const MasteringInspectorContext& context, QWidget* parent = nullptr);

    QLabel* loudnessLabel() const { return loudness_; }
    MasteringPresetCell* cell(MasteringPreset preset) const;
    StudioLabelButton* normalizeButton() const { return normalize_; }
    StudioLabelButton* targetButton(std::size_t index) const { return targetButtons_[index]; }

private:
    void refresh();

    MasteringInspectorContext context_;
    InspectorSymbolTitle* title_;
    QLabel* loudness_;
    std::vector<MasteringPresetCell*> cells_;
    StudioLabelButton* normalize_;
    QLabel* targetCaption_;
    std::array<StudioLabelButton*, 4> targetButtons_{};
    SorvikViewConnections connections_;
};
