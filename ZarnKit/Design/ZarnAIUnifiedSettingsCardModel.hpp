#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ZarnKit/Cloud/ZarnAIConfig.hpp"
#include "ZarnKit/Cloud/ZarnAIModelCatalogDocument.hpp"
#include "ZarnKit/Design/ZarnColor.hpp"
#include "ZarnKit/Design/ZarnUnifiedModelRowItem.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

// What the AI settings card decides, apart from drawing: the current row, the quick picks, the
// configuration a row or a provider tile writes, the browser rows' chips and where an own key
// may go. Pure.
namespace ZarnAIUnifiedSettingsCardModel {

// The configuration's model, trimmed and lower-cased, is the row's API id, id or Ollama tag.
bool isRowSelected(const ZarnUnifiedModelRowItem& row, const ZarnAIConfig& config);

// The first candidate (in order) that some row's id or API id equals, ignoring case.
std::optional<ZarnUnifiedModelRowItem> firstMatch(const std::vector<ZarnUnifiedModelRowItem>& rows,
                                                  const std::vector<std::string>& candidates);

struct QuickPicks {
    std::optional<ZarnUnifiedModelRowItem> automatic, fast, capable, local;
    // The local pick is a model already on this machine.
    bool localIsInstalled = false;
};
QuickPicks quickPicks(const std::vector<ZarnUnifiedModelRowItem>& rows);

// The first selected row's name, else the stored model, else "Tindralux Auto".
std::string activeName(const std::vector<ZarnUnifiedModelRowItem>& rows, const ZarnAIConfig& config);

// The provider, endpoint and model that choosing the row writes.
ZarnAIConfig applyModelSelection(const ZarnUnifiedModelRowItem& row, const ZarnAIConfig& current,
                                 const ZarnAIModelCatalogDocument& document);

// A provider tile: its defaults, and the browser chip it selects.
ZarnAIConfig providerDefaults(ZarnAIProvider provider);
ZarnAIModelFilterCategory categoryForProvider(ZarnAIProvider provider, bool hasDiscoveredLocalModels);

struct Chip {
    std::string text;
    ZarnColor tint;
    bool accentTint = false;  // drawn in the host's accent colour instead of `tint`
};
Chip priceBadge(const ZarnUnifiedModelRowItem& row, ZarnLanguage language);
std::optional<Chip> memoryChip(const ZarnUnifiedModelRowItem& row);
std::optional<Chip> capabilityChip(const ZarnUnifiedModelRowItem& row, ZarnLanguage language);

// "scheme://host:port" of the address the configuration posts to (its endpoint, else the
// provider's default); none when it is no address.
std::optional<std::string> keyOrigin(const ZarnAIConfig& config);
// An own key saved for `savedOrigin` belongs to this configuration only when both name the
// same origin; anywhere else the key field asks again.
bool savedKeyApplies(const std::optional<std::string>& savedOrigin, const ZarnAIConfig& config);

} // namespace ZarnAIUnifiedSettingsCardModel
