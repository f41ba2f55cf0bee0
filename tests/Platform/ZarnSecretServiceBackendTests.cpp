/*
 * Exercises the secret store against a live Secret Service on the session bus. Items are keyed by
 * the pair of service and account; the tests store, look up, query and remove them through one
 * backend per test. Most tests remove what they stored, because the keyring outlives a single
 * test, while the last one locks the keyring.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Keychain/ZarnKeychainError.hpp"
#include "Platform/Keychain/ZarnSecretServiceBackend.hpp"
#include "Platform/Process/ZarnChildProcess.hpp"

// These run for real under tests/Platform/run-with-keyring.sh (a private session
// bus with a fresh, unlocked gnome-keyring); elsewhere they skip rather than
// touch the user's own keyring.
class SecretServiceKeyring : public ::testing::Test {
protected:
    // A skip here keeps the test body from running. The backend member is constructed before this
    // check, even for skipped tests.
    void SetUp() override {
        if (std::getenv("SORVIK_KEYRING_SESSION") == nullptr) {
            GTEST_SKIP() << "needs the private keyring session of run-with-keyring.sh";
        }
    }
    ZarnSecretServiceBackend backend;
};

TEST_F(SecretServiceKeyring, StoresReplacesReadsAndRemovesOneItemPerPair) {
    const std::string service = "com.tindralux.tests";
    backend.store(service, "alice", "first secret");
    // Storing under the same pair replaces the earlier secret, so the lookup below must give the
    // second one.
    backend.store(service, "alice", "second secret");
    // The explicit length keeps the inner NUL, where a plain literal would end. The 14 bytes are
    // the 13 written characters plus the literal's closing NUL, and all of them must come back.
    backend.store(service, "bob", std::string("bytes \0\xff kept", 14));

    EXPECT_EQ(backend.lookup(service, "alice"), "second secret");
    EXPECT_EQ(backend.lookup(service, "bob"), std::string("bytes \0\xff kept", 14));
    EXPECT_EQ(backend.presence(service, "alice"), ZarnSecretPresence::present);

    backend.remove(service, "alice");
    EXPECT_EQ(backend.lookup(service, "alice"), std::nullopt);
    EXPECT_EQ(backend.presence(service, "alice"), ZarnSecretPresence::absent);
    EXPECT_EQ(backend.lookup(service, "bob"), std::string("bytes \0\xff kept", 14));
    backend.remove(service, "bob");
}

TEST_F(SecretServiceKeyring, MissingItemsYieldNothingAndNoError) {
    EXPECT_EQ(backend.lookup("com.tindralux.tests", "nobody"), std::nullopt);
    EXPECT_EQ(backend.presence("com.tindralux.tests", "nobody"), ZarnSecretPresence::absent);
    // Removing what does not exist counts as success, so callers need not check first.
    EXPECT_NO_THROW(backend.remove("com.tindralux.tests", "nobody"));
}

TEST_F(SecretServiceKeyring, PairsDifferingOnlyInServiceOrAccountAreSeparateItems) {
    backend.store("service-a", "shared", "a");
    backend.store("service-b", "shared", "b");
    EXPECT_EQ(backend.lookup("service-a", "shared"), "a");
    EXPECT_EQ(backend.lookup("service-b", "shared"), "b");
    // "share" is a prefix of "shared", so this shows that accounts are matched whole.
    EXPECT_EQ(backend.lookup("service-a", "share"), std::nullopt);
    backend.remove("service-a", "shared");
    backend.remove("service-b", "shared");
}

// Its own keyring session (the keyring stays locked afterwards): see tests/CMakeLists.txt.
class SecretServiceLockedKeyring : public SecretServiceKeyring {};

TEST_F(SecretServiceLockedKeyring, PresenceSeesAnItemOfALockedKeyringWithoutAsking) {
    backend.store("com.tindralux.tests", "locked", "secret");
    // Locks the login collection from outside the backend, so the stored item must have landed
    // there. With --print-reply dbus-send waits for the answer, and its exit code tells whether
    // the call went through.
    auto lock = ZarnChildProcess::prepare(
        {"/usr/bin/dbus-send",
         {"--session", "--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
          "org.freedesktop.Secret.Service.Lock", "array:objpath:/org/freedesktop/secrets/collection/login"},
         std::nullopt, std::nullopt});
    ASSERT_TRUE(lock->launch());
    ASSERT_EQ(lock->pump(nullptr).code, 0);
    EXPECT_EQ(backend.presence("com.tindralux.tests", "locked"), ZarnSecretPresence::presentButLocked);
    EXPECT_EQ(backend.presence("com.tindralux.tests", "other"), ZarnSecretPresence::absent);
    // The secret of a locked item reads as nothing, just like a missing one; only presence tells
    // the two apart.
    EXPECT_EQ(backend.lookup("com.tindralux.tests", "locked"), std::nullopt);
}
