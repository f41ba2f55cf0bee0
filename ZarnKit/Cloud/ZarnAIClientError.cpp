/*
 * Builds the errors of AI chat requests and words them for the user in English or Turkish. Each
 * factory fixes a kind and passes the fields that kind uses to the constructor, which stores them
 * and then writes the finished sentence into the ZarnError base. localizedDescription picks the
 * wording by kind; the budget and credit kinds go through helpers that look up the distribution
 * channel on every call and then append the caller's detail. The text kept in the base is
 * therefore fixed at construction, while localizedDescription can answer differently later.
 */
#include "ZarnKit/Cloud/ZarnAIClientError.hpp"

#include "ZarnKit/Cloud/ZarnCreditsAccountManager.hpp"
#include "ZarnKit/Cloud/ZarnDistributionChannel.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace {

// The detail is trimmed before the test, so an absent, empty or blank one adds no empty brackets;
// " quota 5 " adds " (quota 5)".
std::string withDetail(std::string text, const std::optional<std::string>& detail) {
    const std::string trimmed = detail ? ZarnUnicodeText::trimmed(*detail) : std::string();
    if (!trimmed.empty()) text += " (" + trimmed + ")";
    return text;
}

// An absent or blank app name falls back to a generic subject in each language. Both sentences are
// built in full and zarnText picks one by language.
std::string budgetText(const std::optional<std::string>& app, ZarnLanguage language) {
    const std::string name = app ? ZarnUnicodeText::trimmed(*app) : std::string();
    const bool appStore = ZarnDistributionChannel::current() == ZarnDistributionChannel::appStore;
    const std::string en = name.empty() ? "This app" : name;
    const std::string tr = name.empty() ? "Bu uygulama" : name;
    if (appStore) {
        return zarnText(en + " reached its Tindralux credit spending limit. Increase or remove the limit from the "
                             "Credits menu, or switch to your own API key / local Ollama.",
                        tr + " için belirlediğiniz Tindralux kredi harcama limitine ulaşıldı. Üst çubuktaki Kredi "
                             "menüsünden limiti artırabilir veya kendi API anahtarınıza / yerel Ollama'ya geçebilirsiniz.",
                        language);
    }
    // Outside the App Store the text also names a portal page, whose path differs by language:
    // /en/usage in English, /kullanim in Turkish.
    const std::string portal = ZarnCreditsAccountManager::portalHostName();
    return zarnText(en + " reached its Tindralux credit spending limit. Increase or remove the limit from the Credits "
                         "menu or " + portal + "/en/usage, or switch to your own API key / local Ollama.",
                    tr + " için belirlediğiniz Tindralux kredi harcama limitine ulaşıldı. Üst çubuktaki Kredi "
                         "menüsünden veya " + portal + "/kullanim sayfasından limiti artırabilir ya da kendi API "
                         "anahtarınıza / yerel Ollama'ya geçebilirsiniz.",
                    language);
}

std::string creditsText(ZarnLanguage language) {
    if (ZarnDistributionChannel::current() == ZarnDistributionChannel::appStore) {
        return zarnText("Insufficient Tindralux Credits. Add credits from the Credits menu or switch to your own API "
                        "key / local Ollama.",
                        "Tindralux Krediniz yetersiz. Kredi menüsünden kredi ekleyebilir veya kendi API anahtarınıza / "
                        "yerel Ollama'ya geçebilirsiniz.",
                        language);
    }
    const std::string portal = ZarnCreditsAccountManager::portalHostName();
    return zarnText("Insufficient Tindralux Credits. Top up at " + portal +
                        "/en/credits or switch to your own API key / local Ollama.",
                    "Tindralux Krediniz yetersiz. " + portal +
                        "/kredi üzerinden kredi yükleyebilir veya kendi API anahtarınıza / yerel Ollama'ya "
                        "geçebilirsiniz.",
                    language);
}

} // namespace

ZarnAIClientError::ZarnAIClientError(Kind kind, std::optional<std::string> app, std::optional<std::string> detail,
                                     int statusCode)
    : ZarnError(""), kind_(kind), app_(std::move(app)), detail_(std::move(detail)), statusCode_(statusCode) {
    // The base is initialised before kind_, app_, detail_ and statusCode_, so it starts with an
    // empty text and is replaced here, once localizedDescription can read them. The cast limits
    // the assignment to the base part and leaves the members alone.
    static_cast<ZarnError&>(*this) = ZarnError(localizedDescription(ZarnLanguage::current()));
}

ZarnAIClientError ZarnAIClientError::appBudgetExceeded(std::optional<std::string> app, std::optional<std::string> detail) {
    return {Kind::appBudgetExceeded, std::move(app), std::move(detail), 0};
}
ZarnAIClientError ZarnAIClientError::insufficientCredits(std::optional<std::string> detail) {
    return {Kind::insufficientCredits, std::nullopt, std::move(detail), 0};
}
ZarnAIClientError ZarnAIClientError::httpError(int statusCode, std::string message) {
    return {Kind::httpError, std::nullopt, std::move(message), statusCode};
}
ZarnAIClientError ZarnAIClientError::invalidEndpoint() { return {Kind::invalidEndpoint, std::nullopt, std::nullopt, 0}; }
ZarnAIClientError ZarnAIClientError::missingAPIKey() { return {Kind::missingAPIKey, std::nullopt, std::nullopt, 0}; }
ZarnAIClientError ZarnAIClientError::emptyResponse() { return {Kind::emptyResponse, std::nullopt, std::nullopt, 0}; }

std::string ZarnAIClientError::localizedDescription(ZarnLanguage language) const {
    switch (kind_) {
    case Kind::appBudgetExceeded: return withDetail(budgetText(app_, language), detail_);
    case Kind::insufficientCredits: return withDetail(creditsText(language), detail_);
    // The message is appended as it came, neither trimmed nor translated: status 429 with "Slow
    // down" gives "HTTP 429: Slow down", and an absent one leaves nothing after the colon and
    // space.
    case Kind::httpError: return "HTTP " + std::to_string(statusCode_) + ": " + detail_.value_or("");
    case Kind::invalidEndpoint: return zarnText("Invalid AI endpoint URL.", "Geçersiz AI uç noktası adresi.", language);
    case Kind::missingAPIKey:
        return zarnText("API key or Tindralux credit token is required for this provider.",
                        "Bu sağlayıcı için API anahtarı veya Tindralux kredi jetonu gereklidir.", language);
    case Kind::emptyResponse:
        return zarnText("Provider returned an empty response.", "Sağlayıcı boş yanıt döndürdü.", language);
    }
    // Reached only if kind_ holds no listed enumerator; with no default case, compilers that check
    // enum switches can point out a newly added Kind.
    return {};
}
