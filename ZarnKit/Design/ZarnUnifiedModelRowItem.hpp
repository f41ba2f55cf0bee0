#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZarnKit/Cloud/ZarnAIDiscoveredLocalModel.hpp"
#include "ZarnKit/Cloud/ZarnAIModelCatalogDocument.hpp"
#include "ZarnKit/Cloud/ZarnAIModelPricing.hpp"
#include "ZarnKit/Cloud/ZarnAIRamFit.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

// The seven filter chips of the model browser, in chip order.
class ZarnAIModelFilterCategory {
public:
    enum class Case : std::uint8_t { all, tindralux, cloud, local, installed, reasoning, vision };
    static const ZarnAIModelFilterCategory all, tindralux, cloud, local, installed, reasoning, vision;

    constexpr ZarnAIModelFilterCategory(Case value) noexcept : value_(value) {}
    constexpr Case value() const noexcept { return value_; }
    std::string_view rawValue() const noexcept;
    // Exact, case-sensitive.
    static std::optional<ZarnAIModelFilterCategory> fromRawValue(std::string_view text) noexcept;
    static const std::vector<ZarnAIModelFilterCategory>& allCases();
    // The brand word stays as it is in every language.
    std::string title(ZarnLanguage language) const;
    constexpr bool operator==(const ZarnAIModelFilterCategory&) const noexcept = default;

private:
    Case value_;
};

inline constexpr ZarnAIModelFilterCategory ZarnAIModelFilterCategory::all{Case::all},
    ZarnAIModelFilterCategory::tindralux{Case::tindralux}, ZarnAIModelFilterCategory::cloud{Case::cloud},
    ZarnAIModelFilterCategory::local{Case::local}, ZarnAIModelFilterCategory::installed{Case::installed},
    ZarnAIModelFilterCategory::reasoning{Case::reasoning}, ZarnAIModelFilterCategory::vision{Case::vision};

// One model the AI settings card offers: a managed model of the credits gateway, a catalog model
// or a model a local server reported that the catalog does not know.
struct ZarnUnifiedModelRowItem {
    std::string id;
    std::string apiModelId;
    std::string displayName;
    std::string providerId;
    std::string vendor;
    bool isTindraluxManaged = false;
    bool isManagedAutoRouter = false;
    bool isLocal = false;
    bool isInstalledLocally = false;
    std::int64_t contextWindow = 0;
    std::optional<ZarnAIModelPricing> pricing;
    std::optional<double> minRamGb;
    std::optional<double> recommendedRamGb;
    std::optional<std::int64_t> localSizeBytes;
    ZarnAIRamFit ramFit = ZarnAIRamFit::cloud;
    bool supportsVision = false;
    bool supportsReasoning = false;
    bool supportsTools = false;
    std::string summaryText;
    std::vector<std::string> tags;
    std::int64_t sortPriority = 0;
    std::optional<std::string> ollamaTag;

    // The category's test, then the trimmed, lower-cased query as a substring of the name, API
    // id, vendor, provider, summary or a tag.
    bool matches(ZarnAIModelFilterCategory category, std::string_view query) const;

    bool operator==(const ZarnUnifiedModelRowItem&) const = default;
};

namespace ZarnUnifiedCatalogBuilder {

// The managed rows, the local-only rows and the catalog rows, de-duplicated and sorted.
std::vector<ZarnUnifiedModelRowItem> buildRows(const ZarnAIModelCatalogDocument& document,
                                               const std::vector<ZarnAIDiscoveredLocalModel>& discoveredLocal,
                                               ZarnLanguage language, double hostRamGB = zarnHostRamGB());

} // namespace ZarnUnifiedCatalogBuilder
