/*
 * Exercises the defaults store against real files in temporary folders: what each kind of value
 * reads back as, how the document looks on disk, and what happens when it cannot be read or
 * written. Values go in through set and are checked through the typed readers, through a second
 * instance, or by reading the document itself. Tests that damage the document write it behind the
 * store's back, then read before they write, because the next successful change moves the damaged
 * one aside. The last test forks two writers to show that a change merges with what another
 * process has saved.
 */
#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "Support/TestSupport.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
ZarnUserDefaults freshDefaults(const std::string& name = "com.tindralux.test") {
    // A new folder for each call lets tests reuse the same name without seeing one another's keys.
    return ZarnUserDefaults(name, sorvik::test::makeTemporaryDirectory("defaults"));
}
} // namespace

TEST(ZarnUserDefaults, LivesInTheMakersConfigurationFolder) {
    EXPECT_EQ(ZarnUserDefaults::shared().documentPath(),
              sorvik::test::homeDirectory() / "config" / "Tindralux" / "com.tindralux.sorvik.json");
    ZarnUserDefaults defaults("com.tindralux.placement");
    ASSERT_TRUE(defaults.set("k", "v"));
    // The text is compared byte for byte: two spaces of indent, a space on both sides of the colon
    // and no newline at the end.
    EXPECT_EQ(sorvik::test::readFile(sorvik::test::homeDirectory() / "config/Tindralux/com.tindralux.placement.json"),
              "{\n  \"k\" : \"v\"\n}");
}

TEST(ZarnUserDefaults, EachShapeReadsBackOnlyAsItself) {
    ZarnUserDefaults defaults = freshDefaults();
    // 0x00 and 0xFF cannot stand raw in JSON text, and 0x7B and 0x22 are its own brace and quote,
    // so these bytes survive only if they are encoded.
    const ZarnUserDefaults::Data bytes{0x00, 0xFF, 0x7B, 0x22};
    ASSERT_TRUE(defaults.set("string", "Gökçe/ümit"));
    ASSERT_TRUE(defaults.set("number", 48000.5));
    ASSERT_TRUE(defaults.set("integer", 48000));
    ASSERT_TRUE(defaults.set("boolean", true));
    ASSERT_TRUE(defaults.set("data", bytes));
    ASSERT_TRUE(defaults.set("array", json::array({1, "two"})));
    ASSERT_TRUE(defaults.set("dictionary", json{{"a", 1}}));

    EXPECT_EQ(defaults.string("string"), "Gökçe/ümit");
    EXPECT_EQ(defaults.number("number"), 48000.5);
    EXPECT_EQ(defaults.number("integer"), 48000.0);
    EXPECT_EQ(defaults.integer("integer"), 48000);
    // A whole number reads as both integer and number, but 48000.5 has no exact integer, and the
    // reader gives nothing rather than 48000.
    EXPECT_EQ(defaults.integer("number"), std::nullopt);
    EXPECT_EQ(defaults.boolean("boolean"), true);
    EXPECT_EQ(defaults.data("data"), bytes);
    EXPECT_EQ(defaults.array("array"), json::array({1, "two"}));
    EXPECT_EQ(defaults.dictionary("dictionary"), (json{{"a", 1}}));

    // Six readers meet six keys, and only the matching pair may give a value. The key "integer" is
    // left out because the number reader accepts it too.
    const char* keys[] = {"string", "number", "boolean", "data", "array", "dictionary"};
    for (const char* key : keys) {
        const std::string name = key;
        EXPECT_EQ(defaults.string(key).has_value(), name == "string") << key;
        EXPECT_EQ(defaults.number(key).has_value(), name == "number") << key;
        EXPECT_EQ(defaults.boolean(key).has_value(), name == "boolean") << key;
        EXPECT_EQ(defaults.data(key).has_value(), name == "data") << key;
        EXPECT_EQ(defaults.array(key).has_value(), name == "array") << key;
        EXPECT_EQ(defaults.dictionary(key).has_value(), name == "dictionary") << key;
    }
    EXPECT_FALSE(defaults.contains("absent"));
    EXPECT_EQ(defaults.string("absent"), std::nullopt);
}

TEST(ZarnUserDefaults, DataIsTaggedBase64InTheFileAndKeepsEveryLength) {
    ZarnUserDefaults defaults = freshDefaults();
    ZarnUserDefaults::Data all(256);
    for (std::size_t index = 0; index < all.size(); ++index) all[index] = static_cast<std::uint8_t>(index);
    // Lengths 0 to 4 go through the base64 endings: 1 byte ends in two padding signs, 2 bytes in
    // one, 3 in none, and 4 in two again. The 256 bytes hold each byte value once.
    for (std::size_t length : {0u, 1u, 2u, 3u, 4u, 256u}) {
        const ZarnUserDefaults::Data bytes(all.begin(), all.begin() + static_cast<long>(length));
        ASSERT_TRUE(defaults.set("blob", bytes));
        EXPECT_EQ(defaults.data("blob"), bytes) << length;
    }
    ASSERT_TRUE(defaults.set("settings", ZarnUserDefaults::Data{'{', '}'}));
    const json file = ZarnJSON::parse(sorvik::test::readFile(defaults.documentPath()));
    // The bytes 7B 7D split into the six-bit groups 30, 55 and 52, which are e, 3 and 0, and one
    // padding sign fills the block. The tag keeps such data apart from a plain string "e30=".
    EXPECT_EQ(file.at("settings"), (json{{"$zarn.data", "e30="}}));
    // Malformed base64 under the tag is not data.
    for (const json& bad : {json{{"$zarn.data", "e30"}}, json{{"$zarn.data", "e3!="}}, json{{"$zarn.data", 7}},
                            json{{"$zarn.data", "e30="}, {"other", 1}}})
        EXPECT_EQ(ZarnUserDefaults::decodeData(bad), std::nullopt) << bad;
}

TEST(ZarnUserDefaults, ChangesAreSeenByEveryInstanceAndRemoveDeletes) {
    const fs::path folder = sorvik::test::makeTemporaryDirectory("defaults");
    ZarnUserDefaults first("com.tindralux.shared", folder);
    // Both instances name the same document and stay open throughout, so a value cached by one and
    // not refreshed would show up as stale below.
    ZarnUserDefaults second("com.tindralux.shared", folder);
    ASSERT_TRUE(first.set("a", "1"));
    EXPECT_EQ(second.string("a"), "1");
    ASSERT_TRUE(second.set("b", 2));
    // The first instance last wrote a = 1, so it has to notice this change made through the other.
    ASSERT_TRUE(second.set("a", "changed"));
    EXPECT_EQ(first.string("a"), "changed");
    EXPECT_EQ(first.integer("b"), 2);
    ASSERT_TRUE(first.remove("a"));
    // Removing a key that is not there counts as success, since the document already is as asked.
    ASSERT_TRUE(first.remove("never-there"));
    EXPECT_FALSE(second.contains("a"));
    EXPECT_EQ(second.dictionaryRepresentation(), (json{{"b", 2}}));
}

TEST(ZarnUserDefaults, RefusedWritesChangeNothing) {
    ZarnUserDefaults defaults = freshDefaults();
    ASSERT_TRUE(defaults.set("gain", 1.0));
    // JSON has no way to write infinity or NaN. The array shows that the check also reaches nested
    // values, and the null after it is refused as a value too.
    EXPECT_FALSE(defaults.set("gain", std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(defaults.set("gain", json::array({std::nan("")})));
    EXPECT_FALSE(defaults.set("gain", json()));
    EXPECT_EQ(defaults.number("gain"), 1.0);

    // A regular file stands where the folder should be, so the document cannot be created under
    // it. The refused value must not linger in memory either, which the read after it checks.
    const fs::path blocked = sorvik::test::makeTemporaryDirectory("defaults") / "not-a-folder";
    sorvik::test::writeFile(blocked, "x");
    ZarnUserDefaults unwritable("com.tindralux.test", blocked);
    EXPECT_FALSE(unwritable.set("k", "v"));
    EXPECT_EQ(unwritable.string("k"), std::nullopt);
}

TEST(ZarnUserDefaults, ACorruptDocumentReadsEmptyAndIsKeptAsideOnTheNextWrite) {
    ZarnUserDefaults defaults = freshDefaults();
    // The first entry is whole and the cut falls inside the second key. Nothing is salvaged: even
    // the intact language reads as absent.
    const std::string damaged = "{\"language\" : \"tr\", \"trunc";
    sorvik::test::writeFile(defaults.documentPath(), damaged);
    EXPECT_EQ(defaults.string("language"), std::nullopt);
    EXPECT_EQ(defaults.dictionaryRepresentation(), json::object());

    ASSERT_TRUE(defaults.set("language", "en"));
    EXPECT_EQ(defaults.dictionaryRepresentation(), (json{{"language", "en"}}));
    int copies = 0;
    for (const auto& entry : fs::directory_iterator(defaults.documentPath().parent_path())) {
        const std::string name = entry.path().filename().string();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test that passes over the live document.
        if (name.rfind("com.tindralux.test.json.corrupt-", 0) != 0) continue;
        ++copies;
        EXPECT_EQ(sorvik::test::readFile(entry.path()), damaged);
    }
    EXPECT_EQ(copies, 1);

    // A document that parses but is not a dictionary is set aside too.
    sorvik::test::writeFile(defaults.documentPath(), "[1, 2]");
    EXPECT_FALSE(defaults.contains("language"));
    ASSERT_TRUE(defaults.set("language", "de"));
    copies = 0;
    // The live document adds 0 and a set-aside copy adds 1, so 2 means that the second copy did
    // not replace the first.
    for (const auto& entry : fs::directory_iterator(defaults.documentPath().parent_path()))
        copies += entry.path().filename().string().find(".corrupt-") != std::string::npos;
    EXPECT_EQ(copies, 2);
}

// Whatever keeps a document from reading (what is at the path, its size, its count of values)
// it reads empty at once, says why, and is kept aside as it is at the next change; a document
// past the bounds is never parsed at every start.
TEST(ZarnUserDefaults, ADocumentThatCannotBeReadSaysWhyAndIsKeptAsideWhateverItIs) {
    // The filler alone is as long as the byte bound, and the ten characters around it carry the
    // document just past it.
    const std::string tooLong = "{\"k\" : \"" + std::string(ZarnUserDefaults::maximumDocumentSize, 'x') + "\"}";
    // Numbers long enough that the count, not the cost in memory, is what they pass.
    std::string tooMany = "{\"k\" : [1234567";
    // One number is already there, so the array ends with one more than the value bound before the
    // key is even counted.
    for (std::size_t index = 0; index < ZarnUserDefaults::maximumValues; ++index) tooMany += ",1234567";
    tooMany += "]}";
    // Makes sure the byte bound cannot be what refuses this document: about 100001 numbers at
    // eight bytes each, comma included, come to some 800000 bytes, far below 4194304.
    ASSERT_LT(tooMany.size(), ZarnUserDefaults::maximumDocumentSize);
    const struct {
        const char* name;
        // Puts the obstacle at the document's path, where nothing exists yet because the folder is
        // new.
        std::function<void(const fs::path&)> make;
        std::string reason;  // the start of unreadableReason()
    } cases[] = {
        {"a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "Could not open \"" },
        {"past the byte bound", [&](const fs::path& path) { sorvik::test::writeFile(path, tooLong); },
         "It holds more than 4194304 bytes"},
        {"past the value bound", [&](const fs::path& path) { sorvik::test::writeFile(path, tooMany); },
         "The JSON text holds more than 100000 values and keys, the most a defaults document may hold."},
        {"not JSON", [](const fs::path& path) { sorvik::test::writeFile(path, "{\"trunc"); },
         "The JSON text could not be read"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        ZarnUserDefaults defaults = freshDefaults();
        const fs::path folder = defaults.documentPath().parent_path();
        item.make(defaults.documentPath());
        // lstat describes the entry without opening it, which matters for the FIFO, and gives the
        // inode to compare after the write.
        struct stat before{};
        ASSERT_EQ(::lstat(defaults.documentPath().c_str(), &before), 0);

        // A plain blocking open of a FIFO for reading waits for a writer, and none comes here, so
        // a store that opened it that way would hang the test at this read.
        EXPECT_EQ(defaults.dictionaryRepresentation(), json::object());
        const auto reason = defaults.unreadableReason();
        ASSERT_TRUE(reason);
        EXPECT_TRUE(reason->starts_with(item.reason)) << *reason;
        EXPECT_LT(reason->size(), 400u) << "a reason quotes no more than an excerpt";

        ASSERT_TRUE(defaults.set("language", "en"));
        EXPECT_EQ(defaults.dictionaryRepresentation(), (json{{"language", "en"}}));
        // The successful write put a readable document at the path, so the earlier reason must not
        // outlive it.
        EXPECT_EQ(defaults.unreadableReason(), std::nullopt);
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("com.tindralux.test.json.corrupt-"))
                aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u);
        struct stat kept{};
        ASSERT_EQ(::lstat(aside[0].c_str(), &kept), 0);
        // A rename keeps the inode while a copy gets a new one. A FIFO has no contents to copy, so
        // moving the entry is what keeps it.
        EXPECT_EQ(kept.st_ino, before.st_ino) << "the very file is kept";
    }
    EXPECT_EQ(freshDefaults().unreadableReason(), std::nullopt) << "a missing document is no fault";
}

TEST(ZarnUserDefaults, TwoProcessesWritingAtOnceLoseNoKey) {
    const fs::path folder = sorvik::test::makeTemporaryDirectory("defaults");
    constexpr int keysPerProcess = 120;
    pid_t children[2];
    for (int process = 0; process < 2; ++process) {
        children[process] = ::fork();
        ASSERT_GE(children[process], 0);
        if (children[process] == 0) {
            // The store is made after the fork, so the two writers share nothing but the document
            // on disk.
            ZarnUserDefaults defaults("com.tindralux.race", folder);
            // Failures are gathered and reported through the exit status, because a failed
            // expectation in the child would not reach the parent's results. Leaving by _exit
            // keeps the child from going on with the test run or running exit handlers inherited
            // from the parent.
            bool allWritten = true;
            // The processes use separate keys, p0-0 to p0-119 and p1-0 to p1-119, so a missing key
            // can only come from one writer saving a document read before the other's change.
            for (int index = 0; index < keysPerProcess; ++index)
                allWritten &= defaults.set("p" + std::to_string(process) + "-" + std::to_string(index), index);
            ::_exit(allWritten ? 0 : 1);
        }
    }
    // Both children must have ended before the document is counted. A child killed by a signal
    // fails the WIFEXITED test.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ZarnUserDefaults defaults("com.tindralux.race", folder);
    // Two writers with 120 keys each leave 240 entries, and the loop below also checks that no
    // value was mixed up.
    EXPECT_EQ(defaults.dictionaryRepresentation().size(), 2u * keysPerProcess);
    for (int process = 0; process < 2; ++process)
        for (int index = 0; index < keysPerProcess; ++index)
            EXPECT_EQ(defaults.integer("p" + std::to_string(process) + "-" + std::to_string(index)), index);
}
