#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/Executor/ZarnMainExecutor.hpp"
#include "Platform/Observation/ZarnSignal.hpp"
#include "ZarnKit/Cloud/ZarnAppBudgetStatus.hpp"
#include "ZarnKit/Design/ZarnCreditsViewStore.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

// The cap editor's transient state and its actions. Main thread only. The save and clear work
// runs as posted work holding the state and the store, so it finishes its writes even when the
// editor has gone.
class ZarnBudgetEditorUIState : public std::enable_shared_from_this<ZarnBudgetEditorUIState> {
public:
    static std::shared_ptr<ZarnBudgetEditorUIState> create(
        std::shared_ptr<ZarnMainExecutor> executor = ZarnMainExecutor::shared());

    bool isExpanded() const { return isExpanded_; }
    const std::string& dailyLimitText() const { return dailyLimitText_; }
    const std::string& monthlyLimitText() const { return monthlyLimitText_; }
    const std::optional<std::string>& validationError() const { return validationError_; }
    const std::optional<std::string>& savedNotice() const { return savedNotice_; }

    // Emitted after any field changed.
    ZarnSignal<> changed;

    void setDailyLimitText(std::string text);
    void setMonthlyLimitText(std::string text);

    // The field texts from the budget's caps (empty without one); clears the validation error.
    void hydrate(const std::optional<ZarnAppBudgetStatus>& budget);
    // The header: opening reloads the fields from the store's budget and drops the notice.
    void toggleExpanded(const ZarnCreditsViewStore& store);
    // Validates both fields, then saves through the account manager and reloads the store.
    void saveCaps(const std::shared_ptr<ZarnCreditsViewStore>& store, ZarnLanguage language);
    // Removes the running application's caps through the store.
    void clearCaps(const std::shared_ptr<ZarnCreditsViewStore>& store, ZarnLanguage language);

private:
    explicit ZarnBudgetEditorUIState(std::shared_ptr<ZarnMainExecutor> executor) : executor_(std::move(executor)) {}

    std::shared_ptr<ZarnMainExecutor> executor_;
    bool isExpanded_ = false;
    std::string dailyLimitText_;
    std::string monthlyLimitText_;
    std::optional<std::string> validationError_;
    std::optional<std::string> savedNotice_;
};
