/*
 * Checks the provider list with its defaults and labels, and the config built from them, by value.
 * The gateway address, the language and the distribution channel are process-wide settings, so the
 * tests that change them also reset them.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/Cloud/ZarnAIConfig.hpp"
#include "ZarnKit/Cloud/ZarnDistributionChannel.hpp"

using nlohmann::json;

TEST(ZarnAIProvider, NamesThreeBackEndsWithTheirDefaults) {
    ASSERT_EQ(ZarnAIProvider::allCases().size(), 3u);
    EXPECT_EQ(ZarnAIProvider::allCases()[0].rawValue(), "ollamaLocal");
    EXPECT_EQ(ZarnAIProvider::allCases()[2].id(), "tindraluxCredits");
    EXPECT_EQ(ZarnAIProvider::ollamaLocal.defaultEndpoint(), "http://127.0.0.1:11434/api/chat");
    EXPECT_EQ(ZarnAIProvider::openAI.defaultModel(), "gpt-4o-mini");
    EXPECT_EQ(ZarnAIProvider::tindraluxCredits.defaultModel(), "tindralux-auto");
    EXPECT_EQ(ZarnAIProvider::fromRawValue("openAI"), ZarnAIProvider::openAI);
    // Raw values match by exact case: openAI is found, openai gives no provider.
    EXPECT_FALSE(ZarnAIProvider::fromRawValue("openai"));
}

TEST(ZarnAIProvider, TheCreditsEndpointFollowsTheGatewaySettingAtEveryRead) {
    ::setenv("TINDRALUX_API_URL", " https://gateway.example/ ", 1);
    const auto config = ZarnAIConfig::make(ZarnAIProvider::tindraluxCredits);
    // The spaces around the setting and its trailing slash go before the path is added, so no
    // double slash appears.
    EXPECT_EQ(config.endpointURL, "https://gateway.example/v1/ai/chat/completions");
    ::setenv("TINDRALUX_API_URL", "https://other.example", 1);
    // The config holds the address as text from when it was made. A new setting reaches the next
    // defaultEndpoint call but leaves this config alone.
    EXPECT_EQ(config.endpointURL, "https://gateway.example/v1/ai/chat/completions");
    EXPECT_EQ(ZarnAIProvider::tindraluxCredits.defaultEndpoint(), "https://other.example/v1/ai/chat/completions");
    ::unsetenv("TINDRALUX_API_URL");
}

TEST(ZarnAIProvider, TheCreditsLabelShowsThePortalOutsideTheAppStore) {
    ZarnLanguage::setCurrent(ZarnLanguage::tr);
    // No override is set yet, so the label depends on the channel the test build runs with.
    EXPECT_EQ(ZarnAIProvider::tindraluxCredits.displayName(), "Tindralux Kredisi (account.tindralux.com)");
    EXPECT_EQ(ZarnAIProvider::ollamaLocal.displayName(), "Yerel Ollama (%100 Çevrimdışı)");
    ZarnDistributionChannel::setRuntimeOverride(ZarnDistributionChannel::appStore);
    EXPECT_EQ(ZarnAIProvider::tindraluxCredits.displayName(), "Tindralux Kredisi");
    ZarnLanguage::setCurrent(ZarnLanguage::en);
    EXPECT_EQ(ZarnAIProvider::tindraluxCredits.displayName(), "Tindralux Credits");
    ZarnDistributionChannel::setRuntimeOverride(std::nullopt);
    EXPECT_EQ(ZarnAIProvider::openAI.displayName(), "OpenAI-Compatible (BYO Key)");
}

TEST(ZarnAIConfig, KeepsGivenValuesAndDefaultsOnlyWhatIsAbsent) {
    const auto openAI = ZarnAIConfig::make(ZarnAIProvider::openAI);
    EXPECT_EQ(openAI.endpointURL, "https://api.openai.com/v1/chat/completions");
    EXPECT_EQ(openAI.model, "gpt-4o-mini");
    // An empty string counts as a given value. The defaults step in just for arguments left out,
    // as in the openAI config above.
    const auto empty = ZarnAIConfig::make(ZarnAIProvider::ollamaLocal, "", "");
    EXPECT_EQ(empty.endpointURL, "");
    EXPECT_EQ(empty.model, "");
}

TEST(ZarnAIConfig, CodesAllThreeKeysAndDecodesStrictly) {
    const ZarnAIConfig config{ZarnAIProvider::openAI, " https://x.example/v1 ", "m"};
    // The address keeps its outer spaces in both directions, since coding doesn't trim it.
    EXPECT_EQ(config.toJSON(), (json{{"provider", "openAI"}, {"endpointURL", " https://x.example/v1 "}, {"model", "m"}}));
    EXPECT_EQ(ZarnAIConfig::fromJSON(config.toJSON()), config);
    auto extra = config.toJSON();
    extra["ignored"] = 1;
    EXPECT_EQ(ZarnAIConfig::fromJSON(extra), config);
    // In turn: a provider in the wrong case, no model, a number as address, no provider, and an
    // array in place of an object.
    for (const json& broken : {json{{"provider", "OpenAI"}, {"endpointURL", "x"}, {"model", "m"}},
                               json{{"provider", "openAI"}, {"endpointURL", "x"}},
                               json{{"provider", "openAI"}, {"endpointURL", 1}, {"model", "m"}},
                               json{{"endpointURL", "x"}, {"model", "m"}}, json::array()}) {
        EXPECT_THROW(ZarnAIConfig::fromJSON(broken), ZarnJSONError) << broken.dump();
    }
}
