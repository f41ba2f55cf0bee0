#pragma once

#include <memory>
#include <optional>

class ZarnCreditsAccountStore;

// The wallet balance a credits reply reports: US dollars and credits, each finite when present.
struct ZarnAIBillingBalance {
    std::optional<double> availableUSD;
    std::optional<double> creditsAvailable;

    bool isEmpty() const { return !availableUSD && !creditsAvailable; }
    friend bool operator==(const ZarnAIBillingBalance&, const ZarnAIBillingBalance&) = default;

    // Posts a balance that is not empty to the main executor, where the account store (the
    // shared one unless a store is given) applies it. Callable from any thread; returns at once.
    static void deliverToAccountStore(const ZarnAIBillingBalance& balance,
                                      std::shared_ptr<ZarnCreditsAccountStore> store = nullptr);
};
