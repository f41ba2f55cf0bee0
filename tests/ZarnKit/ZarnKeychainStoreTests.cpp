/*
 * Checks saving, loading, finding and deleting secrets by a pair of names, using a memory backend
 * in place of the system store. The backend is installed through a static setter, so it is shared
 * state that the fixture sets before each test and clears after it. Tests also reach into the
 * backend directly to lock it, plant raw bytes or make the next store fail.
 */
#include <gtest/gtest.h>

#include "Platform/Keychain/ZarnMemorySecretBackend.hpp"
#include "ZarnKit/Cloud/ZarnKeychainStore.hpp"

class ZarnKeychainStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ZarnKeychainStore::setBackend(backend); }
    void TearDown() override { ZarnKeychainStore::setBackend(nullptr); }
    // GoogleTest builds a new fixture object for each test, so each starts with no items.
    std::shared_ptr<ZarnMemorySecretBackend> backend = std::make_shared<ZarnMemorySecretBackend>();
};

TEST_F(ZarnKeychainStoreTest, SavingTwiceLeavesOneItemWithTheSecondSecret) {
    ZarnKeychainStore::save("first", "com.tindralux.test", "token");
    ZarnKeychainStore::save("second", "com.tindralux.test", "token");
    EXPECT_EQ(ZarnKeychainStore::load("com.tindralux.test", "token"), "second");
    // The count shows that the second save replaced the item instead of adding one beside it.
    EXPECT_EQ(backend->itemCount(), 1u);
}

TEST_F(ZarnKeychainStoreTest, MissingPairsYieldNothingAndDeleteIsQuiet) {
    EXPECT_EQ(ZarnKeychainStore::load("com.tindralux.test", "never"), std::nullopt);
    EXPECT_FALSE(ZarnKeychainStore::exists("com.tindralux.test", "never"));
    EXPECT_NO_THROW(ZarnKeychainStore::deleteItem("com.tindralux.test", "never"));

    ZarnKeychainStore::save("s", "com.tindralux.test", "once");
    ZarnKeychainStore::deleteItem("com.tindralux.test", "once");
    EXPECT_FALSE(ZarnKeychainStore::exists("com.tindralux.test", "once"));
}

TEST_F(ZarnKeychainStoreTest, ExistsCountsALockedItemWithoutReadingIt) {
    ZarnKeychainStore::save("secret", "com.tindralux.test", "locked");
    backend->setLocked(true);
    EXPECT_TRUE(ZarnKeychainStore::exists("com.tindralux.test", "locked"));
    EXPECT_EQ(ZarnKeychainStore::load("com.tindralux.test", "locked"), std::nullopt);
}

TEST_F(ZarnKeychainStoreTest, BytesThatAreNotUTF8LoadAsNothing) {
    // Stored through the backend, bypassing save; the byte 0xFF cannot occur in UTF-8.
    backend->store("com.tindralux.test", "binary", "\xFF\xFE");
    EXPECT_EQ(ZarnKeychainStore::load("com.tindralux.test", "binary"), std::nullopt);
    EXPECT_TRUE(ZarnKeychainStore::exists("com.tindralux.test", "binary"));
}

TEST_F(ZarnKeychainStoreTest, ARefusedSaveThrowsTheStoresStatus) {
    backend->failNextStore(-25299);
    try {
        ZarnKeychainStore::save("secret", "com.tindralux.test", "refused");
        // Without this, a save that did not throw would pass the test.
        FAIL() << "saved";
    } catch (const ZarnKeychainError& error) {
        EXPECT_EQ(error.status(), -25299);
    }
}

TEST_F(ZarnKeychainStoreTest, ARefusedSaveKeepsThePreviousSecret) {
    ZarnKeychainStore::save("previous", "com.tindralux.test", "kept");
    // Armed only after the first save, so the failure hits the replacement. Removing the old item
    // before storing the new one would lose it here.
    backend->failNextStore(-25299);
    EXPECT_THROW(ZarnKeychainStore::save("next", "com.tindralux.test", "kept"), ZarnKeychainError);
    EXPECT_EQ(ZarnKeychainStore::load("com.tindralux.test", "kept"), "previous");
}
