/*
 * Checks a store that remembers file locations as bookmarks and finds the files again after they
 * were moved or replaced. Each test works with real files in a temporary folder and a store kept
 * under one key of a ZarnUserDefaults. Paths are brought to one standard spelling, and that
 * spelling is the key of an entry. Resolving may write as well as read: a moved file gains an
 * entry and a replaced one has its bookmark renewed.
 */
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "Platform/Files/ZarnFileError.hpp"
#include "Platform/Paths/ZarnPaths.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/System/ZarnSecurityBookmarkStore.hpp"

namespace fs = std::filesystem;

// The store is declared after the defaults it is built on, so it is destroyed before them. The
// defaults keep their data inside the same temporary folder as the test files.
class ZarnSecurityBookmarkStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = sorvik::test::makeTemporaryDirectory("bookmarks");
        defaults = std::make_unique<ZarnUserDefaults>("com.tindralux.bookmarks.test", folder / "defaults");
        store = std::make_unique<ZarnSecurityBookmarkStore>("bookmarks", *defaults);
    }

    fs::path makeFile(const std::string& name, const std::string& contents = "x") {
        auto path = folder / name;
        sorvik::test::writeFile(path, contents);
        return path;
    }

    // Reads the entry from the defaults directly, because asking the store would resolve it and
    // could change what the test wants to see. The path has to be spelled as the store saves it;
    // nullopt means that there is no such entry.
    std::optional<ZarnSecurityScopedBookmark> storedBookmark(const std::string& path) {
        auto dictionary = defaults->dictionary("bookmarks");
        if (!dictionary || !dictionary->contains(path)) return std::nullopt;
        auto bytes = ZarnUserDefaults::decodeData((*dictionary)[path]);
        return ZarnSecurityScopedBookmark::fromData(std::string(bytes->begin(), bytes->end()));
    }

    fs::path folder;
    std::unique_ptr<ZarnUserDefaults> defaults;
    std::unique_ptr<ZarnSecurityBookmarkStore> store;
};

TEST_F(ZarnSecurityBookmarkStoreTest, FindsASavedLocationUnderEverySpellingOfItsPath) {
    auto file = makeFile("episode.wav");
    // The folder "sub" does not exist, so the path has to be tidied as text; the file system would
    // refuse to walk through it.
    store->saveBookmark(folder / "." / "sub" / ".." / "episode.wav");
    auto relativeToHome = fs::relative(file, ZarnPaths::home()).string();
    for (const auto& spelling : {file.string(), "~/" + relativeToHome, (folder / "x" / ".." / "episode.wav").string(),
                                 folder.string() + "//./episode.wav"}) {
        EXPECT_TRUE(store->hasBookmark(spelling)) << spelling;
    }
    // A path that is only the beginning of a saved one must not match.
    EXPECT_FALSE(store->hasBookmark((folder / "episode.wa").string()));
    EXPECT_EQ(store->savedPaths(), std::vector<std::string>{file.string()});
    EXPECT_EQ(store->resolveBookmark("~/" + relativeToHome), file);
}

TEST_F(ZarnSecurityBookmarkStoreTest, ReadsAStoredValueOfAnotherShapeAsEmpty) {
    EXPECT_TRUE(store->savedPaths().empty());
    // The third value has one well-formed entry beside a bad one, and the whole dictionary still
    // reads as empty: good entries are not picked out.
    for (const auto& value : {nlohmann::json("text"), nlohmann::json::array({1, 2}),
                              nlohmann::json{{"/a", ZarnUserDefaults::encodeData({1})}, {"/b", "not data"}}}) {
        defaults->set("bookmarks", value);
        EXPECT_TRUE(store->savedPaths().empty()) << value.dump();
    }
    store->saveBookmark(makeFile("b.wav"));
    store->saveBookmark(makeFile("a.wav"));
    // Saving starts afresh over the unreadable value, so "/a" is gone. The paths come back sorted,
    // although "b.wav" was saved first.
    EXPECT_EQ(store->savedPaths(), (std::vector<std::string>{(folder / "a.wav").string(), (folder / "b.wav").string()}));
}

TEST_F(ZarnSecurityBookmarkStoreTest, AMovedFileResolvesToItsNewNameAndGainsASecondEntry) {
    auto original = makeFile("take.wav");
    store->saveBookmark(original);
    auto moved = folder / "take-renamed.wav";
    // A rename within a folder keeps the file's inode, so it is still the same file under another
    // name.
    fs::rename(original, moved);

    EXPECT_EQ(store->resolveBookmark(original.string()), moved);
    // The old entry stays beside the new one. The renamed file sorts first because "-" comes
    // before "." in byte order.
    EXPECT_EQ(store->savedPaths(), (std::vector<std::string>{moved.string(), original.string()}));
    // Each entry is resolved for itself, so two entries for one file give it twice.
    EXPECT_EQ(store->resolveAllBookmarks(), (std::vector<fs::path>{moved, moved}));
}

TEST_F(ZarnSecurityBookmarkStoreTest, AReplacedFileIsStaleAndItsBookmarkRefreshed) {
    auto file = makeFile("notes.txt");
    store->saveBookmark(file);
    auto before = storedBookmark(file.string());
    // A save through a temporary file gives the path a new file.
    auto replacement = makeFile("notes.txt.tmp", "new");
    fs::rename(replacement, file);

    // The path wins here: the file now found there is the answer, and the bookmark is renewed to
    // match its inode.
    EXPECT_EQ(store->resolveBookmark(file.string()), file);
    auto after = storedBookmark(file.string());
    ASSERT_TRUE(before && after);
    EXPECT_NE(after->inode, before->inode);
    EXPECT_EQ(after->inode, ZarnSecurityScopedBookmark::create(file).inode);
}

// Nothing is forgotten because a file is missing. Its entry is skipped when all are resolved and
// gives nullopt when asked for, but only removeBookmark takes it out.
TEST_F(ZarnSecurityBookmarkStoreTest, AGoneFileResolvesToNothingButStaysSaved) {
    auto file = makeFile("gone.wav");
    auto kept = makeFile("kept.wav");
    store->saveBookmark(file);
    store->saveBookmark(kept);
    fs::remove(file);
    EXPECT_EQ(store->resolveBookmark(file.string()), std::nullopt);
    EXPECT_EQ(store->resolveAllBookmarks(), std::vector<fs::path>{kept});
    EXPECT_EQ(store->savedPaths().size(), 2u);
    EXPECT_EQ(store->startAccessing(file.string()), std::nullopt);
}

TEST_F(ZarnSecurityBookmarkStoreTest, SavingALocationThatCannotBeExaminedThrowsAndStoresNothing) {
    EXPECT_THROW(store->saveBookmark(folder / "missing.wav"), ZarnFileError);
    // This file does exist; its name holds the byte 0xFF and so is not valid UTF-8, which is
    // refused just like a missing file.
    auto notUTF8 = makeFile("take-\xff.wav");
    EXPECT_THROW(store->saveBookmark(notUTF8), ZarnFileError);
    EXPECT_TRUE(store->savedPaths().empty());
}

TEST_F(ZarnSecurityBookmarkStoreTest, StartsAccessOncePerPathUntilStopped) {
    auto file = makeFile("open.wav");
    store->saveBookmark(file);
    EXPECT_EQ(store->startAccessing(file.string()), file);
    // From here on the two possible answers differ: the path opened first and the place where the
    // file now lies.
    fs::rename(file, folder / "open-moved.wav");
    // Already open: the location opened first is answered, nothing is resolved again.
    EXPECT_EQ(store->startAccessing(file.string()), file);
    store->stopAccessing(file.string());
    // After the stop the bookmark is resolved anew and follows the file to its new name.
    EXPECT_EQ(store->startAccessing(file.string()), folder / "open-moved.wav");
    store->stopAccessingAll();
    // Two, because following the move added an entry for "open-moved.wav" beside the one for
    // "open.wav".
    EXPECT_EQ(store->startAccessingAllSavedBookmarks().size(), 2u);
}

TEST_F(ZarnSecurityBookmarkStoreTest, RemovesTheStandardizedEntryWhateverTheSpelling) {
    auto file = makeFile("remove.wav");
    auto other = makeFile("other.wav");
    store->saveBookmark(file);
    store->saveBookmark(other);
    // Removal tidies the path as saving does, so another spelling hits the same entry and leaves
    // its neighbour alone.
    store->removeBookmark((folder / "sub" / ".." / "remove.wav").string());
    EXPECT_EQ(store->savedPaths(), std::vector<std::string>{other.string()});
}

// The folder was never saved as a bookmark, and the body runs all the same. Its return value and
// its exception reach the caller unchanged.
TEST_F(ZarnSecurityBookmarkStoreTest, ScopedAccessPassesTheBodysResultAndErrorsOn) {
    EXPECT_EQ(store->withScopedAccess(folder, [] { return 42; }), 42);
    EXPECT_THROW(store->withScopedAccess(folder, []() -> int { throw std::runtime_error("body failed"); }),
                 std::runtime_error);
}
