#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Platform/Http/ZarnHttpSession.hpp"
#include "ZarnKit/Cloud/ZarnAppBudgetStatus.hpp"
#include "ZarnKit/Cloud/ZarnCreditAccountProfile.hpp"
#include "ZarnKit/Cloud/ZarnCreditsError.hpp"
#include "ZarnKit/Cloud/ZarnDevicePollResult.hpp"
#include "ZarnKit/Cloud/ZarnDeviceSignInStart.hpp"
#include "ZarnKit/Cloud/ZarnGatewayAIModelsResponse.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

// The one client of the maker's account gateway in a process: its address,
// the application header, the token file (one token per gateway address) and
// the gateway calls under "/v1".
//
// Every call blocks its thread while it waits for the network: run them away
// from the main thread. The token file is read and changed under the
// manager's own lock; network waits happen outside it, so calls from several
// threads interleave there.
//
// The gateway calls throw ZarnCreditsError, ZarnHttpTransportError (no reply:
// connection, time-out, a reply larger than maxReplyBytes) and ZarnJSONError
// (a reply that does not decode). All three are ZarnError.
class ZarnCreditsAccountManager final {
public:
    static constexpr std::string_view defaultGatewayURL = "https://api.tindralux.com";
    static constexpr std::string_view defaultPortalURL = "https://account.tindralux.com";
    static constexpr std::string_view gatewayURLDefaultsKey = "com.tindralux.creditsGatewayURL";
    static constexpr std::string_view gatewayURLEnvironmentVariable = "TINDRALUX_API_URL";
    static constexpr std::string_view appHeaderName = "X-Tindral-App";
    static constexpr std::string_view tokenKeyPrefix = "account-token ";
    // Replies are small JSON records; anything larger is refused.
    static constexpr std::size_t maxReplyBytes = 1024 * 1024;

    // No folder, no legacy folder, no override, libcurl's shared session. Made on first use.
    static std::shared_ptr<ZarnCreditsAccountManager> shared();

    // With an account folder the primary file is "account.json" there and the
    // legacy copy is in `legacyBrevanthDirectory` (none without it); without
    // one, "TINDRALUX_ACCOUNT_DIR", else "BREVANTH_ACCOUNT_DIR" (no legacy
    // copy), else Tindralux/ and com.brevanth.brevanth/ in Application Support.
    // A session of nullptr is libcurl's shared one.
    explicit ZarnCreditsAccountManager(std::optional<std::filesystem::path> accountDirectory = std::nullopt,
                                       std::optional<std::filesystem::path> legacyBrevanthDirectory = std::nullopt,
                                       std::optional<std::string> gatewayURLOverride = std::nullopt,
                                       std::shared_ptr<ZarnHttpSession> session = nullptr);
    ZarnCreditsAccountManager(const ZarnCreditsAccountManager&) = delete;
    ZarnCreditsAccountManager& operator=(const ZarnCreditsAccountManager&) = delete;

    const std::filesystem::path& primaryAccountFile() const { return primaryAccountFile_; }
    const std::optional<std::filesystem::path>& legacyBrevanthAccountFile() const { return legacyAccountFile_; }
    const std::optional<std::string>& gatewayURLOverride() const { return gatewayURLOverride_; }

    // --- Addresses and the application header; any thread, nothing cached. ---

    // The override, "TINDRALUX_API_URL" or the defaults key (the first not
    // blank, trimmed and without "/" at either end), else defaultGatewayURL.
    static std::string resolvedGatewayURL(const std::optional<std::string>& override = std::nullopt);
    // The value of the header "X-Tindral-App": "<name>/<short version> Linux".
    static std::string currentAppHeader();
    // The portal's credits page ("/kredi" in Turkish, "/en/credits" otherwise) and usage page.
    static std::optional<std::string> topUpURL(std::string_view portalBase, ZarnLanguage language);
    static std::optional<std::string> budgetsURL(std::string_view portalBase, ZarnLanguage language);
    // The account portal's host name as texts show it ("account.tindralux.com").
    static std::string portalHostName();
    // The gateway address this manager talks to.
    std::string gatewayURL() const { return resolvedGatewayURL(gatewayURLOverride_); }

    // --- Token file; never throw, a failure counts as absent. ---

    // The token for the current gateway: the primary file, then the legacy copy.
    std::optional<std::string> savedToken();
    // Stores the trimmed token in both files; a blank token changes nothing.
    void saveToken(std::string_view token);
    // Removes the current gateway's entry from both files; other entries stay.
    void clearLocalToken();

    // --- Browser sign-in (PKCE with a one-shot loopback callback). ---

    using ConnectURLCallback = std::function<void(const std::string& connectURL)>;

    // Opens the portal's connect page ("/baglan" with the redirect address,
    // the code challenge, "S256", the state and the application header), waits
    // for the browser's callback on 127.0.0.1, redeems the code, answers the
    // browser and returns the saved token. The callback gets the page address
    // before the browser opens (on this thread). A portal address that is not
    // https (or http to this machine) throws invalidGatewayURL. Requesting
    // `stop` ends the wait with signInCancelled at once. With
    // `syncSharedStore` the shared account store is refreshed on the main
    // executor before the browser's connection closes, so never call it on the
    // main thread then. Listener and descriptors are closed on every way out.
    std::string startOneClickSignIn(std::string_view portalBase, double timeoutSeconds, bool openBrowser,
                                    bool syncSharedStore, ConnectURLCallback onConnectURLReady = {},
                                    std::stop_token stop = {});

    // --- Gateway calls. Authorised calls use `tokenOverride` when given (even
    // empty), else the saved token; without one they throw notSignedIn. ---

    ZarnDeviceSignInStart startDeviceSignIn(std::string_view clientName);
    // Saves the token of an approval.
    ZarnDevicePollResult pollDeviceSignIn(std::string_view deviceCode);
    // Saves and answers the token.
    std::string redeemConnectCode(std::string_view code, std::string_view codeVerifier);
    ZarnCreditAccountProfile fetchProfile(const std::optional<std::string>& tokenOverride = std::nullopt);
    // A cap of 0 or less (or none) removes that cap; no threshold leaves it out.
    std::optional<ZarnAppBudgetStatus> saveAppBudget(std::string_view app, std::optional<double> dailyLimitCredits,
                                                     std::optional<double> monthlyLimitCredits,
                                                     std::optional<double> lowBalanceThresholdCredits,
                                                     const std::optional<std::string>& tokenOverride = std::nullopt);
    void deleteAppBudget(std::string_view app, const std::optional<std::string>& tokenOverride = std::nullopt);
    ZarnGatewayAIModelsResponse fetchAvailableAIProviders(
        const std::optional<std::string>& tokenOverride = std::nullopt);
    // Tells the gateway (errors ignored), then clears the local token.
    void signOut() noexcept;

private:
    std::string tokenKey() const;
    ZarnHttpResponse send(std::string_view method, std::string_view path, std::chrono::seconds timeout,
                          const std::string* bearerToken, const nlohmann::json* jsonBody);
    std::string authorisationToken(const std::optional<std::string>& tokenOverride);

    std::filesystem::path primaryAccountFile_;
    std::optional<std::filesystem::path> legacyAccountFile_;
    std::optional<std::string> gatewayURLOverride_;
    std::shared_ptr<ZarnHttpSession> session_;
    std::mutex tokenMutex_;
};
