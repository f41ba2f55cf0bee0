/*
 * Checks how a text is looked up through an override pack, catalog files in layered folders and
 * the texts passed in by the caller. The override pack is asked first in every language; after
 * that, English and Turkish use the caller's pair, while other languages use their catalogs and
 * end at the English text. Catalogs are cached on first use, so a file written later shows up only
 * after a reload or a folder registration. Tests work in temporary folders of their own, and the
 * one that must write to process-wide folders cleans up through SharedFolderFiles.
 */
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "LZFSETestEncoder.hpp"
#include "Platform/Bundle/ZarnBundle.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/Localization/ZarnLocalizationError.hpp"
#include "ZarnKit/Localization/ZarnLocalizationPack.hpp"
#include "ZarnKit/Localization/ZarnLocalizationStore.hpp"

namespace fs = std::filesystem;
using sorvik::test::makeTemporaryDirectory;
using sorvik::test::writeFile;

namespace {

void writeJSON(const fs::path& path, const nlohmann::json& json) { writeFile(path, json.dump()); }

// Builds the structured file shape, as opposed to a flat map of texts. The code is "xx" whatever
// the file is called, so these tests also show that the file name decides which language a catalog
// serves.
nlohmann::json pack(const nlohmann::json& strings, const nlohmann::json& templates = nlohmann::json::object()) {
    return {{"code", "xx"}, {"strings", strings}, {"templates", templates}};
}

// Removes what a test put into the process-wide catalog folders.
class SharedFolderFiles {
public:
    // Cleaning up in the destructor also covers an ASSERT that leaves the test early. Removal
    // errors go into an ignored code, because an exception escaping a destructor would end the
    // program.
    ~SharedFolderFiles() {
        std::error_code ignored;
        for (const auto& path : paths_) fs::remove(path, ignored);
        ZarnBundle::setMainOverride({});
    }
    void write(const fs::path& path, const nlohmann::json& json) {
        // The path is noted before writing, so a file left behind by a failed write is removed as
        // well.
        paths_.push_back(path);
        writeJSON(path, json);
    }

private:
    std::vector<fs::path> paths_;
};

} // namespace

TEST(ZarnLocalizationStore, EnglishAndTurkishComeFromThePairAndOverridesWin) {
    const auto folder = makeTemporaryDirectory();
    // These two catalogs exist to show that they are not read: the results below are the caller's
    // texts, not "Catalog save" or "Katalog kaydet".
    writeJSON(folder / "en.json", {{"Save", "Catalog save"}});
    writeJSON(folder / "tr.json", {{"Save", "Katalog kaydet"}});
    ZarnLocalizationStore store({folder});

    EXPECT_EQ(store.resolve(std::nullopt, "Save", "Kaydet", ZarnLanguage::en), "Save");
    EXPECT_EQ(store.resolve(std::nullopt, "Save", "Kaydet", ZarnLanguage::tr), "Kaydet");
    // An empty Turkish text counts as missing and gives way to the English one.
    EXPECT_EQ(store.resolve(std::nullopt, "Save", "", ZarnLanguage::tr), "Save");

    const auto overrides = folder / "overrides.json";
    // An override may be filed under a key or under the English text. The empty "Open" does not
    // count as an entry, so the pair is used for it.
    writeJSON(overrides, {{"Save", "Store"}, {"save.key", "Keyed"}, {"Open", ""}});
    store.loadJSONPack(overrides);
    struct Row {
        std::optional<std::string_view> key;
        const char* en;
        const char* tr;
        ZarnLanguage language;
        const char* expected;
    };
    // The key is tried before the English text: "save.key" gives "Keyed", while "other.key" is not
    // in the pack and the lookup moves on to "Save", giving "Store". Japanese gets "Store" too,
    // without having any catalog.
    const std::vector<Row> rows{
        {std::nullopt, "Save", "Kaydet", ZarnLanguage::en, "Store"},
        {std::nullopt, "Save", "Kaydet", ZarnLanguage::tr, "Store"},
        {std::nullopt, "Save", "Kaydet", ZarnLanguage::ja, "Store"},
        {"save.key", "Save", "Kaydet", ZarnLanguage::tr, "Keyed"},
        {"other.key", "Save", "Kaydet", ZarnLanguage::tr, "Store"},
        {std::nullopt, "Open", "Aç", ZarnLanguage::tr, "Aç"},
        {std::nullopt, "Open", "Aç", ZarnLanguage::en, "Open"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(store.resolve(row.key, row.en, row.tr, row.language), row.expected)
            << row.en << " in " << row.language.code();
    }
    store.clearCustomPack();
    EXPECT_EQ(store.resolve(std::nullopt, "Save", "Kaydet", ZarnLanguage::en), "Save");
}

TEST(ZarnLocalizationStore, RegionalLanguagesFallBackToTheirParentOnly) {
    const auto folder = makeTemporaryDirectory();
    writeJSON(folder / "pt-BR.json", {{"Save", "Salvar"}, {"Open", "Abrir"}});
    writeJSON(folder / "pt-PT.json", {{"Save", "Guardar"}, {"Close", "Fechar"}});
    writeJSON(folder / "zh-Hans.json", pack({{"Save", "保存"}}, {{"Exported {0} clips", "已导出 {0} 个片段"}}));
    writeJSON(folder / "zh-Hant.json", {{"Open", "開啟"}});
    ZarnLocalizationStore store({folder});

    struct Row {
        const char* en;
        ZarnLanguage language;
        const char* expected;
    };
    // Fallback runs from the regional language to its parent and not back: "Close" exists only for
    // pt-PT, so pt-BR shows the English text. Templates are inherited as well: "Exported 4 clips"
    // fits the zh-Hans pattern with {0} = 4, and zh-Hant receives the filled-in result.
    const std::vector<Row> rows{
        {"Save", ZarnLanguage::ptPT, "Guardar"},
        {"Open", ZarnLanguage::ptPT, "Abrir"},
        {"Close", ZarnLanguage::ptPT, "Fechar"},
        {"Close", ZarnLanguage::ptBR, "Close"},
        {"Save", ZarnLanguage::ptBR, "Salvar"},
        {"Open", ZarnLanguage::zhHant, "開啟"},
        {"Save", ZarnLanguage::zhHant, "保存"},
        {"Exported 4 clips", ZarnLanguage::zhHant, "已导出 4 个片段"},
        {"Open", ZarnLanguage::zhHans, "Open"},
        {"Missing", ZarnLanguage::zhHant, "Missing"},
    };
    for (const auto& row : rows) {
        // The "-" stands in for the Turkish text and would show up if one of these languages
        // wrongly used it.
        EXPECT_EQ(store.resolve(std::nullopt, row.en, "-", row.language), row.expected)
            << row.en << " in " << row.language.code();
    }
}

TEST(ZarnLocalizationStore, KeysComeBeforeEnglishTextAndTemplatesLast) {
    const auto folder = makeTemporaryDirectory();
    // "Exported 1 of 1 clips" has an exact entry and also fits the template, which makes the order
    // between the two visible.
    writeJSON(folder / "de.json", pack({{"menu.save", "Sichern"}, {"Save", "Speichern"}, {"Exported 1 of 1 clips", "Alles exportiert"}},
                                       {{"Exported {0} of {1} clips", "{0} von {1} Clips exportiert"}}));
    ZarnLocalizationStore store({folder});
    EXPECT_EQ(store.string("menu.save", "Save", "Kaydet", ZarnLanguage::de), "Sichern");
    EXPECT_EQ(store.string("menu.other", "Save", "Kaydet", ZarnLanguage::de), "Speichern");
    EXPECT_EQ(store.resolve(std::nullopt, "Exported 1 of 1 clips", "", ZarnLanguage::de), "Alles exportiert");
    // No exact entry exists, so the template applies with {0} = 3 and {1} = 12.
    EXPECT_EQ(store.resolve(std::nullopt, "Exported 3 of 12 clips", "", ZarnLanguage::de), "3 von 12 Clips exportiert");
}

TEST(ZarnLocalizationStore, FoldersLayerPerKeyWithTheCustomFolderOnTop) {
    SharedFolderFiles files;
    const auto bundle = makeTemporaryDirectory("bundle");
    fs::create_directories(bundle / "Resources" / "Localizations");
    ZarnBundle::setMainOverride(bundle);
    const auto registered = makeTemporaryDirectory();

    // Each text is spread differently over the folders, so the answer tells which layer supplied
    // it: "Save" is in all three standard folders, "Open" in two of them, and "Quit" at first only
    // in the shared one.
    files.write(ZarnLocalizationStore::sharedSuiteLocalizationsDirectory() / "fr.json",
                {{"Save", "Shared save"}, {"Open", "Shared open"}, {"Close", "Fermer"}, {"Quit", "Quitter"}});
    files.write(bundle / "Resources" / "Localizations" / "fr.json",
                {{"Save", "Bundle save"}, {"Open", "Ouvrir"}, {"Close", ""}});
    files.write(ZarnLocalizationStore::customLanguagePacksDirectory() / "fr.json", {{"Save", "Enregistrer"}});
    files.write(registered / "fr.json", {{"Quit", "Sortir"}});

    ZarnLocalizationStore store;
    const auto folders = store.candidateDirectories();
    // At least three rather than exactly three, because a development folder may follow them.
    ASSERT_GE(folders.size(), 3u);
    EXPECT_EQ(folders[0], ZarnLocalizationStore::customLanguagePacksDirectory());
    EXPECT_EQ(folders[1], bundle / "Resources" / "Localizations");
    EXPECT_EQ(folders[2], ZarnLocalizationStore::sharedSuiteLocalizationsDirectory());

    const auto french = [&](const char* en) { return store.resolve(std::nullopt, en, "-", ZarnLanguage::fr); };
    EXPECT_EQ(french("Save"), "Enregistrer");
    EXPECT_EQ(french("Open"), "Ouvrir");
    EXPECT_EQ(french("Close"), "Fermer"); // an empty text above does not blank the entry below
    EXPECT_EQ(french("Quit"), "Quitter");

    // A registered folder goes in front of even the custom one. Registering must also drop the
    // French catalog that is already cached, or "Quitter" would still be returned.
    store.registerSearchDirectory(registered);
    EXPECT_EQ(store.candidateDirectories().front(), registered);
    EXPECT_EQ(french("Quit"), "Sortir");
}

TEST(ZarnLocalizationStore, CompressedCatalogsLoadLikeTheirPlainTwins) {
    using LZFSETestEncoder::Block;
    const nlohmann::json catalog = pack({{"Save", "Speichern"}, {"Open", "Öffnen"}},
                                        {{"Exported {0} of {1} clips", "{0} von {1} Clips exportiert"}});
    // "Close" is missing from the catalog on purpose; only the plain twin written below has it.
    const std::vector<std::string> texts{"Save", "Open", "Exported 3 of 12 clips", "Close"};
    const auto plainFolder = makeTemporaryDirectory();
    writeJSON(plainFolder / "de.json", catalog);
    ZarnLocalizationStore plainStore({plainFolder});
    for (const auto& kinds : std::vector<std::vector<Block>>{{Block::lzvn}, {Block::fseV2}, {Block::fseV1, Block::raw}}) {
        const auto folder = makeTemporaryDirectory();
        writeFile(folder / "de.json.lzfse", LZFSETestEncoder::encode(catalog.dump(), kinds, 64));
        // The twin differs from the compressed file, so reading it by mistake would give "Plain
        // twin" or "Schließen" instead of matching the plain store.
        writeJSON(folder / "de.json", {{"Save", "Plain twin"}, {"Close", "Schließen"}});
        ZarnLocalizationStore store({folder});
        for (const auto& text : texts) {
            // The compressed file decodes, so its plain twin in the same folder is not read.
            EXPECT_EQ(store.resolve(std::nullopt, text, "", ZarnLanguage::de),
                      plainStore.resolve(std::nullopt, text, "", ZarnLanguage::de)) << text;
        }
    }

    const auto folder = makeTemporaryDirectory();
    std::string corrupt = LZFSETestEncoder::encode(catalog.dump(), {Block::fseV2});
    // One byte in the middle is altered and the last four are cut off, so the file cannot be
    // decoded and the plain twin has to take over.
    corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x41);
    corrupt.resize(corrupt.size() - 4);
    writeFile(folder / "de.json.lzfse", corrupt);
    writeJSON(folder / "de.json", {{"Save", "Plain twin"}});
    ZarnLocalizationStore store({folder});
    EXPECT_EQ(store.resolve(std::nullopt, "Save", "", ZarnLanguage::de), "Plain twin");
    // "Open" was only in the damaged file. Getting the English text shows that nothing from it was
    // kept.
    EXPECT_EQ(store.resolve(std::nullopt, "Open", "", ZarnLanguage::de), "Open");

    // The compressed ending is recognised in capitals too, so it must be compared without regard
    // to case.
    const auto overrides = folder / "Overrides.JSON.LZFSE";
    writeFile(overrides, LZFSETestEncoder::encode(R"({"Save": "Sichern"})", {Block::lzvn}));
    store.loadJSONPack(overrides);
    EXPECT_EQ(store.resolve(std::nullopt, "Save", "", ZarnLanguage::de), "Sichern");
}

TEST(ZarnLocalizationStore, DevelopmentFolderIsSearchedOnlyInDevelopmentBuilds) {
    ZarnLocalizationStore store;
    const auto folders = store.candidateDirectories();
    const auto development = ZarnLocalizationStore::developmentDirectory();
    if (development) {
        // The development folder comes last, so every other folder takes precedence over it.
        EXPECT_EQ(folders.back(), *development);
    } else {
        const auto source = sorvik::test::sourceDirectory().string();
        // Searching backwards from position 0 can match only at the start, so a result of 0 would
        // mean that the folder lies under the source tree.
        for (const auto& folder : folders) EXPECT_NE(folder.string().rfind(source, 0), 0u) << folder;
    }
}

TEST(ZarnLocalizationStore, FileShapesThatMakeACatalog) {
    struct Row {
        const char* name;
        std::string contents;
        const char* expected; // the French for "Save"
    };
    // Null members count as absent and unknown ones are ignored. Without "strings" the file is
    // read as a flat map, where "code" is just another text. One value of the wrong type rejects
    // the whole file instead of just that entry, and a rejected file leaves the English text.
    const std::vector<Row> rows{
        {"flat map", R"({"Save": "Enregistrer"})", "Enregistrer"},
        {"pack", R"({"code": "fr", "isRTL": false, "strings": {"Save": "Enregistrer"}, "extra": [1]})", "Enregistrer"},
        {"pack with nulls", R"({"code": null, "strings": {"Save": "Enregistrer"}, "templates": null})", "Enregistrer"},
        {"empty pack read as a flat map", R"({"code": "fr", "Save": "Enregistrer"})", "Enregistrer"},
        {"pack with a mistyped member", R"({"code": 7, "strings": {"Save": "Enregistrer"}})", "Save"},
        {"mixed flat map", R"({"Save": "Enregistrer", "count": 2})", "Save"},
        {"array", R"(["Save"])", "Save"},
        {"broken JSON", R"({"Save": "Enregistrer")", "Save"},
        {"not UTF-8", "{\"Save\": \"\xFF\"}", "Save"},
        {"empty file", "", "Save"},
    };
    for (const auto& row : rows) {
        // A new folder and store for each row keep a cached catalog from answering for the next
        // one.
        const auto folder = makeTemporaryDirectory();
        writeFile(folder / "fr.json", row.contents);
        ZarnLocalizationStore store({folder});
        EXPECT_EQ(store.resolve(std::nullopt, "Save", "Kaydet", ZarnLanguage::fr), row.expected) << row.name;
    }
    // A folder named like a catalog is not a file.
    const auto folder = makeTemporaryDirectory();
    fs::create_directories(folder / "fr.json");
    ZarnLocalizationStore store({folder});
    EXPECT_EQ(store.resolve(std::nullopt, "Save", "Kaydet", ZarnLanguage::fr), "Save");
}

TEST(ZarnLocalizationStore, CatalogsAreCachedUntilReloadedOrAFolderIsRegistered) {
    const auto folder = makeTemporaryDirectory();
    ZarnLocalizationStore store({folder});
    const auto italian = [&] { return store.resolve(std::nullopt, "Save", "Kaydet", ZarnLanguage::it); };
    // This first lookup matters: it runs before the file exists and puts an empty Italian catalog
    // into the cache.
    EXPECT_EQ(italian(), "Save");
    writeJSON(folder / "it.json", {{"Save", "Salva"}});
    EXPECT_EQ(italian(), "Save"); // the empty catalog is cached
    store.reloadCatalogs();
    EXPECT_EQ(italian(), "Salva");

    writeJSON(folder / "it.json", {{"Save", "Salva tutto"}});
    EXPECT_EQ(italian(), "Salva");
    const auto before = store.candidateDirectories().size();
    // Registering a folder that is already listed adds no second entry but still clears the cache,
    // so the rewritten file is read.
    store.registerSearchDirectory(folder);
    EXPECT_EQ(store.candidateDirectories().size(), before);
    EXPECT_EQ(italian(), "Salva tutto");
    writeJSON(folder / "it.json", {{"Save", "Salva ancora"}});
    store.registerSearchDirectory(folder);
    EXPECT_EQ(italian(), "Salva ancora");
}

TEST(ZarnLocalizationStore, PreloadReadsTheCatalogAtOnce) {
    const auto folder = makeTemporaryDirectory();
    writeJSON(folder / "nl.json", {{"Save", "Opslaan"}});
    ZarnLocalizationStore store({folder});
    store.preloadIfNeeded(ZarnLanguage::nl);
    // With the file gone, the right answer can only come from what preloading put into the cache.
    fs::remove(folder / "nl.json");
    EXPECT_EQ(store.resolve(std::nullopt, "Save", "Kaydet", ZarnLanguage::nl), "Opslaan");
}

TEST(ZarnLocalizationStore, FailedOverridePackKeepsThePreviousOne) {
    const auto folder = makeTemporaryDirectory();
    ZarnLocalizationStore store;
    writeJSON(folder / "good.json", pack({{"Save", "From pack"}}, {{"Saved {0}", "ignored {0}"}}));
    store.loadJSONPack(folder / "good.json");
    EXPECT_EQ(store.resolve(std::nullopt, "Save", "Kaydet", ZarnLanguage::en), "From pack");
    // The pack has a template that fits "Saved 3", but only the strings of an override pack are
    // used, so the text comes back unchanged.
    EXPECT_EQ(store.resolve(std::nullopt, "Saved 3", "", ZarnLanguage::en), "Saved 3");

    writeFile(folder / "broken.json", "{");
    writeFile(folder / "mistyped.json", R"({"strings": 3})");
    writeFile(folder / "corrupt.json.lzfse", "bvx2 not really");
    // The four files fail at different stages: opening, parsing, checking types and decompressing.
    // Each must raise the same error type and leave the earlier pack in force.
    for (const char* name : {"missing.json", "broken.json", "mistyped.json", "corrupt.json.lzfse"}) {
        EXPECT_THROW(store.loadJSONPack(folder / name), ZarnLocalizationError) << name;
        EXPECT_EQ(store.resolve(std::nullopt, "Save", "Kaydet", ZarnLanguage::en), "From pack") << name;
    }
    try {
        store.loadJSONPack(folder / "broken.json");
    } catch (const ZarnLocalizationError& error) {
        // Only the start of the message is compared, as the detail after the colon may vary.
        EXPECT_EQ(error.description().rfind("The language pack could not be decoded: ", 0), 0u) << error.description();
    }
}

TEST(ZarnLocalizationStore, ConcurrentLookupsAndCacheChangesAgree) {
    const auto folder = makeTemporaryDirectory();
    writeJSON(folder / "sv.json", pack({{"Save", "Spara"}}, {{"Saved {0} files", "Sparade {0} filer"}}));
    ZarnLocalizationStore store({folder});
    // Atomic because four threads may set it at once; it is checked after they have all finished.
    std::atomic<bool> wrong{false};
    std::vector<std::thread> threads;
    for (int index = 0; index < 4; ++index) {
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                // A lookup that met a half-loaded or empty catalog would return the English text,
                // so any other answer counts as wrong.
                if (store.resolve(std::nullopt, "Save", "Kaydet", ZarnLanguage::sv) != "Spara" ||
                    store.resolve(std::nullopt, "Saved 7 files", "", ZarnLanguage::sv) != "Sparade 7 filer") {
                    wrong = true;
                }
            }
        });
    }
    // A fifth thread keeps dropping the cache and registering the folder while the others read, so
    // catalogs are reloaded in the middle of their lookups.
    threads.emplace_back([&] {
        for (int round = 0; round < 50; ++round) {
            store.reloadCatalogs();
            store.registerSearchDirectory(folder);
        }
    });
    // The threads use local variables by reference, so they must all end before the result is read
    // and those variables go away.
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(wrong);
}

TEST(ZarnLocalizationPack, EncodesAllSixMembers) {
    ZarnLocalizationPack pack;
    // Only two members are set, yet six are written: those left at their defaults appear in the
    // output instead of being omitted.
    pack.code = "de";
    pack.strings = {{"Save", "Speichern"}};
    const auto json = pack.encode();
    EXPECT_EQ(json.size(), 6u);
    const auto decoded = ZarnLocalizationPack::decode(json);
    EXPECT_EQ(decoded.code, "de");
    EXPECT_EQ(decoded.strings, pack.strings);
    EXPECT_FALSE(decoded.isRTL);
}
