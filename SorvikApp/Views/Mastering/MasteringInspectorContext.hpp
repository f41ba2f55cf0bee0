#pragma once

#include <QColor>

#include <string>
#include <string_view>

#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikApp/Views/Mastering/MasteringInspectorUIState.hpp"
#include "SorvikApp/Views/Parts/SorvikStudioViewActions.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"

// What every tab of the inspector is built with: the view model it reads, the actions it
// writes through, the inspector's transient texts and the accent.
struct MasteringInspectorContext {
    SorvikStudioViewModel& model;
    SorvikStudioViewActions& actions;
    MasteringInspectorUIState& uiState;
    QColor accent;

    std::string text(std::string_view en, std::string_view tr) const { return zarnText(en, tr, model.language.get()); }
    QString qtext(std::string_view en, std::string_view tr) const { return QString::fromStdString(text(en, tr)); }
};
