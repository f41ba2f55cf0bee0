/*
 * Saves one key with the origin it belongs to, over an in-memory backend, and asks for it back
 * with configs for two hosts. The steps share one store and one backend, so each expectation
 * depends on the calls before it.
 */
#include <gtest/gtest.h>

#include "Platform/Keychain/ZarnMemorySecretBackend.hpp"
#include "ZarnKit/Cloud/ZarnKeychainStore.hpp"
#include "ZarnKit/Design/ZarnAIOwnKeyStore.hpp"

TEST(ZarnAIOwnKeyStore, handsTheKeyOutOnlyForItsOriginAndReportsKeychainFailures) {
    auto backend = std::make_shared<ZarnMemorySecretBackend>();
    // The backend is set by a static call and stays in place after the store is gone, so the last
    // line resets it.
    ZarnKeychainStore::setBackend(backend);
    ZarnAIOwnKeyStore store("com.tindralux.sorvik.ai");
    const ZarnAIConfig openAI{ZarnAIProvider::openAI, "https://api.openai.com/v1/chat/completions", "gpt-4o-mini"};
    const ZarnAIConfig elsewhere{ZarnAIProvider::openAI, "https://api.groq.com/openai/v1/chat/completions", "llama"};

    ASSERT_TRUE(store.save("sk-first", "https://api.openai.com:443"));
    EXPECT_EQ(store.savedOrigin(), "https://api.openai.com:443");
    // The config's address names no port, yet it matches the saved origin with 443, the https
    // default.
    EXPECT_EQ(store.keyFor(openAI), "sk-first");
    EXPECT_EQ(store.keyFor(elsewhere), std::nullopt);

    backend->failNextStore(-1);
    EXPECT_FALSE(store.save("sk-second", "https://api.groq.com:443"));
    EXPECT_EQ(store.keyFor(openAI), "sk-first") << "a refused save keeps the previous key";

    // A bare secret without its origin is never handed out.
    ZarnKeychainStore::save("sk-bare", "com.tindralux.sorvik.ai", "own-api-key");
    EXPECT_EQ(store.keyFor(openAI), std::nullopt);

    EXPECT_TRUE(store.remove());
    EXPECT_EQ(store.savedOrigin(), std::nullopt);
    ZarnKeychainStore::setBackend(nullptr);
}
