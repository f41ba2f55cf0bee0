#pragma once

#include <QWidget>

#include <array>

#include "SorvikApp/Views/Mastering/MasteringInspectorContext.hpp"
#include "SorvikApp/Views/Parts/SorvikViewConnections.hpp"

class InspectorSymbolTitle;
class MasteringProcessorRow;

// The Master tab's dynamics and voice-polish card: high-pass, noise gate, de-esser, compressor
// and limiter, each a switch and a slider over one field of the chain. Every change, also each
// step of a drag, is one hand edit of the chain (the preset becomes custom).
class MasteringDynamicsCard : public QWidget {
    Q_OBJECT
public:
    enum Processor { highPass, noiseGate, deEsser, compressor, limiter };
    static constexpr std::size_t processorCount = 5;

    explicit MasteringDynamicsCard(const MasteringInspectorContext& context, QWidget* parent = nullptr);

    MasteringProcessorRow* row(Processor processor) const { return rows_[processor]; }

private:
    void refresh();

    MasteringInspectorContext context_;
    InspectorSymbolTitle* title_;
    std::array<MasteringProcessorRow*, processorCount> rows_{};
    SorvikViewConnections connections_;
};
