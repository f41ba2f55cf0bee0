#pragma once

#include <functional>
#include <optional>

// The wallet balance a credits reply reports: US dollars and credits, each finite when present.
struct ZarnAIBillingBalance {
    std::optional<double> availableUSD;
    std::optional<double> creditsAvailable;

    bool isEmpty() const { return !availableUSD && !creditsAvailable; }
    friend bool operator==(const ZarnAIBillingBalance&, const ZarnAIBillingBalance&) = default;

    using Receiver = std::function<void(const ZarnAIBillingBalance&)>;
    // Posts the balance to the main executor for the shared account store. Callable from any thread.
    static void deliverToAccountStore(const ZarnAIBillingBalance& balance);
    // The account store's intake, run on the main executor; until one is set, balances are dropped.
    static void setAccountStoreReceiver(Receiver receiver);
};
