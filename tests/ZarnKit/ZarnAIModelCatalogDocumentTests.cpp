/*
 * Fixes the rules for reading the AI model catalog and its sync record from JSON, and for the
 * questions asked of the decoded records: look-ups, filters, language choice, memory fit and
 * whether a model is free. Most cases start from JSON built by the test helpers, change it in one
 * or more places, decode it and compare the outcome. Decoding is strict about required keys and
 * types but lets optional records and unknown keys pass. The last case loads the packaged catalog
 * through the main bundle, whose override is process-wide and is therefore set and cleared around
 * the load.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnAICatalogTestData.hpp"
#include "ZarnKit/Cloud/ZarnAIDiscoveredLocalModel.hpp"
#include "ZarnKit/Cloud/ZarnAIModelCatalogDocument.hpp"
#include "ZarnKit/Cloud/ZarnAIModelRegistry.hpp"
#include "ZarnKit/Cloud/ZarnAIModelSyncMeta.hpp"

using nlohmann::json;
using sorvik::test::catalogDocumentJSON;
using sorvik::test::catalogModelJSON;
using sorvik::test::catalogProviderJSON;

namespace {

// Later cases address the entries by position, so the order matters: models[0] is the cloud model
// without optional records, models[1] is the local one that carries pricing, performance and local
// specs.
json validDocument() {
    json local = catalogModelJSON("ollama/llama3.2", "ollama", "local");
    local["localSpecs"] = {{"minRamGb", 8}, {"quantizations", {"Q4_K_M"}}};
    local["pricing"] = {{"currency", "USD"}, {"inputPer1M", 0}, {"freeTierAvailable", true}};
    local["performance"] = {{"speedTier", "fast"}, {"qualityScore", 60}};
    return catalogDocumentJSON({catalogModelJSON("gpt-4o-mini"), local},
                               {catalogProviderJSON("openai"),
                                catalogProviderJSON("ollama", "local", "http://127.0.0.1:11434")});
}

// Goes through text rather than straight from the JSON value, so the parser is covered too.
ZarnAIModelCatalogDocument decoded(const json& document) { return ZarnAIModelCatalogDocument::decode(document.dump()); }

// Applies the change before the record is built, so the model passes through the same strict
// reading as one in a document.
ZarnAIModelSpec modelWith(const std::function<void(json&)>& change) {
    json model = catalogModelJSON("m");
    change(model);
    return ZarnAIModelSpec::fromJSON(model);
}

} // namespace

TEST(ZarnAIModelCatalogDocument, OneFaultAnywhereFailsTheWholeDocument) {
    struct Case {
        const char* fault;
        std::function<void(json&)> change;
    };
    // Null does not count as a value for a required key, so null tags fail just as missing ones
    // do. Pricing may be absent, but once present it must be complete, which is why an empty
    // object is a fault there.
    const std::vector<Case> cases = {
        {"a model without tags", [](json& d) { d["models"][1].erase("tags"); }},
        {"a model with null tags", [](json& d) { d["models"][1]["tags"] = nullptr; }},
        {"a fractional context window", [](json& d) { d["models"][0]["contextWindow"] = 128000.5; }},
        {"a flag written as a number", [](json& d) { d["models"][0]["supportsTemperature"] = 1; }},
        {"pricing without its required keys", [](json& d) { d["models"][0]["pricing"] = json::object(); }},
        {"a price written as text", [](json& d) { d["models"][1]["pricing"]["inputPer1M"] = "0"; }},
        {"a capability missing", [](json& d) { d["models"][0]["capabilities"].erase("audioOutput"); }},
        {"an alias that is not text", [](json& d) { d["models"][0]["aliases"] = {"a", 2}; }},
        {"local specs of the wrong type", [](json& d) { d["models"][1]["localSpecs"]["minRamGb"] = "8"; }},
        {"performance without a speed tier", [](json& d) { d["models"][1]["performance"].erase("speedTier"); }},
        {"a model entry that is not an object", [](json& d) { d["models"].push_back("gpt"); }},
        {"no providers key", [](json& d) { d.erase("providers"); }},
        {"a provider without its sort order", [](json& d) { d["providers"][1].erase("sortOrder"); }},
        {"a provider description without English", [](json& d) { d["providers"][0]["description"].erase("en"); }},
        {"a strengths list without Turkish", [](json& d) { d["models"][0]["strengths"].erase("tr"); }},
        {"a time-to-live that is text", [](json& d) { d["ttlSeconds"] = "21600"; }},
        {"a top level that is a list", [](json& d) { d = json::array({d}); }},
    };
    for (const auto& [fault, change] : cases) {
        // Starts afresh for each fault; otherwise an earlier fault would make the later rows pass
        // for the wrong reason.
        json document = validDocument();
        change(document);
        EXPECT_THROW(decoded(document), ZarnJSONError) << fault;
    }
    // Text that breaks off must surface as ZarnJSONError as well, not as the JSON library's own
    // exception.
    EXPECT_THROW(ZarnAIModelCatalogDocument::decode("{\"schemaVersion\": 1,"), ZarnJSONError);
}

TEST(ZarnAIModelCatalogDocument, FaultsNameTheEntryTheyAreIn) {
    json document = validDocument();
    // models[1] is the entry that has pricing to damage; models[0] has none.
    document["models"][1]["pricing"].erase("currency");
    try {
        decoded(document);
        FAIL() << "decoded";
    } catch (const ZarnJSONError& error) {
        // The path is built from the outside in: the list with its index, then the field, then the
        // fault. The comparison is exact, so a change of wording fails here.
        EXPECT_EQ(error.description(), "models[1]: pricing: The key \"currency\" is missing.");
    }
}

TEST(ZarnAIModelCatalogDocument, OptionalRecordsAndUnknownKeysAreTolerated) {
    json document = validDocument();
    document["publisherNote"] = "ignored";
    // For an optional record null means the same as absent, unlike for the required tags.
    document["models"][0]["pricing"] = nullptr;
    document["models"][0]["capabilities"]["teleportation"] = true;
    document["models"][0]["defaultTemperature"] = 1;
    // A whole number written with a decimal point is accepted as an integer, whereas 128000.5 is
    // refused in the fault table.
    document["models"][0]["contextWindow"] = 128000.0;
    // An empty object is not the same as an absent one: it gives a record filled with defaults,
    // and that in turn makes ramFit treat the model as having local specs.
    document["models"][1]["localSpecs"] = json::object();
    document["providers"][0]["extra"] = {{"nested", 1}};
    const auto catalog = decoded(document);

    const auto& cloud = catalog.models[0];
    EXPECT_FALSE(cloud.pricing);
    EXPECT_FALSE(cloud.performance);
    EXPECT_FALSE(cloud.localSpecs);
    EXPECT_FALSE(cloud.releaseDate);
    EXPECT_EQ(cloud.defaultTemperature, 1.0);
    EXPECT_EQ(cloud.contextWindow, 128000);
    ASSERT_TRUE(catalog.models[1].localSpecs);
    EXPECT_EQ(*catalog.models[1].localSpecs, ZarnAILocalModelSpecs{});

    // The decoder accepts a catalog with nothing in it, as long as both lists are there.
    auto empty = decoded(catalogDocumentJSON(json::array(), json::array()));
    EXPECT_TRUE(empty.models.empty());
    EXPECT_TRUE(empty.providers.empty());
}

TEST(ZarnAIModelCatalogDocument, EncodingKeepsEveryFieldAndLeavesAbsentOnesOut) {
    const auto packaged = ZarnAIModelCatalogDocument::decode(
        sorvik::test::readFile(sorvik::test::sourceDirectory() / "resources/ai-models-default.json"));
    // The packaged file serves as a broad sample. A field that toJSON forgot would come back empty
    // and make the two documents unequal, provided the file sets it.
    EXPECT_EQ(ZarnAIModelCatalogDocument::fromJSON(packaged.toJSON()), packaged);

    const auto model = decoded(validDocument()).models[0].toJSON();
    // Absent values must be left out altogether; a key written as null would also fail this check.
    for (const char* absent : {"pricing", "performance", "localSpecs", "releaseDate", "knowledgeCutoff", "license"}) {
        EXPECT_FALSE(model.contains(absent)) << absent;
    }
    // The recommended memory was not given and must not appear, even though ramFit works one out
    // from the minimum.
    EXPECT_EQ(decoded(validDocument()).models[1].localSpecs->toJSON(),
              (json{{"minRamGb", 8.0}, {"quantizations", {"Q4_K_M"}}}));
}

TEST(ZarnAIModelCatalogDocument, RecordsAreEqualMemberwiseWithCanonicallyEquivalentTexts) {
    auto base = decoded(validDocument());
    auto pricier = base;
    pricier.models[1].pricing->inputPer1M = 0.01;
    EXPECT_NE(base, pricier);

    // "é" precomposed and as "e" with a combining accent are one text.
    auto composed = modelWith([](json& m) { m["displayName"] = "Caf\u00e9"; });
    auto decomposed = modelWith([](json& m) { m["displayName"] = "Cafe\u0301"; });
    EXPECT_EQ(composed, decomposed);
    // Equal records need equal hashes. If the hash were taken from the raw bytes, the two
    // spellings would usually land apart and a set could hold the same model twice.
    EXPECT_EQ(std::hash<ZarnAIModelSpec>{}(composed), std::hash<ZarnAIModelSpec>{}(decomposed));
    EXPECT_NE(composed, modelWith([](json& m) { m["displayName"] = "Cafe"; }));

    std::unordered_set<ZarnAIModelSpec> set{composed, decomposed, base.models[0]};
    // Three records go in, but the two spellings count as one, which leaves that one and the model
    // from the document.
    EXPECT_EQ(set.size(), 2u);

    ZarnAIDiscoveredLocalModel small{"ollama/x", "ollama", "x", "x (Ollama)", 1, std::nullopt};
    auto large = small;
    // The size is the one difference, so a comparison by id or name alone would miss it.
    large.sizeBytes = 2;
    EXPECT_NE(small, large);
}

TEST(ZarnAIModelCatalogDocument, TwoLanguageValuesFallBackToTheOtherLanguageWhenEmpty) {
    struct Case {
        ZarnAILocalizedText text;
        ZarnLanguage language;
        std::string expected;
    };
    // The first text is Turkish, the second English. Languages other than these two read the
    // English one. Only a truly empty text gives way to the other, so a single blank is kept, and
    // two empty texts give an empty result.
    for (const auto& [text, language, expected] : std::vector<Case>{
             {{"Merhaba", "Hello"}, ZarnLanguage::tr, "Merhaba"},
             {{"", "Hello"}, ZarnLanguage::tr, "Hello"},
             {{"Merhaba", ""}, ZarnLanguage::en, "Merhaba"},
             {{"Merhaba", "Hello"}, ZarnLanguage::de, "Hello"},
             {{" ", "Hello"}, ZarnLanguage::tr, " "},
             {{"", ""}, ZarnLanguage::tr, ""},
         }) {
        EXPECT_EQ(text.resolved(language), expected) << expected;
    }
    ZarnAILocalizedList list{{}, {"Fast"}};
    EXPECT_EQ(list.resolved(ZarnLanguage::tr), std::vector<std::string>{"Fast"});
    // The chosen list is returned whole: the lists have different lengths here, and no entry is
    // filled in from the other language.
    EXPECT_EQ((ZarnAILocalizedList{{"Hızlı"}, {"Fast", "Cheap"}}).resolved(ZarnLanguage::fr),
              (std::vector<std::string>{"Fast", "Cheap"}));
}

TEST(ZarnAIModelSyncMeta, DecodesStrictlyAndWritesOnlyWhatIsPresent) {
    // sourceUrl and origin are the two required keys; the others may be missing, and must then
    // stay out of the JSON written below.
    auto minimal = ZarnAIModelSyncMeta::decode(R"({"sourceUrl":"https://a.example/models.json","origin":"bundled"})");
    EXPECT_EQ(minimal, (ZarnAIModelSyncMeta{std::nullopt, std::nullopt, std::nullopt, "https://a.example/models.json",
                                            std::nullopt, ZarnAICatalogOrigin::bundled}));
    EXPECT_EQ(minimal.toJSON(), (json{{"sourceUrl", "https://a.example/models.json"}, {"origin", "bundled"}}));

    ZarnAIModelSyncMeta full{"\"v1\"", "2026-12-20T09:00:00Z", "2026-12-21T09:00:00Z", "https://a.example", "7",
                             ZarnAICatalogOrigin::localCache};
    EXPECT_EQ(ZarnAIModelSyncMeta::fromJSON(full.toJSON()), full);

    // Origin names are matched with their exact case, so "Remote" fails. An optional field may be
    // missing, but if present it must have the right type, hence the numeric etag.
    for (const char* broken : {R"({"sourceUrl":"x","origin":"Remote"})", R"({"origin":"remote"})",
                               R"({"sourceUrl":"x"})", R"({"sourceUrl":"x","origin":null})",
                               R"({"sourceUrl":"x","origin":"remote","etag":5})", "[]"}) {
        EXPECT_THROW(ZarnAIModelSyncMeta::decode(broken), ZarnJSONError) << broken;
    }
}

TEST(ZarnAIModelCatalogDocument, ModelLookUpTrimsAndIgnoresCaseAndTakesTheFirstMatch) {
    json first = catalogModelJSON("first");
    // "shared" is also an alias of the second model, and "second" is that model's own id, so both
    // keys would find a different entry if ids were searched before aliases or the last match won.
    first["aliases"] = {"shared", "second"};
    json second = catalogModelJSON("second");
    second["apiModelId"] = "Second-API";
    second["aliases"] = {"shared", "trailing "};
    // With an empty id in the catalog, the blank keys below have something they could match; they
    // must still find nothing.
    json emptyID = catalogModelJSON("");
    const auto catalog = decoded(catalogDocumentJSON({first, second, emptyID}));

    struct Case {
        std::string key;
        std::optional<std::string> expected;
    };
    for (const auto& [key, expected] : std::vector<Case>{
             {"  SHARED\n", "first"},
             {"second", "first"},  // an earlier alias wins over a later id
             {"second-api", "second"},
             {"SECOND-API", "second"},
             {"trailing", std::nullopt},
             {"trailing ", std::nullopt},  // the key is trimmed, the catalog's alias is not
             {"", std::nullopt},
             {"   ", std::nullopt},
             {"missing", std::nullopt},
         }) {
        auto found = catalog.model(key);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, expected) << "'" << key << "'";
    }
}

TEST(ZarnAIModelCatalogDocument, ProviderLookUpIgnoresCaseButNotBlanks) {
    // The two ids differ only in letter case, so a look-up that ignores case matches both, and the
    // name shows that the first was taken.
    const auto catalog = decoded(catalogDocumentJSON(json::array(), {catalogProviderJSON("OpenAI"),
                                                                     catalogProviderJSON("openai")}));
    EXPECT_EQ(catalog.provider("openAI")->name, "OpenAI name");
    // No trimming here, in contrast to the model look-up, where blanks around the key are removed.
    EXPECT_FALSE(catalog.provider("openai "));
    EXPECT_FALSE(catalog.provider(""));
}

TEST(ZarnAIModelCatalogDocument, FilteredModelsKeepDocumentOrderAndApplyOnlyFiltersThatAreOn) {
    json both = catalogModelJSON("both", "openai");
    both["capabilities"]["toolCalling"] = true;
    both["capabilities"]["vision"] = true;
    json tools = catalogModelJSON("tools", "OpenAI");
    tools["capabilities"]["toolCalling"] = true;
    // The capital letter is deliberate: provider and deployment are compared without regard to
    // case, but the use is not, so filtering by "chat" leaves this model out.
    tools["recommendedFor"] = {"Chat"};
    json local = catalogModelJSON("local", "ollama", "LOCAL");
    local["recommendedFor"] = json::array();
    const auto catalog = decoded(catalogDocumentJSON({both, tools, local}));

    // Returns the ids in the order the filter delivered them, so comparing the lists checks the
    // order as well as the selection. A false flag means "do not care", not "must lack it".
    auto ids = [&](std::optional<std::string> provider, std::optional<std::string> deployment,
                   std::optional<std::string> use, bool toolCalling, bool vision) {
        std::vector<std::string> found;
        for (const auto& model : catalog.filteredModels(provider, deployment, use, toolCalling, vision)) {
            found.push_back(model.id);
        }
        return found;
    };
    using Ids = std::vector<std::string>;
    EXPECT_EQ(ids(std::nullopt, std::nullopt, std::nullopt, false, false), (Ids{"both", "tools", "local"}));
    // Empty texts switch a filter off, just as absent ones do.
    EXPECT_EQ(ids("", "", "", false, false), (Ids{"both", "tools", "local"}));
    EXPECT_EQ(ids("openai", std::nullopt, std::nullopt, false, false), (Ids{"both", "tools"}));
    EXPECT_EQ(ids(std::nullopt, "local", std::nullopt, false, false), (Ids{"local"}));
    EXPECT_EQ(ids(std::nullopt, std::nullopt, "chat", false, false), (Ids{"both"}));
    EXPECT_EQ(ids(std::nullopt, std::nullopt, std::nullopt, true, false), (Ids{"both", "tools"}));
    // Filters narrow each other: "tools" can call tools but has no vision, so only "both" is left.
    EXPECT_EQ(ids(std::nullopt, std::nullopt, std::nullopt, true, true), (Ids{"both"}));
    EXPECT_TRUE(ids("openai ", std::nullopt, std::nullopt, false, false).empty());
}

TEST(ZarnAIModelCatalogDocument, RamFitComparesTheRecommendedMemoryFirst) {
    struct Case {
        std::string deployment;
        std::optional<json> localSpecs;
        double host;
        ZarnAIRamFit expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The recommended figure is tested first, then the minimum. If it is not given it is one and a
    // half times the minimum, so 16 gives 24: a host with 23.9 is tight and one with 24
    // comfortable. With a recommendation of 12 below a minimum of 16, a host with 14 is still
    // comfortable. NaN fails both comparisons and ends as exceeds. A deployment that is not local,
    // or missing specs, gives cloud whatever the memory.
    for (const auto& [deployment, localSpecs, host, expected] : std::vector<Case>{
             {"Local", json::object(), 12, ZarnAIRamFit::comfortable},  // 8 minimum, 12 recommended
             {"Local", json::object(), 11.99, ZarnAIRamFit::tight},
             {"Local", json::object(), 8, ZarnAIRamFit::tight},
             {"Local", json::object(), 7.99, ZarnAIRamFit::exceeds},
             {"local", json{{"minRamGb", 16}}, 23.9, ZarnAIRamFit::tight},
             {"local", json{{"minRamGb", 16}}, 24, ZarnAIRamFit::comfortable},
             {"local", json{{"minRamGb", 16}, {"recommendedRamGb", 12}}, 14, ZarnAIRamFit::comfortable},
             {"local", json{{"minRamGb", 16}, {"recommendedRamGb", 12}}, 11, ZarnAIRamFit::exceeds},
             {"local", json::object(), nan, ZarnAIRamFit::exceeds},
             {"cloud", json{{"minRamGb", 1}}, 64, ZarnAIRamFit::cloud},
             {" local", json::object(), 64, ZarnAIRamFit::cloud},
             {"local", std::nullopt, 64, ZarnAIRamFit::cloud},
         }) {
        auto model = modelWith([&](json& m) {
            m["deployment"] = deployment;
            // Leaves the key out when there is no value, so absent specs and an empty object
            // remain two separate cases.
            if (localSpecs) m["localSpecs"] = *localSpecs;
        });
        EXPECT_EQ(model.ramFit(host), expected) << deployment << " " << host;
    }
    EXPECT_TRUE(modelWith([](json& m) { m["deployment"] = "LOCAL"; }).isLocal());
    EXPECT_FALSE(modelWith([](json& m) { m["deployment"] = " local"; }).isLocal());
    // The value depends on the machine, so only a low bound can be checked.
    EXPECT_GT(zarnHostRamGB(), 0.1);
    EXPECT_EQ(ramFitFromRawValue("tight"), ZarnAIRamFit::tight);
    EXPECT_FALSE(ramFitFromRawValue("Tight"));
}

TEST(ZarnAIModelCatalogDocument, OnlyInputAndOutputPricesDecideWhetherAModelIsFree) {
    struct Case {
        std::optional<double> input, output, cached;
        bool freeTier, expected;
    };
    // A missing price counts as zero, so a model without input and output prices is free even if
    // cached input costs 5. The free-tier flag does not make a priced model free.
    for (const auto& [input, output, cached, freeTier, expected] : std::vector<Case>{
             {0.0, std::nullopt, std::nullopt, false, true},
             {0.0, 0.01, std::nullopt, false, false},
             {std::nullopt, std::nullopt, 5.0, false, true},
             {0.1, 0.2, std::nullopt, true, false},
         }) {
        ZarnAIModelPricing pricing{"USD", input, output, cached, std::nullopt, std::nullopt, std::nullopt, freeTier};
        EXPECT_EQ(pricing.isFree(), expected);
    }
}

TEST(ZarnAIModelRegistry, ThePackagedCatalogDecodesAndIsAcceptable) {
    ZarnBundle::setMainOverride(sorvik::test::bundleDirectory());
    const auto packaged = ZarnAIModelRegistry::loadBundledFallback();
    // Cleared straight after loading and before the first check, so a failed assertion cannot
    // leave the override in place for later tests.
    ZarnBundle::setMainOverride({});
    EXPECT_NE(packaged.catalogVersion, "fallback");
    EXPECT_TRUE(ZarnAIModelRegistry::isAcceptable(packaged));
    // Must hold before the result is used on the next line. The look-up accepts an id, an API id
    // or an alias, so the entry may carry this name in any of the three.
    ASSERT_TRUE(packaged.model("llama3.2:latest"));
    EXPECT_EQ(packaged.model("llama3.2:latest")->providerId, "ollama");
    // The decoder does not tie models to providers, so a model pointing to an unlisted provider
    // would go unnoticed without this loop.
    for (const auto& model : packaged.models) {
        EXPECT_TRUE(packaged.provider(model.providerId)) << model.id << " names no provider";
    }
}
