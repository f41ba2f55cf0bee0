/*
 * Merges built-in managed models, models reported by local servers and catalog models into one
 * sorted row list, and filters those rows by category and search text. buildRows runs three passes
 * in that order over a shared set of seen keys, so an earlier pass claims a model before a later
 * one can repeat it. Each pass gives its rows a sort priority, and a final sort orders them by
 * priority and then by name. matches tests a finished row from its own fields, without going back
 * to the catalog.
 */
#include "ZarnKit/Design/ZarnUnifiedModelRowItem.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

using ZarnUnicodeText::lowercased;

std::string_view ZarnAIModelFilterCategory::rawValue() const noexcept {
    switch (value_) {
    case Case::all: return "all";
    case Case::tindralux: return "tindralux";
    case Case::cloud: return "cloud";
    case Case::local: return "local";
    case Case::installed: return "installed";
    case Case::reasoning: return "reasoning";
    case Case::vision: return "vision";
    }
    return "all";
}

const std::vector<ZarnAIModelFilterCategory>& ZarnAIModelFilterCategory::allCases() {
    static const std::vector<ZarnAIModelFilterCategory> cases{all, tindralux, cloud, local, installed, reasoning, vision};
    return cases;
}

std::optional<ZarnAIModelFilterCategory> ZarnAIModelFilterCategory::fromRawValue(std::string_view text) noexcept {
    // Compares against rawValue, so a case can be parsed only if allCases lists it and its string
    // differs from those before it.
    for (const auto category : allCases())
        if (category.rawValue() == text) return category;
    return std::nullopt;
}

std::string ZarnAIModelFilterCategory::title(ZarnLanguage language) const {
    switch (value_) {
    case Case::all: return zarnText("All", "Tümü", language);
    case Case::tindralux: return "Tindralux";
    case Case::cloud: return zarnText("Cloud", "Bulut", language);
    case Case::local: return zarnText("Local", "Yerel", language);
    case Case::installed: return zarnText("Installed", "Yüklü", language);
    case Case::reasoning: return zarnText("Reasoning", "Akıl Yürütme", language);
    case Case::vision: return zarnText("Vision", "Görsel", language);
    }
    return {};
}

bool ZarnUnifiedModelRowItem::matches(ZarnAIModelFilterCategory category, std::string_view query) const {
    using C = ZarnAIModelFilterCategory::Case;
    // The tests overlap: an installed local model passes both local and installed. Cloud is simply
    // not local, so the managed rows, whose isLocal stays false, pass it as well.
    switch (category.value()) {
    case C::all: break;
    case C::tindralux: if (!isTindraluxManaged) return false; break;
    case C::cloud: if (isLocal) return false; break;
    case C::local: if (!isLocal) return false; break;
    case C::installed: if (!isInstalledLocally) return false; break;
    case C::reasoning: if (!supportsReasoning) return false; break;
    case C::vision: if (!supportsVision) return false; break;
    }
    const std::string needle = lowercased(ZarnUnicodeText::trimmed(query));
    // A blank query filters on the category alone.
    if (needle.empty()) return true;
    // Both sides are lower-cased, so case does not matter. The needle must lie within one field
    // and cannot span two.
    auto has = [&needle](const std::string& field) { return lowercased(field).find(needle) != std::string::npos; };
    if (has(displayName) || has(apiModelId) || has(vendor) || has(providerId) || has(summaryText)) return true;
    return std::any_of(tags.begin(), tags.end(), has);
}

namespace ZarnUnifiedCatalogBuilder {
namespace {

// One built-in row. context, vision and reasoning are fallbacks, used only when the catalog has no
// entry for apiId; names, summaries, tags and order are taken from here either way.
struct ManagedModel {
    const char* apiId;
    const char* nameEN;
    const char* nameTR;
    bool autoRouter;
    std::int64_t context;
    bool vision;
    bool reasoning;
    const char* summaryEN;
    const char* summaryTR;
    std::vector<std::string> tags;
    std::int64_t order;
};

const std::vector<ManagedModel>& managedModels() {
    static const std::vector<ManagedModel> table{
        {"tindralux-auto", "Tindralux Auto (Smart Cost Router)", "Tindralux Auto (Akıllı Maliyet Yönlendirici)", true,
         200000, true, true,
         "Automatically routes each prompt to the best price/quality model on your shared Tindralux Credits.",
         "Her istemi görev zorluğuna göre en verimli fiyat/kalite modeline otomatik yönlendirir.",
         {"tindralux", "auto", "router", "smart", "credits", "recommended"}, 0},
        {"tindralux-agent-pro", "Tindralux Agent Pro", "Tindralux Agent Pro", false, 200000, true, true,
         "High-capability managed model for complex reasoning, coding, and multi-step agent tasks.",
         "Karmaşık akıl yürütme, kodlama ve çok adımlı ajan görevleri için üst seviye yönetilen model.",
         {"tindralux", "agent", "pro", "coding", "vision", "tools"}, 1},
        {"tindralux-doc-fast", "Tindralux Doc Fast", "Tindralux Doc Fast", false, 128000, true, false,
         "Ultra-fast, low-cost managed model tuned for summaries, translations, email drafts, and documents.",
         "Özetleme, çeviri, e-posta taslakları ve belge iş akışları için çok hızlı ve ekonomik yönetilen model.",
         {"tindralux", "fast", "doc", "summary", "cheap"}, 2},
    };
    return table;
}

// base + order, held at the 64-bit limits.
std::int64_t saturatingSum(std::int64_t base, std::int64_t order) {
    std::int64_t sum = 0;
    // The builtin returns true on overflow, which needs two operands of the same sign, so the sign
    // of order tells which limit was passed. With base 100 and order at the 64-bit maximum, the
    // result stays at the maximum instead of wrapping negative and sorting first.
    if (__builtin_add_overflow(base, order, &sum))
        return order > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

} // namespace

std::vector<ZarnUnifiedModelRowItem> buildRows(const ZarnAIModelCatalogDocument& document,
                                               const std::vector<ZarnAIDiscoveredLocalModel>& discoveredLocal,
                                               ZarnLanguage language, double hostRamGB) {
    std::vector<ZarnUnifiedModelRowItem> rows;
    // Lower-cased keys of the rows claimed so far: managed ids bare and with a slash prefix, later
    // rows as provider:model.
    std::unordered_set<std::string> seen;

    for (const auto& managed : managedModels()) {
        const auto catalog = document.model(managed.apiId);
        ZarnUnifiedModelRowItem row;
        row.id = std::string("tindralux/") + managed.apiId;
        row.apiModelId = managed.apiId;
        row.displayName = zarnText(managed.nameEN, managed.nameTR, language);
        row.providerId = "tindralux";
        row.vendor = "Tindralux";
        row.isTindraluxManaged = true;
        row.isManagedAutoRouter = managed.autoRouter;
        row.contextWindow = catalog ? catalog->contextWindow : managed.context;
        // The auto router's row keeps its pricing empty even when the catalog has an entry for it.
        if (!managed.autoRouter && catalog) row.pricing = catalog->pricing;
        row.ramFit = ZarnAIRamFit::cloud;
        row.supportsVision = catalog ? catalog->capabilities.vision : managed.vision;
        row.supportsReasoning = catalog ? catalog->capabilities.reasoning : managed.reasoning;
        row.supportsTools = catalog ? catalog->capabilities.toolCalling : true;
        row.summaryText = zarnText(managed.summaryEN, managed.summaryTR, language);
        row.tags = managed.tags;
        row.sortPriority = managed.order;
        rows.push_back(std::move(row));
        // Two spellings, because a catalog entry may hold the model id bare or behind the provider
        // prefix; the catalog pass looks up its API id among both.
        seen.insert(lowercased(managed.apiId));
        seen.insert(lowercased(std::string("tindralux/") + managed.apiId));
    }

    // Both maps hold pointers into discoveredLocal, valid because that vector is not changed
    // during the call. Assignment through [] lets the last model win if two share a key.
    std::unordered_map<std::string, const ZarnAIDiscoveredLocalModel*> byCatalogId, shared;
    for (const auto& model : discoveredLocal) {
        if (model.catalogMatch) byCatalogId[lowercased(model.catalogMatch->id)] = &model;
        // Filed under two keys: an ollama model abc:7b is found as ollama:abc:7b and as plain
        // abc:7b, the form an Ollama tag takes.
        shared[lowercased(model.providerId) + ":" + lowercased(model.apiModelId)] = &model;
        shared[lowercased(model.apiModelId)] = &model;
    }

    for (std::size_t position = 0; position < discoveredLocal.size(); ++position) {
        const auto& model = discoveredLocal[position];
        // Left to the catalog pass, which looks it up through byCatalogId and marks that row as
        // installed.
        if (model.catalogMatch) continue;
        const std::string key = lowercased(model.providerId) + ":" + lowercased(model.apiModelId);
        // insert reports false for a key already present, so of two identical reports the first
        // makes the row.
        if (!seen.insert(key).second) continue;
        const bool ollama = model.providerId == "ollama";
        ZarnUnifiedModelRowItem row;
        row.id = model.id;
        row.apiModelId = model.apiModelId;
        row.displayName = model.displayName;
        row.providerId = model.providerId;
        row.vendor = ollama ? "Ollama" : "LM Studio";
        row.isLocal = row.isInstalledLocally = true;
        row.localSizeBytes = model.sizeBytes;
        row.ramFit = ZarnAIRamFit::comfortable;
        row.supportsTools = true;
        row.summaryText = zarnText("Installed locally on this Linux computer (" + model.providerId + "). 100% offline.",
                                   "Bu Linux bilgisayarda yerel olarak kurulu (" + model.providerId + "). %100 çevrimdışı.", language);
        row.tags = {"local", "installed", model.providerId};
        // Counts the position in the full report, skipped models included: a model at index 2 gets
        // 12 even when the first two matched the catalog.
        row.sortPriority = 10 + std::int64_t(position);
        if (ollama) row.ollamaTag = model.apiModelId;
        rows.push_back(std::move(row));
    }

    for (const auto& spec : document.models) {
        const std::string apiKey = lowercased(spec.apiModelId);
        // The managed pass already made this row, with the catalog's facts folded in. The provider
        // test lets another provider offer a model of the same id.
        if (ZarnUnicodeText::equalsIgnoringCase(spec.providerId, "tindralux") && seen.count(apiKey)) continue;
        const std::string key = lowercased(spec.providerId) + ":" + apiKey;
        // A local-only row or an earlier catalog entry with the same provider and model id keeps
        // the place.
        if (!seen.insert(key).second) continue;
        // Tried in turn: the catalog id that discovery matched, then provider plus model id, then
        // the Ollama tag alone. The pointer stays null when none fits, which leaves the row marked
        // as not installed.
        const ZarnAIDiscoveredLocalModel* installed = nullptr;
        if (const auto found = byCatalogId.find(lowercased(spec.id)); found != byCatalogId.end()) installed = found->second;
        else if (const auto byKey = shared.find(key); byKey != shared.end()) installed = byKey->second;
        else if (spec.localSpecs && spec.localSpecs->ollamaTag)
            if (const auto byTag = shared.find(lowercased(*spec.localSpecs->ollamaTag)); byTag != shared.end())
                installed = byTag->second;
        const bool local = lowercased(spec.deployment) == "local";
        // Lower sorts first: with sortOrder 5 an installed model gets 25, a cloud one 105 and a
        // local one not yet installed 205. The bands stay apart only while sortOrder is small, as
        // 85 on an installed model also reaches 105.
        const std::int64_t base = installed ? 20 : local ? 200 : 100;
        ZarnUnifiedModelRowItem row;
        row.id = spec.id;
        row.apiModelId = spec.apiModelId;
        row.displayName = spec.displayName;
        row.providerId = spec.providerId;
        row.vendor = spec.vendor;
        row.isTindraluxManaged = ZarnUnicodeText::equalsIgnoringCase(spec.providerId, "tindralux");
        // Comes from the declared deployment, while isInstalledLocally comes from the discovery
        // lookup, so the two can differ.
        row.isLocal = local;
        row.isInstalledLocally = installed != nullptr;
        row.contextWindow = spec.contextWindow;
        row.pricing = spec.pricing;
        if (spec.localSpecs) {
            row.minRamGb = spec.localSpecs->minRamGb;
            row.recommendedRamGb = spec.localSpecs->recommendedRamGb;
            row.ollamaTag = spec.localSpecs->ollamaTag;
        }
        if (installed) row.localSizeBytes = installed->sizeBytes;
        row.ramFit = spec.ramFit(hostRamGB);
        row.supportsVision = spec.capabilities.vision;
        row.supportsReasoning = spec.capabilities.reasoning;
        row.supportsTools = spec.capabilities.toolCalling;
        row.summaryText = spec.summary.resolved(language);
        // The family goes in as a tag, which lets matches find the row by it.
        row.tags.push_back(spec.family);
        row.tags.insert(row.tags.end(), spec.tags.begin(), spec.tags.end());
        row.sortPriority = saturatingSum(base, spec.sortOrder);
        rows.push_back(std::move(row));
    }

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getDefault(), status));
    // Secondary strength compares letters and accents but ignores case. If ICU cannot supply a
    // collator, the pointer is cleared and the sort falls back to comparing lower-cased bytes.
    if (U_SUCCESS(status) && collator) collator->setStrength(icu::Collator::SECONDARY);
    else collator.reset();
    // Stable, so rows equal in priority and name keep the order of the passes.
    std::stable_sort(rows.begin(), rows.end(), [&collator](const auto& left, const auto& right) {
        if (left.sortPriority != right.sortPriority) return left.sortPriority < right.sortPriority;
        if (collator) {
            UErrorCode error = U_ZERO_ERROR;
            // Folded first: some locales' tailorings (POSIX) order capitals before small letters.
            return collator->compareUTF8(ZarnUnicodeText::caseFolded(left.displayName),
                                         ZarnUnicodeText::caseFolded(right.displayName), error) == UCOL_LESS;
        }
        return lowercased(left.displayName) < lowercased(right.displayName);
    });
    return rows;
}

} // namespace ZarnUnifiedCatalogBuilder
