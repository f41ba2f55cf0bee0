#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <vector>

#include "SorvikApp/Views/Mastering/MasteringInspectorContext.hpp"
#include "SorvikApp/Views/Parts/SorvikViewConnections.hpp"

class QLabel;
class QVBoxLayout;
class InspectorSymbolTitle;
class InspectorTextField;
class StudioLabelButton;

// One installed effect in the effects tab's list: name, manufacturer and version, and the
// status word ("Active" while it sits in the master slot, else "Load").
class AUv3EffectRow : public QAbstractButton {
    Q_OBJECT
public:
    AUv3EffectRow(AUv3EffectInfo effect, bool isActive, QColor accent, QString status, QWidget* parent = nullptr);
    const AUv3EffectInfo& effect() const { return effect_; }
    bool isActive() const { return active_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AUv3EffectInfo effect_;
    bool active_;
    QColor accent_;
    QString status_;
};

// The inspector's effects tab: the installed LV2 effects, a filter, a rescan, and the master
// bus's one effect slot. A row loads its effect (the active row empties the slot); the panel's
// Bypass empties it. The view model loads one effect at a time in the engine, keeps only the
// newest selection and publishes what the engine then holds, which is all this tab shows.
class AUv3EffectsTab : public QWidget {
    Q_OBJECT
public:
    explicit AUv3EffectsTab(const MasteringInspectorContext& context, QWidget* parent = nullptr);

    InspectorSymbolTitle* title() const { return title_; }
    StudioLabelButton* refreshButton() const { return refresh_; }
    QWidget* activePanel() const { return activePanel_; }
    QLabel* activeName() const { return activeName_; }
    StudioLabelButton* bypassButton() const { return bypass_; }
    InspectorTextField* filterField() const { return filter_; }
    const std::vector<AUv3EffectRow*>& rows() const { return rows_; }

private:
    void rebuildRows();
    void refresh();

    MasteringInspectorContext context_;
    InspectorSymbolTitle* title_;
    StudioLabelButton* refresh_;
    QWidget* activePanel_;
    QLabel* activeName_;
    QLabel* activeMaker_;
    StudioLabelButton* bypass_;
    InspectorTextField* filter_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    std::vector<AUv3EffectRow*> rows_;
    SorvikViewConnections connections_;
};
