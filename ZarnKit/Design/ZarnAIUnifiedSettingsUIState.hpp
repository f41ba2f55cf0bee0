#pragma once

#include <optional>
#include <string>

#include "ZarnKit/Design/ZarnLanguageAwareUIState.hpp"
#include "ZarnKit/Design/ZarnUnifiedModelRowItem.hpp"

// The AI settings card's transient state: browser search and chip, the key field and its
// feedback line, and which sections are open. Nothing of it is kept. Main thread only; the card
// emits `changed` after it sets fields.
class ZarnAIUnifiedSettingsUIState : public ZarnLanguageAwareUIState {
public:
    using ZarnLanguageAwareUIState::ZarnLanguageAwareUIState;

    std::string searchQuery;
    ZarnAIModelFilterCategory selectedCategory = ZarnAIModelFilterCategory::all;
    std::string apiKeyInput;
    std::optional<std::string> apiKeyFeedback;
    // The feedback line reports a failed keychain call.
    bool apiKeyFeedbackIsError = false;
    bool showBudgetEditor = false;
    bool showAllModels = false;
    bool showOwnKeySection = false;
    bool showAdvancedSettings = false;

    ZarnSignal<> changed;
};
