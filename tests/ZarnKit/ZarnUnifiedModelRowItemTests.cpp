/*
 * Checks how model rows are built, filtered and shown, and how a chosen row turns into a saved
 * configuration. The builder merges a catalog document with discovered local models into one
 * ordered list, and the card model's free functions then read those rows to write configurations
 * and to pick names, shortcuts and chips. Small helpers build the inputs and look rows up by id,
 * so most expectations don't depend on position. The last test covers which endpoint a stored key
 * may be used for.
 */
#include <gtest/gtest.h>

#include <limits>

#include "ZarnKit/Design/ZarnAIUnifiedSettingsCardModel.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Design/ZarnUnifiedModelRowItem.hpp"

namespace Model = ZarnAIUnifiedSettingsCardModel;
using Rows = std::vector<ZarnUnifiedModelRowItem>;

namespace {

// The default sort order of 0 puts several specs in a tie, which leaves the builder to order them
// by something else.
ZarnAIModelSpec spec(std::string id, std::string provider, std::string api, std::string name,
                     std::string deployment = "cloud", std::int64_t order = 0) {
    ZarnAIModelSpec model;
    model.id = std::move(id);
    model.providerId = std::move(provider);
    model.apiModelId = std::move(api);
    model.displayName = std::move(name);
    model.deployment = std::move(deployment);
    model.vendor = "Vendor";
    model.family = "family";
    model.sortOrder = order;
    return model;
}

// With no match given, the builder must link the model to its catalog entry itself, by comparing
// names and tags.
ZarnAIDiscoveredLocalModel discovered(std::string provider, std::string api, std::optional<ZarnAIModelSpec> match = {}) {
    return {provider + "/" + api, provider, api, api, 4000000000, std::move(match)};
}

std::vector<std::string> ids(const Rows& rows) {
    std::vector<std::string> result;
    for (const auto& row : rows) result.push_back(row.id);
    return result;
}

// Returns a reference into rows, so the list must outlive it. An unknown id throws, which fails
// the test with the id in the message instead of reading a row that isn't there.
const ZarnUnifiedModelRowItem& find(const Rows& rows, const std::string& id) {
    for (const auto& row : rows)
        if (row.id == id) return row;
    throw std::runtime_error("no row " + id);
}

} // namespace

TEST(ZarnUnifiedCatalogBuilder, mergesManagedLocalAndCatalogRowsInBands) {
    // An empty catalog with nothing discovered still yields the managed rows.
    ZarnAIModelCatalogDocument document;
    EXPECT_EQ(ids(ZarnUnifiedCatalogBuilder::buildRows(document, {}, ZarnLanguage::en, 16)),
              (std::vector<std::string>{"tindralux/tindralux-auto", "tindralux/tindralux-agent-pro",
                                        "tindralux/tindralux-doc-fast"}));

    // Provider and model names are in upper case here, yet the entry must merge into the managed
    // auto row. Its own id, tindralux/auto, therefore never shows up in the list.
    auto router = spec("tindralux/auto", "TINDRALUX", "TINDRALUX-AUTO", "Router");
    router.contextWindow = 400000;
    router.pricing = ZarnAIModelPricing{};
    router.pricing->inputPer1M = 1;
    auto pro = spec("tindralux/pro", "tindralux", "tindralux-agent-pro", "Pro");
    pro.pricing = ZarnAIModelPricing{};
    pro.pricing->inputPer1M = 2;
    auto qwen = spec("ollama/qwen3:8b", "ollama", "qwen3:8b", "Qwen 3", "LOCAL", 1);
    qwen.localSpecs = ZarnAILocalModelSpecs{};
    qwen.localSpecs->minRamGb = 7.5;
    qwen.localSpecs->ollamaTag = "qwen3:8b-q4";
    auto gemma = spec("ollama/gemma", "ollama", "gemma3", "gemma", "local", 0);
    auto cloudB = spec("openai/b", "openai", "b-model", "B model");
    auto cloudA = spec("openai/a", "openai", "a-model", "a model");
    // Same provider and model as cloudA except for letter case, so it is dropped and the earlier
    // entry keeps its place.
    auto duplicate = spec("openai/a-again", "OpenAI", "A-MODEL", "dup");
    document.models = {router, pro, qwen, gemma, cloudB, cloudA, duplicate};

    // Llama3 and llama3 collapse into the first spelling. QWEN3:8B-Q4 differs from the qwen
    // entry's Ollama tag in case alone, which is what marks that catalog row as installed.
    const Rows rows = ZarnUnifiedCatalogBuilder::buildRows(
        document, {discovered("ollama", "Llama3"), discovered("ollama", "llama3"), discovered("lmstudio", "phi"),
                   discovered("ollama", "QWEN3:8B-Q4")},
        ZarnLanguage::en, 16);
    // Managed rows come first, then discovered models in the order given, installed catalog
    // models, cloud models, and local models that aren't installed. The two openai rows tie on
    // sort order and come out as a, b although the document lists b first.
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"tindralux/tindralux-auto", "tindralux/tindralux-agent-pro",
                                                   "tindralux/tindralux-doc-fast", "ollama/Llama3", "lmstudio/phi",
                                                   "ollama/QWEN3:8B-Q4", "ollama/qwen3:8b", "openai/a", "openai/b",
                                                   "ollama/gemma"}));
    const auto& auto_ = find(rows, "tindralux/tindralux-auto");
    EXPECT_EQ(auto_.contextWindow, 400000) << "the catalog's figures";
    EXPECT_FALSE(auto_.pricing) << "the router never carries pricing";
    EXPECT_TRUE(find(rows, "tindralux/tindralux-agent-pro").pricing);
    EXPECT_EQ(find(rows, "tindralux/tindralux-doc-fast").contextWindow, 128000);
    const auto& installed = find(rows, "ollama/qwen3:8b");
    EXPECT_TRUE(installed.isInstalledLocally) << "matched by the Ollama tag";
    EXPECT_EQ(installed.sortPriority, 21);
    // The catalog entry sets no size, so this figure comes from the discovered model.
    EXPECT_EQ(installed.localSizeBytes, 4000000000);
    // Gemma is local but not installed, so it ranks at 200, far behind the installed qwen row at
    // 21 and after the cloud rows.
    EXPECT_EQ(find(rows, "ollama/gemma").sortPriority, 200);
    const auto& studio = find(rows, "lmstudio/phi");
    EXPECT_EQ(studio.vendor, "LM Studio");
    EXPECT_FALSE(studio.ollamaTag);
    EXPECT_EQ(studio.tags, (std::vector<std::string>{"local", "installed", "lmstudio"}));
    EXPECT_EQ(studio.ramFit, ZarnAIRamFit::comfortable);

    // A huge sort order saturates instead of wrapping.
    document.models = {spec("x/y", "x", "y", "Y", "cloud", std::numeric_limits<std::int64_t>::max())};
    // Adding any positive band offset to the largest int64 would overflow. A wrapped, negative
    // priority would also move the row to the front, and back() would then return another one.
    EXPECT_EQ(ZarnUnifiedCatalogBuilder::buildRows(document, {}, ZarnLanguage::en, 16).back().sortPriority,
              std::numeric_limits<std::int64_t>::max());
}

TEST(ZarnUnifiedCatalogBuilder, filtersAndCategories) {
    const Rows rows = ZarnUnifiedCatalogBuilder::buildRows({}, {discovered("ollama", "mistral-small")}, ZarnLanguage::tr, 16);
    const auto& local = find(rows, "ollama/mistral-small");
    // The query is trimmed and compared without regard to case.
    EXPECT_TRUE(local.matches(ZarnAIModelFilterCategory::local, "  MISTRAL \n"));
    // Text and category must both match: the query fits this row, but the row is local.
    EXPECT_FALSE(local.matches(ZarnAIModelFilterCategory::cloud, "mistral"));
    // The Turkish display name doesn't contain "router", so the search must look at more than that
    // name.
    EXPECT_TRUE(find(rows, "tindralux/tindralux-auto").matches(ZarnAIModelFilterCategory::all, "router"));
    EXPECT_EQ(find(rows, "tindralux/tindralux-auto").displayName, "Tindralux Auto (Akıllı Maliyet Yönlendirici)");
    // Raw values are case-sensitive, unlike search text.
    EXPECT_FALSE(ZarnAIModelFilterCategory::fromRawValue("Vision"));
    EXPECT_EQ(ZarnAIModelFilterCategory::fromRawValue("vision"), ZarnAIModelFilterCategory::vision);
    EXPECT_EQ(ZarnAIModelFilterCategory::tindralux.title(ZarnLanguage::tr), "Tindralux");
    EXPECT_EQ(ZarnAIModelFilterCategory::reasoning.title(ZarnLanguage::tr), "Akıl Yürütme");
}

TEST(ZarnAIUnifiedSettingsCardModel, selectionWritesProviderEndpointAndModel) {
    ZarnAIModelCatalogDocument document;
    ZarnAIProviderSpec anthropic;
    anthropic.id = "anthropic";
    anthropic.apiFormat = "anthropic";
    ZarnAIProviderSpec groq;
    groq.id = "groq";
    groq.apiFormat = "openai-compatible";
    // The base URL ends in a slash and the chat path starts with one; the joined endpoint must
    // hold a single slash between them.
    groq.defaultBaseUrl = "https://api.groq.com/openai/v1/";
    groq.chatPath = "/chat/completions";
    document.providers = {anthropic, groq};
    auto qwen = spec("ollama/qwen", "ollama", "qwen3:8b", "Qwen", "local");
    qwen.localSpecs = ZarnAILocalModelSpecs{};
    qwen.localSpecs->ollamaTag = "qwen3:8b-q4";
    document.models = {spec("openai/gpt-5", "openai", "gpt-5", "GPT-5"), spec("groq/llama", "groq", "llama-70b", "Llama"),
                       spec("anthropic/claude", "anthropic", "claude", "Claude"), qwen};
    const Rows rows = ZarnUnifiedCatalogBuilder::buildRows(document, {discovered("lmstudio", "phi")}, ZarnLanguage::en, 16);
    const ZarnAIConfig credits{ZarnAIProvider::tindraluxCredits, "", ""};
    const ZarnAIConfig ollama{ZarnAIProvider::ollamaLocal, "", ""};

    // While credits are active, a cloud row keeps that provider and stores the full catalog id,
    // openai/gpt-5. From another provider, as with groq below, the row's own endpoint is used with
    // the bare API model id, llama-70b.
    EXPECT_EQ(Model::applyModelSelection(find(rows, "openai/gpt-5"), credits, document),
              (ZarnAIConfig{ZarnAIProvider::tindraluxCredits, "https://api.tindralux.com/v1/ai/chat/completions",
                            "openai/gpt-5"}));
    EXPECT_EQ(Model::applyModelSelection(find(rows, "groq/llama"), ollama, document),
              (ZarnAIConfig{ZarnAIProvider::openAI, "https://api.groq.com/openai/v1/chat/completions", "llama-70b"}));
    EXPECT_EQ(Model::applyModelSelection(find(rows, "anthropic/claude"), ollama, document).endpointURL,
              "https://api.openai.com/v1/chat/completions");
    // A local row leaves credits mode, because the model runs on this machine. The Ollama tag is
    // stored in place of the API model id when the row has one.
    EXPECT_EQ(Model::applyModelSelection(find(rows, "ollama/qwen"), credits, document),
              (ZarnAIConfig{ZarnAIProvider::ollamaLocal, "http://127.0.0.1:11434/api/chat", "qwen3:8b-q4"}));
    // This model has no catalog entry, and it is reached through the OpenAI-style provider on a
    // loopback address.
    EXPECT_EQ(Model::applyModelSelection(find(rows, "lmstudio/phi"), credits, document),
              (ZarnAIConfig{ZarnAIProvider::openAI, "http://127.0.0.1:1234/v1/chat/completions", "phi"}));

    // Selection compares trimmed, case-insensitive model names, and here the provider is not the
    // credits one.
    EXPECT_TRUE(Model::isRowSelected(find(rows, "tindralux/tindralux-auto"), {ZarnAIProvider::openAI, "", " TINDRALUX-AUTO "}));
    // An unknown model is shown by its raw name, while an empty one falls back to the automatic
    // row.
    EXPECT_EQ(Model::activeName(rows, {ZarnAIProvider::openAI, "", "mystery"}), "mystery");
    EXPECT_EQ(Model::activeName(rows, {ZarnAIProvider::openAI, "", ""}), "Tindralux Auto");
    const auto picks = Model::quickPicks(rows);
    EXPECT_EQ(picks.automatic->id, "tindralux/tindralux-auto");
    EXPECT_EQ(picks.capable->id, "openai/gpt-5");
    // The list does contain tindralux-doc-fast, and the fast slot still stays empty.
    EXPECT_FALSE(picks.fast);
    EXPECT_TRUE(picks.localIsInstalled);
    // The installed phi is preferred to qwen, which is local but known from the catalog alone.
    EXPECT_EQ(picks.local->id, "lmstudio/phi");
}

TEST(ZarnAIUnifiedSettingsCardModel, priceMemoryAndCapabilityChips) {
    struct Case {
        std::optional<double> input, output;
        const char* text;
    };
    ZarnUnifiedModelRowItem row;
    // The input price sets the tier and each upper bound is inclusive: 0.35 is still Very
    // Economical and 0.36 is not. With no input price, an output price of 2 keeps the row from
    // being Free.
    for (const Case& c : {Case{0.35, 1, "Very Economical"}, Case{0.36, 1, "Economical"}, Case{1.25, 1, "Economical"},
                          Case{4, 1, "Standard"}, Case{4.01, 1, "Premium"}, Case{std::nullopt, 2, "Very Economical"},
                          Case{0, 0, "Free"}}) {
        row.pricing = ZarnAIModelPricing{};
        row.pricing->inputPer1M = c.input;
        row.pricing->outputPer1M = c.output;
        EXPECT_EQ(Model::priceBadge(row, ZarnLanguage::en).text, c.text);
    }
    // No pricing at all is a state of its own and must not read as Free.
    row.pricing.reset();
    EXPECT_EQ(Model::priceBadge(row, ZarnLanguage::tr).text, "Kredi / Anahtar");
    row.isLocal = true;
    row.minRamGb = 7.5;
    row.ramFit = ZarnAIRamFit::tight;
    // The requirement is rounded up, 7.5 to 8, so the chip never promises less than the model
    // needs.
    EXPECT_EQ(Model::memoryChip(row)->text, "8+ GB RAM");
    EXPECT_EQ(Model::memoryChip(row)->tint, ZarnGlassTokens::warning);
    row.minRamGb.reset();
    // Without a memory requirement the chip shows the file size in binary megabytes: 524288000 /
    // 1048576 = 500.
    row.localSizeBytes = 524288000;
    EXPECT_EQ(Model::memoryChip(row)->text, "500 MB");
    row.supportsReasoning = true;
    EXPECT_TRUE(Model::capabilityChip(row, ZarnLanguage::en)->accentTint);
    EXPECT_EQ(Model::capabilityChip(row, ZarnLanguage::en)->text, "Deep Thinking");
}

TEST(ZarnAIUnifiedSettingsCardModel, aSavedKeyBelongsToItsOrigin) {
    const ZarnAIConfig openAI{ZarnAIProvider::openAI, "", "gpt-4o-mini"};
    // An empty endpoint stands for the provider's default one. The origin is scheme, host and
    // port, with the port written out even when the URL leaves it implied.
    const auto origin = Model::keyOrigin(openAI);
    ASSERT_EQ(origin, "https://api.openai.com:443");
    EXPECT_TRUE(Model::savedKeyApplies(origin, openAI));
    // Host case and path play no part in the comparison, but another host or another scheme does.
    // Plain http also changes the implied port.
    EXPECT_TRUE(Model::savedKeyApplies(origin, {ZarnAIProvider::openAI, "https://API.openai.com/v1/other", "x"}));
    EXPECT_FALSE(Model::savedKeyApplies(origin, {ZarnAIProvider::openAI, "https://api.groq.com/openai/v1/chat/completions", "x"}));
    EXPECT_FALSE(Model::savedKeyApplies(origin, {ZarnAIProvider::openAI, "http://api.openai.com/v1/chat/completions", "x"}));
    // A key with no recorded origin applies nowhere, not even to the default endpoint.
    EXPECT_FALSE(Model::savedKeyApplies(std::nullopt, openAI));
    EXPECT_FALSE(Model::keyOrigin({ZarnAIProvider::openAI, "not a url", ""}));
}
