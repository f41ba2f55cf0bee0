/*
 * Checks the user-facing texts of ZarnAIClientError and its equality. Each error is built through
 * its factory function and rendered with localizedDescription for a language, then compared with
 * the full expected sentence. The text also depends on the distribution channel, which is state
 * shared across the process; one test overrides it through a scope guard so that the tests after
 * it see the normal channel again.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZarnKit/Cloud/ZarnAIClientError.hpp"
#include "ZarnKit/Cloud/ZarnDistributionChannel.hpp"

namespace {

// Sets the App Store channel for as long as the object lives. The destructor clears the override
// even if the test leaves early on a failure. It does not restore an earlier override, so two of
// these must not be nested.
struct AppStoreChannel {
    AppStoreChannel() { ZarnDistributionChannel::setRuntimeOverride(ZarnDistributionChannel::appStore); }
    ~AppStoreChannel() { ZarnDistributionChannel::setRuntimeOverride(std::nullopt); }
};

} // namespace

TEST(ZarnAIClientError, DescribesEachCaseInEnglishAndTurkish) {
    struct Case {
        ZarnAIClientError error;
        std::string en, tr;
    };
    // The cases include the edges of the payloads. An empty body leaves "HTTP 404: " with its
    // trailing space. "  Sorvik " and " daily cap " are trimmed, and the reason is appended in
    // parentheses. An app name of blanks is replaced by "This app", and a missing reason leaves
    // out the parentheses.
    const std::vector<Case> cases = {
        {ZarnAIClientError::invalidEndpoint(), "Invalid AI endpoint URL.", "Geçersiz AI uç noktası adresi."},
        {ZarnAIClientError::missingAPIKey(), "API key or Tindralux credit token is required for this provider.",
         "Bu sağlayıcı için API anahtarı veya Tindralux kredi jetonu gereklidir."},
        {ZarnAIClientError::emptyResponse(), "Provider returned an empty response.", "Sağlayıcı boş yanıt döndürdü."},
        {ZarnAIClientError::httpError(404, ""), "HTTP 404: ", "HTTP 404: "},
        {ZarnAIClientError::insufficientCredits("  "),
         "Insufficient Tindralux Credits. Top up at account.tindralux.com/en/credits or switch to your own API key / "
         "local Ollama.",
         "Tindralux Krediniz yetersiz. account.tindralux.com/kredi üzerinden kredi yükleyebilir veya kendi API "
         "anahtarınıza / yerel Ollama'ya geçebilirsiniz."},
        {ZarnAIClientError::appBudgetExceeded("  Sorvik ", " daily cap "),
         "Sorvik reached its Tindralux credit spending limit. Increase or remove the limit from the Credits menu or "
         "account.tindralux.com/en/usage, or switch to your own API key / local Ollama. (daily cap)",
         "Sorvik için belirlediğiniz Tindralux kredi harcama limitine ulaşıldı. Üst çubuktaki Kredi menüsünden veya "
         "account.tindralux.com/kullanim sayfasından limiti artırabilir ya da kendi API anahtarınıza / yerel "
         "Ollama'ya geçebilirsiniz. (daily cap)"},
        {ZarnAIClientError::appBudgetExceeded("   ", std::nullopt),
         "This app reached its Tindralux credit spending limit. Increase or remove the limit from the Credits menu or "
         "account.tindralux.com/en/usage, or switch to your own API key / local Ollama.",
         "Bu uygulama için belirlediğiniz Tindralux kredi harcama limitine ulaşıldı. Üst çubuktaki Kredi menüsünden "
         "veya account.tindralux.com/kullanim sayfasından limiti artırabilir ya da kendi API anahtarınıza / yerel "
         "Ollama'ya geçebilirsiniz."},
    };
    for (const auto& [error, en, tr] : cases) {
        EXPECT_EQ(error.localizedDescription(ZarnLanguage::en), en);
        EXPECT_EQ(error.localizedDescription(ZarnLanguage::tr), tr);
    }
    // German has no texts of its own and falls back to English. The HTTP line reads the same in
    // both tested languages, so it is the empty-response check below that really shows the
    // fallback.
    EXPECT_EQ(ZarnAIClientError::httpError(500, "boom").localizedDescription(ZarnLanguage::de), "HTTP 500: boom");
    EXPECT_EQ(ZarnAIClientError::emptyResponse().localizedDescription(ZarnLanguage::de),
              "Provider returned an empty response.");
}

TEST(ZarnAIClientError, NamesNoPortalInTheAppStoreChannel) {
    // Must stay in scope for the whole test, because the expectations below render their texts
    // while it is alive.
    AppStoreChannel channel;
    // The sentence is reworded and not just cut: the part with the web address goes, while the
    // Credits menu and the advice to use an own key remain.
    EXPECT_EQ(ZarnAIClientError::appBudgetExceeded("Sorvik", std::nullopt).localizedDescription(ZarnLanguage::en),
              "Sorvik reached its Tindralux credit spending limit. Increase or remove the limit from the Credits "
              "menu, or switch to your own API key / local Ollama.");
    // A missing app name gives the same general wording as the blank one in the table above.
    EXPECT_EQ(ZarnAIClientError::appBudgetExceeded(std::nullopt, std::nullopt).localizedDescription(ZarnLanguage::tr),
              "Bu uygulama için belirlediğiniz Tindralux kredi harcama limitine ulaşıldı. Üst çubuktaki Kredi "
              "menüsünden limiti artırabilir veya kendi API anahtarınıza / yerel Ollama'ya geçebilirsiniz.");
    // Covers both credit errors in both languages by searching for the domain, so a changed
    // sentence that brings the address back fails even where no full text is compared.
    for (const auto language : {ZarnLanguage::en, ZarnLanguage::tr}) {
        for (const auto& error : {ZarnAIClientError::insufficientCredits("x"),
                                  ZarnAIClientError::appBudgetExceeded("Sorvik", "y")}) {
            EXPECT_EQ(error.localizedDescription(language).find("tindralux.com"), std::string::npos);
        }
    }
}

// Equality looks at the payload as given: a missing reason and an empty one are different values.
// For HTTP errors a different status is enough, even with the same body.
TEST(ZarnAIClientError, EqualsOnCaseAndPayload) {
    EXPECT_EQ(ZarnAIClientError::appBudgetExceeded("a", std::nullopt),
              ZarnAIClientError::appBudgetExceeded("a", std::nullopt));
    EXPECT_FALSE(ZarnAIClientError::appBudgetExceeded("a", std::nullopt) ==
                 ZarnAIClientError::appBudgetExceeded("a", ""));
    EXPECT_FALSE(ZarnAIClientError::httpError(500, "x") == ZarnAIClientError::httpError(501, "x"));
}
