/*
 * Speaks to the account gateway over HTTP and keeps the resulting sign-in token on disk. A gateway
 * call resolves its token where it needs one, goes through send(), which builds the request and
 * refuses an address unfit for tokens, and then has its status judged before the reply is decoded.
 * Tokens gained by device polling or a connect code are saved before they are returned, so a later
 * call without an override finds them. The two token files and the lock around them are the state
 * the calls share; the gateway address is worked out afresh each time and also selects the token
 * entry.
 */
#include "ZarnKit/Cloud/ZarnCreditsAccountManager.hpp"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/Http/ZarnURL.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/Paths/ZarnPaths.hpp"
#include "ZarnKit/Cloud/ZarnAccountTokenFile.hpp"
#include "ZarnKit/Cloud/ZarnFeedbackService.hpp"
#include "ZarnKit/Cloud/ZarnServiceAddress.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"
#include "ZarnKit/System/ZarnAppVersion.hpp"

namespace fs = std::filesystem;

namespace {

// Limit for the two GET calls. Sign-in and budget changes get the longer writeTimeout; logout gets
// the shortest, because signOut() waits for it before the local token is removed.
constexpr std::chrono::seconds readTimeout{12};
constexpr std::chrono::seconds writeTimeout{15};
constexpr std::chrono::seconds logoutTimeout{8};

// Keeps an unset variable (nullopt) apart from one that is set but empty. The constructor depends
// on the difference when it decides whether the second variable is looked at.
std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Checks form and scheme alone. Whether plain http is acceptable for the host is a separate
// question, which send() puts to isSecureOrLoopback.
bool isWebURL(std::string_view text) {
    const auto url = ZarnURL::parse(text);
    return url && (url->scheme == "http" || url->scheme == "https");
}

// Header values carry no control characters: a line break would end the header.
std::string headerSafe(std::string_view text) {
    std::string kept;
    for (char character : text) {
        // char may be signed, and then the bytes of a UTF-8 letter such as "ş" would be negative,
        // compare below 0x20 and be dropped. As unsigned values they are 0x80 or more and stay.
        const auto byte = static_cast<unsigned char>(character);
        if (byte >= 0x20 && byte != 0x7F) kept.push_back(character);
    }
    return kept;
}

// Turns a body that is not JSON into nullopt, so that the caller can still report the HTTP status
// or treat the reply as empty instead of failing with a parse error.
std::optional<nlohmann::json> parsedJSON(std::string_view body) {
    try {
        return ZarnJSON::parse(body);
    } catch (const ZarnJSONError&) {
        return std::nullopt;
    }
}

// A missing key, a value of another type and an empty string all give nullopt, so a caller that
// gets a value holds a usable token.
std::optional<std::string> nonEmptyString(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    auto text = found->get<std::string>();
    if (text.empty()) return std::nullopt;
    return text;
}

// Both ends count: 200 and 299 succeed, 300 does not, so a redirect that reaches this point is
// reported as a server error.
bool isSuccess(long status) { return status >= 200 && status <= 299; }

// Being noreturn, it may stand as the last statement of a function that must return a value, as
// pollDeviceSignIn does.
[[noreturn]] void throwServerError(const ZarnHttpResponse& response) {
    throw ZarnCreditsError::serverError(static_cast<int>(response.statusCode), ZarnCreditsError::shownText(response.body));
}

// The common status rules: no status at all, 401 on authorised calls, then the success range.
void checkStatus(const ZarnHttpResponse& response, bool authorised) {
    // Tested first, since 0 also lies outside the success range and would otherwise be reported
    // with an empty or meaningless body.
    if (response.statusCode == 0) throw ZarnCreditsError::serverError(0, "No HTTP response");
    // On calls without a token a 401 falls through to serverError: there it says nothing about a
    // saved sign-in, whereas the account store answers unauthorized by signing out.
    if (authorised && response.statusCode == 401) throw ZarnCreditsError::unauthorized();
    if (!isSuccess(response.statusCode)) throwServerError(response);
}

// The 400 is raised here, before any request goes out. Without it a blank name in deleteAppBudget
// would leave the path ending in "/app-budgets/", naming no app at all.
std::string trimmedAppName(std::string_view app) {
    std::string name = ZarnUnicodeText::trimmed(app);
    if (name.empty()) throw ZarnCreditsError::serverError(400, "Missing app identifier.");
    return name;
}

// The path characters that may stand unencoded in one segment ("/" is not among them).
std::string percentEncodedSegment(std::string_view text) { return ZarnURL::percentEncoded(text, "!$&'()*+,-.:;=@_~"); }

// Gives JSON null for no cap as well as for 0 and below; NaN ends there too, because no comparison
// with it is true. So 250 is sent as 250.0, and -1 as null.
nlohmann::json capValue(std::optional<double> credits) {
    if (credits && *credits > 0) return *credits;
    return nullptr;
}

// A value that is no budget gives nullopt rather than an exception, which lets saveAppBudget go on
// to another reply shape.
std::optional<ZarnAppBudgetStatus> decodedBudget(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    try {
        return ZarnAppBudgetStatus::decode(value);
    } catch (const ZarnJSONError&) {
        return std::nullopt;
    }
}

std::optional<std::string> portalPage(std::string_view portalBase, std::string_view page) {
    std::string address = ZarnServiceAddress::withoutEdgeSlashes(portalBase) + std::string(page);
    if (!isWebURL(address)) return std::nullopt;
    return address;
}

} // namespace

// A function-local static is initialised once even if several threads arrive together, so all of
// them share one token lock.
std::shared_ptr<ZarnCreditsAccountManager> ZarnCreditsAccountManager::shared() {
    static const auto manager = std::make_shared<ZarnCreditsAccountManager>();
    return manager;
}

ZarnCreditsAccountManager::ZarnCreditsAccountManager(std::optional<fs::path> accountDirectory,
                                                     std::optional<fs::path> legacyBrevanthDirectory,
                                                     std::optional<std::string> gatewayURLOverride,
                                                     std::shared_ptr<ZarnHttpSession> session)
    : gatewayURLOverride_(std::move(gatewayURLOverride)), session_(std::move(session)) {
    // The empty deleter matters: this shared_ptr merely refers to the session and must not delete
    // it when the manager goes.
    if (!session_) {
        // The shared session lives for the whole process.
        session_ = std::shared_ptr<ZarnHttpSession>(&ZarnCurlHttpSession::shared(), [](ZarnHttpSession*) {});
    }
    const fs::path fileName(ZarnAccountTokenFile::fileName);
    // An explicit folder settles the matter: the environment is not consulted, and a legacy folder
    // passed without it has no effect.
    if (accountDirectory) {
        primaryAccountFile_ = *accountDirectory / fileName;
        if (legacyBrevanthDirectory) legacyAccountFile_ = *legacyBrevanthDirectory / fileName;
        return;
    }
    // A present but blank TINDRALUX_ACCOUNT_DIR hides BREVANTH_ACCOUNT_DIR.
    auto forced = environmentValue("TINDRALUX_ACCOUNT_DIR");
    if (!forced) forced = environmentValue("BREVANTH_ACCOUNT_DIR");
    // Trimming only decides whether the value is blank; the path itself is built from the value as
    // given. A blank value leads on to the default locations below.
    if (forced && !ZarnUnicodeText::trimmed(*forced).empty()) {
        primaryAccountFile_ = fs::path(*forced) / fileName;
        return;
    }
    primaryAccountFile_ = ZarnPaths::makerFolder() / fileName;
    legacyAccountFile_ = ZarnPaths::applicationSupport() / "com.brevanth.brevanth" / fileName;
}

// Resolved on each call, so a changed environment variable or default takes effect with the next
// request. tokenKey() follows it, and a token saved for the former address is then not offered to
// the new one.
std::string ZarnCreditsAccountManager::resolvedGatewayURL(const std::optional<std::string>& override) {
    return ZarnServiceAddress::resolved(override, gatewayURLEnvironmentVariable, gatewayURLDefaultsKey,
                                        defaultGatewayURL);
}

// With the fallback values the result is "Tindralux/1.0.0 Linux". The filter runs over the joined
// text, so it covers the name and the version alike.
std::string ZarnCreditsAccountManager::currentAppHeader() {
    const ZarnBundle bundle = ZarnBundle::main();
    const std::string name = ZarnFeedbackService::resolvedCurrentAppName(bundle, "Tindralux");
    const std::string version = ZarnAppVersion::current(bundle, "1.0.0", "100").shortVersion;
    return headerSafe(name + "/" + version + " Linux");
}

std::string ZarnCreditsAccountManager::portalHostName() {
    const auto url = ZarnURL::parse(defaultPortalURL);
    // If the address did not parse, the whole constant would be shown rather than nothing.
    return url ? url->host : std::string(defaultPortalURL);
}

std::optional<std::string> ZarnCreditsAccountManager::topUpURL(std::string_view portalBase, ZarnLanguage language) {
    return portalPage(portalBase, language == ZarnLanguage::tr ? "/kredi" : "/en/credits");
}

std::optional<std::string> ZarnCreditsAccountManager::budgetsURL(std::string_view portalBase, ZarnLanguage language) {
    return portalPage(portalBase, language == ZarnLanguage::tr ? "/kullanim" : "/en/usage");
}

std::string ZarnCreditsAccountManager::tokenKey() const { return std::string(tokenKeyPrefix) + gatewayURL(); }

// Holds the lock over both reads, so a saveToken or clearLocalToken of this manager cannot fall
// between the primary file and the legacy copy.
std::optional<std::string> ZarnCreditsAccountManager::savedToken() {
    std::lock_guard lock(tokenMutex_);
    const std::string key = tokenKey();
    // The order is the precedence: the primary file answers first. Without a legacy file the
    // second pointer is null and is skipped.
    for (const auto* file : {&primaryAccountFile_, legacyAccountFile_ ? &*legacyAccountFile_ : nullptr}) {
        if (!file) continue;
        const auto map = ZarnAccountTokenFile::read(*file);
        if (!map) continue;
        const auto found = map->find(key);
        if (found == map->end()) continue;
        // A blank entry counts as no entry, and the search goes on to the next file instead of
        // answering an empty token.
        std::string token = ZarnUnicodeText::trimmed(found->second);
        if (!token.empty()) return token;
    }
    return std::nullopt;
}

void ZarnCreditsAccountManager::saveToken(std::string_view token) {
    const std::string trimmed = ZarnUnicodeText::trimmed(token);
    if (trimmed.empty()) return;
    std::lock_guard lock(tokenMutex_);
    const std::string key = tokenKey();
    // Both files get the token, so the fallback in savedToken() cannot bring up an older one
    // should the primary file become unreadable.
    for (const auto* file : {&primaryAccountFile_, legacyAccountFile_ ? &*legacyAccountFile_ : nullptr}) {
        if (!file) continue;
        // An unreadable or corrupt file is replaced by a map of the new entry alone.
        ZarnAccountTokenFile::update(*file, true, [&](std::optional<ZarnAccountTokenFile::Map> current) {
            ZarnAccountTokenFile::Map map = current.value_or(ZarnAccountTokenFile::Map{});
            // Adds or replaces this gateway's entry alone; entries under other keys are carried
            // over from the map just read.
            map[key] = trimmed;
            return std::optional(map);
        });
    }
}

void ZarnCreditsAccountManager::clearLocalToken() {
    std::lock_guard lock(tokenMutex_);
    const std::string key = tokenKey();
    // Both files have to lose the entry, otherwise savedToken() would find the token again in the
    // legacy copy after a sign-out.
    for (const auto* file : {&primaryAccountFile_, legacyAccountFile_ ? &*legacyAccountFile_ : nullptr}) {
        if (!file) continue;
        ZarnAccountTokenFile::update(*file, false, [&](std::optional<ZarnAccountTokenFile::Map> current) {
            // An empty result says there is nothing to change: no map could be read, or it had no
            // such entry. The test for a map must come first, because erase works on its contents.
            if (!current || current->erase(key) == 0) return std::optional<ZarnAccountTokenFile::Map>();
            return current;
        });
    }
}

// Runs before a request is built, so a signed-out caller gets notSignedIn without any network
// traffic. An override bypasses the token files and their lock.
std::string ZarnCreditsAccountManager::authorisationToken(const std::optional<std::string>& tokenOverride) {
    if (tokenOverride) return *tokenOverride;
    if (auto token = savedToken()) return *token;
    throw ZarnCreditsError::notSignedIn();
}

// Common path of the gateway calls. It returns whatever status arrives and leaves the judgement to
// the caller, since device polling and logout treat statuses differently from the rest. The
// pointers are optional parts: null means no token or no body, and they need to stay valid only
// during the call.
ZarnHttpResponse ZarnCreditsAccountManager::send(std::string_view method, std::string_view path,
                                                 std::chrono::seconds timeout, const std::string* bearerToken,
                                                 const nlohmann::json* jsonBody) {
    ZarnHttpRequest request;
    request.url = gatewayURL() + std::string(path);
    // The calls carry tokens, codes and verifiers: never in the clear beyond this machine.
    if (!isWebURL(request.url) || !ZarnURL::isSecureOrLoopback(request.url)) {
        throw ZarnCreditsError::invalidGatewayURL();
    }
    request.method = std::string(method);
    request.timeout = timeout;
    request.maxResponseBytes = maxReplyBytes;
    if (jsonBody) {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = ZarnJSON::compact(*jsonBody);
    }
    // The token and the application header travel together; sign-in calls pass null and send
    // neither.
    if (bearerToken) {
        request.headers.emplace_back("Authorization", "Bearer " + *bearerToken);
        request.headers.emplace_back(std::string(appHeaderName), currentAppHeader());
    }
    // tokenMutex_ is not held here. Holding it would make every reader of the token wait for the
    // network.
    return session_->send(request);
}

ZarnDeviceSignInStart ZarnCreditsAccountManager::startDeviceSignIn(std::string_view clientName) {
    // The platform is appended to the name, so "Tindralux" is sent as "Tindralux Linux".
    const nlohmann::json body = {{"client", std::string(clientName) + " Linux"}};
    const auto response = send("POST", "/v1/device/code", writeTimeout, nullptr, &body);
    checkStatus(response, false);
    return ZarnDeviceSignInStart::decode(ZarnJSON::parse(response.body));
}

// Does not use checkStatus, because the OAuth device flow reports "not approved yet" as an error
// reply. The error field has to be read before a status outside the success range counts as a
// failure.
ZarnDevicePollResult ZarnCreditsAccountManager::pollDeviceSignIn(std::string_view deviceCode) {
    const nlohmann::json body = {{"device_code", std::string(deviceCode)}};
    const auto response = send("POST", "/v1/device/token", writeTimeout, nullptr, &body);
    if (response.statusCode == 0) throw ZarnCreditsError::serverError(0, "No HTTP response");
    // An unreadable or non-object body is treated as an empty object. The lookups below then find
    // nothing, and the call ends in throwServerError with the real status.
    nlohmann::json reply = parsedJSON(response.body).value_or(nlohmann::json::object());
    if (!reply.is_object()) reply = nlohmann::json::object();
    if (isSuccess(response.statusCode)) {
        if (auto token = nonEmptyString(reply, "access_token")) {
            // Saved before the answer goes back, because the account store's next step is a
            // refresh that reads the token from the file.
            saveToken(*token);
            return ZarnDevicePollResult::approved(*token);
        }
    }
    if (const auto error = reply.find("error"); error != reply.end() && error->is_string()) {
        const auto code = error->get<std::string>();
        if (code == "authorization_pending") return ZarnDevicePollResult::pending();
        if (code == "slow_down") return ZarnDevicePollResult::slowDown();
        if (code == "access_denied") return ZarnDevicePollResult::denied();
        if (code == "expired_token" || code == "invalid_grant") return ZarnDevicePollResult::expired();
    }
    // Reached by unknown error codes, and also by a success status that carries neither a token
    // nor a known code.
    throwServerError(response);
}

std::string ZarnCreditsAccountManager::redeemConnectCode(std::string_view code, std::string_view codeVerifier) {
    const nlohmann::json body = {{"code", std::string(code)}, {"code_verifier", std::string(codeVerifier)}};
    const auto response = send("POST", "/v1/connect/token", writeTimeout, nullptr, &body);
    checkStatus(response, false);
    const auto reply = parsedJSON(response.body);
    const auto token = reply ? nonEmptyString(*reply, "access_token") : std::nullopt;
    // A success status without a usable token is still a failure, reported with that status and
    // the shown body.
    if (!token) throwServerError(response);
    saveToken(*token);
    return *token;
}

ZarnCreditAccountProfile ZarnCreditsAccountManager::fetchProfile(const std::optional<std::string>& tokenOverride) {
    const std::string token = authorisationToken(tokenOverride);
    const auto response = send("GET", "/v1/me", readTimeout, &token, nullptr);
    // Passing true turns a 401 into unauthorized, the one error on which the account store drops
    // its signed-in state.
    checkStatus(response, true);
    return ZarnCreditAccountProfile::decode(ZarnJSON::parse(response.body));
}

std::optional<ZarnAppBudgetStatus> ZarnCreditsAccountManager::saveAppBudget(
    std::string_view app, std::optional<double> dailyLimitCredits, std::optional<double> monthlyLimitCredits,
    std::optional<double> lowBalanceThresholdCredits, const std::optional<std::string>& tokenOverride) {
    // The token comes before the name check, so a signed-out caller hears notSignedIn even when
    // the app name is blank too.
    const std::string token = authorisationToken(tokenOverride);
    const std::string name = trimmedAppName(app);
    // Both caps are always in the body, as a number or as null, so a call that means to change one
    // must pass the other's current value as well.
    nlohmann::json body = {{"app", name},
                           {"daily_limit_credits", capValue(dailyLimitCredits)},
                           {"monthly_limit_credits", capValue(monthlyLimitCredits)}};
    // Unlike the caps, the threshold can be left untouched: none omits the key, while 0 sends it
    // as null.
    if (lowBalanceThresholdCredits) body["low_balance_threshold_credits"] = capValue(lowBalanceThresholdCredits);
    const auto response = send("PUT", "/v1/app-budgets", writeTimeout, &token, &body);
    checkStatus(response, true);
    // The gateway has accepted the change by now, so a reply that cannot be read gives nullopt
    // instead of an error.
    const auto reply = parsedJSON(response.body);
    if (!reply) return std::nullopt;
    if (auto budget = decodedBudget(*reply)) return budget;
    if (!reply->is_object()) return std::nullopt;
    // A "budget" key settles the answer even if its value does not decode; "app_budget" is looked
    // at only when that key is absent.
    if (const auto nested = reply->find("budget"); nested != reply->end()) return decodedBudget(*nested);
    if (const auto nested = reply->find("app_budget"); nested != reply->end()) return decodedBudget(*nested);
    return std::nullopt;
}

void ZarnCreditsAccountManager::deleteAppBudget(std::string_view app,
                                                const std::optional<std::string>& tokenOverride) {
    const std::string token = authorisationToken(tokenOverride);
    const std::string name = trimmedAppName(app);
    const auto response =
        send("DELETE", "/v1/app-budgets/" + percentEncodedSegment(name), writeTimeout, &token, nullptr);
    checkStatus(response, true);
}

ZarnGatewayAIModelsResponse ZarnCreditsAccountManager::fetchAvailableAIProviders(
    const std::optional<std::string>& tokenOverride) {
    const std::string token = authorisationToken(tokenOverride);
    const auto response = send("GET", "/v1/ai/models", readTimeout, &token, nullptr);
    checkStatus(response, true);
    return ZarnGatewayAIModelsResponse::decode(ZarnJSON::parse(response.body));
}

void ZarnCreditsAccountManager::signOut() noexcept {
    try {
        // The token has to be read before it is cleared, as the gateway needs it to know which
        // sign-in to end. The status is not checked.
        if (const auto token = savedToken()) send("POST", "/v1/logout", logoutTimeout, &*token, nullptr);
    } catch (...) {
        // The gateway's answer does not matter: the local token goes in every case.
    }
    // Stands outside the try so that it runs after a failed request too. As signOut() is noexcept,
    // clearLocalToken() has to keep its promise not to throw.
    clearLocalToken();
}
