/*
 * Turns catalog rows and the stored configuration into what the card shows and writes. Rows are
 * matched by identifier without regard to case, which drives the active name and the quick picks.
 * Choosing a row yields a complete new configuration, whose endpoint depends on the kind of row
 * and sometimes on the current provider. That endpoint in turn fixes the origin an own key is tied
 * to. The functions keep no state, so results follow from the arguments and the gateway and
 * provider defaults.
 */
#include "ZarnKit/Design/ZarnAIUnifiedSettingsCardModel.hpp"

#include <cmath>
#include <limits>

#include "Platform/Format/ZarnNumberFormat.hpp"
#include "Platform/Http/ZarnURL.hpp"
#include "ZarnKit/Cloud/ZarnCreditsAccountManager.hpp"
#include "ZarnKit/Design/ZarnCreditsUIFormatter.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace ZarnAIUnifiedSettingsCardModel {
namespace {

using ZarnUnicodeText::lowercased;

// Strips slashes at both ends so that a base address and a path beginning with a slash join with
// exactly one. Text made only of slashes gives an empty string.
std::string trimSlashes(const std::string& text) {
    const auto first = text.find_first_not_of('/');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of('/') - first + 1);
}

std::string creditsEndpoint() {
    return ZarnCreditsAccountManager::resolvedGatewayURL() + std::string(ZarnAIProvider::creditsChatPath);
}

} // namespace

bool isRowSelected(const ZarnUnifiedModelRowItem& row, const ZarnAIConfig& config) {
    // Only the configured model is trimmed. Row ids are compared as they stand, so a padded id in
    // the catalog would not match.
    const std::string model = lowercased(ZarnUnicodeText::trimmed(config.model));
    return model == lowercased(row.apiModelId) || model == lowercased(row.id) ||
           (row.ollamaTag && model == lowercased(*row.ollamaTag));
}

std::optional<ZarnUnifiedModelRowItem> firstMatch(const std::vector<ZarnUnifiedModelRowItem>& rows,
                                                  const std::vector<std::string>& candidates) {
    // Candidates form the outer loop, so their order decides and not the order of the rows: a row
    // matching the second candidate wins only when no row matches the first.
    for (const auto& candidate : candidates) {
        const std::string id = lowercased(candidate);
        for (const auto& row : rows)
            if (lowercased(row.id) == id || lowercased(row.apiModelId) == id) return row;
    }
    return std::nullopt;
}

QuickPicks quickPicks(const std::vector<ZarnUnifiedModelRowItem>& rows) {
    QuickPicks picks;
    picks.automatic = firstMatch(rows, {"tindralux/tindralux-auto", "tindralux-auto", "openai/gpt-5-mini"});
    picks.fast = firstMatch(rows, {"openai/gpt-5-mini", "google/gemini-2.5-flash"});
    picks.capable = firstMatch(rows, {"anthropic/claude-sonnet-4-5", "openai/gpt-5", "google/gemini-2.5-pro"});
    // The first installed local row wins, in row order. The flag is set only here, so a pick from
    // the fallback list below leaves it false and callers can tell a suggestion from a model that
    // is already present.
    for (const auto& row : rows) {
        if (row.isLocal && row.isInstalledLocally) {
            picks.local = row;
            picks.localIsInstalled = true;
            break;
        }
    }
    if (!picks.local) picks.local = firstMatch(rows, {"ollama/qwen3:8b", "ollama/llama3.2", "ollama/gemma3:12b"});
    return picks;
}

std::string activeName(const std::vector<ZarnUnifiedModelRowItem>& rows, const ZarnAIConfig& config) {
    for (const auto& row : rows)
        if (isRowSelected(row, config)) return row.displayName;
    return config.model.empty() ? "Tindralux Auto" : config.model;
}

ZarnAIConfig applyModelSelection(const ZarnUnifiedModelRowItem& row, const ZarnAIConfig& current,
                                 const ZarnAIModelCatalogDocument& document) {
    ZarnAIConfig config;
    // The order of the tests matters: a managed row goes to credits whatever the current provider
    // is, and local rows are settled before the current provider is looked at.
    if (row.isTindraluxManaged) {
        config = {ZarnAIProvider::tindraluxCredits, creditsEndpoint(), row.apiModelId};
    } else if (row.isLocal && ZarnUnicodeText::equalsIgnoringCase(row.providerId, "ollama")) {
        config = {ZarnAIProvider::ollamaLocal, ZarnAIProvider::ollamaLocal.defaultEndpoint(),
                  row.ollamaTag.value_or(row.apiModelId)};
    } else if (row.isLocal) {
        const auto spec = document.provider(row.providerId);
        const std::string base = trimSlashes(spec ? spec->defaultBaseUrl : "http://127.0.0.1:1234/v1");
        config = {ZarnAIProvider::openAI, base + (spec ? spec->chatPath : "/chat/completions"), row.apiModelId};
    } else if (current.provider == ZarnAIProvider::tindraluxCredits) {
        // A user on credits stays on credits, and the row's id is written instead of its API id.
        // isRowSelected accepts either, so the row still shows as current.
        config = {ZarnAIProvider::tindraluxCredits, creditsEndpoint(), row.id};
    } else {
        const auto spec = document.provider(row.providerId);
        const std::string endpoint = spec && spec->apiFormat == "openai-compatible"
                                         ? trimSlashes(spec->defaultBaseUrl) + spec->chatPath
                                         : ZarnAIProvider::openAI.defaultEndpoint();
        config = {ZarnAIProvider::openAI, endpoint, row.apiModelId};
    }
    return config;
}

ZarnAIConfig providerDefaults(ZarnAIProvider provider) {
    return {provider, provider.defaultEndpoint(), std::string(provider.defaultModel())};
}

ZarnAIModelFilterCategory categoryForProvider(ZarnAIProvider provider, bool hasDiscoveredLocalModels) {
    if (provider == ZarnAIProvider::openAI) return ZarnAIModelFilterCategory::cloud;
    if (provider == ZarnAIProvider::tindraluxCredits) return ZarnAIModelFilterCategory::tindralux;
    // Providers other than the two above count as local. The installed chip is chosen only when
    // discovery found something, which avoids opening on an empty list.
    return hasDiscoveredLocalModels ? ZarnAIModelFilterCategory::installed : ZarnAIModelFilterCategory::local;
}

Chip priceBadge(const ZarnUnifiedModelRowItem& row, ZarnLanguage language) {
    auto t = [language](const char* en, const char* tr) { return zarnText(en, tr, language); };
    const ZarnColor tint = row.isLocal ? ZarnGlassTokens::success : ZarnGlassTokens::textSecondary;
    if (row.isLocal) return {t("Free · Local", "Ücretsiz · Yerel"), tint};
    if (row.isManagedAutoRouter) return {t("Smart · Economical", "Akıllı · Ekonomik"), tint};
    if (!row.pricing) return {t("Credits / API", "Kredi / Anahtar"), tint};
    const auto input = row.pricing->inputPer1M, output = row.pricing->outputPer1M;
    // Free needs both prices to be absent or zero. After that the input price alone sets the tier
    // and the bounds are inclusive: 1.25 is still Economical, 3 is Standard and 4.5 is Premium.
    if ((!input || *input == 0) && (!output || *output == 0)) return {t("Free", "Ücretsiz"), tint};
    if (!input || *input <= 0.35) return {t("Very Economical", "Çok Ekonomik"), tint};
    if (*input <= 1.25) return {t("Economical", "Ekonomik"), tint};
    if (*input <= 4) return {t("Standard", "Standart"), tint};
    return {t("Premium", "Üst Düzey"), tint};
}

std::optional<Chip> memoryChip(const ZarnUnifiedModelRowItem& row) {
    // A memory requirement takes precedence over the file size. The figure is rounded to a whole
    // number, so 7.6 reads "8+ GB RAM", and the tint tells how well it fits this machine.
    if (row.minRamGb && *row.minRamGb > 0) {
        // Written from the rounded double, so a huge figure needs no integer conversion.
        ZarnColor tint = ZarnGlassTokens::textSecondary;
        switch (row.ramFit) {
        case ZarnAIRamFit::comfortable: tint = ZarnGlassTokens::success; break;
        case ZarnAIRamFit::tight: tint = ZarnGlassTokens::warning; break;
        case ZarnAIRamFit::exceeds: tint = ZarnGlassTokens::danger; break;
        case ZarnAIRamFit::cloud: break;
        }
        return Chip{ZarnNumberFormat::fixed(std::round(*row.minRamGb), 0) + "+ GB RAM", tint};
    }
    if (row.localSizeBytes && *row.localSizeBytes >= 1)
        return Chip{ZarnCreditsUIFormatter::formatBytes(*row.localSizeBytes), ZarnGlassTokens::success};
    return std::nullopt;
}

std::optional<Chip> capabilityChip(const ZarnUnifiedModelRowItem& row, ZarnLanguage language) {
    // The combined case has to come first, or a row with both abilities would show only one. The
    // empty tint is not used when the accent flag is true.
    if (row.supportsVision && row.supportsReasoning)
        return Chip{zarnText("Vision & Deep Thinking", "Görsel & Derin Düşünme", language), {}, true};
    if (row.supportsVision) return Chip{zarnText("Vision", "Görsel", language), ZarnGlassTokens::textSecondary};
    if (row.supportsReasoning) return Chip{zarnText("Deep Thinking", "Derin Düşünme", language), {}, true};
    return std::nullopt;
}

std::optional<std::string> keyOrigin(const ZarnAIConfig& config) {
    const std::string endpoint = config.endpointURL.empty() ? config.provider.defaultEndpoint() : config.endpointURL;
    const auto url = ZarnURL::parse(endpoint);
    if (!url) return std::nullopt;
    // The path is left out, so two endpoints on the same host share a key, while a different
    // scheme or port makes a different origin.
    return url->scheme + "://" + url->host + ":" + url->port;
}

// Fails closed: with no saved origin, or an endpoint that does not parse, the key does not apply.
// The comparison is exact, so `savedOrigin` must have been produced in the form keyOrigin gives.
bool savedKeyApplies(const std::optional<std::string>& savedOrigin, const ZarnAIConfig& config) {
    if (!savedOrigin) return false;
    const auto origin = keyOrigin(config);
    return origin && *origin == *savedOrigin;
}

} // namespace ZarnAIUnifiedSettingsCardModel
