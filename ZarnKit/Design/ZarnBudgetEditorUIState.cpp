/*
 * Holds what the user types into the cap editor and carries it to the credits store and back.
 * Opening the editor fills the fields from the store's budget; saving parses both texts at once,
 * then posts the store work to the main executor. The store's saving flag spans the whole save,
 * including the reload after it, and keeps a second save from starting meanwhile. Each step that
 * alters the state ends by emitting changed, so views can simply read again.
 */
#include "ZarnKit/Design/ZarnBudgetEditorUIState.hpp"

#include "ZarnKit/Design/ZarnCreditsUIFormatter.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"

std::shared_ptr<ZarnBudgetEditorUIState> ZarnBudgetEditorUIState::create(std::shared_ptr<ZarnMainExecutor> executor) {
    // Uses new because make_shared cannot reach the private constructor. The object has to be
    // owned by a shared_ptr, since the save and clear work calls shared_from_this.
    return std::shared_ptr<ZarnBudgetEditorUIState>(new ZarnBudgetEditorUIState(std::move(executor)));
}

void ZarnBudgetEditorUIState::setDailyLimitText(std::string text) {
    // Unchanged text emits nothing, so a field that writes its own text back in answer to changed
    // does not start a loop.
    if (text == dailyLimitText_) return;
    dailyLimitText_ = std::move(text);
    changed.emit();
}

void ZarnBudgetEditorUIState::setMonthlyLimitText(std::string text) {
    if (text == monthlyLimitText_) return;
    monthlyLimitText_ = std::move(text);
    changed.emit();
}

void ZarnBudgetEditorUIState::hydrate(const std::optional<ZarnAppBudgetStatus>& budget) {
    dailyLimitText_ = ZarnCreditsUIFormatter::editableNumberText(budget ? budget->dailyLimitCredits : std::nullopt);
    monthlyLimitText_ = ZarnCreditsUIFormatter::editableNumberText(budget ? budget->monthlyLimitCredits : std::nullopt);
    validationError_.reset();
    changed.emit();
}

void ZarnBudgetEditorUIState::toggleExpanded(const ZarnCreditsViewStore& store) {
    // Only opening reloads the fields, so unsaved typing is replaced the next time the editor
    // opens. hydrate emits while isExpanded_ is still false; the emit at the end announces the
    // opened state.
    if (!isExpanded_) {
        hydrate(store.currentAppBudget());
        savedNotice_.reset();
    }
    isExpanded_ = !isExpanded_;
    changed.emit();
}

void ZarnBudgetEditorUIState::saveCaps(const std::shared_ptr<ZarnCreditsViewStore>& store, ZarnLanguage language) {
    validationError_.reset();
    savedNotice_.reset();
    const auto daily = ZarnCreditsUIFormatter::parseLimitInput(dailyLimitText_);
    const auto monthly = ZarnCreditsUIFormatter::parseLimitInput(monthlyLimitText_);
    // A blank field or 0 is valid and carries no value, meaning no cap. One bad field stops the
    // save of both.
    if (!daily.valid || !monthly.valid) {
        validationError_ = zarnText("Enter valid non-negative numbers (or leave blank for unlimited).",
                                    "Geçerli, negatif olmayan sayılar girin (limitsiz için boş bırakın).", language);
        changed.emit();
        return;
    }
    changed.emit();
    // The parsed numbers are captured here, so typing after this point does not alter the save
    // under way.
    executor_->post([self = shared_from_this(), store, language, daily = daily.value, monthly = monthly.value] {
        // Another save or clear of the same store got there first: this one is dropped.
        if (store->isSavingBudget()) return;
        // Raised before the save starts so that a second posted save sees it and returns. Both
        // outcomes of the completion have to lower it again, or later saves would be dropped.
        store->setSavingBudget(true);
        store->saveBudgetThroughManager(
            store->currentAppName(), daily, monthly, [self, store, language](std::optional<std::string> error) {
                if (error) {
                    store->setLastError(std::move(error));
                    store->setSavingBudget(false);
                    return;
                }
                store->setLastError(std::nullopt);
                // The flag stays up until the reload is done, and the notice appears only then.
                store->refresh([self, store, language] {
                    store->setSavingBudget(false);
                    self->savedNotice_ = zarnText("App limits updated.", "Uygulama limitleri güncellendi.", language);
                    self->changed.emit();
                });
            });
    });
}

void ZarnBudgetEditorUIState::clearCaps(const std::shared_ptr<ZarnCreditsViewStore>& store, ZarnLanguage language) {
    executor_->post([self = shared_from_this(), store, language] {
        // Passing no name means the running application. When nothing was removed, the typed texts
        // and messages stay as they are.
        store->deleteAppBudget(std::nullopt, [self, language](bool removed) {
            if (!removed) return;
            self->dailyLimitText_.clear();
            self->monthlyLimitText_.clear();
            self->validationError_.reset();
            self->savedNotice_ = zarnText("Caps removed.", "Limitler kaldırıldı.", language);
            self->changed.emit();
        });
    });
}
