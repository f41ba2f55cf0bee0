/*
 * Hands a wallet balance to the account store on the main executor and drops an empty one.
 */
#include "ZarnKit/Cloud/ZarnAIBillingBalance.hpp"

#include "Platform/Executor/ZarnMainExecutor.hpp"
#include "ZarnKit/Cloud/ZarnCreditsAccountStore.hpp"

void ZarnAIBillingBalance::deliverToAccountStore(const ZarnAIBillingBalance& balance,
                                                 std::shared_ptr<ZarnCreditsAccountStore> store) {
    if (balance.isEmpty()) return;
    // The task runs later, so it holds its own copy of the balance.
    ZarnMainExecutor::shared()->post([balance, store = std::move(store)] {
        const auto target = store ? store : ZarnCreditsAccountStore::shared();
        target->applyLiveBillingBalance(balance.availableUSD, balance.creditsAvailable);
    });
}
